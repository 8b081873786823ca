"""Minimal Debian systems (debootstrap --variant=minbase) to install the package into, kept
in a cache outside the checkout so that every clone on the machine reuses them, and a
throw-away copy of one for each test run.

The cache (CANTAPLEX_DEBIAN_IMAGES, else /var/cache/cantaplex/debian) holds, per release:
  <release>/          the system, never changed once made
  <release>.made      written when it was made and checked; an image without it, older than
                      a week, or that no longer runs its own dpkg is made again
  <release>.archives/ the packages apt downloaded into copies of it, kept for the next runs
  <release>.lock      held alone while the image is made or checked, shared while it is used
The mirror is the machine's own Debian repository (from its APT sources), else debootstrap's.
"""

import fcntl
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))

from debian_source_entries import read_entries, release_origin  # noqa: E402

CACHE = Path(os.environ.get("CANTAPLEX_DEBIAN_IMAGES", "/var/cache/cantaplex/debian"))
MAXIMUM_AGE = 7 * 24 * 3600
APT_SOURCES = [Path("/etc/apt/sources.list"), *sorted(Path("/etc/apt/sources.list.d").glob("*.list")),
               *sorted(Path("/etc/apt/sources.list.d").glob("*.sources"))]
# What commands inside see: no variable of the test's own machine leaks in.
CLEAN_ENVIRONMENT = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                     "HOME": "/root", "LANG": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive"}


def can_make_images():
    """Root, debootstrap, and private mount namespaces."""
    if os.geteuid() != 0 or shutil.which("debootstrap") is None or shutil.which("nsenter") is None:
        return False
    return subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode == 0


def machines_debian_mirror():
    """The URI of the Debian archive this machine installs from (a deb entry whose Release
    file says "Origin: Debian", not of -security or -updates); None when it has none."""
    for source in APT_SOURCES:
        if not source.is_file():
            continue
        for entry in read_entries(source, lambda message: None):
            if (entry.type == "deb" and "-" not in entry.suite and entry.uri.startswith(("http:", "https:"))
                    and release_origin("/var/lib/apt/lists", entry.uri, entry.suite) == "Debian"):
                return entry.uri
    return None


def chroot_command(root, *command, **environment):
    return ["chroot", str(root), "env", "-i",
            *(f"{name}={value}" for name, value in {**CLEAN_ENVIRONMENT, **environment}.items()), *command]


class Image:
    """One release's cached system, made or checked alone, then shared while it is held: no
    run makes it again while another uses it."""

    def __init__(self, release, log):
        self.release = release
        self.root = CACHE / release
        self.stamp = CACHE / f"{release}.made"
        self.archives = CACHE / f"{release}.archives"
        self.log = log
        CACHE.mkdir(parents=True, exist_ok=True)
        self.lock = open(CACHE / f"{release}.lock", "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.made_now = False
        if not self.usable():
            self.make()
        self.archives.mkdir(exist_ok=True)
        fcntl.flock(self.lock, fcntl.LOCK_SH)

    def close(self):
        self.lock.close()

    def usable(self):
        try:
            age = time.time() - self.stamp.stat().st_mtime
        except FileNotFoundError:
            return False
        if age > MAXIMUM_AGE:
            return False
        check = subprocess.run(chroot_command(self.root, "dpkg", "--audit"), capture_output=True, text=True,
                               timeout=120)
        return check.returncode == 0 and check.stdout.strip() == ""

    def make(self):
        self.stamp.unlink(missing_ok=True)
        fresh = CACHE / f".{self.release}.new"
        for folder in (fresh, self.root):
            if folder.exists():
                shutil.rmtree(folder)
        mirror = machines_debian_mirror()
        command = ["debootstrap", "--variant=minbase", self.release, str(fresh), *([mirror] if mirror else [])]
        with open(self.log, "a") as log:
            log.write(f"$ {' '.join(command)}\n")
            log.flush()
            result = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, timeout=1800)
        if result.returncode != 0:
            raise RuntimeError(f"debootstrap of {self.release} failed (exit {result.returncode}); see {self.log}")
        fresh.rename(self.root)
        self.stamp.write_text(time.strftime("%Y-%m-%d %H:%M:%S\n"))
        self.made_now = True


