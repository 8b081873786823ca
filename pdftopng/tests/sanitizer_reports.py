"""Runs a test command against the converter built with the sanitizers, and
fails when it fails or when the converter wrote any sanitizer report (each
report goes to a file in the folder given: ASan's and UBSan's log_path).

    sanitizer_reports.py REPORT-FOLDER COMMAND...
"""
import os
import shutil
import subprocess
import sys


def main(folder, command):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    # Some tests run the converter as a user without rights.
    os.chmod(folder, 0o1777)
    status = subprocess.run(command).returncode
    reports = sorted(os.listdir(folder))
    for name in reports:
        with open(os.path.join(folder, name), errors="replace") as report:
            print("sanitizer report %s:\n%s" % (name, report.read()), file=sys.stderr)
    if reports:
        print("%d sanitizer reports in %s" % (len(reports), folder), file=sys.stderr)
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
