#!/usr/bin/env python3
"""Writes a test runtime's E_NOTIMPL overrides (the simulator's, the Chromium
stand-in's) for every method of the given interfaces of the restored
WebView2.h, except those the runtime implements itself, so that an object can
answer a newer interface's chain without a hand-written line per method the
runtime has and the test runtime does not. Each stub calls the object's own
NotImplemented(name), which decides what else the call gets (a trace line,
the thread's check).

    gen_interface_stubs.py <WebView2.h> <out.inc> <first>..<last> [--implemented name,...]

<first>..<last> names interfaces ICoreWebView2_<n> by number (2..24 at most).
"""

import re
import sys


def methods_of(header, interface):
    start = re.search(r"^\s+" + re.escape(interface) + r" : public \w+\s*\{\s*public:", header, re.M)
    if not start:
        raise SystemExit(f"gen_interface_stubs: {interface} not found in the header")
    body = header[start.end():header.index("};", start.end())]
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    for match in re.finditer(r"virtual\s+HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0;", body, re.S):
        params = " ".join(match.group(2).split())
        yield match.group(1), "" if params == "void" else params


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    header = open(argv[1], encoding="utf-8", errors="replace").read()
    first, last = (int(n) for n in argv[3].split(".."))
    implemented = set(argv[5].split(",")) if len(argv) > 5 and argv[4] == "--implemented" else set()
    lines = ["// Generated from WebView2.h by gen_interface_stubs.py; do not edit.",
             "#pragma GCC diagnostic push",
             '#pragma GCC diagnostic ignored "-Wunused-parameter"']
    for number in range(first, last + 1):
        interface = f"ICoreWebView2_{number}"
        lines.append(f"// {interface}")
        for name, params in methods_of(header, interface):
            if name in implemented:
                continue
            lines.append(f"HRESULT STDMETHODCALLTYPE {name}({params}) override {{ return NotImplemented(\"{name}\"); }}")
    lines.append("#pragma GCC diagnostic pop")
    with open(argv[2], "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
