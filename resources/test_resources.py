#!/usr/bin/python3
"""Checks the images Cantaplex embeds and the resources of its Windows build.

EmbeddedPngFormatTest reads the PNG files' chunks directly (for what a decoder
hides: bit depth, colour profile, resolution) and their pixels with Pillow. WindowsResourcesTest
compiles Cantaplex.rc with mingw-w64's windres, links it into a do-nothing
Windows program and reads the resources back out of the .exe with wrestool.
The tools are taken from CANTAPLEX_WINDRES, CANTAPLEX_MINGW_CC and
CANTAPLEX_WRESTOOL, or found on PATH.

    /usr/bin/python3 resources/test_resources.py [EmbeddedPngFormatTest | WindowsResourcesTest]
"""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
TOOL_TIMEOUT_SECONDS = 120


# --- PNG reading ---------------------------------------------------------


def png_chunks(data):
    """The (type, payload) pairs of a PNG file, with their CRCs verified."""
    if not data.startswith(PNG_SIGNATURE):
        raise ValueError("not a PNG file")
    chunks, offset = [], len(PNG_SIGNATURE)
    while offset < len(data):
        (length,) = struct.unpack_from(">I", data, offset)
        body = data[offset + 4 : offset + 8 + length]
        (crc,) = struct.unpack_from(">I", data, offset + 8 + length)
        if zlib.crc32(body) != crc:
            raise ValueError(f"bad CRC in chunk {body[:4]!r}")
        chunks.append((body[:4], body[4:]))
        offset += 12 + length
    return chunks


