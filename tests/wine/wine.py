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


def make_template(folder):
    """Creates the template prefix in folder unless it is there for this
    Wine already."""
    folder = Path(folder).resolve()  # Wine takes absolute prefixes only
    ready = folder / READY
    if ready.exists() and ready.read_text() == wine_version():
        return
    shutil.rmtree(folder, ignore_errors=True)
    folder.parent.mkdir(parents=True, exist_ok=True)
    environment = {**os.environ, **BASE_ENVIRONMENT, "WINEPREFIX": str(folder)}
    environment.pop("DISPLAY", None)
    subprocess.run(["wineboot", "--init"], env=environment, check=True,
                   stdout=subprocess.DEVNULL, timeout=300)
    # Without a window manager Wine waits 2 s for one on every window it
    # closes; unmanaged windows skip that wait.
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                    "/t", "REG_SZ", "/d", "N", "/f"], env=environment, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    subprocess.run(["wineserver", "--wait"], env=environment, timeout=120)
    ready.write_text(wine_version())


def without_display(environment):
    """A console program under Wine needs no X server. Without one, Wine's desktop
    process (and with it its clipboard bridge, which asks every new clipboard owner
    for its text) stays off the display that other tests share."""
    return {name: value for name, value in environment.items() if name != "DISPLAY"}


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
        they are started here by a program that has none. Headless, they
        start without any display."""
        inherited = without_display(os.environ) if headless else os.environ
        environment = {**inherited, **self.environment(display)}
        subprocess.run(["wineserver", "--persistent"], env=environment, check=True, timeout=timeout)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=environment, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=timeout)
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
