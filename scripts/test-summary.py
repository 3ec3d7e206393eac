#!/usr/bin/python3
"""Totals the test cases of every ctest run of the test command.

For each ctest test it reads the GoogleTest (or compatible) XML report that the
test wrote; a test without a report (a script, a fuzz run, or a program that
crashed before writing one) counts as one case with ctest's own verdict. A test
that ctest saw fail always counts at least one failure.
Prints 'N passed, N failed' and exits 1 when anything failed.
"""
import os
import sys
import xml.etree.ElementTree as ET


def report_counts(path):
    root = ET.parse(path).getroot()
    passed = failed = skipped = 0
    for case in root.iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.find("skipped") is not None or case.get("result") == "skipped" or case.get("status") == "notrun":
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


def main(build_dirs):
    passed = failed = skipped = 0
    for build in build_dirs:
        junit = os.path.join(build, "ctest-junit.xml")
        if not os.path.exists(junit):
            print(f"summary: {build} ran no tests (no {junit})")
            failed += 1
            continue
        for case in ET.parse(junit).getroot().iter("testcase"):
            name = case.get("name")
            ctest_failed = case.get("status") == "fail" or case.find("failure") is not None
            report = os.path.join(build, "test-results", name + ".xml")
            if os.path.exists(report):
                try:
                    p, f, s = report_counts(report)
                except ET.ParseError:
                    p, f, s = 0, 1, 0
                if ctest_failed and f == 0:
                    f = 1
            else:
                p, f, s = (0, 1, 0) if ctest_failed else (1, 0, 0)
            passed, failed, skipped = passed + p, failed + f, skipped + s
    line = f"{passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
