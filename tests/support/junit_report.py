"""Runs a unittest suite and writes a JUnit-style report when asked, so the
test command counts each check of a Python test."""
import os
import unittest
import xml.etree.ElementTree as ET


class JUnitResult(unittest.TextTestResult):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.cases = []

    def addSuccess(self, test):
        super().addSuccess(test)
        self.cases.append((test.id(), None))

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.cases.append((test.id(), self._exc_info_to_string(err, test)))

    def addError(self, test, err):
        super().addError(test, err)
        self.cases.append((test.id(), self._exc_info_to_string(err, test)))

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            self.cases.append((subtest.id(), self._exc_info_to_string(err, test)))


def run_suite(suite, name, report=None, stream=None):
    """Runs `suite`; writes the report to `report` when given. 0 when every check passed."""
    result = unittest.TextTestRunner(verbosity=2, resultclass=JUnitResult, stream=stream).run(suite)
    if report:
        folder = os.path.dirname(report)
        if folder:
            os.makedirs(folder, exist_ok=True)
        root = ET.Element("testsuites")
        suite_element = ET.SubElement(root, "testsuite", name=name)
        for case_name, failure in result.cases:
            case = ET.SubElement(suite_element, "testcase", name=case_name)
            if failure:
                ET.SubElement(case, "failure", message="failed").text = failure
        ET.ElementTree(root).write(report)
    return 0 if result.wasSuccessful() else 1
