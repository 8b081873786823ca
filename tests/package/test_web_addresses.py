"""The web addresses come from the build's settings: a build configured with other
addresses (CANTAPLEX_HELP_URL, CANTAPLEX_HOMEPAGE_URL) writes them into every file that names
one (the AppStream metainfo, the Debian copyright file, the package's Homepage field), and no
file it makes keeps the default ones.

CTest names CMake in CANTAPLEX_CMAKE. By hand, from this folder:
CANTAPLEX_CMAKE=cmake /usr/bin/python3 -m unittest -v test_web_addresses
"""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path
from xml.etree import ElementTree

SOURCE = Path(__file__).resolve().parents[2]
# An ampersand, which the metainfo must write as XML text, and a homepage without a final slash.
HELP = "https://help.example/guide?topic=pdf&lang=en"
HOMEPAGE = "https://home.example/cantaplex"


def default_setting(name):
    text = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(rf'set \({name} "([^"]+)" CACHE', text).group(1)


class WebAddressSettingsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.build = Path(tempfile.mkdtemp(prefix="cantaplex-addresses-"))
        cls.addClassCleanup(shutil.rmtree, cls.build, ignore_errors=True)
        result = subprocess.run([os.environ.get("CANTAPLEX_CMAKE", "cmake"), "-S", str(SOURCE), "-B", str(cls.build),
                                 "-DCANTAPLEX_BUILD_TESTS=OFF", f"-DCANTAPLEX_HELP_URL={HELP}",
                                 f"-DCANTAPLEX_HOMEPAGE_URL={HOMEPAGE}"],
                                capture_output=True, text=True, timeout=600)
        if result.returncode != 0:
            raise RuntimeError(f"configuring failed:\n{result.stdout}\n{result.stderr}")
        cls.packaging = cls.build / "packaging" / "linux"

    def test_metainfo_names_the_settings_and_validates(self):
        metainfo = self.packaging / "org.cantaplex.Cantaplex.metainfo.xml"
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual({url.get("type"): url.text for url in component.iter("url")},
                         {"homepage": HOMEPAGE, "help": HELP})
        self.assertEqual(component.find("screenshots/screenshot/image").text,
                         HOMEPAGE + "/screenshots/main-window.png")
        if shutil.which("appstreamcli"):
            result = subprocess.run(["appstreamcli", "validate", "--no-net", "--explain", str(metainfo)],
                                    capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_package_homepage_and_copyright_source(self):
        self.assertIn(f'set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "{HOMEPAGE}")',
                      (self.build / "CPackConfig.cmake").read_text(encoding="utf-8"))
        self.assertIn(f"\nSource: {HOMEPAGE}\n", (self.packaging / "copyright").read_text(encoding="utf-8"))

    def test_no_file_keeps_a_default_address(self):
        defaults = [default_setting("CANTAPLEX_HELP_URL"), default_setting("CANTAPLEX_HOMEPAGE_URL")]
        self.assertNotIn(HELP, defaults)
        holding = []
        for path in self.build.rglob("*"):
            if not path.is_file():
                continue
            contents = path.read_bytes()
            if path.suffix == ".gz":
                contents = gzip.decompress(contents)
            if any(default.encode() in contents for default in defaults):
                holding.append(str(path.relative_to(self.build)))
        self.assertEqual(holding, [])


if __name__ == "__main__":
    unittest.main()