class ThrowAwaySystem:
    """A copy of an image that takes every change (an overlay on a tmpfs), in a private mount
    namespace, with /proc, /dev and the X servers' sockets mounted in it, and the caller's
    folders: mounts maps a path inside to a folder outside (read_only: those mounted
    read-only). Nothing of it survives close() but the packages apt downloaded, which
    keep_downloads() adds to the image's cache (apt's own download folder there is a copy of
    it, since apt locks that folder while it works and copies of one image may run at once)."""

    def __init__(self, image, folder, mounts, read_only=()):
        self.image = image
        self.place = Path(folder)
        self.place.mkdir(parents=True)
        self.root = self.place / "root"
        script = r"""
set -e
place="$1" image="$2" archives="$3"
shift 3
mount -t tmpfs -o size=12g,mode=0755 cantaplex "$place"
mkdir "$place/upper" "$place/work" "$place/root"
mount -t overlay overlay -o "lowerdir=$image,upperdir=$place/upper,workdir=$place/work" "$place/root"
cd "$place/root"
mount -t proc proc proc
mount --rbind /dev dev
mkdir "$place/archives" "$place/archives-work" var/cache/cantaplex-archives
mount --bind "$archives" var/cache/cantaplex-archives
mount -t overlay overlay -o "lowerdir=$archives,upperdir=$place/archives,workdir=$place/archives-work" \
    var/cache/apt/archives
mkdir -p tmp/.X11-unix
# As an X server makes it, on a machine where none has run yet.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
mount --bind /tmp/.X11-unix tmp/.X11-unix
cp /etc/resolv.conf etc/resolv.conf
while [ $# -gt 0 ]; do
    mkdir -p ".$2"
    mount --bind "$1" ".$2"
    if [ "$3" = ro ]; then
        mount -o remount,bind,ro ".$2"
    fi
    shift 3
done
echo ready
exec sleep infinity
"""
        arguments = []
        for inside, outside in mounts.items():
            arguments += [str(outside), inside, "ro" if inside in read_only else "rw"]
        self.holder = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", str(self.place),
             str(image.root), str(image.archives), *arguments],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
        line = self.holder.stdout.readline()
        if line.strip() != "ready":
            self.holder.kill()
            raise RuntimeError(f"could not set up a copy of {image.root}: {self.holder.communicate()[1]}")

    def command(self, *command, **environment):
        """The command line that runs command inside, with a clean environment and these
        variables: the process is the command itself (nsenter, chroot and env exec it)."""
        return ["nsenter", f"--target={self.holder.pid}", "--mount", "--",
                *chroot_command(self.root, *command, **environment)]

    def run(self, *command, timeout=600, input=None):
        return subprocess.run(self.command(*command), capture_output=True, text=True, timeout=timeout, input=input)

    def keep_downloads(self):
        """Adds the packages apt downloaded here to the image's cache, each whole or not at all."""
        return self.run("sh", "-c", 'cd /var/cache/apt/archives && for package in *.deb; do '
                        '[ -f "$package" ] && [ ! -e "/var/cache/cantaplex-archives/$package" ] || continue; '
                        'cp "$package" "/var/cache/cantaplex-archives/.$package.$$" && '
                        'mv "/var/cache/cantaplex-archives/.$package.$$" "/var/cache/cantaplex-archives/$package"; done')

    def close(self):
        # The namespace and its mounts end with their last process.
        os.killpg(self.holder.pid, signal.SIGKILL)
        self.holder.wait(timeout=30)
        self.holder.stdout.close()
        self.holder.stderr.close()
