"""Installing over an earlier install under Wine, as users do: upgrades,
reinstalls into another folder or for another mode, an older copy's
uninstaller, and all of it while Cantaplex runs. Each test is a sequence of
runs of the build's installer and of one of the next version, built from the
same staged program, ending in checked state: the files in each folder, the
uninstall entries of both modes with their InstallLocation and DisplayVersion,
the shortcuts and their targets, and the exit codes.

Wine gives every process administrator rights. A run without them (an
administrator's double click under UAC, a standard user) is simulated by the
next version's installer, built with SIMULATED_ACCOUNT: it takes the account
from CANTAPLEX_SIMULATED_ACCOUNT, and the run it starts through "runas", which
is how Windows gives the rights, gets "Admin"."""

import hashlib
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from installer_steps import (EXIT_PROGRAM_IN_USE, INSTALLED_FILES, PACKAGING, InstallerSteps, files_under,
                             installer_path, installer_version, shortcut_target, windows_path_on_drive)
from wine_desktop import WINDOWS_BUILD, WineDesktopTestCase

STAGE = WINDOWS_BUILD / "packaging" / "windows" / "stage"
NOT_ELEVATED = {"CANTAPLEX_SIMULATED_ACCOUNT": "User"}
ALL_USERS, CURRENT_USER = "/AllUsers", "/CurrentUser"
# install_mode.nsh
EXIT_ELEVATION_REQUIRED = 740
EXIT_FILES_LEFT = 5


def next_version(version):
    parts = version.split(".")
    return ".".join(parts[:-1] + [str(int(parts[-1]) + 1)])


def build_installer(version, folder):
    """The installer of version, from the build's staged program. Compressed the quick
    way: the tests run it once or twice."""
    installer = folder / f"Cantaplex-{version}-win64-setup.exe"
    subprocess.run(["makensis", "-V2", "-NOCD", "-XSetCompressor /FINAL zlib", f"-DVERSION={version}",
                    "-DSIMULATED_ACCOUNT", f"-DSTAGE={STAGE}", f"-DOUTFILE={installer}",
                    str(PACKAGING / "installer.nsi")], check=True, capture_output=True, timeout=300)
    return installer


def file_digests(folder):
    return {name: hashlib.sha256((folder / name).read_bytes()).hexdigest() for name in files_under(folder)}


