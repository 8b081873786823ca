"""The Windows installer under Wine, as a user meets it: a silent install puts
the program, its converter and the licences under Program Files (for all
users) or under the user's %LOCALAPPDATA%\\Programs (for the user alone) with
a Start-menu shortcut and an entry in the list of installed programs; the
installed program converts a drop and starts from the finish page; the
uninstaller takes away what was installed and nothing else, and nothing at all
while the program runs.

Wine runs every program as an administrator without asking: which mode an
account without administrator rights gets is tested as a table of cases on
the installer's own rule (install_mode.nsh) in a small test installer."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from wine_desktop import (FIXTURES, HERE, PNG_SIGNATURE, WINDOWS_BUILD, WineDesktopTestCase, WinePrefix,
                          windows_path, windows_template)

UNINSTALL_SUBKEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Cantaplex"
UNINSTALL_KEY = "HKLM\\" + UNINSTALL_SUBKEY
PACKAGING = HERE.parents[1] / "packaging" / "windows"
# What the uninstaller exits with while the program runs (install_mode.nsh).
EXIT_PROGRAM_IN_USE = 32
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


def drive_path(prefix, windows_folder):
    """The Linux path of a folder on the prefix's drive C:."""
    assert windows_folder[:3].upper() == "C:\\", windows_folder
    return prefix.folder / "drive_c" / windows_folder[3:].replace("\\", "/")


def windows_path_on_drive(prefix, path):
    """How a Windows program sees a path: on C: inside the prefix, on Z: elsewhere."""
    drive = prefix.folder / "drive_c"
    try:
        return "C:\\" + str(Path(path).relative_to(drive)).replace("/", "\\")
    except ValueError:
        return windows_path(path)


