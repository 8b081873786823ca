"""The Windows installer under Wine, as a user meets it: a silent install puts
the program, its converter and the licences under Program Files with a
Start-menu shortcut and an entry in the list of installed programs; the
installed program converts a drop; the uninstaller takes away what was
installed and nothing else."""

import shutil
import time
import unittest

from wine_desktop import FIXTURES, PNG_SIGNATURE, WINDOWS_BUILD, WineDesktopTestCase, windows_template

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Cantaplex"
INSTALLED_FILES = [
    "Cantaplex.exe",
    "LICENSE.txt",
    "THIRD-PARTY-NOTICES.txt",
    "Uninstall.exe",
    ".Contents/Resources/pdftopng.exe",
    ".Contents/Resources/pdftopng-LICENSE.txt",
]


def installer_path():
    found = sorted((WINDOWS_BUILD / "packages").glob("Cantaplex-*-win64-setup.exe"))
    if len(found) != 1:
        raise AssertionError(f"expected one installer in {WINDOWS_BUILD / 'packages'}, found {found}")
    return found[0]


def files_under(folder):
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*") if path.is_file())


class InstallerTests(WineDesktopTestCase):
    def setUp(self):
        super().setUp()
        drive = self.prefix.folder / "drive_c"
        self.installed = drive / "Program Files" / "Cantaplex"
        self.shortcut = drive / "ProgramData/Microsoft/Windows/Start Menu/Programs/Cantaplex.lnk"

    def registry_value(self, name):
        result = self.run_windows_program("reg", "query", UNINSTALL_KEY, "/v", name)
        if result.returncode != 0:
            return None
        line = next(line for line in result.stdout.decode("utf-8", "replace").splitlines() if name in line)
        return line.split("REG_SZ", 1)[1].strip() if "REG_SZ" in line else line

    def test_silent_install_convert_and_uninstall(self):
        self.assertEqual(self.run_windows_program(installer_path(), "/S").returncode, 0)

        self.assertEqual(files_under(self.installed), sorted(INSTALLED_FILES))
        self.assertIn("GNU GENERAL PUBLIC LICENSE", (self.installed / "LICENSE.txt").read_text())
        self.assertIn("AFFERO", (self.installed / ".Contents/Resources/pdftopng-LICENSE.txt").read_text())
        notices = (self.installed / "THIRD-PARTY-NOTICES.txt").read_text()
        for library in ("mupdf", "freetype", "harfbuzz", "libpng", "libjpeg-turbo", "zlib", "JUCE"):
            self.assertIn(f"==== {library} ====", notices)
        self.assertTrue(self.shortcut.is_file(), "no Start-menu shortcut")
        self.assertEqual(self.registry_value("DisplayName"), "Cantaplex")
        self.assertIn("Uninstall.exe", self.registry_value("UninstallString"))

        program = self.start_executable(self.installed / "Cantaplex.exe")
        pdf = self.songs / "Chord Chart.pdf"
        shutil.copy(FIXTURES / "chordchart.pdf", pdf)
        self.drop(program, pdf)
        pages = [self.songs / "Chord Chart" / f"Chord Chart-00000{page}.png" for page in (1, 2)]
        self.assertEqual(sorted((self.songs / "Chord Chart").iterdir()), pages)
        self.assertEqual(pages[0].read_bytes()[:8], PNG_SIGNATURE)
        self.assertEqual(self.wait_for_clipboard(windows_template(pages)), windows_template(pages))
        program.stop()

        # Something of the user's in the program's folder must survive the uninstall.
        keepsake = self.installed / "my notes.txt"
        keepsake.write_text("setlist for Friday\n")
        self.assertEqual(self.run_windows_program(self.installed / "Uninstall.exe", "/S").returncode, 0)
        # The uninstaller goes on from a copy of itself in the temporary folder.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and (
                self.shortcut.exists() or any((self.installed / name).exists() for name in INSTALLED_FILES)):
            time.sleep(0.2)

        self.assertEqual(files_under(self.installed), ["my notes.txt"])
        self.assertFalse(self.shortcut.exists(), "the Start-menu shortcut is left")
        self.assertIsNone(self.registry_value("DisplayName"), "the uninstall entry is left")
        self.assertTrue(pages[0].exists(), "the uninstaller took the user's page images")


if __name__ == "__main__":
    unittest.main()
