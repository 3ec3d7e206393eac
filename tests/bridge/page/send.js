// Posts every case's message through window.external.invoke, which the
// page-bridge script installed, and writes what reached the stand-in of the
// runtime's postMessage into #sent.
for (const c of CASES) window.external.invoke(messageOf(c));
document.getElementById("sent").textContent = asciiJson(window.__posted);
