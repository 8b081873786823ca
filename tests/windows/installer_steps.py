"""What the installer's tests under Wine share: where the build's installer is,
the files an install holds, the uninstall entries and shortcuts of each mode,
and running the installer and its uninstaller as a user or a script does."""

import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from wine_desktop import HERE, WINDOWS_BUILD, windows_path

UNINSTALL_SUBKEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Cantaplex"
PACKAGING = HERE.parents[1] / "packaging" / "windows"
# What the installer and the uninstaller exit with while the program runs (install_mode.nsh).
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


def installer_version(installer):
    return installer.name.split("-")[1]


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


def shortcut_target(path):
    """The local path a shortcut (.lnk) points at: its link information's base path."""
    data = Path(path).read_bytes()
    flags = int.from_bytes(data[0x14:0x18], "little")
    offset = 0x4C
    if flags & 0x1:  # a list of item identifiers comes first
        offset += 2 + int.from_bytes(data[offset:offset + 2], "little")
    assert flags & 0x2, f"{path} has no link information"
    base = offset + int.from_bytes(data[offset + 0x10:offset + 0x14], "little")
    return data[base:data.index(b"\0", base)].decode("latin-1")


class InstallerSteps:
    """Steps for test cases derived from WineDesktopTestCase."""

    def registry_value(self, name, key="HKLM\\" + UNINSTALL_SUBKEY):
        result = self.run_windows_program("reg", "query", key, "/v", name)
        if result.returncode != 0:
            return None
        line = next(line for line in result.stdout.decode("utf-8", "replace").splitlines() if name in line)
        for kind in ("REG_SZ", "REG_DWORD"):
            if kind in line:
                value = line.split(kind, 1)[1].strip()
                return int(value, 16) if kind == "REG_DWORD" else value
        return line

    def windows_variable(self, name):
        result = self.run_windows_program("cmd", "/c", f"echo %{name}%")
        return result.stdout.decode("utf-8", "replace").strip()

    def run_command_line(self, program, *options, environment=None):
        """Runs a copy of program, from this test's folder, with options as they are typed:
        NSIS reads /D= and _?= unquoted, as the rest of the command line, spaces and all (a
        program's arguments given one by one would be quoted). Gives its exit code whole: the
        status of a Wine process keeps only its lowest 8 bits (740 would come back as 228),
        so cmd says it, expanded after the program has run (/v:on)."""
        # A folder of its own for each run: no run finds a file of an earlier one in its place.
        copy = Path(tempfile.mkdtemp(prefix="run-", dir=self.folder)) / program.name
        shutil.copy(program, copy)
        try:
            line = " ".join([windows_path(copy), *options])
            return self.exit_code_said(["cmd", "/v:on", "/c", f"{line} & echo exit code !ERRORLEVEL!"], environment)
        finally:
            copy.unlink()

    def run_typed(self, command, environment=None):
        """Runs a command line as Windows gives a registered command to a program, quotes and
        all, through a batch file (cmd reads it in the console's code page: ASCII only), and
        gives its exit code whole."""
        script = Path(tempfile.mkdtemp(prefix="run-", dir=self.folder)) / "command.bat"
        script.write_text(f"@{command}\r\n@echo exit code %ERRORLEVEL%\r\n", encoding="ascii")
        return self.exit_code_said(["cmd", "/c", windows_path(script)], environment)

    def exit_code_said(self, command, environment):
        result = subprocess.run(["wine", *command],
                                env={**os.environ, **self.prefix.environment(self.server.name), **(environment or {})},
                                capture_output=True, timeout=300)
        lines = [line for line in result.stdout.decode("utf-8", "replace").splitlines()
                 if line.startswith("exit code ")]
        self.assertEqual(len(lines), 1, result)
        return int(lines[0].split()[-1])

    def install(self, *options, installer=None, environment=None):
        return self.run_command_line(installer or installer_path(), "/S", *options, environment=environment)

    def uninstall(self, folder, uninstaller=None, environment=None):
        """Runs the installed uninstaller to its end. Run from its folder it would go on from
        a copy of itself and exit at once; this runs such a copy itself, given the folder the
        way NSIS passes it on (_?=), so its exit code is that of the removal."""
        return self.run_command_line(uninstaller or folder / "Uninstall.exe", "/S",
                                     "_?=" + windows_path_on_drive(self.prefix, folder), environment=environment)

    def mode_places(self, mode):
        """Where a silent install in this mode puts the program, its shortcut and its entry."""
        drive = self.prefix.folder / "drive_c"
        if mode == "/AllUsers":
            return (drive / "Program Files" / "Cantaplex",
                    drive / "ProgramData/Microsoft/Windows/Start Menu/Programs/Cantaplex.lnk",
                    "HKLM\\" + UNINSTALL_SUBKEY)
        user_programs = drive_path(self.prefix, self.windows_variable("APPDATA")) / \
            "Microsoft/Windows/Start Menu/Programs"
        return (drive_path(self.prefix, self.windows_variable("LOCALAPPDATA")) / "Programs" / "Cantaplex",
                user_programs / "Cantaplex.lnk", "HKCU\\" + UNINSTALL_SUBKEY)

    def click_through(self, installer, options, environment=None, timeout=120):
        """Runs installer with options and goes through its pages with the Enter key, as a
        user clicks through them: each page's default button (I Agree, Install, Finish;
        while the files are copied it does nothing). Gives the exit code of the installer."""
        copy = Path(tempfile.mkdtemp(prefix="run-", dir=self.folder)) / installer.name
        shutil.copy(installer, copy)
        setup = subprocess.Popen(
            ["wine", "cmd", "/c", f"{windows_path(copy)} {options}"],
            env={**os.environ, **self.prefix.environment(self.server.name), **(environment or {})},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: setup.poll() is None and setup.kill())
        # NSIS ends the title with a space.
        title = f"Cantaplex {installer_version(installer)} Setup "
        self.assertIsNotNone(self.wait_for_window_titled(title, timeout=60), f"no window {title!r}")
        deadline = time.monotonic() + timeout
        while self.windows_titled(title) and time.monotonic() < deadline:
            for window in self.windows_titled(title):
                subprocess.run(["xdotool", "key", "--window", str(window.id), "Return"], env=self.environment,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
            time.sleep(0.5)
        self.assertEqual(self.windows_titled(title), [], "the installer did not finish")
        return setup.wait(timeout=60)
