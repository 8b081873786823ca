"""The Debian package as users get it: what it holds, its control data, what
lintian and the desktop and AppStream validators say, the files that refer to
each other, and the unpacked program converting a dropped PDF.

CTest builds the package first (the package.build test) and names it in
CANTAPLEX_DEB. By hand, from this folder:
CANTAPLEX_DEB=../../build/tests/package/deb/cantaplex_<version>_amd64.deb /usr/bin/python3 -m unittest -v test_debian_package
"""

import configparser
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from xml.etree import ElementTree

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from harness import windows  # noqa: E402
from harness.case import DesktopTestCase, chordpro_template, page_images  # noqa: E402
from harness.file_manager import FileManagerStandIn  # noqa: E402
from harness.pdfs import write_pdf  # noqa: E402
from harness.program import InstalledProgram  # noqa: E402
from release_packages import TABLE, ReleasePackages, depends_entries, needed_glibc_versions, version_key  # noqa: E402

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
METAINFO = "usr/share/metainfo/org.cantaplex.Cantaplex.metainfo.xml"
DESKTOP_ENTRY = "usr/share/applications/cantaplex.desktop"

# Every file and link the package holds (folders aside).
EXPECTED_FILES = {
    "usr/bin/cantaplex",
    "usr/lib/cantaplex/Cantaplex",
    "usr/lib/cantaplex/.Contents/Resources/pdftopng",
    "usr/lib/cantaplex/.Contents/Resources/pdftopng-LICENSE.txt",
    DESKTOP_ENTRY,
    METAINFO,
    "usr/share/man/man1/cantaplex.1.gz",
    "usr/share/doc/cantaplex/copyright",
    "usr/share/doc/cantaplex/changelog.gz",
    "usr/share/lintian/overrides/cantaplex",
    *(f"usr/share/icons/hicolor/{size}x{size}/apps/cantaplex.png" for size in ICON_SIZES),
}


# What the converter carries of others' work, seen in its bytes, and the name and licence its
# paragraph of the copyright file must give each.
BUILT_INTO_CONVERTER = [
    (b"Charis SIL", "Charis SIL", "OFL-1.1"),
    (b"Noto Serif", "Noto", "OFL-1.1"),
    (b"Source Han Serif", "Source Han Serif", "OFL-1.1"),
    (b"Noto Emoji", "Noto Emoji", "OFL-1.1"),
    (b"Nimbus Roman", "URW base-35", "AGPL-3"),
    (b"GUMBO_NODE_DOCUMENT", "Gumbo", "Apache-2.0"),
    (b"ReferenceError", "MuJS", "ISC"),
]
CONVERTER = "usr/lib/cantaplex/.Contents/Resources/pdftopng"


def dep5_paragraphs(text):
    """The copyright file's paragraphs as (first-line fields, licence text) each."""
    paragraphs = []
    for block in text.strip().split("\n\n"):
        fields, name, licence_text = {}, None, []
        for line in block.splitlines():
            if line[:1] in (" ", "\t"):
                if name == "License":
                    licence_text.append(line.strip())
                else:
                    fields[name] += "\n" + line.strip()
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        paragraphs.append((fields, "\n".join(licence_text)))
    return paragraphs


def package_path():
    return Path(os.environ["CANTAPLEX_DEB"])


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=600)


def unpack(into):
    result = run("dpkg-deb", "-x", str(package_path()), str(into))
    if result.returncode != 0:
        raise RuntimeError(f"dpkg-deb -x failed: {result.stderr}")


def png_size(path):
    header = Path(path).read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", header[16:24])


class PackageContentsTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="cantaplex-deb-"))
        cls.addClassCleanup(shutil.rmtree, cls.root, ignore_errors=True)
        unpack(cls.root)

    def field(self, name):
        return run("dpkg-deb", "-f", str(package_path()), name).stdout.strip()

    def test_file_list_modes_and_link(self):
        listing = run("dpkg-deb", "-c", str(package_path())).stdout.splitlines()
        entries = {}
        for line in listing:
            mode, _, _, _, _, path, *rest = line.split(maxsplit=6)
            entries[path.removeprefix("./").rstrip("/")] = (mode, rest[0] if rest else "")
        files = {path for path, (mode, _) in entries.items() if not mode.startswith("d")}
        self.assertEqual(files, EXPECTED_FILES)
        self.assertEqual({mode for mode, _ in entries.values() if mode.startswith("d")}, {"drwxr-xr-x"})
        self.assertEqual(entries["usr/bin/cantaplex"], ("lrwxrwxrwx", "-> ../lib/cantaplex/Cantaplex"))
        for executable in ("usr/lib/cantaplex/Cantaplex", "usr/lib/cantaplex/.Contents/Resources/pdftopng"):
            self.assertEqual(entries[executable][0], "-rwxr-xr-x", executable)

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "cantaplex")
        self.assertEqual(self.field("Version"), (Path(__file__).parents[2] / "VERSION").read_text().split()[0])
        self.assertEqual(self.field("Architecture"), run("dpkg", "--print-architecture").stdout.strip())
        depends = {part.split()[0] for part in self.field("Depends").split(", ")}
        # Found in the binaries, and the X11 libraries the framework opens at run time.
        self.assertLessEqual({"libc6", "libstdc++6", "libpng16-16", "libfreetype6",
                              "libx11-6", "libxext6", "libxcursor1", "libxinerama1", "libxrandr2",
                              "libxrender1"}, depends)
        self.assertEqual(self.field("Recommends"), "dbus-bin, xdg-utils")
        self.assertNotIn("CMake", self.field("Description"))

    def test_depends_name_only_what_every_release_has(self):
        table = ReleasePackages()
        for name, operator, version in depends_entries(self.field("Depends")):
            with self.subTest(name):
                self.assertEqual(table.missing_in(name), [],
                                 f"{name} is not in {TABLE.name} for these releases")
                if version is None:
                    continue
                self.assertEqual(operator, ">=")
                for release, has in table.versions(name).items():
                    comparison = run("dpkg", "--compare-versions", has, "ge", version)
                    self.assertEqual(comparison.returncode, 0, f"{release} has {name} {has}, the package asks for {version}")

    def test_the_binaries_need_no_newer_c_library_than_every_release_has(self):
        oldest = ReleasePackages().oldest_glibc()
        for binary in ("usr/lib/cantaplex/Cantaplex", CONVERTER):
            with self.subTest(binary):
                needed = needed_glibc_versions(run("objdump", "-p", str(self.root / binary)).stdout)
                self.assertTrue(needed, f"{binary} asks for no GLIBC version: objdump was not read right")
                newest = max(needed, key=version_key)
                self.assertLessEqual(version_key(newest), version_key(oldest),
                                     f"{binary} needs GLIBC_{newest}; the oldest release in {TABLE.name} has {oldest}")

    def test_lintian_finds_no_errors_or_warnings(self):
        result = run("lintian", "--pedantic", "--fail-on", "none", str(package_path()))
        findings = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:", "P:")]
        self.assertEqual(findings, [], result.stdout)

    def test_desktop_entry_and_metainfo_validate(self):
        for command in (("desktop-file-validate", str(self.root / DESKTOP_ENTRY)),
                        ("appstreamcli", "validate", "--no-net", "--explain", str(self.root / METAINFO))):
            with self.subTest(command=command[0]):
                result = run(*command)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertNotIn("warning", (result.stdout + result.stderr).lower())

    def test_the_files_that_name_each_other_agree(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.root / DESKTOP_ENTRY, encoding="utf-8")
        desktop = entry["Desktop Entry"]
        self.assertEqual(desktop["Exec"], "cantaplex")
        self.assertTrue((self.root / "usr/bin" / desktop["Exec"]).resolve().is_file())
        self.assertNotIn("MimeType", desktop)
        for size in ICON_SIZES:
            icon = self.root / f"usr/share/icons/hicolor/{size}x{size}/apps/{desktop['Icon']}.png"
            self.assertEqual(png_size(icon), (size, size), icon)

        metainfo = (self.root / METAINFO).read_text(encoding="utf-8")
        self.assertIn(f'<launchable type="desktop-id">{Path(DESKTOP_ENTRY).name}</launchable>', metainfo)
        self.assertIn(f"<binary>{desktop['Exec']}</binary>", metainfo)
        self.assertIn(f'<release version="{self.field("Version")}"', metainfo)

        # The web addresses are the build's settings, the same in each file that names one.
        urls = {url.get("type"): url.text for url in ElementTree.fromstring(metainfo).iter("url")}
        self.assertEqual(urls, {"homepage": os.environ["CANTAPLEX_HOMEPAGE_URL"],
                                "help": os.environ["CANTAPLEX_HELP_URL"]})
        self.assertEqual(self.field("Homepage"), urls["homepage"])

        copyright = (self.root / "usr/share/doc/cantaplex/copyright").read_text(encoding="utf-8")
        self.assertIn(f"\nSource: {urls['homepage']}\n", copyright)
        self.assertIn("License: GPL-3.0-or-later", copyright)
        self.assertIn("License: AGPL-3.0-or-later", copyright)
        self.assertIn("Artifex Software, Inc.", copyright)
        converter_licence = "/usr/lib/cantaplex/.Contents/Resources/pdftopng-LICENSE.txt"
        self.assertIn(converter_licence, copyright)
        self.assertIn("GNU AFFERO GENERAL PUBLIC LICENSE",
                      (self.root / converter_licence.lstrip("/")).read_text(encoding="utf-8"))


    def test_the_copyright_file_names_every_licence_shipped(self):
        paragraphs = dep5_paragraphs((self.root / "usr/share/doc/cantaplex/copyright").read_text(encoding="utf-8"))
        # A licence's text stands in a paragraph of its own, or in the one Files paragraph that uses it.
        texts = {fields["License"]: text for fields, text in paragraphs if text}
        converter = [(fields, text) for fields, text in paragraphs if fields.get("Files") == CONVERTER]
        self.assertEqual(len(converter), 1, "one paragraph for the converter")
        fields, _ = converter[0]
        licences = fields["License"].split(" and ")
        described = fields["Copyright"] + "\n" + fields.get("Comment", "")
        data = (self.root / CONVERTER).read_bytes()
        for marker, name, licence in BUILT_INTO_CONVERTER:
            with self.subTest(name):
                self.assertIn(marker, data, f"{name} is no longer in the converter: take it out of this table")
                self.assertIn(name, described)
                self.assertIn(licence, fields["License"] + described)
        # Each licence of every paragraph has its text, or names where Debian keeps it.
        for fields, _ in paragraphs:
            for licence in fields.get("License", "").split(" and ") if "Files" in fields else []:
                with self.subTest(licence=licence):
                    self.assertIn(licence, texts.keys())
                    for common in re.findall(r'"(/usr/share/common-licenses/[^"]+)"', texts[licence]):
                        self.assertTrue(Path(common).is_file(), common)
        self.assertIn("SIL OPEN FONT LICENSE Version 1.1", texts["OFL-1.1"])
        self.assertLessEqual({"OFL-1.1", "Apache-2.0", "ISC", "AGPL-3.0-or-later"}, set(licences))