class EmbeddedPngFormatTest(unittest.TestCase):
    """The program draws these with JUCE; their format is fixed for the
    release: 16-bit RGBA, non-interlaced, sRGB, 300 dpi."""

    IMAGES = (
        ("icon-256.png", 256, 256),
        ("icon-512.png", 512, 512),
        ("folionara.png", 409, 72),
    )

    def test_format(self):
        for name, width, height in self.IMAGES:
            with self.subTest(image=name):
                with open(os.path.join(HERE, name), "rb") as f:
                    data = f.read()
                chunks = png_chunks(data)
                kinds = [kind for kind, _ in chunks]
                self.assertEqual(kinds[0], b"IHDR")
                self.assertEqual(kinds[-1], b"IEND")
                header = struct.unpack(">IIBBBBB", chunks[0][1])
                # width, height, bits per channel, colour type RGBA,
                # deflate, adaptive filtering, no interlacing
                self.assertEqual(header, (width, height, 16, 6, 0, 0, 0))

                first_idat = kinds.index(b"IDAT")
                self.assertIn(b"sRGB", kinds[:first_idat])
                self.assertEqual(dict(chunks)[b"sRGB"], b"\x00")  # perceptual
                self.assertIn(b"pHYs", kinds[:first_idat])
                self.assertEqual(struct.unpack(">IIB", dict(chunks)[b"pHYs"]), (11811, 11811, 1))
                self.assertLess(len(data), 100_000)

    def test_backgrounds_are_transparent(self):
        # The icon's rounded corners and the logo's background show through;
        # the drawing itself is opaque.
        for name, width, height in self.IMAGES:
            with self.subTest(image=name):
                with Image.open(os.path.join(HERE, name)) as image:
                    self.assertEqual(image.size, (width, height))
                    alphas = list(image.getchannel("A").getdata())
                self.assertEqual(alphas[0], 0, "top left corner")
                self.assertEqual(alphas[-1], 0, "bottom right corner")
                self.assertGreater(alphas.count(255), width * height // 10)


# --- Windows executable reading ---------------------------------------------


def _tool(variable, default):
    return os.environ.get(variable) or shutil.which(default)


WINDRES = _tool("CANTAPLEX_WINDRES", "x86_64-w64-mingw32-windres")
MINGW_CC = _tool("CANTAPLEX_MINGW_CC", "x86_64-w64-mingw32-gcc")
WRESTOOL = _tool("CANTAPLEX_WRESTOOL", "wrestool")
# The resource script as the build made it from its template, and the version it holds.
RESOURCE_SCRIPT = os.environ.get("CANTAPLEX_RC", os.path.join(HERE, "..", "build", "resources", "Cantaplex.rc"))
VERSION = os.environ.get("CANTAPLEX_VERSION") or open(os.path.join(HERE, "..", "VERSION")).read().split()[0]

WIN_MAIN = """#include <windows.h>
int WINAPI WinMain (HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void) instance; (void) previous; (void) commandLine; (void) show;
    return 0;
}
"""


def run(command):
    return subprocess.run(command, check=True, capture_output=True, timeout=TOOL_TIMEOUT_SECONDS).stdout


def build_executable(folder, windres_options):
    """Cantaplex.rc compiled and linked into folder/app.exe."""
    source = os.path.join(folder, "main.c")
    with open(source, "w") as f:
        f.write(WIN_MAIN)
    objects = os.path.join(folder, "resources.o")
    run([WINDRES, *windres_options, "-O", "coff", "-i", RESOURCE_SCRIPT, "-o", objects])
    executable = os.path.join(folder, "app.exe")
    run([MINGW_CC, "-Wall", "-Wextra", "-Werror", "-mwindows", source, objects, "-o", executable])
    return executable


def _align4(offset):
    return (offset + 3) & ~3


def _utf16_until_nul(data, offset):
    end = offset
    while data[end : end + 2] != b"\x00\x00":
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def parse_version_node(data, offset=0):
    """One node of a VS_VERSIONINFO tree as (key, value, children): value is
    text for string nodes and bytes otherwise."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key, position = _utf16_until_nul(data, offset + 6)
    position = _align4(position)
    # Text values count UTF-16 units, binary ones count bytes.
    value_bytes = 2 * value_length if is_text else value_length
    value = data[position : position + value_bytes]
    if is_text:
        value = value.decode("utf-16-le").rstrip("\x00")
    position = _align4(position + value_bytes)
    children = []
    while position < end:
        child, position = parse_version_node(data, position)
        children.append(child)
        position = _align4(position)
    return (key, value, children), end


def icon_directory(ico):
    """The (width, height, bits per pixel, image bytes) of each image in an .ico file."""
    reserved, kind, count = struct.unpack_from("<HHH", ico, 0)
    if (reserved, kind) != (0, 1):
        raise ValueError("not an icon file")
    images = []
    for index in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * index)
        images.append((width or 256, height or 256, bits, ico[offset : offset + size]))
    return images


class WindowsResourcesTest(unittest.TestCase):
    GROUPS = ("IDI_ICON1", "IDI_ICON2")

    @classmethod
    def setUpClass(cls):
        missing = [name for name, path in (("windres", WINDRES), ("mingw gcc", MINGW_CC), ("wrestool", WRESTOOL)) if not path]
        if missing:
            raise unittest.SkipTest("not installed: " + ", ".join(missing))
        cls.scratch = tempfile.TemporaryDirectory(prefix="cantaplex-rc-")
        cls.executable = build_executable(cls.scratch.name, ["-c", "65001"])

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def extract(self, *selection, raw=True):
        return run([WRESTOOL, "--extract", *(["--raw"] if raw else []), *selection, self.executable])

    def test_holds_only_the_expected_resources_in_us_english(self):
        listing = run([WRESTOOL, "--list", self.executable]).decode()
        found = sorted(line.split(" [")[0] for line in listing.splitlines())
        expected = sorted(
            [f"--type=3 --name={n} --language=1033" for n in range(1, 9)]
            + [f"--type=14 --name='{group}' --language=1033" for group in self.GROUPS]
            + ["--type=16 --name=1 --language=1033", "--type=24 --name=1 --language=1033"]
        )
        self.assertEqual(found, expected)

    def test_icon_groups_hold_the_same_four_images(self):
        groups = [self.extract("--type=14", f"--name={group}", raw=False) for group in self.GROUPS]
        self.assertEqual(groups[0], groups[1])
        images = icon_directory(groups[0])
        self.assertEqual([(w, h, bits) for w, h, bits, _ in images], [(16, 16, 32), (32, 32, 32), (48, 48, 32), (256, 256, 32)])
        for width, height, _, image in images[:3]:
            with self.subTest(size=width):
                # A bottom-up BITMAPINFOHEADER: the height counts the AND mask too.
                header = struct.unpack_from("<IiiHH", image, 0)
                self.assertEqual(header, (40, width, 2 * height, 1, 32))
                alphas = image[40 + 3 : 40 + 4 * width * height : 4]
                corners = (0, width - 1, width * (height - 1), width * height - 1)
                self.assertLess(max(alphas[i] for i in corners), 32, "the rounded corners must be transparent")
                self.assertEqual(alphas[width * height // 2 + width // 2], 255, "the middle must be opaque")
        large = images[3][3]
        self.assertTrue(large.startswith(PNG_SIGNATURE))
        self.assertEqual(struct.unpack(">II", png_chunks(large)[0][1][:8]), (256, 256))

    def test_version_information(self):
        root, _ = parse_version_node(self.extract("--type=16", "--name=1"))
        key, fixed, children = root
        self.assertEqual(key, "VS_VERSION_INFO")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        self.assertEqual(signature, 0xFEEF04BD)
        major, minor, patch = (int(part) for part in VERSION.split("."))
        self.assertEqual((file_ms, file_ls), (major << 16 | minor, patch << 16), f"file version {VERSION}.0")
        self.assertEqual((product_ms, product_ls), (major << 16 | minor, patch << 16), f"product version {VERSION}.0")

        blocks = {child[0]: child for child in children}
        self.assertEqual(sorted(blocks), ["StringFileInfo", "VarFileInfo"])
        tables = blocks["StringFileInfo"][2]
        self.assertEqual([table[0] for table in tables], ["040904E4"])
        strings = {name: value for name, value, _ in tables[0][2]}
        self.assertEqual(
            strings,
            {
                "CompanyName": "The Cantaplex Authors",
                "LegalCopyright": "Copyright \u00a9 2026 The Cantaplex Authors",
                "FileDescription": "Cantaplex",
                "FileVersion": VERSION,
                "ProductName": "Cantaplex",
                "ProductVersion": VERSION,
            },
        )
        (translation,) = blocks["VarFileInfo"][2]
        self.assertEqual(translation[0], "Translation")
        self.assertEqual(struct.unpack("<HH", translation[1]), (0x0409, 1252))

    def test_manifest_asks_for_the_invoking_users_rights_only(self):
        manifest = ElementTree.fromstring(self.extract("--type=24", "--name=1"))
        tags = [element.tag.split("}")[-1] for element in manifest.iter()]
        self.assertEqual(tags, ["assembly", "trustInfo", "security", "requestedPrivileges", "requestedExecutionLevel"])
        level = next(element for element in manifest.iter() if element.tag.endswith("requestedExecutionLevel"))
        self.assertEqual(level.attrib, {"level": "asInvoker", "uiAccess": "false"})

    def test_script_declares_its_own_code_page(self):
        # Builds that invoke windres or rc.exe without a code page option
        # (as CMake does) must read the copyright sign the same way.
        with tempfile.TemporaryDirectory(prefix="cantaplex-rc-") as folder:
            plain = build_executable(folder, [])
            version = run([WRESTOOL, "--extract", "--raw", "--type=16", "--name=1", plain])
        self.assertEqual(version, self.extract("--type=16", "--name=1"))


# What a Windows program may import: libraries that come with every Windows.
WINDOWS_SYSTEM_LIBRARIES = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll", "dwrite.dll", "dxgi.dll",
    "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll",
    "rpcrt4.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "version.dll", "wininet.dll", "winmm.dll",
    "ws2_32.dll", "wsock32.dll",
}


class BuiltProgramTest(WindowsResourcesTest):
    """The same checks on the Windows program as the build made it (its path in
    CANTAPLEX_WINDOWS_PROGRAM), and that it needs no DLL of its own."""

    @classmethod
    def setUpClass(cls):
        program = os.environ.get("CANTAPLEX_WINDOWS_PROGRAM")
        if not program:
            raise unittest.SkipTest("CANTAPLEX_WINDOWS_PROGRAM is not set")
        cls.scratch = tempfile.TemporaryDirectory(prefix="cantaplex-rc-")
        cls.executable = program

    def test_imports_only_windows_system_libraries(self):
        objdump = _tool("CANTAPLEX_MINGW_OBJDUMP", "x86_64-w64-mingw32-objdump")
        headers = run([objdump, "-p", self.executable]).decode()
        imports = {line.split(":", 1)[1].strip().lower() for line in headers.splitlines()
                   if line.strip().startswith("DLL Name:")}
        self.assertIn("kernel32.dll", imports)
        self.assertEqual(imports - WINDOWS_SYSTEM_LIBRARIES, set())


if __name__ == "__main__":
    unittest.main()
