#!/usr/bin/python3
"""Runs the bridge between a real page and the host's own code.

Headless Chromium loads send.html: the page-bridge script over a stand-in of
window.chrome.webview posts every case's message, each after the document's
token (a second load of the page must draw another). The host's end answers
those messages (page_writer reply), and Chromium runs the reply scripts against
window._rpc promises in receive.html, whose page bridge holds the sender's
token, which reports one line per case; and in foreign.html, whose bridge
draws its own, where no reply may settle anything.

usage: run_page_test.py PAGE_WRITER PAGE_SOURCES WORK_DIR
Exits 77 (skipped) when no Chromium is installed.
"""
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def dump_dom(browser, page):
    with tempfile.TemporaryDirectory(prefix="tarnwick-chromium-") as profile:
        run = subprocess.run(
            [browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run", "--user-data-dir=" + profile,
             "--virtual-time-budget=10000", "--dump-dom", "file://" + os.path.abspath(page)],
            capture_output=True, timeout=120)
    if run.returncode != 0:
        sys.exit("chromium failed on %s (%d):\n%s" % (page, run.returncode, run.stderr.decode(errors="replace")))
    return run.stdout.decode("utf-8")


def element_text(dom, element_id):
    found = re.search(r'<pre id="%s">(.*?)</pre>' % element_id, dom, re.S)
    if not found:
        sys.exit("no #%s in the page:\n%s" % (element_id, dom))
    return html.unescape(found.group(1))


def main(writer, sources, work):
    browser = chromium()
    if browser is None:
        print("SKIP: no Chromium installed; scripts/setup.sh installs Debian's chromium")
        return SKIP
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name in ("cases.js", "send.js", "receive.js"):
        shutil.copy(os.path.join(sources, name), work)

    subprocess.run([writer, "send", work], check=True)
    tokens = []
    for _ in range(2):
        sent = element_text(dump_dom(browser, os.path.join(work, "send.html")), "sent")
        if not sent.startswith("["):
            sys.exit("the page posted nothing: %r" % sent)
        posted = json.loads(sent)
        drawn = {re.match(r"[0-9a-f]{32}", message).group(0) if re.match(r"[0-9a-f]{32}", message) else None
                 for message in posted}
        if len(drawn) != 1 or None in drawn:
            sys.exit("the messages do not all begin with one token: %r" % sorted(map(str, drawn)))
        tokens.append(drawn.pop())
    if tokens[0] == tokens[1]:
        sys.exit("two documents drew the same token")
    messages = os.path.join(work, "messages.json")
    with open(messages, "w", encoding="ascii") as f:
        f.write(sent)

    subprocess.run([writer, "reply", work, messages], check=True)
    for page in ("receive.html", "foreign.html"):
        judge(element_text(dump_dom(browser, os.path.join(work, page)), "result"), page)
    return 0


def judge(result, page="the page"):
    """Prints the page's report, one line per case, and ends the run on a
    case that did not pass or a page that did not finish."""
    print(page + ":\n" + result)
    lines = result.splitlines()
    if not lines or not lines[-1].startswith("DONE"):
        sys.exit(page + " did not finish")
    failed = [line for line in lines if not line.startswith(("PASS", "DONE"))]
    if failed:
        sys.exit("%s: %d case(s) failed" % (page, len(failed)))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
