#!/usr/bin/python3
"""Runs the Badging API script the host installs in headless Chromium.

usage: run_badge_test.py BADGE_PAGE_WRITER PAGE_SOURCES WORK_DIR
Exits 77 (skipped) when no Chromium is installed.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_page_test  # noqa: E402  (the same browser and page reading)


def main(writer, sources, work):
    browser = run_page_test.chromium()
    if browser is None:
        print("SKIP: no Chromium installed; scripts/setup.sh installs Debian's chromium")
        return run_page_test.SKIP
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(os.path.join(sources, "badge_cases.js"), work)
    subprocess.run([writer, work], check=True)
    page = run_page_test.dump_dom(browser, os.path.join(work, "badge.html"))
    return run_page_test.judge(run_page_test.element_text(page, "result"))

if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
