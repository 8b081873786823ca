"""Runs the pdftopng under test and inspects what it leaves behind.

CTest passes the converter's path in PDFTOPNG and the test PDFs' folder in
PDFTOPNG_FIXTURES; without them the defaults fit a standalone build in
build-pdftopng beside the source folder.

A converter built for Windows (a PDFTOPNG ending in .exe) runs under Wine,
in a copy of the template prefix that CANTAPLEX_WINE_TEMPLATE names (made by
tests/wine/wine.py), one copy for each test module. It is given Windows
paths (Z:\\...), as a Windows program would give it. What other Windows
programs do to its files (hold one open, read or set the hidden attribute)
is done by the Windows build's file tool, named by PDFTOPNG_FILE_TOOL.
"""
import atexit
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERTER = os.environ.get("PDFTOPNG", os.path.join(HERE, "..", "..", "build-pdftopng", "pdftopng"))
FIXTURES = os.environ.get("PDFTOPNG_FIXTURES", os.path.join(HERE, "..", "..", "tests", "fixtures", "pdf"))
TIMEOUT = 120
UNDER_WINE = CONVERTER.lower().endswith(".exe")
FILE_TOOL = os.environ.get("PDFTOPNG_FILE_TOOL") or os.path.join(os.path.dirname(CONVERTER), "pdftopng-file-tool.exe")
NOBODY = 65534

if UNDER_WINE:
    sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "wine"))
    import wine  # noqa: E402

_wine_prefix = None


def fixture(name):
    return os.path.join(FIXTURES, name)


def _prefix():
    """This module's Wine prefix, made on first use, with a wineserver that
    stays up between runs (starting one for every run costs a second)."""
    global _wine_prefix
    if _wine_prefix is None:
        _wine_prefix = wine.WinePrefix()
        atexit.register(_wine_prefix.close)
        _wine_prefix.start(timeout=TIMEOUT, headless=True)
    return _wine_prefix


def converter_environment():
    """The environment to run the converter in (None: this process's)."""
    if not UNDER_WINE:
        return None
    return {**wine.without_display(os.environ), **_prefix().environment()}


def converter_path(path):
    """An absolute path as the converter sees it; other arguments unchanged."""
    path = str(path)
    return wine.windows_path(path) if UNDER_WINE and os.path.isabs(path) else path


def converter_command(*args, converter=None):
    """The command line that runs pdftopng (or a copy of it) with `args`."""
    converter = converter or CONVERTER
    return (["wine", converter] if UNDER_WINE else [converter]) + [converter_path(a) for a in args]


def unprivileged_command(folder, *args, user=NOBODY):
    """(command, environment) running pdftopng as nobody (or, not under Wine,
    as another user id without rights), which the system holds to file
    permissions even where root is not: a copy of it in `folder`, and under
    Wine in a Wine prefix of nobody's own."""
    assert user == NOBODY or not UNDER_WINE
    os.chmod(folder, 0o755)
    converter = shutil.copy(CONVERTER, os.path.join(folder, os.path.basename(CONVERTER)))
    os.chmod(converter, 0o755)
    command = _as_user(user) + converter_command(*args, converter=converter)
    return command, (_nobody_environment() if UNDER_WINE else None)


def under_process_limit(environment):
    """The environment for a converter run under a limit of processes and
    threads: the sanitizers' build (tests/sanitizer_reports.py) then checks
    no leaks, which it does at the exit from a thread of its own that the
    limit would refuse."""
    options = os.environ.get("ASAN_OPTIONS")
    if not options:
        return environment
    return {**(environment or os.environ), "ASAN_OPTIONS": options + ":detect_leaks=0"}


def _as_user(user):
    return ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"]


_nobody_wine_environment = None


def _nobody_environment():
    """The environment of nobody's Wine prefix, a copy of this module's made
    on first use, with a server of its own that stays up until the module
    ends. Wine's own services start with the first program of a session
    and keep its standard error: started here, what they print (a device
    driver host of Wine's once crashed while starting) is not taken for the
    converter's."""
    global _nobody_wine_environment
    if _nobody_wine_environment is None:
        home = tempfile.mkdtemp(prefix="pdftopng-nobody-")
        prefix = os.path.join(home, "prefix")
        shutil.copytree(_prefix().folder, prefix, symlinks=True)
        for path in [home] + [os.path.join(top, name) for top, names, files in os.walk(home)
                              for name in names + files]:
            os.lchown(path, NOBODY, NOBODY)
        # Only what Wine needs: HOME and TMPDIR of nobody's own, no root's server.
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "TMPDIR": home,
                       **wine.BASE_ENVIRONMENT, "WINEPREFIX": prefix}
        in_prefix = _as_user(NOBODY) + ["env", "-i"] + ["%s=%s" % item for item in environment.items()]

        def close():
            subprocess.run(in_prefix + ["wineserver", "--kill"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=TIMEOUT)
            shutil.rmtree(home, ignore_errors=True)

        atexit.register(close)
        log = os.path.join(home, "start.log")
        wine.start_session(environment, log, TIMEOUT, run_as=in_prefix)
        _nobody_wine_environment = environment
    return _nobody_wine_environment


def start_converter(*args, **popen_options):
    """Starts pdftopng with the given arguments; returns the Popen."""
    return subprocess.Popen(converter_command(*args), env=converter_environment(), **popen_options)


def run_converter(*args, timeout=TIMEOUT):
    """Runs pdftopng with the given arguments; returns the CompletedProcess."""
    return subprocess.run(converter_command(*args), env=converter_environment(), capture_output=True, text=True,
                          timeout=timeout)


def files_in(folder):
    return sorted(os.listdir(folder))


def page_names(root, numbers):
    """The file names pdftopng gives pages of PNG-root `root`."""
    base = os.path.basename(root)
    return ["%s-%06d.png" % (base, n) for n in numbers]


def page_sizes_in_points(pdf):
    """Page number -> (width, height) in points, as poppler reads them."""
    output = subprocess.run(["pdfinfo", "-f", "1", "-l", "100000", pdf], capture_output=True, text=True,
                            timeout=TIMEOUT, check=True).stdout
    sizes = {}
    for match in re.finditer(r"^Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts", output, re.MULTILINE):
        sizes[int(match.group(1))] = (float(match.group(2)), float(match.group(3)))
    return sizes


def _file_tool(*args, **popen_options):
    return subprocess.Popen(["wine", FILE_TOOL] + [converter_path(a) for a in args], env=converter_environment(),
                            text=True, **popen_options)


@contextlib.contextmanager
def held_open(path):
    """Holds the file open in a Windows program, as an image viewer does
    (others may read it, not rename or delete it), until the block ends;
    gives that program's process id."""
    holder = _file_tool("hold", path, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        line = holder.stdout.readline()
        if not line.startswith("holding "):
            raise RuntimeError("the file tool could not hold %s: %s" % (path, line))
        yield line.split()[1]
    finally:
        holder.stdin.close()
        holder.wait(timeout=TIMEOUT)
        holder.stdout.close()


def hidden_states(paths):
    """Path -> "hidden", "visible" or "missing", as Windows programs see it."""
    tool = _file_tool("hidden", *paths, stdout=subprocess.PIPE)
    states = tool.communicate(timeout=TIMEOUT)[0].split()
    if tool.returncode != 0 or len(states) != len(paths):
        raise RuntimeError("the file tool failed: %s" % states)
    return dict(zip(paths, states))


def hide(paths):
    tool = _file_tool("hide", *paths)
    if tool.wait(timeout=TIMEOUT) != 0:
        raise RuntimeError("the file tool could not hide %s" % paths)
