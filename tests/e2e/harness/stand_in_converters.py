"""Shell scripts that stand in for the converter to make it fail in ways the
real one seldom does. Each first records its arguments, like the recording
converter, so a test can see that the program did run it."""

import shlex
import struct
import zlib
from pathlib import Path


def write_png(path):
    """A valid one-pixel PNG: what a real run leaves for a page."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                           + chunk(b"IDAT", zlib.compress(b"\x00\xff\xff\xff"))
                           + chunk(b"IEND", b""))
    return Path(path)


# What the stand-in does after recording its call and skipping the options
# ($1 is then the PDF, $2 the prefix of the page images; PAGE is a ready PNG
# to copy).
FAILURES = {
    "writes a page, then exits 1": 'cp "$PAGE" "$2-000001.png"\nexit 1\n',
    "writes a page, then is killed": 'cp "$PAGE" "$2-000001.png"\nkill -KILL $$\n',
    "exits 0 without writing a page": "exit 0\n",
}


def stand_in_body(failure, log_path, page_path):
    return (f"PAGE={shlex.quote(str(page_path))}\n"
            f"printf '%s\\0' \"$@\" >> {shlex.quote(str(log_path))}\n"
            f"echo >> {shlex.quote(str(log_path))}\n"
            'while [ "${1#-}" != "$1" ]; do shift; done\n'
            + FAILURES[failure])
