"""scripts/install-dependencies.sh on stand-in machines: in a private mount namespace its
/etc/apt and /var/lib/apt/lists are temporary folders, and apt-get and dpkg-query are
stand-ins that record each call (with the deb-src file apt would read then) and, for
`apt-get update`, put the repositories' Release files into the lists. The machine's own APT
set-up is neither read nor changed. Needs root and unshare; skipped otherwise.

Run by hand (as root): /usr/bin/python3 -m unittest -v test_install_dependencies (from this folder).
"""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from test_debian_source_entries import (DEBIAN_ONE_LINE, MAIN, OTHER, RELEASES, SECURITY, Machine,
                                        parse_deb822, stanza)

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "install-dependencies.sh"
DEB_SRC = "sources.list.d/cantaplex-deb-src.sources"

APT_GET = """#!/bin/sh
call="$(dirname "$0")/../calls/$(ls "$(dirname "$0")/../calls" | wc -l)"
mkdir -p "$call"
echo "$*" > "$call/arguments"
cp /etc/apt/sources.list.d/cantaplex-deb-src.sources "$call/deb-src" 2>/dev/null || true
if [ "$1" = update ]; then
    cp "$(dirname "$0")/../downloads/"* /var/lib/apt/lists/
    # A mirror of binary packages only: its Sources are not found (apt-get's 404s, exit 100).
    if [ -e "$(dirname "$0")/../binary-only" ] && [ -e /etc/apt/sources.list.d/cantaplex-deb-src.sources ]; then
        exit 100
    fi
fi
"""
DPKG_QUERY = """#!/bin/sh
for package; do :; done
if grep -qx "$package" "$(dirname "$0")/../missing"; then echo not-installed; else echo installed; fi
"""

EXPECTED = [stanza(MAIN, "bookworm bookworm-updates", "main non-free-firmware"),
            stanza(SECURITY, "bookworm-security", "main non-free-firmware")]


def can_use_mount_namespaces():
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return False
    return subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode == 0


@unittest.skipUnless(can_use_mount_namespaces(), "needs root and a private mount namespace")
class InstallDependenciesTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="cantaplex-install-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def machine(self, sources, missing=(), fetched=False):
        """Source files, the packages missing, and whether apt's lists are there yet."""
        machine = Machine(self.folder, sources)
        # What apt-get update brings: the Release files, moved aside until it runs.
        downloads = self.folder / "downloads"
        machine.lists.rename(downloads)
        machine.lists.mkdir()
        if fetched:
            for release in downloads.iterdir():
                shutil.copy(release, machine.lists)
        tools = self.folder / "bin"
        tools.mkdir()
        for name, text in (("apt-get", APT_GET), ("dpkg-query", DPKG_QUERY)):
            (tools / name).write_text(text)
            (tools / name).chmod(0o755)
        (self.folder / "missing").write_text("".join(f"{package}\n" for package in missing))
        (self.folder / "calls").mkdir()
        return machine

    def install(self, machine, *arguments):
        """Runs the script; returns its result and apt-get's calls: (arguments, deb-src file)."""
        shutil.rmtree(self.folder / "calls")
        (self.folder / "calls").mkdir()
        result = subprocess.run(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             'mount --bind "$1" /etc/apt && mount --bind "$2" /var/lib/apt/lists && shift 2'
             ' && PATH="$0:$PATH" exec "$@"',
             str(self.folder / "bin"), str(machine.etc), str(machine.lists), str(SCRIPT), *arguments],
            capture_output=True, text=True, timeout=120)
        calls = []
        for number in range(len(list((self.folder / "calls").iterdir()))):
            call = self.folder / "calls" / str(number)
            deb_src = call / "deb-src"
            calls.append(((call / "arguments").read_text().strip(),
                          parse_deb822(deb_src.read_text()) if deb_src.exists() else None))
        return result, calls

    def deb_src(self, machine):
        path = machine.etc / DEB_SRC
        return parse_deb822(path.read_text()) if path.exists() else None

    def test_installers_one_line_sources_on_a_fresh_machine_then_again(self):
        machine = self.machine({"sources.list": DEBIAN_ONE_LINE})
        result, calls = self.install(machine)
        self.assertEqual(result.returncode, 0, result.stderr)
        # The lists tell Debian's repositories only after the first update; the second
        # fetches their sources.
        self.assertEqual(calls, [("update -q", None), ("update -q", EXPECTED)])
        self.assertEqual(self.deb_src(machine), EXPECTED)

        result, calls = self.install(machine)
        self.assertEqual((result.returncode, calls, result.stdout), (0, [], ""), result.stderr)

    def test_a_file_an_earlier_version_left_empty_is_replaced_before_apt_reads_it(self):
        machine = self.machine({"sources.list": DEBIAN_ONE_LINE}, missing=["wine"], fetched=True)
        (machine.etc / DEB_SRC).write_text("")
        result, calls = self.install(machine)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(calls, [("update -q", EXPECTED), ("install -y -q --no-install-recommends wine", EXPECTED)])
        self.assertEqual(self.deb_src(machine), EXPECTED)

    def test_the_linux_program_needs_no_sources_nor_windows_tools(self):
        machine = self.machine({"sources.list": DEBIAN_ONE_LINE}, missing=["cmake", "libmupdf-dev", "wine", "nsis"])
        result, calls = self.install(machine, "--linux-program")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(calls, [("update -q", None),
                                 ("install -y -q --no-install-recommends cmake libmupdf-dev", None)])
        self.assertIsNone(self.deb_src(machine))

    def test_a_mirror_without_sources_gets_no_file_and_is_told_each_time(self):
        machine = self.machine({"sources.list": DEBIAN_ONE_LINE})
        (self.folder / "binary-only").touch()
        # apt-get update refuses the file the script wrote, and works once it is removed.
        refused, removed = ("update -q", EXPECTED), ("update -q", None)
        # A fresh machine, the same again, and one where an earlier version left its file.
        for run, leftover, expected_calls in (("first", False, [("update -q", None), refused, removed]),
                                              ("second", False, [refused, removed]),
                                              ("over a leftover", True, [refused, removed])):
            with self.subTest(run):
                if leftover:
                    (machine.etc / DEB_SRC).write_text("".join(
                        "".join(f"{name}: {value}\n" for name, value in entry.items()) + "\n" for entry in EXPECTED))
                result, calls = self.install(machine)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("these repositories serve no sources", result.stderr)
                self.assertEqual(calls, expected_calls)
                self.assertIsNone(self.deb_src(machine))

    def test_no_debian_repository_is_an_error_and_leaves_no_file(self):
        machine = self.machine({"sources.list": f"deb {OTHER} stable main\ndeb-src {OTHER} stable main\n"})
        (machine.etc / DEB_SRC).write_text("Types: deb-src\n")
        result, calls = self.install(machine)
        self.assertEqual(result.returncode, 1)
        self.assertIn("apt-get source needs a deb entry of Debian's repositories", result.stderr)
        self.assertEqual(calls, [("update -q", None)])
        self.assertIsNone(self.deb_src(machine))


if __name__ == "__main__":
    unittest.main()
