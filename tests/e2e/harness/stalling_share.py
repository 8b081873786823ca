"""A stand-in for a network share that stops answering: a FUSE file system
(python3-fusepy) that mirrors a folder and, while a control file exists, makes
every call wait, as a share whose server has gone does. When the control file
holds text, only the calls whose name and path ("mkdir /Set/Song", "readdir
/Set/Song") contain that text wait. The control file decides, never a timer.

Run as a program it serves the mount (root, or a user allowed to mount):
    stalling_share.py FOLDER MOUNT_POINT CONTROL_FILE
Tests use StallingShare, which starts, controls and removes it."""

import errno
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

PYTHON = "/usr/bin/python3"


def unavailable_reason():
    """Why no stalling share can be mounted here, or None."""
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    if subprocess.run([PYTHON, "-c", "import fusepy"], capture_output=True).returncode != 0:
        return "python3-fusepy is not installed"
    if shutil.which("fusermount3") is None:
        return "fuse3 is not installed"
    if os.geteuid() != 0:
        return "mounting the stand-in share needs root"
    return None


class StallingShare:
    """The mounted stand-in: files put into `folder` show under `mount`."""

    def __init__(self, place):
        place = Path(place)
        self.folder = place / "server"
        self.mount = place / "share"
        self.control = place / "share-stalls"
        for path in (self.folder, self.mount):
            path.mkdir(parents=True, exist_ok=True)
        self.log = open(place / "share-log.txt", "wb")
        self.process = subprocess.Popen([PYTHON, __file__, str(self.folder), str(self.mount), str(self.control)],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while not os.path.ismount(self.mount):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise AssertionError(f"the stand-in share did not mount; see {self.log.name}")
            time.sleep(0.02)

    def stall(self, only_calls_with=""):
        """From now on calls wait (only those whose name and path hold the text, when given)."""
        self.control.write_text(only_calls_with, encoding="utf-8")

    def answer(self):
        """Lets every waiting call and every later one through."""
        self.control.unlink(missing_ok=True)

    def close(self):
        self.answer()
        subprocess.run(["fusermount3", "-u", "-z", str(self.mount)], capture_output=True, timeout=30)
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self.log.close()


def serve(folder, mount, control):
    from fusepy import FUSE, FuseOSError, Operations

    def at(path):
        return os.path.join(folder, path.lstrip("/"))

    def stalls(call):
        try:
            text = Path(control).read_text(encoding="utf-8")
        except FileNotFoundError:
            return False
        return text in call

    def passed_on(call):
        def wrapped(share, *args):
            try:
                return call(share, *args)
            except OSError as error:
                raise FuseOSError(error.errno or errno.EIO)
        return wrapped

    class Share(Operations):
        def __call__(self, operation, path, *args):
            while stalls(f"{operation} {path}"):
                time.sleep(0.01)
            return super().__call__(operation, path, *args)

        @passed_on
        def getattr(self, path, handle=None):
            status = os.lstat(at(path))
            return {key: getattr(status, key) for key in (
                "st_mode", "st_ino", "st_nlink", "st_uid", "st_gid", "st_size",
                "st_atime", "st_mtime", "st_ctime")}

        @passed_on
        def readdir(self, path, handle):
            return [".", ".."] + os.listdir(at(path))

        @passed_on
        def mkdir(self, path, mode):
            os.mkdir(at(path), mode)

        @passed_on
        def rmdir(self, path):
            os.rmdir(at(path))

        @passed_on
        def open(self, path, flags):
            return os.open(at(path), flags)

        @passed_on
        def create(self, path, mode, info=None):
            return os.open(at(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

        @passed_on
        def read(self, path, size, offset, handle):
            return os.pread(handle, size, offset)

        @passed_on
        def write(self, path, data, offset, handle):
            return os.pwrite(handle, data, offset)

        @passed_on
        def truncate(self, path, length, handle=None):
            os.truncate(at(path), length)

        @passed_on
        def release(self, path, handle):
            os.close(handle)

        def flush(self, path, handle):
            return 0

        def fsync(self, path, datasync, handle):
            return 0

        @passed_on
        def unlink(self, path):
            os.unlink(at(path))

        @passed_on
        def rename(self, old, new):
            os.rename(at(old), at(new))

        @passed_on
        def chmod(self, path, mode):
            os.chmod(at(path), mode)

        @passed_on
        def utimens(self, path, times=None):
            os.utime(at(path), times)

    # No caching in the kernel: every call of the program reaches the share.
    FUSE(Share(), mount, foreground=True, attr_timeout=0, entry_timeout=0, negative_timeout=0)


if __name__ == "__main__":
    serve(*sys.argv[1:4])