class UnpackedProgramTests(DesktopTestCase):
    """The program started from the unpacked package's usr/bin, as a person
    starts it from PATH: it finds its converter through the link."""

    def test_a_dropped_pdf_is_converted(self):
        root = self.folder / "root"
        unpack(root)
        file_manager = FileManagerStandIn(self.bus, self.folder / "file-manager-calls")
        self.addCleanup(file_manager.close)
        program = self.start_program(InstalledProgram(root / "usr/bin/cantaplex", self.folder))

        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(root / DESKTOP_ENTRY, encoding="utf-8")
        self.assertEqual(windows.window_class(program.window)[1], entry["Desktop Entry"]["StartupWMClass"])

        place = self.songs / "Ständchen"
        place.mkdir()
        pdf = write_pdf(place / "Song.pdf", 3)
        self.drop(program, pdf)
        images = page_images(place / "Song", "Song", 3)
        self.assertEqual(self.wait_for_clipboard(chordpro_template(images)), chordpro_template(images))
        self.assertEqual(sorted((place / "Song").iterdir()), images)
        for image in images:
            self.assertEqual(png_size(image), png_size(images[0]))
        self.assertEqual(len(file_manager.wait_for_calls(1)), 1)
        self.assertEqual(program.close(timeout=30.0), 0)


if __name__ == "__main__":
    unittest.main()