class InstallSequenceTests(InstallerSteps, WineDesktopTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.builds = tempfile.mkdtemp(prefix="cantaplex-installers-")
        cls.addClassCleanup(shutil.rmtree, cls.builds, ignore_errors=True)
        cls.first = installer_path()
        cls.first_version = installer_version(cls.first)
        cls.next_version = next_version(cls.first_version)
        cls.next = build_installer(cls.next_version, Path(cls.builds))
        cls.places = None

    def setUp(self):
        super().setUp()
        if InstallSequenceTests.places is None:
            InstallSequenceTests.places = {mode: self.mode_places(mode) for mode in (ALL_USERS, CURRENT_USER)}
        self.addCleanup(self.remove_every_install)

    def remove_every_install(self):
        """Leaves the prefix as the next test expects it: no install, no program running."""
        for program in self.programs:
            program.stop()
        # One Wine program for both entries: each costs seconds on a busy machine.
        self.run_windows_program("cmd", "/c", " & ".join(f"reg delete {key} /f" for _, _, key in self.places.values()))
        for folder, shortcut, _ in self.places.values():
            shortcut.unlink(missing_ok=True)
            shutil.rmtree(folder, ignore_errors=True)

    def click_through(self, installer, options, environment=None):
        # The finish page starts the installed program through Explorer.
        self.addCleanup(self.run_windows_program, "taskkill", "/F", "/IM", "Cantaplex.exe")
        return super().click_through(installer, options, environment)

    # --- state -------------------------------------------------------------

    def entries(self):
        """The uninstall entry of each mode (its values by name, None when there is none),
        read by one Wine program: each costs seconds on a busy machine."""
        keys = [self.places[mode][2] for mode in (ALL_USERS, CURRENT_USER)]
        result = self.run_windows_program("cmd", "/c", " & ".join(f"echo ==== & reg query {key}" for key in keys))
        found = {}
        for mode, text in zip((ALL_USERS, CURRENT_USER),
                              result.stdout.decode("utf-8", "replace").split("====")[1:], strict=True):
            values = {}
            for line in text.splitlines():
                parts = line.strip().split(None, 2)
                if len(parts) == 3 and parts[1] in ("REG_SZ", "REG_DWORD"):
                    values[parts[0]] = int(parts[2], 16) if parts[1] == "REG_DWORD" else parts[2]
            found[mode] = values or None
        return found

    def entry(self, mode):
        return self.entries()[mode]

    def windows(self, path):
        """How the installer names path, in lower case to compare (Windows ignores case)."""
        return windows_path_on_drive(self.prefix, path).lower()

    def folder_option(self, path):
        return "/D=" + windows_path_on_drive(self.prefix, path)

    def assert_one_install(self, mode, folder, version):
        """Exactly one install: of version, in folder, for mode, with its shortcut and entry."""
        other = CURRENT_USER if mode == ALL_USERS else ALL_USERS
        entries = self.entries()
        entry = entries[mode]
        self.assertIsNotNone(entry, f"no uninstall entry for {mode}")
        self.assertEqual(entry["InstallLocation"].lower(), self.windows(folder))
        self.assertEqual(entry["DisplayVersion"], version)
        self.assertEqual(entry["QuietUninstallString"].lower(),
                         f'"{self.windows(folder)}\\uninstall.exe" /s _?={self.windows(folder)}')
        sizes = [(folder / name).stat().st_size for name in INSTALLED_FILES if name != "Uninstall.exe"]
        self.assertLessEqual(abs(entry["EstimatedSize"] - sum(sizes) / 1024), len(sizes), "EstimatedSize")
        self.assertIsNone(entries[other], f"an uninstall entry for {other} too")

        self.assertEqual(files_under(folder), sorted(INSTALLED_FILES))
        shortcut = self.places[mode][1]
        self.assertTrue(shortcut.is_file(), f"no shortcut {shortcut}")
        self.assertEqual(shortcut_target(shortcut).lower(), self.windows(folder / "Cantaplex.exe"))
        self.assertFalse(self.places[other][1].exists(), f"a shortcut for {other} too")

    def assert_no_program_files(self, folder):
        self.assertFalse(folder.exists() and any(name in INSTALLED_FILES for name in files_under(folder)),
                         f"Cantaplex's files are left in {folder}")

    # --- the sequences -----------------------------------------------------

    def test_upgrade_keeps_one_install(self):
        # first install's mode and folder, the next version's options and folder, the mode
        # and folder after it ("usual": the mode's usual folder)
        cases = [
            (ALL_USERS, "usual", "", "", ALL_USERS, "usual"),
            (CURRENT_USER, "A", "", "", CURRENT_USER, "A"),
            (CURRENT_USER, "usual", CURRENT_USER, "", CURRENT_USER, "usual"),
            # A mode given changes the mode: the other install goes.
            (ALL_USERS, "usual", CURRENT_USER, "", CURRENT_USER, "usual"),
            (CURRENT_USER, "A", ALL_USERS, "", ALL_USERS, "usual"),
            # A folder given moves the install there.
            (ALL_USERS, "usual", ALL_USERS, "B", ALL_USERS, "B"),
        ]
        for first_mode, first_folder, options, next_folder, mode, folder in cases:
            with self.subTest(first=(first_mode, first_folder), options=options, folder=next_folder):
                folders = {"usual": None, "A": self.folder / "Apps A" / "Cantaplex", "B": self.folder / "Apps B"}
                for path in folders.values():
                    shutil.rmtree(path or self.folder / "none", ignore_errors=True)
                first_place = folders[first_folder] or self.places[first_mode][0]
                first_options = [first_mode] + ([self.folder_option(first_place)] if first_folder != "usual" else [])
                self.assertEqual(self.install(*first_options, installer=self.first), 0)
                first_uninstaller = file_digests(first_place)["Uninstall.exe"]

                place = folders[folder] or self.places[mode][0]
                next_options = [options] + ([self.folder_option(place)] if next_folder else [])
                self.assertEqual(self.install(*next_options, installer=self.next), 0)
                self.assert_one_install(mode, place, self.next_version)
                self.assertNotEqual(file_digests(place)["Uninstall.exe"], first_uninstaller, "the old uninstaller")
                if place != first_place:
                    self.assert_no_program_files(first_place)
                self.remove_every_install()

    def test_double_click_upgrades_the_install_for_all_users(self):
        """An administrator's double click runs the installer without rights under UAC: the
        install for all users is upgraded, with the rights asked for, not joined by another."""
        self.assertEqual(self.install(ALL_USERS, installer=self.first), 0)
        self.assertEqual(self.click_through(self.next, "", environment=NOT_ELEVATED), 0)
        self.assert_one_install(ALL_USERS, self.places[ALL_USERS][0], self.next_version)
        self.assertFalse(self.places[CURRENT_USER][0].exists(), "an install for the user alone")

    def test_all_users_into_a_folder_given_by_a_standard_user(self):
        folder = self.folder / "My Apps" / "Cantaplex"
        options = f"{ALL_USERS} {self.folder_option(folder)}"
        # Silent, it cannot ask for the rights.
        self.assertEqual(self.install(options, installer=self.next, environment=NOT_ELEVATED),
                         EXIT_ELEVATION_REQUIRED)
        self.assertFalse(folder.exists())
        self.assertIsNone(self.entry(ALL_USERS))
        # Asked for, they go with the folder to the run that has them, whose exit code this
        # run exits with.
        self.assertEqual(self.click_through(self.next, options, environment=NOT_ELEVATED), 0)
        self.assert_one_install(ALL_USERS, folder, self.next_version)
        self.assertFalse(self.places[ALL_USERS][0].exists(), "installed under Program Files")

    def test_older_copys_uninstaller_leaves_the_current_install(self):
        """Reinstalling into another folder removes the one before. An older copy left in a
        folder (as the earlier installer left them) has an uninstaller that owns no entry: it
        removes its files and nothing of the current install's."""
        for mode, environment in ((ALL_USERS, None), (CURRENT_USER, NOT_ELEVATED)):
            with self.subTest(mode=mode):
                old, current, kept = self.folder / "Apps A", self.folder / "Apps B", self.folder / "kept copy"
                for path in (old, current, kept):
                    shutil.rmtree(path, ignore_errors=True)
                self.assertEqual(self.install(mode, self.folder_option(old), installer=self.next), 0)
                shutil.copytree(old, kept)
                self.assertEqual(self.install(mode, self.folder_option(current), installer=self.next), 0)
                self.assert_no_program_files(old)
                shutil.copytree(kept, old, dirs_exist_ok=True)

                # A standard user's, for an install for the user alone: no rights asked for.
                self.assertEqual(self.uninstall(old, environment=environment), 0)
                self.assert_no_program_files(old)
                self.assert_one_install(mode, current, self.next_version)
                self.remove_every_install()

    def test_folder_holding_another_programs_uninstaller(self):
        """Cantaplex gets a folder of its own in it: the other program's files stay as they
        are through install and uninstall."""
        folder = self.folder / "Programs"
        folder.mkdir()
        (folder / "Uninstall.exe").write_bytes(b"MZ another program's uninstaller")
        self.assertEqual(self.install(CURRENT_USER, self.folder_option(folder), installer=self.next), 0)
        self.assertEqual((folder / "Uninstall.exe").read_bytes(), b"MZ another program's uninstaller")
        self.assert_one_install(CURRENT_USER, folder / "Cantaplex", self.next_version)

        self.assertEqual(self.uninstall(folder / "Cantaplex"), 0)
        self.assertEqual(files_under(folder), ["Uninstall.exe"])
        self.assertEqual((folder / "Uninstall.exe").read_bytes(), b"MZ another program's uninstaller")

    def test_silent_upgrade_while_the_program_runs(self):
        """It changes nothing and says so in its exit code; once the program is closed it upgrades."""
        folder = self.places[CURRENT_USER][0]
        self.assertEqual(self.install(CURRENT_USER, installer=self.first), 0)
        before = file_digests(folder)
        program = self.start_executable(folder / "Cantaplex.exe")

        self.assertEqual(self.install(installer=self.next), EXIT_PROGRAM_IN_USE)
        self.assertEqual(file_digests(folder), before)
        self.assert_one_install(CURRENT_USER, folder, self.first_version)

        program.stop()
        self.assertEqual(self.install(installer=self.next), 0)
        self.assert_one_install(CURRENT_USER, folder, self.next_version)

    def test_quiet_uninstall_while_the_program_runs(self):
        """The entry's QuietUninstallString, run as it stands, gives the uninstaller's own exit code."""
        folder, shortcut, _ = self.places[ALL_USERS]
        self.assertEqual(self.install(ALL_USERS, installer=self.first), 0)
        command = self.entry(ALL_USERS)["QuietUninstallString"]
        before = file_digests(folder)
        program = self.start_executable(folder / "Cantaplex.exe")

        self.assertEqual(self.run_typed(command), EXIT_PROGRAM_IN_USE)
        self.assertEqual(file_digests(folder), before)
        self.assert_one_install(ALL_USERS, folder, self.first_version)

        program.stop()
        self.assertEqual(self.run_typed(command), 0)
        # Its own file goes a moment after it has ended.
        deadline = time.monotonic() + 30
        while folder.exists() and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertFalse(folder.exists(), files_under(folder) if folder.exists() else "")
        self.assertFalse(shortcut.exists())
        self.assertIsNone(self.entry(ALL_USERS))

    def test_uninstaller_keeps_its_entry_when_a_file_cannot_be_deleted(self):
        folder, shortcut, _ = self.places[CURRENT_USER]
        self.assertEqual(self.install(CURRENT_USER, installer=self.next), 0)
        # A folder by that name cannot be deleted as a file.
        (folder / "LICENSE.txt").unlink()
        (folder / "LICENSE.txt").mkdir()
        (folder / "LICENSE.txt" / "notes.txt").write_text("mine\n")

        self.assertEqual(self.uninstall(folder), EXIT_FILES_LEFT)
        # Kept to be run again, with the entry that names it and the shortcut.
        self.assertTrue((folder / "Uninstall.exe").is_file())
        self.assertEqual(self.entry(CURRENT_USER)["InstallLocation"].lower(), self.windows(folder))
        self.assertTrue(shortcut.exists())

        shutil.rmtree(folder / "LICENSE.txt")
        self.assertEqual(self.uninstall(folder), 0)
        self.assertIsNone(self.entry(CURRENT_USER))
        self.assertFalse(shortcut.exists())


if __name__ == "__main__":
    unittest.main()
