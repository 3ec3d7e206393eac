// The calls that the page makes and how each must settle. `raw` is a message
// written by hand instead of JSON.stringify({id, method, params}); `slot` is
// the page's key for a call whose id JavaScript cannot hold exactly (the reply
// script writes the id as a number literal, which rounds the same way).
// `pending`: the host must not answer it.
const AWKWARD = "quote \" backslash \\ slash / nul \u0000 bell \u0007 ls \u2028 ps \u2029 emoji \u{1F600} </script>";
window.CASES = [
  {id: 1, method: "add", params: [2, 3], resolve: 5},
  {id: 2, method: "add", params: [1], reject: "function arguments mismatch"},
  {id: 3, method: "add", params: [1, 2, 3], reject: "function arguments mismatch"},
  {id: 4, method: "add", params: ["1", 2], reject: "type must be number, but is string"},
  {id: -3, method: "add", params: [-1, -2], resolve: -3},
  {id: 5, method: "join", params: ["-", "a", "b", "c", "d"], resolve: "a-b-c-d"},
  {id: 6, method: "join", params: ["-"], resolve: ""},
  {id: 7, method: "join", params: [], reject: "function arguments mismatch"},
  {id: 8, method: "divide", params: [7, 2], resolve: 3},
  {id: 9, method: "divide", params: [7, 0], reject: "division by zero"},
  {id: 10, method: "fail", params: [AWKWARD], reject: AWKWARD},
  {id: 11, method: "echo", params: [AWKWARD], resolve: AWKWARD},
  // JSON.stringify writes a broken surrogate pair as an escaped lone surrogate.
  {id: 12, method: "echo", params: ["broken \ud800 pair \udc00"], resolve: "broken \ufffd pair \ufffd"},
  {id: 13, method: "fail", params: ["\ud83d"], reject: "\ufffd"},
  {id: 14, method: "echo", params: [{b: [1, 2.5, -0.25, null, true, false], a: {"": "empty key"}}],
   resolve: {a: {"": "empty key"}, b: [1, 2.5, -0.25, null, true, false]}},
  {id: 15, method: "missing", params: [1], resolve: null},
  {id: 16, method: "noop", params: [], resolve: null},
  {id: 17, method: "notutf8", params: [], reject: "incomplete UTF-8 string; last byte: 0xE9"},
  {id: 18, raw: '{"ID":18,"Method":"raw","Params":[123456789012345678901234567890]}',
   resolve: "123456789012345678901234567890"},
  {id: 19, raw: '{"id":19,"method":"echo","params":["\\ud800"],"id":19}', resolve: "\ufffd"},
  {id: 9007199254740991, method: "noop", params: [], resolve: null},
  {id: "9223372036854775807", slot: 9223372036854775807,
   raw: '{"id":9223372036854775807,"method":"echo","params":["largest"]}', resolve: "largest"},
  {id: "-9223372036854775808", slot: -9223372036854775808,
   raw: '{"id":-9223372036854775808,"method":"fail","params":["smallest"]}', reject: "smallest"},
  // A "__proto__" key is a key like any other: the page sees it as data, with
  // the object's prototype untouched.
  {id: 23, raw: '{"id":23,"method":"echo","params":[{"__proto__":{"admin":true},"a":"x"}]}',
   resolve: JSON.parse('{"__proto__":{"admin":true},"a":"x"}')},
  {id: 24, raw: '{"id":24,"method":"echo","params":[{"k":"\\u005f_proto__","\\u005f_proto__":[1]}]}',
   resolve: JSON.parse('{"k":"__proto__","__proto__":[1]}')},
  // Nesting a page has no use for is refused before it can exhaust the stack.
  {id: 25, raw: '{"id":25,"method":"echo","params":[' + "[".repeat(300) + "]".repeat(300) + ']}',
   reject: "nesting deeper than 256 levels"},
  {id: 20, raw: '{"id":20,"method":"noop"} trailing', pending: true},
  // A NUL is part of the message like any other character, not its end.
  {id: 26, raw: '{"id":26,"method":"noop"}\u0000 trailing', pending: true},
  {id: 21, raw: '{"id":"21","method":"noop"}', pending: true},
  {id: 22, raw: '{"id":22.5,"method":"noop"}', pending: true},
];
window.messageOf = c => c.raw !== undefined ? c.raw : JSON.stringify({id: c.id, method: c.method, params: c.params});
window.slotOf = c => c.slot !== undefined ? c.slot : c.id;
// Text that survives an HTML dump unchanged: JSON with every character outside
// printable ASCII, and < > &, written as \u escapes.
window.asciiJson = v => JSON.stringify(v).replace(/[^\x20-\x7e]|[<>&]/g,
    ch => "\\u" + ch.charCodeAt(0).toString(16).padStart(4, "0"));
