"""Installing a private copy of the program, with the converter of a test's
choosing, and running it."""

import os
import shlex
import shutil
import stat
import subprocess
import time
from pathlib import Path

from . import windows
from .processes import stop

SOURCE_TREE = Path(__file__).resolve().parents[3]
BUILT_PROGRAM = SOURCE_TREE / "build/Cantaplex_artefacts/RelWithDebInfo/Cantaplex"
BUILT_CONVERTER = BUILT_PROGRAM.parent / ".Contents/Resources/pdftopng"
STANDALONE_CONVERTER = SOURCE_TREE / "build-pdftopng/pdftopng"
CONVERTER_NAME = "pdftopng"
# The options the program gives its converter before the PDF and the PNG root.
CONVERTER_OPTIONS = ["-progress", "-stop-at-eof"]


def program_path():
    return Path(os.environ.get("CANTAPLEX_APP", BUILT_PROGRAM))


def converter_path():
    if "CANTAPLEX_CONVERTER" in os.environ:
        return Path(os.environ["CANTAPLEX_CONVERTER"])
    return BUILT_CONVERTER if BUILT_CONVERTER.exists() else STANDALONE_CONVERTER


def fixtures_path():
    return Path(os.environ.get("CANTAPLEX_FIXTURES", SOURCE_TREE / "tests/fixtures/pdf"))


def write_script(path, text):
    path = Path(path)
    path.write_text(text, encoding="utf-8")
    path.chmod(path.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return path


class Installation:
    """The program copied into a folder of its own. It finds its converter
    beside its real executable (it resolves /proc/self/exe), so a symlink
    would not do: each test gets a copy."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.resources = self.folder / ".Contents/Resources"
        self.resources.mkdir(parents=True)
        self.executable = self.folder / "Cantaplex"
        shutil.copy2(program_path(), self.executable)
        self.converter = self.resources / CONVERTER_NAME

    def install_converter(self):
        shutil.copy2(converter_path(), self.converter)

    def install_recording_converter(self, log_path):
        """The real converter behind a script that first appends its
        arguments (NUL-separated, one call a line) to log_path."""
        real = self.resources / "pdftopng.real"
        shutil.copy2(converter_path(), real)
        write_script(self.converter, "#!/bin/sh\n"
                     f"printf '%s\\0' \"$@\" >> {shlex.quote(str(log_path))}\n"
                     f"echo >> {shlex.quote(str(log_path))}\n"
                     f"exec {shlex.quote(str(real))} \"$@\"\n")

    def install_converter_script(self, body):
        """A stand-in converter: a shell script with the given body."""
        write_script(self.converter, "#!/bin/sh\n" + body)


def write_chatty_launcher(path, log_path, finished_marker):
    """A stand-in xdg-open that records its call, starts a program that writes
    256 KiB to its standard error (as a browser started cold does) and exits 0
    at once. The program touches finished_marker once it has written it all: it
    stays blocked for good if what it inherited is a pipe that nobody reads."""
    return write_script(path, "#!/bin/sh\n"
                        f"printf '%s\\0' \"$@\" >> {shlex.quote(str(log_path))}\n"
                        f"echo >> {shlex.quote(str(log_path))}\n"
                        f"(head -c 262144 /dev/zero >&2; touch {shlex.quote(str(finished_marker))}) &\n"
                        "exit 0\n")


# Starts the program the way some launchers do: with SIGCHLD ignored, which Linux
# keeps across exec (SIGPIPE and SIGXFSZ, which Python ignores, are set back first).
CHILD_SIGNALS_IGNORED = [
    "/usr/bin/python3", "-c",
    "import os, signal, sys\n"
    "signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
    "signal.signal(signal.SIGXFSZ, signal.SIG_DFL)\n"
    "signal.signal(signal.SIGCHLD, signal.SIG_IGN)\n"
    "os.execv(sys.argv[1], sys.argv[1:])\n",
]


def recorded_calls(log_path):
    """The argument lists a recording converter (or xdg-open) was called with."""
    log_path = Path(log_path)
    if not log_path.exists():
        return []
    calls = []
    for line in log_path.read_bytes().split(b"\n"):
        if line:
            calls.append([part.decode("utf-8") for part in line.split(b"\0")[:-1]])
    return calls


class RunningProgram:
    def __init__(self, server, installation, environment, cwd, output_folder, arguments=(), launcher=()):
        """launcher: a command that execs the program given after it (the process
        keeps its id)."""
        self.server = server
        self.stdout_path = Path(output_folder) / "program-stdout.txt"
        self.stderr_path = Path(output_folder) / "program-stderr.txt"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(
                [*launcher, str(installation.executable), *map(str, arguments)],
                cwd=cwd, env=environment, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.window = windows.wait_for_window(server, self.process.pid,
                                              is_alive=lambda: self.process.poll() is None)

    @property
    def pid(self):
        return self.process.pid

    def is_running(self):
        return self.process.poll() is None

    def converter_pids(self):
        """The program's children that are its converter (or a stand-in for it)."""
        return converter_children(self.pid)

    def folder_call_pids(self):
        """The program's children that make its folder calls: copies of the program
        itself (forked, never started anew, so with its name), alive or ended and not
        yet reaped."""
        own_name = process_name(self.pid)
        return [child for child in children(self.pid) if process_name(child) == own_name]

    def close(self, timeout):
        """Asks the program to close its window, as a window manager does when
        the user clicks the close button, and waits for it to end. Returns
        its exit status, or None if it still runs after timeout seconds."""
        windows.request_close(self.server, self.window)
        return self.wait(timeout)

    def wait(self, timeout):
        """Exit status, or None if it still runs after timeout seconds. Nudges
        the window meanwhile (see windows.nudge)."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                return self.process.wait(timeout=min(0.25, max(0.0, deadline - time.monotonic())))
            except subprocess.TimeoutExpired:
                if time.monotonic() >= deadline:
                    return None
                windows.nudge(self.server.connection, self.window)

    def stop(self):
        if self.is_running() and self.server.atom_exists("WM_DELETE_WINDOW"):
            self.close(timeout=5.0)
        return stop(self.process)


class InstalledProgram:
    """A program already installed somewhere (an unpacked package, say), run
    from where it is: executable is what a person starts, folder takes the
    program's output files."""

    def __init__(self, executable, folder):
        self.executable = Path(executable)
        self.folder = Path(folder)


def children(pid):
    """The ids of a process's child processes (all its threads' children)."""
    found = []
    for task in Path(f"/proc/{pid}/task").glob("*"):
        try:
            found += [int(child) for child in (task / "children").read_text().split()]
        except OSError:
            pass
    return found


def process_name(pid):
    """A process's name (what it was started as, kept by a forked copy), or None when it
    has gone."""
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return None


def command_line(pid):
    """A process's command line as one text, or a note that it has gone or has
    ended unreaped (a zombie has no command line left, only its name)."""
    try:
        line = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode("utf-8", "replace").strip()
        if line:
            return line
        name, state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)
        return f"{pid} ({name.split('(', 1)[1]}, state {state.split()[0]})"
    except (OSError, IndexError):
        return f"{pid} (gone)"


def converter_children(pid):
    """The program's children that run its converter (or a script standing in for it)."""
    pids = []
    for child in children(pid):
        try:
            command = Path(f"/proc/{child}/cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if any(os.path.basename(part).startswith(CONVERTER_NAME.encode()) for part in command):
            pids.append(child)
    return pids
