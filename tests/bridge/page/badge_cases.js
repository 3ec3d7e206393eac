// The Badging API as the host's script defines it, in a real browser: what
// each call posts through the bridge, how its promise settles, and nothing of
// ours in a frame.
(async () => {
  const lines = [];
  const check = (name, ok, detail) => lines.push((ok ? "PASS " : "FAIL ") + name + (ok ? "" : ": " + detail));
  const cases = [
    ["setAppBadge(3)", () => navigator.setAppBadge(3), [3]],
    ["setAppBadge() is a dot", () => navigator.setAppBadge(), [null]],
    ["clearAppBadge()", () => navigator.clearAppBadge(), [0]],
    ["setAppBadge(0) clears", () => navigator.setAppBadge(0), [0]],
    ["a fraction is cut", () => navigator.setAppBadge(2.7), [2]],
    ["a numeric string converts", () => navigator.setAppBadge("4"), [4]],
    ["the largest", () => navigator.setAppBadge(2 ** 53 - 1), [2 ** 53 - 1]],
    ["setAppBadge(-1)", () => navigator.setAppBadge(-1), TypeError],
    ["setAppBadge(2 ** 53)", () => navigator.setAppBadge(2 ** 53), TypeError],
    ["setAppBadge(NaN)", () => navigator.setAppBadge(NaN), TypeError],
    ["setAppBadge(Infinity)", () => navigator.setAppBadge(Infinity), TypeError],
    ["setAppBadge('three')", () => navigator.setAppBadge("three"), TypeError],
  ];
  for (const [name, call, expected] of cases) {
    window.posted.length = 0;
    let settled;
    try {
      const promise = call();
      if (!(promise instanceof Promise)) throw new Error("no promise");
      settled = {value: await promise};
    } catch (e) {
      settled = {error: e};
    }
    if (expected === TypeError) {
      check(name, settled.error instanceof TypeError && window.posted.length === 0,
            JSON.stringify({error: String(settled.error), posted: window.posted}));
    } else {
      const params = window.posted.map(m => m.params[0]);
      const method = window.posted.map(m => m.method);
      check(name, !settled.error && JSON.stringify(params) === JSON.stringify(expected) &&
                  method.every(m => m === "__tarnwick_app_badge") && window.posted.every(m => m.id < 0),
            JSON.stringify({error: String(settled.error), posted: window.posted}));
    }
  }
  // A frame that runs the same document script defines nothing.
  const frame = document.createElement("iframe");
  document.body.appendChild(frame);
  const inner = frame.contentWindow;
  inner.posted = [];
  inner.external = {invoke: s => inner.posted.push(s)};
  const before = Object.getOwnPropertyDescriptor(inner.Navigator.prototype, "setAppBadge");
  inner.eval(window.badgeScript);
  const after = Object.getOwnPropertyDescriptor(inner.Navigator.prototype, "setAppBadge");
  check("a frame gets nothing of ours", (before && before.value) === (after && after.value),
        "the frame's setAppBadge was replaced");
  try { await inner.navigator.setAppBadge(5); } catch (e) { /* the browser's own may refuse */ }
  check("a frame posts nothing", inner.posted.length === 0 && window.posted.length === 0, inner.posted.join());
  lines.push("DONE");
  document.getElementById("result").textContent = lines.join("\n");
})();
