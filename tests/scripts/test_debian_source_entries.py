"""The deb-src entries scripts/install-dependencies.sh adds for `apt-get source`: made from
tables of APT source files (one-line and deb822) and a stand-in for apt's lists folder, in
a temporary folder; the machine's own APT set-up is neither read nor changed. Where apt is
installed, apt itself checks the names of its lists files and reads every file written.

Run by hand: /usr/bin/python3 -m unittest -v test_debian_source_entries (from this folder).
"""

import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "debian_source_entries.py"
sys.path.insert(0, str(SCRIPT.parent))

from debian_source_entries import lists_file_name  # noqa: E402

MAIN = "file:/srv/mirror/debian"
SECURITY = "file:/srv/mirror/debian-security"
OTHER = "file:/srv/other/apt"
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"

# The Release files apt would have downloaded: (URI, suite, file name, Origin).
RELEASES = [
    (MAIN, "bookworm", "InRelease", "Debian"),
    (MAIN, "bookworm-updates", "Release", "Debian"),
    (SECURITY, "bookworm-security", "InRelease", "Debian"),
    (MAIN, "bookworm-backports", "InRelease", "Debian Backports"),
    (OTHER, "stable", "InRelease", "Other"),
]

DEBIAN_822 = f"""\
Types: deb
# a mirror of the archive
URIs: {MAIN}
Suites: bookworm bookworm-updates
Components: main
Signed-By: {KEYRING}

Types: deb
URIs: {SECURITY}
Suites: bookworm-security
Components: main
Signed-By: {KEYRING}
"""

DEBIAN_ONE_LINE = f"""\
# the installer's file
deb {MAIN} bookworm main non-free-firmware
deb {SECURITY} bookworm-security main non-free-firmware
deb {MAIN} bookworm-updates main non-free-firmware
"""

CDROM = ("deb cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 DVD Binary-1 20230610-10:23]/"
         " bookworm contrib main\n")


def stanza(uri, suites, components, **options):
    fields = {"Types": "deb-src", "URIs": uri, "Suites": suites, "Components": components}
    fields.update({name.replace("_", "-"): value for name, value in options.items()})
    return fields


# (what it shows, source files by name, deb-src stanzas expected; None: exit 2, no file)
CASES = [
    ("one-line without options", {"sources.list": DEBIAN_ONE_LINE},
     [stanza(MAIN, "bookworm bookworm-updates", "main non-free-firmware"),
      stanza(SECURITY, "bookworm-security", "main non-free-firmware")]),
    ("one-line with options, kept as deb822 fields",
     {"sources.list": f"deb [ signed-by={KEYRING} arch=amd64,i386 ] {MAIN} bookworm main\n"
                      f"deb [trusted=yes target=Contents-deb] {SECURITY} bookworm-security main\n"},
     [stanza(MAIN, "bookworm", "main", Signed_By=KEYRING, Architectures="amd64 i386"),
      stanza(SECURITY, "bookworm-security", "main", Trusted="yes")]),
    ("deb822 with several suites, its comments left out", {"sources.list.d/debian.sources": DEBIAN_822},
     [stanza(MAIN, "bookworm bookworm-updates", "main", Signed_By=KEYRING),
      stanza(SECURITY, "bookworm-security", "main", Signed_By=KEYRING)]),
    ("deb822 with a key written into the file",
     {"sources.list.d/debian.sources": f"Types: deb\nURIs: {MAIN}\nSuites: bookworm\nComponents: main\n"
                                       "Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mDMEZ\n"
                                       " -----END PGP PUBLIC KEY BLOCK-----\n"},
     [stanza(MAIN, "bookworm", "main", Signed_By="\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mDMEZ\n"
                                                  " -----END PGP PUBLIC KEY BLOCK-----")]),
    ("both formats naming the same repositories: each entry once",
     {"sources.list": DEBIAN_ONE_LINE, "sources.list.d/debian.sources": DEBIAN_822},
     [stanza(MAIN, "bookworm bookworm-updates", "main non-free-firmware"),
      stanza(SECURITY, "bookworm-security", "main non-free-firmware")]),
    ("a third-party deb-src does not count, its deb is not Debian's",
     {"sources.list": f"deb {MAIN} bookworm main\ndeb {OTHER} stable main\ndeb-src {OTHER} stable main\n"},
     [stanza(MAIN, "bookworm", "main")]),
    ("Debian's deb-src entries already there: no file",
     {"sources.list": DEBIAN_ONE_LINE,
      "sources.list.d/debian-src.sources": f"Types: deb-src\nURIs: {MAIN}\nSuites: bookworm bookworm-updates\n"
                                           f"Components: main non-free-firmware\n\nTypes: deb deb-src\n"
                                           f"URIs: {SECURITY}\nSuites: bookworm-security\n"
                                           "Components: main non-free-firmware\n"},
     []),
    ("a deb-src for some components and suites: the others are added",
     {"sources.list": DEBIAN_ONE_LINE + f"deb-src {MAIN} bookworm main\n"},
     [stanza(MAIN, "bookworm", "non-free-firmware"),
      stanza(SECURITY, "bookworm-security", "main non-free-firmware"),
      stanza(MAIN, "bookworm-updates", "main non-free-firmware")]),
    ("a cdrom: line beside the network's", {"sources.list": CDROM + f"deb {MAIN} bookworm main\n"},
     [stanza(MAIN, "bookworm", "main")]),
    ("comments, a comment after an entry and a disabled stanza",
     {"sources.list": f"#deb {SECURITY} bookworm-security main\n   # deb {MAIN} bookworm-updates main\n"
                      f"deb {MAIN} bookworm main # contrib\n",
      "sources.list.d/off.sources": f"Enabled: no\nTypes: deb\nURIs: {SECURITY}\nSuites: bookworm-security\n"
                                    "Components: main\n\n"
                                    f"# Types: deb\n# URIs: {MAIN}\n# Suites: bookworm-updates\n"},
     [stanza(MAIN, "bookworm", "main")]),
    ("a stanza disabled with each of apt's spellings of no, one enabled with one of yes",
     {"sources.list.d/debian.sources": "".join(
         f"Types: deb\nURIs: {MAIN}\nSuites: {suite}\nComponents: main\nEnabled: {enabled}\n\n"
         for suite, enabled in (("bookworm", "False"), ("bookworm", "off"), ("bookworm", "disable"),
                                ("bookworm", "without"), ("bookworm", "0"), ("bookworm-updates", "true")))},
     [stanza(MAIN, "bookworm-updates", "main")]),
    ("a stanza's Targets are not copied into its deb-src entry",
     {"sources.list.d/debian.sources": f"Types: deb\nURIs: {MAIN}\nSuites: bookworm\nComponents: main\n"
                                       f"Targets: Packages Contents-deb\nTargets-Add: Translations\n"
                                       f"Signed-By: {KEYRING}\n"},
     [stanza(MAIN, "bookworm", "main", Signed_By=KEYRING)]),
    ("backports (Origin: Debian Backports) and a repository apt has not fetched yet",
     {"sources.list": f"deb {MAIN} bookworm main\ndeb {MAIN} bookworm-backports main\n"
                      f"deb {MAIN} trixie main\n"},
     [stanza(MAIN, "bookworm", "main")]),
    ("only a cdrom: and a third-party repository", {"sources.list": CDROM + f"deb {OTHER} stable main\n"},
     None),
    ("no source files at all", {}, None),
]

