"""The Debian package installed where users install it: `apt-get install ./cantaplex_….deb` in a
minimal Debian of the release CANTAPLEX_DEBIAN_RELEASE names (bookworm, trixie), which resolves
its Depends from Debian's repositories; then the installed program shows its window (on an
Xvfb of the test's) and the installed converter turns a real PDF into the pages the package's
converter makes on this machine. Each run installs into a throw-away copy of a cached image
(debian_images.py). Needs root, debootstrap and Debian's repositories; skipped without root.

With CANTAPLEX_WITHOUT=Ubuntu, every package that the table of names per release
(packaging/linux/depends.md) says some Ubuntu release lacks is made uninstallable first (an APT
preferences file, Pin-Priority -1), so the package must install without any of them, as it must
on Ubuntu. The Debian release's column of that table is checked against its package lists.

By hand, as root, from this folder:
CANTAPLEX_DEB=../../build/tests/package/deb/cantaplex_<version>_amd64.deb CANTAPLEX_DEBIAN_RELEASE=trixie \\
    /usr/bin/python3 -m unittest -v test_debian_install
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from PIL import Image as Picture

from debian_images import Image, ThrowAwaySystem, can_make_images
from release_packages import DEBIAN_RELEASES, ReleasePackages

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from harness import windows  # noqa: E402
from harness.processes import stop  # noqa: E402
from harness.xserver import XServer  # noqa: E402

RELEASE = os.environ.get("CANTAPLEX_DEBIAN_RELEASE", "bookworm")
WITHOUT = os.environ.get("CANTAPLEX_WITHOUT", "")
UNINSTALLABLE = ReleasePackages().lacking(WITHOUT) if WITHOUT else []
PDF = Path(__file__).resolve().parents[1] / "fixtures/pdf/leadsheet.pdf"
CONVERTER = "usr/lib/cantaplex/.Contents/Resources/pdftopng"


@unittest.skipUnless(can_make_images(), "needs root, debootstrap and a private mount namespace")
class InstalledPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix=f"cantaplex-{RELEASE}-"))
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        cls.shared = cls.folder / "shared"
        cls.shared.mkdir()
        cls.deb = Path(os.environ["CANTAPLEX_DEB"])
        shutil.copy(cls.deb, cls.shared)
        shutil.copy(PDF, cls.shared)
        started = time.monotonic()
        cls.image = Image(RELEASE, cls.folder / "debootstrap.log")
        cls.addClassCleanup(cls.image.close)
        made = time.monotonic()
        cls.system = ThrowAwaySystem(cls.image, cls.folder / "system", {"/mnt": cls.shared})
        cls.addClassCleanup(cls.system.close)
        # The image's package lists are as old as the image: those of a release change at its
        # point releases.
        cls.update = cls.system.run("apt-get", "update", "-q", "-o", "Acquire::Languages=none")
        if UNINSTALLABLE:
            cls.system.run("sh", "-c", 'cat > /etc/apt/preferences.d/cantaplex-without',
                           input="".join(f"Package: {name}\nPin: version *\nPin-Priority: -1\n\n"
                                         for name in UNINSTALLABLE))
        cls.install = cls.system.run("apt-get", "install", "-y", "-q", "--no-install-recommends",
                                     f"/mnt/{cls.deb.name}")
        cls.system.keep_downloads()
        print(f"{RELEASE}: image {'made' if cls.image.made_now else 'cached'} in {made - started:.0f} s,"
              f" package installed in {time.monotonic() - made:.0f} s", file=sys.stderr)

    def test_apt_installs_the_package_with_its_depends(self):
        self.assertEqual(self.update.returncode, 0, self.update.stdout + self.update.stderr)
        self.assertEqual(self.install.returncode, 0, self.install.stdout + self.install.stderr)
        status = self.system.run("dpkg-query", "-W", "-f", "${db:Status-Status}", "cantaplex")
        self.assertEqual(status.stdout, "installed", status.stderr)

    @unittest.skipUnless(UNINSTALLABLE, "no package is made uninstallable (CANTAPLEX_WITHOUT)")
    def test_what_the_package_must_do_without_is_uninstallable_and_not_installed(self):
        self.assertEqual(self.install.returncode, 0, "the package did not install")
        for name in UNINSTALLABLE:
            with self.subTest(name):
                # The pin keeps it out, not its absence: the release has it.
                self.assertEqual(self.system.run("apt-cache", "show", "--no-all-versions", name).returncode, 0)
                simulated = self.system.run("apt-get", "install", "-s", "-q", name)
                self.assertNotEqual(simulated.returncode, 0, f"apt would still install {name}: {simulated.stdout}")
                status = self.system.run("dpkg-query", "-W", "-f", "${db:Status-Status}", name)
                self.assertNotEqual(status.stdout, "installed")

    def test_the_table_of_names_agrees_with_this_release(self):
        self.assertEqual(self.update.returncode, 0, "the package lists were not updated")
        release = DEBIAN_RELEASES[RELEASE]
        table = ReleasePackages()
        for name, cells in table.rows.items():
            cell = cells[release]
            with self.subTest(name=name, cell=cell):
                version = table.versions(name).get(release)
                carrier = name if cell in ("yes", "no") or version else cell
                shown = self.system.run("apt-cache", "show", "--no-all-versions", carrier)
                if cell == "no":
                    self.assertNotEqual(shown.returncode, 0, f"{RELEASE} has {name}")
                    continue
                self.assertEqual(shown.returncode, 0, shown.stderr)
                fields = dict(line.split(": ", 1) for line in shown.stdout.splitlines()
                              if ": " in line and not line.startswith(" "))
                if version:
                    self.assertTrue(fields["Version"].startswith(version + "-"), fields["Version"])
                elif carrier != name:
                    provided = [part.split()[0] for part in fields.get("Provides", "").split(",") if part.strip()]
                    self.assertIn(name, provided)

    def test_the_installed_converter_makes_the_pages_it_makes_here(self):
        self.assertEqual(self.install.returncode, 0, "the package did not install")
        (self.shared / "inside").mkdir()
        result = self.system.run(f"/{CONVERTER}", "/mnt/leadsheet.pdf", "/mnt/inside/leadsheet")
        self.assertEqual(result.returncode, 0, result.stderr)
        # The same converter from the package, with this machine's libraries.
        unpacked = self.folder / "unpacked"
        subprocess.run(["dpkg-deb", "-x", str(self.deb), str(unpacked)], check=True, timeout=120)
        here = self.folder / "here"
        here.mkdir()
        subprocess.run([str(unpacked / CONVERTER), str(PDF), str(here / "leadsheet")], check=True, timeout=120)
        pages = sorted(path.name for path in here.iterdir())
        self.assertGreater(len(pages), 0)
        self.assertEqual(sorted(path.name for path in (self.shared / "inside").iterdir()), pages)
        for name in pages:
            with Picture.open(here / name) as expected, Picture.open(self.shared / "inside" / name) as made:
                self.assertEqual((made.mode, made.size), (expected.mode, expected.size), name)
                self.assertEqual(made.tobytes(), expected.tobytes(), f"{name}: other pixels")

    def test_the_installed_program_shows_its_window(self):
        self.assertEqual(self.install.returncode, 0, "the package did not install")
        server = XServer()
        self.addCleanup(server.close)
        program = subprocess.Popen(self.system.command("/usr/bin/cantaplex", DISPLAY=server.name),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(stop, program)
        window = windows.wait_for_window(server, program.pid, timeout=60.0,
                                         is_alive=lambda: program.poll() is None)
        self.assertEqual(windows.title(server, window), "Cantaplex")
        self.assertEqual(windows.window_class(window)[1], "Cantaplex")
        windows.request_close(server, window)
        self.assertEqual(program.wait(timeout=30), 0, program.stderr.read().decode(errors="replace"))


if __name__ == "__main__":
    unittest.main()
