"""The table of package names per release that the Debian package's Depends must keep to
(packaging/linux/depends.md), and the rules it sets."""

import re
from pathlib import Path

TABLE = Path(__file__).resolve().parents[2] / "packaging/linux/depends.md"
VERSION = re.compile(r"^\d+(\.\d+)+$")
# The cached minimal systems' names for the Debian columns.
DEBIAN_RELEASES = {"bookworm": "Debian 12", "trixie": "Debian 13"}


class ReleasePackages:
    """rows: name -> {release: cell}; a cell is "yes", the name of the package that
    provides it, "no", or (libc6) the release's version."""

    def __init__(self, path=TABLE):
        lines = [line.strip() for line in Path(path).read_text(encoding="utf-8").splitlines()
                 if line.strip().startswith("|")]
        header, _, *body = [[cell.strip() for cell in line.strip("|").split("|")] for line in lines]
        self.releases = header[1:]
        self.rows = {}
        for cells in body:
            if len(cells) != len(header):
                raise ValueError(f"{path}: a row of {len(cells)} cells under {len(header)} headings: {cells}")
            self.rows[cells[0]] = dict(zip(self.releases, cells[1:]))

    def missing_in(self, name):
        """The releases that have no package of this name (or do not say)."""
        cells = self.rows.get(name)
        if cells is None:
            return list(self.releases)
        return [release for release, cell in cells.items() if cell == "no"]

    def versions(self, name):
        """The versions the table gives for name, by release."""
        return {release: cell for release, cell in self.rows.get(name, {}).items() if VERSION.match(cell)}

    def lacking(self, release_prefix):
        """The names that a release whose name starts with release_prefix has not."""
        return sorted(name for name, cells in self.rows.items()
                      if any(cells[release] == "no" for release in self.releases
                             if release.startswith(release_prefix)))

    def oldest_glibc(self):
        return min(self.versions("libc6").values(), key=version_key)


def version_key(version):
    return tuple(int(part) for part in version.split("."))


def depends_entries(field):
    """A Depends field's entries as (name, operator, version); alternatives are not used."""
    entries = []
    for part in field.split(","):
        match = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]*)\s*(?:\(\s*(>=|<=|=|<<|>>)\s*([^)\s]+)\s*\))?\s*", part)
        if match is None:
            raise ValueError(f"a Depends entry this test does not read: {part!r}")
        entries.append(match.groups())
    return entries


def needed_glibc_versions(objdump_output):
    """The GLIBC_x.y versions an ELF file's version references (objdump -p) ask for."""
    return set(re.findall(r"\sGLIBC_(\d+(?:\.\d+)+)\s", objdump_output))
