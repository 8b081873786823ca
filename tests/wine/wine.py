"""Running Windows programs under Wine for the tests.

A template prefix is made once per build (make_template, run by a CTest
fixture); each test group copies it, so groups never share a wineserver: a
wineserver serves one X display's clipboard and windows, and groups run side
by side on X servers of their own."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

# No Mono or Gecko installers, no debug chatter.
BASE_ENVIRONMENT = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
READY = ".cantaplex-ready"


def wine_version():
    return subprocess.run(["wine", "--version"], capture_output=True, text=True, check=True).stdout.strip()


# What every test prefix is told beyond Wine's defaults (key, value, data).
SETTINGS = [
    # Without a window manager Wine waits 2 s for one on every window it
    # closes; unmanaged windows skip that wait.
    (r"HKCU\Software\Wine\X11 Driver", "Managed", "N"),
    # Windows treats a name with a leading dot like any other; Wine, told
    # to, does too, so a file is hidden only when a program hides it.
    (r"HKCU\Software\Wine", "ShowDotFiles", "Y"),
]


def template_stamp():
    """What the READY file holds: a template is remade when Wine or the
    settings change."""
    return "\n".join([wine_version()] + ["%s\\%s=%s" % setting for setting in SETTINGS])


def make_template(folder):
    """Creates the template prefix in folder unless it is there for this
    Wine and these settings already."""
    folder = Path(folder).resolve()  # Wine takes absolute prefixes only
    ready = folder / READY
    stamp = template_stamp()
    if ready.exists() and ready.read_text() == stamp:
        return
    shutil.rmtree(folder, ignore_errors=True)
    folder.parent.mkdir(parents=True, exist_ok=True)
    environment = {**os.environ, **BASE_ENVIRONMENT, "WINEPREFIX": str(folder)}
    environment.pop("DISPLAY", None)
    subprocess.run(["wineboot", "--init"], env=environment, check=True,
                   stdout=subprocess.DEVNULL, timeout=300)
    for key, name, data in SETTINGS:
        subprocess.run(["wine", "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", data, "/f"],
                       env=environment, check=True, stdout=subprocess.DEVNULL, timeout=120)
    subprocess.run(["wineserver", "--wait"], env=environment, timeout=120)
    ready.write_text(stamp)


def without_display(environment):
    """A console program under Wine needs no X server. Without one, Wine's desktop
    process (and with it its clipboard bridge, which asks every new clipboard owner
    for its text) stays off the display that other tests share."""
    return {name: value for name, value in environment.items() if name != "DISPLAY"}


def start_session(environment, log, timeout, run_as=()):
    """Starts a persistent wineserver for environment's prefix, and Wine's
    services through a program whose output goes to the file `log` (a file,
    not a pipe: the services keep it as long as they run). `run_as` goes
    before each command (another user's).

    Now and then on a busy machine (twice in about eight test runs here)
    the first program of a new session ends with status 1 and prints
    nothing; the session is then ended and started once more."""
    failures = []
    for attempt in range(2):
        with open(log, "w") as output:
            for command in [["wineserver", "--persistent"], ["wine", "cmd", "/c", "exit"]]:
                started = subprocess.run([*run_as, *command], env=environment, stdin=subprocess.DEVNULL,
                                         stdout=output, stderr=output, timeout=timeout)
                if started.returncode != 0:
                    failures.append("%s: exit status %d: %s" % (command[0], started.returncode,
                                                                Path(log).read_text(errors="replace")))
                    break
            else:
                return
        subprocess.run([*run_as, "wineserver", "--kill"], env=environment, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
    raise RuntimeError("Wine did not start in %s: %s" % (environment["WINEPREFIX"], "; ".join(failures)))


def template_folder():
    return Path(os.environ["CANTAPLEX_WINE_TEMPLATE"])


class WinePrefix:
    """A private copy of the template prefix with its own wineserver."""

    def __init__(self, template=None):
        template = Path(template) if template else template_folder()
        if not (template / READY).exists():
            raise RuntimeError(f"no Wine template prefix in {template}")
        self.parent = Path(tempfile.mkdtemp(prefix="cantaplex-wine-"))
        self.folder = self.parent / "prefix"
        shutil.copytree(template, self.folder, symlinks=True)

    def start(self, display=None, timeout=120, headless=False):
        """Starts a wineserver that stays up between programs (starting one for
        every program costs a second) and Wine's own services. The first
        program started in a prefix starts those services, which would inherit
        its output pipes and hold them open for as long as the server runs: so
        they are started here by a program whose output goes to a file.
        Headless, they start without any display."""
        inherited = without_display(os.environ) if headless else os.environ
        start_session({**inherited, **self.environment(display)}, self.parent / "start.log", timeout)
        return self

    def environment(self, display=None):
        environment = {**BASE_ENVIRONMENT, "WINEPREFIX": str(self.folder)}
        if display:
            environment["DISPLAY"] = display
        return environment

    def close(self):
        subprocess.run(["wineserver", "--kill"], env={**os.environ, **self.environment()},
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        shutil.rmtree(self.parent, ignore_errors=True)


def windows_path(path):
    """How a Windows program under Wine sees an absolute Linux path: on the
    drive Z:, which maps the whole file system."""
    path = os.path.abspath(path)
    return "Z:" + path.replace("/", "\\")


if __name__ == "__main__":
    import sys
    make_template(sys.argv[1])
