"""Writes the fuzz target's seeds into a folder: the test PDFs small enough to
run fast, intact and damaged, and every damaged PDF of the damage table."""
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

import test_damage  # noqa: E402
from converter_harness import FIXTURES  # noqa: E402

LARGEST_SEED = 128 * 1024  # the fuzzer's longest input; larger files run slowly


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name in sorted(os.listdir(FIXTURES)):
        path = os.path.join(FIXTURES, name)
        if name.endswith(".pdf") and os.path.getsize(path) <= LARGEST_SEED:
            shutil.copy(path, os.path.join(folder, name))
    with tempfile.TemporaryDirectory() as scratch:
        for name, (make, *_) in test_damage.CASES.items():
            pdf = make(os.path.join(scratch, re.sub(r"\W+", "-", name) + ".pdf"))
            if os.path.getsize(pdf) <= LARGEST_SEED:
                shutil.move(pdf, os.path.join(folder, "damaged-" + os.path.basename(pdf)))
    print("%d seeds in %s" % (len(os.listdir(folder)), folder))


if __name__ == "__main__":
    main(sys.argv[1])
