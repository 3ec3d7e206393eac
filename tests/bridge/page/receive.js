// Runs the host's reply scripts (window.REPLIES) against promises in
// window._rpc, one slot per case, and writes one line per case into #result.
// In a document whose page bridge holds another token (window.FOREIGN), no
// reply may settle anything.
(async () => {
  const same = (a, b) => {
    if (typeof a !== typeof b) return false;
    if (a === null || b === null || typeof a !== "object") return Object.is(a, b) || (a === b);
    if (Array.isArray(a) !== Array.isArray(b)) return false;
    const ka = Object.keys(a).sort(), kb = Object.keys(b).sort();
    return same(ka.join("\u0001"), kb.join("\u0001")) && ka.every(k => same(a[k], b[k]));
  };
  window._rpc = {};
  const outcomes = CASES.map(c => new Promise((resolve, reject) => { _rpc[slotOf(c)] = {resolve, reject}; })
      .then(v => ({how: "resolve", v}), e => ({how: "reject", v: e})));
  const lines = [];
  // Each script on its own, in order, in the page's global scope, as the
  // browser's ExecuteScript runs it.
  REPLIES.forEach((script, i) => {
    try { (0, eval)(script); } catch (e) { lines.push("FAIL script " + i + " threw " + e + ": " + asciiJson(script)); }
  });
  const notYet = {how: "pending"};
  for (let i = 0; i < CASES.length; i++) {
    const c = CASES[i];
    const got = await Promise.race([outcomes[i], new Promise(r => setTimeout(() => r(notYet), 0))]);
    const slotLeft = _rpc[slotOf(c)] !== undefined;
    const pending = c.pending || window.FOREIGN;
    const want = pending ? {how: "pending"} : "reject" in c ? {how: "reject", v: c.reject} : {how: "resolve", v: c.resolve};
    let verdict = "PASS";
    if (got.how !== want.how || (got.how !== "pending" && !same(got.v, want.v))) {
      verdict = "FAIL settled " + asciiJson(got) + ", expected " + asciiJson(want);
    } else if (slotLeft !== !!pending) {
      verdict = pending ? "FAIL the slot of an unanswered call was cleared" : "FAIL the slot was not cleared";
    }
    lines.push(verdict + " case " + c.id);
  }
  lines.push("DONE " + CASES.length + " cases, " + REPLIES.length + " replies");
  document.getElementById("result").textContent = lines.join("\n");
})();