# What an earlier run may have left where the file is written.
LEFTOVERS = {"none": None, "empty": "", "broken": "Types: deb-src\nURIs:",
             "an older version's": f"Types: deb-src\nURIs: {MAIN}\nSuites: sid\nComponents: main\n"}


def parse_deb822(text):
    stanzas = []
    for block in text.split("\n\n"):
        fields = {}
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t"):
                fields[name] += "\n" + line
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        if fields:
            stanzas.append(fields)
    return stanzas


class Machine:
    """A stand-in /etc/apt and /var/lib/apt/lists in a temporary folder."""

    def __init__(self, root, sources):
        self.root = root
        self.lists = root / "lists"
        self.lists.mkdir()
        for uri, suite, name, origin in RELEASES:
            signed = name == "InRelease"
            text = ("-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA512\n\n" if signed else "")
            text += f"Origin: {origin}\nLabel: {origin}\nSuite: {suite}\nCodename: {suite}\n"
            text += "SHA256:\n 0123 42 main/binary-amd64/Packages\n"
            (self.lists / (lists_file_name(f"{uri}/dists/{suite}/") + name)).write_text(text)
        self.etc = root / "etc"
        (self.etc / "sources.list.d").mkdir(parents=True)
        self.sources = []
        for name, text in sources.items():
            (self.etc / name).write_text(text)
            self.sources.append(self.etc / name)
        self.output = self.etc / "sources.list.d" / "cantaplex-deb-src.sources"

    def run(self, *options, **run_options):
        # The output is among the source files, as the install script's glob gives it.
        command = [sys.executable, str(SCRIPT), *options, "--lists", str(self.lists), "--output",
                   str(self.output), *map(str, self.sources), str(self.output)]
        return subprocess.run(command, capture_output=True, text=True, timeout=60, **run_options)


class SourceEntriesTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="cantaplex-deb-src-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def machine(self, name, sources):
        root = self.folder / name
        root.mkdir()
        return Machine(root, sources)

    def test_entries_from_each_kind_of_source_file_over_each_leftover(self):
        for number, (what, sources, expected) in enumerate(CASES):
            for leftover_name, leftover in LEFTOVERS.items():
                with self.subTest(what, leftover=leftover_name):
                    machine = self.machine(f"{number}-{leftover_name.split()[0]}", sources)
                    if leftover is not None:
                        machine.output.write_text(leftover)
                    result = machine.run()
                    self.assertEqual(result.returncode, 2 if expected is None else 0, result.stderr)
                    if expected:
                        self.assertEqual(parse_deb822(machine.output.read_text()), expected)
                        self.assertEqual(machine.output.stat().st_mode & 0o777, 0o644)
                        if leftover is None:
                            self.assertAptReads(machine, expected)
                    else:
                        self.assertFalse(machine.output.exists(), "a file without entries was left")
                    self.assertEqual([path.name for path in machine.output.parent.iterdir()
                                      if path.name.startswith(".")], [], "a temporary file was left")
                    # The next run finds it as it should be.
                    self.assertEqual(machine.run("--check").returncode, 2 if expected is None else 0)

    def test_check_tells_without_writing(self):
        machine = self.machine("check", {"sources.list": DEBIAN_ONE_LINE})
        self.assertEqual(machine.run("--check").returncode, 3)
        self.assertFalse(machine.output.exists())
        machine.output.write_text("Types: deb-src\n")
        self.assertEqual(machine.run("--check").returncode, 3)
        self.assertEqual(machine.output.read_text(), "Types: deb-src\n")
        self.assertEqual(machine.run().returncode, 0)
        self.assertEqual(machine.run("--check").returncode, 0)
        # Debian's own deb-src entries added by hand: the file is no longer needed.
        (machine.etc / "sources.list").write_text(DEBIAN_ONE_LINE + DEBIAN_ONE_LINE.replace("deb ", "deb-src "))
        self.assertEqual(machine.run("--check").returncode, 3)
        self.assertEqual(machine.run().returncode, 0)
        self.assertFalse(machine.output.exists())

    def test_a_failed_write_leaves_the_previous_file(self):
        machine = self.machine("full", {"sources.list": DEBIAN_ONE_LINE})
        machine.output.write_text("previous\n")

        def small_files_only():
            # Writing more than this fails (EFBIG) instead of stopping the process.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))

        result = machine.run(preexec_fn=small_files_only)
        self.assertNotIn(result.returncode, (0, 2, 3), result.stderr)
        self.assertEqual(machine.output.read_text(), "previous\n")
        self.assertEqual(sorted(path.name for path in machine.output.parent.iterdir()), [machine.output.name])

    def test_lists_file_names_are_apts(self):
        uris = [MAIN, "file:///srv/mirror/debian-2/", "http://127.0.0.1/debian",
                "https://user:secret@127.0.0.1:8080/debian_mirror~1/", "mirror+file:/etc/apt/mirrors/debian.list"]
        expected = ["_srv_mirror_debian", "_srv_mirror_debian-2", "127.0.0.1_debian",
                    "127.0.0.1:8080_debian%5fmirror%7e1", "_etc_apt_mirrors_debian.list"]
        self.assertEqual([lists_file_name(uri.rstrip("/")) for uri in uris], expected)
        if shutil.which("apt-get") is None:
            return
        # The names apt itself gives the Release files of the same URIs.
        sources = self.folder / "apt-names.list"
        sources.write_text("".join(f"deb {uri} bookworm main\n" for uri in uris))
        downloads = self.apt_downloads(sources, self.folder / "no-parts")
        self.assertEqual({name for _, name in downloads if name.endswith("_InRelease")},
                         {f"{stem}_dists_bookworm_InRelease" for stem in expected})

    def assertAptReads(self, machine, expected):
        """apt reads the written file alone without a complaint, as the deb-src entries meant."""
        if shutil.which("apt-get") is None:
            return
        parts = machine.root / "only"
        parts.mkdir()
        shutil.copy(machine.output, parts)
        sources_indexes = set()
        for uri, _ in self.apt_downloads(Path("/dev/null"), parts):
            base, dists, rest = uri.partition("/dists/")
            if rest.endswith("/source/Sources.xz"):
                suite, component = rest.removesuffix("/source/Sources.xz").rsplit("/", 1)
                sources_indexes.add((base, suite, component))
        self.assertEqual(sources_indexes, {(entry["URIs"], suite, component) for entry in expected
                                           for suite in entry["Suites"].split()
                                           for component in entry["Components"].split()})

    def apt_downloads(self, source_list, parts):
        """What `apt-get update` would download, (URI, file name) each: it only prints them,
        with lists of its own in the test's folder."""
        parts.mkdir(exist_ok=True)
        lists = self.folder / "apt-lists"
        lists.mkdir(exist_ok=True)
        result = subprocess.run(
            ["apt-get", "update", "--print-uris", "-o", f"Dir::Etc::SourceList={source_list}",
             "-o", f"Dir::Etc::SourceParts={parts}", "-o", f"Dir::State::Lists={lists}"],
            capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        return [(line.split()[0].strip("'"), line.split()[1]) for line in result.stdout.splitlines()]


if __name__ == "__main__":
    unittest.main()
