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

from installer_steps import (INSTALLED_FILES, EXIT_PROGRAM_IN_USE, PACKAGING, UNINSTALL_SUBKEY, InstallerSteps,
                             files_under, installer_path, windows_path_on_drive)
from wine_desktop import FIXTURES, HERE, PNG_SIGNATURE, WineDesktopTestCase, WinePrefix, windows_path, windows_template


class InstallerTests(InstallerSteps, WineDesktopTestCase):
    def setUp(self):
        super().setUp()
        drive = self.prefix.folder / "drive_c"
        self.installed = drive / "Program Files" / "Cantaplex"
        self.shortcut = drive / "ProgramData/Microsoft/Windows/Start Menu/Programs/Cantaplex.lnk"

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
        self.assertEqual(self.click_through(installer_path(), f"/CurrentUser /D={windows_path(folder)}"), 0)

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
    """The installer's decisions that Wine cannot show (it gives every process administrator
    rights): for whom it installs, which existing install it upgrades, which entry an
    uninstaller owns, and the finish page's start command, run under Wine in a test
    installer built from the same include as the real one."""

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

    # Where ALL_USERS and USER stand for the usual folders of each mode.
    UPGRADE_CASES = [
        # installer options, account type, InstallLocation of the HKLM entry, of the HKCU entry,
        # mode, problem, folder
        # An administrator's double click runs without rights under UAC ("User"): the install
        # for all users is upgraded in place, with the rights asked for.
        ("", "User", r"C:\Apps\All", "", "AllUsers", "elevation", r"C:\Apps\All"),
        ("/S", "User", r"C:\Apps\All", "", "AllUsers", "elevation", r"C:\Apps\All"),
        ("", "Admin", r"C:\Apps\All", "", "AllUsers", "", r"C:\Apps\All"),
        # and an install for the user alone stays one, whoever runs the installer.
        ("", "Admin", "", r"C:\Apps\Mine", "CurrentUser", "", r"C:\Apps\Mine"),
        ("/S", "User", "", r"C:\Apps\Mine", "CurrentUser", "", r"C:\Apps\Mine"),
        ("/CurrentUser", "User", "", r"C:\Apps\Mine", "CurrentUser", "", r"C:\Apps\Mine"),
        # Two installs, left by an earlier installer: the one for all users is kept.
        ("", "Admin", r"C:\Apps\All", r"C:\Apps\Mine", "AllUsers", "", r"C:\Apps\All"),
        ("", "User", r"C:\Apps\All", r"C:\Apps\Mine", "AllUsers", "elevation", r"C:\Apps\All"),
        # A mode given changes the mode: the install in the other mode is removed, which for
        # one for all users needs the rights.
        ("/CurrentUser", "Admin", r"C:\Apps\All", "", "CurrentUser", "", "USER"),
        ("/CurrentUser", "User", r"C:\Apps\All", "", "CurrentUser", "elevation", "USER"),
        ("/AllUsers", "Admin", "", r"C:\Apps\Mine", "AllUsers", "", "ALL_USERS"),
        ("/AllUsers", "Admin", r"C:\Apps\All", r"C:\Apps\Mine", "AllUsers", "", r"C:\Apps\All"),
        # A folder given is taken, spaces and all, and kept for the run with the rights.
        (r"/D=C:\Apps\Other", "User", "", r"C:\Apps\Mine", "CurrentUser", "", r"C:\Apps\Other"),
        (r"/AllUsers /D=C:\Apps\Other", "Admin", r"C:\Apps\All", "", "AllUsers", "", r"C:\Apps\Other"),
        (r"/AllUsers /D=D:\My Apps\Cantaplex", "User", "", "", "AllUsers", "elevation", r"D:\My Apps\Cantaplex"),
        # NSIS knows only the upper-case /D=.
        (r"/d=C:\Apps\Other", "User", "", "", "CurrentUser", "", "USER"),
        # No install: the usual folder of the mode.
        ("", "Admin", "", "", "AllUsers", "", "ALL_USERS"),
        ("", "User", "", "", "CurrentUser", "", "USER"),
    ]

    UNINSTALLER_CASES = [
        # the uninstaller's folder, account type, InstallLocation of the HKLM entry, of the
        # HKCU entry, mode, problem
        (r"C:\Apps\A", "User", "", r"C:\Apps\A", "CurrentUser", ""),
        (r"C:\Apps\A", "Admin", r"C:\Apps\A", "", "AllUsers", ""),
        (r"C:\Apps\A", "User", r"C:\Apps\A", "", "AllUsers", "elevation"),
        (r"C:\Apps\A", "User", r"C:\Apps\A", r"C:\Apps\A", "CurrentUser", ""),
        # An older copy's uninstaller owns neither entry: it removes its own files only,
        # needing no rights for an entry it does not touch.
        (r"C:\Apps\A", "Admin", r"C:\Apps\B", "", "", ""),
        (r"C:\Apps\A", "User", r"C:\Apps\B", "", "", ""),
        (r"C:\Apps\A", "User", "", r"C:\Apps\B", "", ""),
        (r"C:\Apps\A", "User", r"C:\Apps\B", r"C:\Apps\C", "", ""),
        (r"C:\Apps\A", "User", "", r"C:\Apps\AB", "", ""),
        (r"C:\Apps\A", "User", "", "", "", ""),
        # Windows' names ignore case, and an entry may end with a backslash.
        (r"c:\apps\a", "User", "", "C:\\Apps\\A\\", "CurrentUser", ""),
        ("C:\\Apps\\A\\", "Admin", r"C:\APPS\A", "", "AllUsers", ""),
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
        local_app_data = subprocess.run(["wine", "cmd", "/c", "echo %LOCALAPPDATA%"],
                                        env={**os.environ, **cls.prefix.environment()}, check=True,
                                        capture_output=True, timeout=120).stdout.decode().strip()
        cls.usual_folders = {"ALL_USERS": r"C:\Program Files\Cantaplex",
                             "USER": local_app_data + r"\Programs\Cantaplex"}

    def run_cases(self, cases):
        """The test installer's decisions for each case (options, account type, HKLM entry's
        folder, HKCU entry's folder, uninstaller's folder), as dictionaries, in one run."""
        lines = []
        for options, account_type, all_users_location, user_location, uninstaller_folder in cases:
            # The folder given with /D= goes last, as NSIS wants it.
            options, _, given = options.partition("/D=")
            line = [f"/Account={account_type}", options.strip()]
            for option, value in (("/MachineEntry=", all_users_location), ("/UserEntry=", user_location),
                                  ("/Uninstaller=", uninstaller_folder), ("/Given=", given)):
                if value:
                    line.append(option + value)
            lines.append(" ".join(part for part in line if part) + "\r\n")
        (self.folder / "cases.txt").write_text("".join(lines), encoding="utf-16-le")
        results = self.folder / "results.txt"
        results.unlink(missing_ok=True)
        subprocess.run(["wine", str(self.program), "/Cases"], env={**os.environ, **self.prefix.environment()},
                       check=True, capture_output=True, timeout=120)
        names = ["mode", "problem", "folder", "uninstaller mode", "uninstaller problem", "start command"]
        decisions = [dict(zip(names, line.split("|"), strict=True))
                     for line in results.read_text(encoding="utf-16-le").splitlines()]
        self.assertEqual(len(decisions), len(cases))
        return decisions

    def folder_given(self, options):
        """What the installer takes for the folder given with /D=, from its own command line."""
        given = self.folder / "given.txt"
        given.unlink(missing_ok=True)
        # Typed as one command line: NSIS reads /D= to its end, spaces and all.
        subprocess.run(["wine", "cmd", "/c", f"{windows_path(self.program)} {options}"],
                       env={**os.environ, **self.prefix.environment()}, check=True, capture_output=True,
                       timeout=120)
        return given.read_text(encoding="utf-16-le")

    def test_mode_by_options_and_account(self):
        decisions = self.run_cases([(options, account_type, "", "", "") for options, account_type, *_ in self.CASES])
        for (options, account_type, mode, problem), decision in zip(self.CASES, decisions):
            with self.subTest(options=options, account=account_type):
                self.assertEqual([decision["mode"], decision["problem"]], [mode, problem])

    def test_existing_install_is_upgraded_in_place(self):
        decisions = self.run_cases([(options, account_type, all_users, user, "")
                                    for options, account_type, all_users, user, *_ in self.UPGRADE_CASES])
        for (options, account_type, all_users, user, mode, problem, folder), decision in \
                zip(self.UPGRADE_CASES, decisions):
            with self.subTest(options=options, account=account_type, all_users=all_users, user=user):
                self.assertEqual([decision["mode"], decision["problem"], decision["folder"]],
                                 [mode, problem, self.usual_folders.get(folder, folder)])

    def test_folder_given_is_kept_for_the_run_with_the_rights(self):
        """NSIS takes /D= off the parameters; the installer reads it from its command line to
        give it to the run that has administrator rights."""
        for options, given in ((r"/AllUsers /D=D:\My Apps\Cantaplex", r"D:\My Apps\Cantaplex"),
                               (r"/S /D=C:\Apps\Cantaplex", r"C:\Apps\Cantaplex"),
                               ("/AllUsers", ""),
                               # NSIS knows only the upper-case /D=.
                               (r"/AllUsers /d=C:\Apps\Cantaplex", "")):
            with self.subTest(options=options):
                self.assertEqual(self.folder_given(options), given)

    def test_uninstaller_owns_the_entry_that_names_its_folder(self):
        decisions = self.run_cases([("", account_type, all_users, user, folder)
                                    for folder, account_type, all_users, user, *_ in self.UNINSTALLER_CASES])
        for (folder, account_type, all_users, user, mode, problem), decision in \
                zip(self.UNINSTALLER_CASES, decisions):
            with self.subTest(folder=folder, account=account_type, all_users=all_users, user=user):
                self.assertEqual([decision["uninstaller mode"], decision["uninstaller problem"]], [mode, problem])

    def test_finish_page_start_command(self):
        """An installer with administrator rights has Explorer start the program as the
        signed-in user; one without them starts it itself."""
        for account_type, command in (
                ("Admin", '"C:\\windows\\explorer.exe" "C:\\Program Files\\Cantaplex\\Cantaplex.exe"'),
                ("User", '"C:\\Program Files\\Cantaplex\\Cantaplex.exe"')):
            with self.subTest(account=account_type):
                self.assertEqual(self.run_cases([("", account_type, "", "", "")])[0]["start command"], command)
        # The finish page runs that command (InstallerTests shows that it starts the program).
        installer = (PACKAGING / "installer.nsi").read_text()
        self.assertIn("!define MUI_FINISHPAGE_RUN_FUNCTION StartInstalledProgram", installer)
        self.assertIn("Function StartInstalledProgram\n    !insertmacro StartCommand $AccountType $0\n    Exec $0\n"
                      "FunctionEnd", installer)


if __name__ == "__main__":
    unittest.main()