class InstallerTests(WineDesktopTestCase):
    def setUp(self):
        super().setUp()
        drive = self.prefix.folder / "drive_c"
        self.installed = drive / "Program Files" / "Cantaplex"
        self.shortcut = drive / "ProgramData/Microsoft/Windows/Start Menu/Programs/Cantaplex.lnk"

    def registry_value(self, name, key=UNINSTALL_KEY):
        result = self.run_windows_program("reg", "query", key, "/v", name)
        if result.returncode != 0:
            return None
        line = next(line for line in result.stdout.decode("utf-8", "replace").splitlines() if name in line)
        return line.split("REG_SZ", 1)[1].strip() if "REG_SZ" in line else line

    def windows_variable(self, name):
        result = self.run_windows_program("cmd", "/c", f"echo %{name}%")
        return result.stdout.decode("utf-8", "replace").strip()

    def run_command_line(self, program, *options):
        """Runs a copy of program, from this test's folder, with options as they are typed:
        NSIS reads /D= and _?= unquoted, as the rest of the command line, spaces and all (a
        program's arguments given one by one would be quoted). Gives its exit code."""
        # A folder of its own for each run: no run finds a file of an earlier one in its place.
        copy = Path(tempfile.mkdtemp(prefix="run-", dir=self.folder)) / program.name
        shutil.copy(program, copy)
        try:
            return self.run_windows_program("cmd", "/c", " ".join([windows_path(copy), *options])).returncode
        finally:
            copy.unlink()

    def install(self, *options):
        return self.run_command_line(installer_path(), "/S", *options)

    def uninstall(self, folder):
        """Runs the installed uninstaller to its end. Run from its folder it would go on from
        a copy of itself and exit at once; this runs such a copy itself, given the folder the
        way NSIS passes it on (_?=), so its exit code is that of the removal."""
        return self.run_command_line(folder / "Uninstall.exe", "/S", "_?=" + windows_path_on_drive(self.prefix, folder))

    def mode_places(self, mode):
        """Where a silent install in this mode puts the program, its shortcut and its entry."""
        if mode == "/AllUsers":
            return self.installed, self.shortcut, "HKLM\\" + UNINSTALL_SUBKEY
        user_programs = drive_path(self.prefix, self.windows_variable("APPDATA")) / \
            "Microsoft/Windows/Start Menu/Programs"
        return (drive_path(self.prefix, self.windows_variable("LOCALAPPDATA")) / "Programs" / "Cantaplex",
                user_programs / "Cantaplex.lnk", "HKCU\\" + UNINSTALL_SUBKEY)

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

    def test_install_for_the_user_alone_or_for_all_users(self):
        for mode, other_root in (("/CurrentUser", "HKLM"), ("/AllUsers", "HKCU")):
            with self.subTest(mode=mode):
                folder, shortcut, key = self.mode_places(mode)
                self.assertEqual(self.install(mode), 0)

                self.assertEqual(files_under(folder), sorted(INSTALLED_FILES))
                self.assertTrue(shortcut.is_file(), f"no Start-menu shortcut at {shortcut}")
                self.assertEqual(self.registry_value("DisplayName", key), "Cantaplex")
                self.assertEqual(self.registry_value("InstallLocation", key).lower(),
                                 windows_path_on_drive(self.prefix, folder).lower())
                self.assertIn(windows_path_on_drive(self.prefix, folder), self.registry_value("UninstallString", key))
                self.assertIsNone(self.registry_value("DisplayName", other_root + "\\" + UNINSTALL_SUBKEY),
                                  "an entry in the other mode's place")

                self.assertEqual(self.uninstall(folder), 0)
                self.assertFalse(folder.exists(), "the program's folder is left")
                self.assertFalse(shortcut.exists(), "the Start-menu shortcut is left")
                self.assertIsNone(self.registry_value("DisplayName", key), "the uninstall entry is left")

    def test_finish_page_starts_the_installed_program(self):
        """Through the installer's pages with the Enter key, as a user clicks through them:
        the finish page's "Run Cantaplex" (ticked) starts the installed program. That it goes
        through Explorer, as the signed-in user, InstallModeRuleTests shows: Wine runs
        everything with the same rights."""
        folder = self.folder / "Cantaplex"
        self.addCleanup(self.run_windows_program, "reg", "delete", "HKCU\\" + UNINSTALL_SUBKEY, "/f")
        copy = self.folder / installer_path().name
        shutil.copy(installer_path(), copy)
        setup = subprocess.Popen(
            ["wine", "cmd", "/c", f"{windows_path(copy)} /CurrentUser /D={windows_path(folder)}"],
            env={**os.environ, **self.prefix.environment(self.server.name)},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(setup.wait, timeout=60)
        # NSIS ends the title with a space.
        title = f"Cantaplex {installer_path().name.split('-')[1]} Setup "
        window = self.wait_for_window_titled(title, timeout=60)
        self.assertIsNotNone(window, f"no window {title!r}")

        # Enter takes each page's default button (I Agree, Install, Finish); while the
        # files are copied it does nothing.
        deadline = time.monotonic() + 120
        while self.windows_titled(title) and time.monotonic() < deadline:
            for window in self.windows_titled(title):
                subprocess.run(["xdotool", "key", "--window", str(window.id), "Return"], env=self.environment,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
            time.sleep(0.5)
        self.assertEqual(self.windows_titled(title), [], "the installer did not finish")

        self.assertEqual(files_under(folder), sorted(INSTALLED_FILES))
        self.assertIsNotNone(self.wait_for_window_titled("Cantaplex", timeout=60),
                             "the finish page did not start the program")

    def test_uninstaller_removes_nothing_while_the_program_runs(self):
        folder, shortcut, key = self.mode_places("/CurrentUser")
        self.assertEqual(self.install("/CurrentUser"), 0)
        program = self.start_executable(folder / "Cantaplex.exe")

        self.assertEqual(self.uninstall(folder), EXIT_PROGRAM_IN_USE)
        self.assertEqual(files_under(folder), sorted(INSTALLED_FILES))
        self.assertTrue(shortcut.is_file(), "the Start-menu shortcut is gone")
        self.assertEqual(self.registry_value("DisplayName", key), "Cantaplex")

        program.stop()
        self.assertEqual(self.uninstall(folder), 0, files_under(folder) if folder.exists() else "no folder")
        self.assertFalse(folder.exists())
        self.assertIsNone(self.registry_value("DisplayName", key))

    def test_install_into_a_folder_with_the_users_files(self):
        """Installing into a folder that holds the user's files does not adopt them: the
        uninstaller removes its own files and leaves the folder with the user's."""
        folder = self.folder / "Tools ä"
        (folder / "Backups").mkdir(parents=True)
        (folder / "my notes.txt").write_text("setlist for Friday\n")
        (folder / "Backups" / "old.pdf").write_bytes(b"%PDF-1.4\n")

        self.assertEqual(self.install("/CurrentUser", "/D=" + windows_path(folder)), 0)
        self.assertEqual(files_under(folder), sorted(INSTALLED_FILES + ["my notes.txt", "Backups/old.pdf"]))
        self.assertEqual(self.uninstall(folder), 0)

        self.assertEqual(files_under(folder), ["Backups/old.pdf", "my notes.txt"])
        self.assertEqual((folder / "my notes.txt").read_text(), "setlist for Friday\n")
        self.assertIsNone(self.registry_value("DisplayName", "HKCU\\" + UNINSTALL_SUBKEY))


class InstallModeRuleTests(unittest.TestCase):
    """The installer's rule for whom it installs, and the finish page's start command, run
    under Wine in a test installer built from the same include as the real one."""

    CASES = [
        # installer options, account type, mode, problem
        ("", "Admin", "AllUsers", ""),
        ("", "User", "CurrentUser", ""),
        ("", "Power", "CurrentUser", ""),
        ("/S", "User", "CurrentUser", ""),
        ("/CurrentUser", "Admin", "CurrentUser", ""),
        ("/S /CurrentUser", "User", "CurrentUser", ""),
        ("/AllUsers", "Admin", "AllUsers", ""),
        ("/S /allusers", "Admin", "AllUsers", ""),
        ("/AllUsers", "User", "AllUsers", "elevation"),
        ("/S /AllUsers", "Guest", "AllUsers", "elevation"),
        ("/AllUsers /CurrentUser", "Admin", "AllUsers", "both options"),
    ]

    @classmethod
    def setUpClass(cls):
        cls.prefix = WinePrefix()
        cls.addClassCleanup(cls.prefix.close)
        cls.prefix.start()
        cls.folder = Path(tempfile.mkdtemp(prefix="cantaplex-install-mode-"))
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        cls.program = cls.folder / "install_mode_cases.exe"
        subprocess.run(["makensis", "-V2", "-NOCD", f"-DOUTFILE={cls.program}", f"-DPACKAGING={PACKAGING}",
                        str(HERE / "install_mode_cases.nsi")], check=True, capture_output=True, timeout=120)

    def choose(self, options, account_type):
        result = self.folder / "result.txt"
        result.unlink(missing_ok=True)
        subprocess.run(["wine", str(self.program), f"/Account={account_type}", *options.split()],
                       env={**os.environ, **self.prefix.environment()}, check=True, capture_output=True,
                       timeout=120)
        return result.read_text().split("|")

    def test_mode_by_options_and_account(self):
        for options, account_type, mode, problem in self.CASES:
            with self.subTest(options=options, account=account_type):
                self.assertEqual(self.choose(options, account_type)[:2], [mode, problem])

    def test_finish_page_starts_the_program_through_explorer(self):
        """Explorer starts the program as the signed-in user, whatever rights the installer has."""
        command = self.choose("", "Admin")[2]
        self.assertEqual(command, '"C:\\windows\\explorer.exe" "C:\\Program Files\\Cantaplex\\Cantaplex.exe"')
        # The finish page runs that command (InstallerTests shows that it starts the program).
        installer = (PACKAGING / "installer.nsi").read_text()
        self.assertIn("!define MUI_FINISHPAGE_RUN_FUNCTION StartAsUser", installer)
        self.assertIn("Function StartAsUser\n    Exec '${START_AS_USER_COMMAND}'\nFunctionEnd", installer)


if __name__ == "__main__":
    unittest.main()
