"""The Linux program and its converter built from these sources on Debian 13, and their unit
and converter tests run there, in a throw-away copy of the cached minimal Debian 13
(tests/package/debian_images.py): the packages the build names (scripts/debian-packages) are
installed with the project's own script, the sources are mounted read-only, and compiler
results are kept beside the image (ccache) for the next run.

Runs only with CANTAPLEX_DEBIAN13=1 (ctest -L debian13), as root.
"""

import os
import sys
import tempfile
import shutil
import unittest
from pathlib import Path

SOURCES = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCES / "tests" / "package"))

from debian_images import CACHE, Image, ThrowAwaySystem, can_make_images  # noqa: E402

RELEASE = "trixie"
# What the tests run there need beyond the build: the converter's tests' tools, and Xvfb and
# the X client library of tests/run_on_own_display.py for the unit tests' display.
TEST_PACKAGE_LISTS = ["converter-tests.txt"]
TEST_PACKAGES = ["xvfb", "xauth", "python3-xlib"]
# The tests of the program and its converter (not those of the Windows build, the package or
# the end-to-end ones).
TESTS = "^(unit|pdftopng_)"


def listed_packages(name):
    text = (SOURCES / "scripts" / "debian-packages" / name).read_text()
    return [line.split("#")[0].strip() for line in text.splitlines() if line.split("#")[0].strip()]


@unittest.skipUnless(os.environ.get("CANTAPLEX_DEBIAN13") == "1", "debian13 not asked for (CANTAPLEX_DEBIAN13=1)")
@unittest.skipUnless(can_make_images(), "needs root, debootstrap and a private mount namespace")
class BuildOnDebian13Test(unittest.TestCase):
    def test_the_program_and_converter_build_and_pass_their_tests(self):
        folder = Path(tempfile.mkdtemp(prefix="cantaplex-debian13-"))
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        image = Image(RELEASE, folder / "debootstrap.log")
        self.addCleanup(image.close)
        compiler_cache = CACHE / f"{RELEASE}.ccache"
        compiler_cache.mkdir(exist_ok=True)
        system = ThrowAwaySystem(image, folder / "system", {"/src": SOURCES, "/root/.ccache": compiler_cache},
                                 read_only={"/src"})
        self.addCleanup(system.close)

        packages = [package for name in TEST_PACKAGE_LISTS for package in listed_packages(name)] + TEST_PACKAGES
        steps = [
            ("packages", ["/src/scripts/install-dependencies.sh", "--linux-program"]),
            ("test packages", ["apt-get", "install", "-y", "-q", "--no-install-recommends", *packages]),
            # The converter's tests run it as users without rights, whose sanitizers' reports go
            # to the build folder: they must reach it (root's home is closed to them).
            ("build folder reachable", ["chmod", "o+x", "/root"]),
            ("configure", ["cmake", "-S", "/src", "-B", "/root/build", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                           "-DCMAKE_C_COMPILER_LAUNCHER=ccache", "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"]),
            ("build", ["nice", "-n", "10", "cmake", "--build", "/root/build", "--parallel", "2"]),
            ("tests", ["sh", "-c", f"cd /root/build && nice -n 10 ctest --output-on-failure --parallel 2 -R '{TESTS}'"]),
        ]
        for name, command in steps:
            # On a busy machine the framework's modules alone took more than an hour to compile.
            result = system.run(*command, timeout=3 * 3600)
            if name.endswith("packages"):
                system.keep_downloads()
            log = folder / f"{name}.log"
            log.write_text(result.stdout + result.stderr)
            print(f"--- {name}: exit {result.returncode}", file=sys.stderr)
            if name == "tests" or result.returncode != 0:
                print(result.stdout[-20000:] + result.stderr[-5000:], file=sys.stderr)
            self.assertEqual(result.returncode, 0, f"{name} failed on Debian 13")


if __name__ == "__main__":
    unittest.main()
