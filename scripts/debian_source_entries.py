#!/usr/bin/python3
"""Makes the deb-src entries that `apt-get source` needs for the Windows libraries' build.

    debian_source_entries.py [--check] --lists DIR --output FILE SOURCE_FILE...

Reads APT source files, one-line (sources.list, *.list) or deb822 (*.sources), and writes
FILE (deb822) with a deb-src entry for each `deb` entry of a Debian repository that has no
Debian deb-src entry yet, with the same options (Signed-By and the like). A repository is
Debian's when its Release file, as `apt-get update` stored it in DIR, says "Origin: Debian"
(not backports: "Debian Backports", whose newer versions apt-get source would take);
cdrom: entries, comments and disabled entries are left out. FILE is written whole or not at
all; it is removed when nothing is missing, and never read as a source (it is this script's
own). With --check nothing is written: the exit status says whether FILE is up to date.

Exit status: 0 written (or up to date), 2 no deb entry of a Debian repository was found
(FILE removed; --check: nothing changed), 3 (--check) FILE needs writing.
"""

import argparse
import os
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

NO_DEBIAN_REPOSITORY = 2
OUT_OF_DATE = 3

# The options of one-line entries and their deb822 field names (sources.list(5)); list
# values are comma-separated in one line and space-separated in deb822. Targets are
# left out, in either format: they name binary indexes, which a deb-src entry has none of.
ONE_LINE_OPTIONS = {
    "arch": ("Architectures", True), "arch+": ("Architectures-Add", True),
    "arch-": ("Architectures-Remove", True), "lang": ("Languages", True),
    "lang+": ("Languages-Add", True), "lang-": ("Languages-Remove", True),
    "signed-by": ("Signed-By", False), "trusted": ("Trusted", False),
    "check-valid-until": ("Check-Valid-Until", False), "valid-until-min": ("Valid-Until-Min", False),
    "valid-until-max": ("Valid-Until-Max", False), "check-date": ("Check-Date", False),
    "date-max-future": ("Date-Max-Future", False), "pdiffs": ("PDiffs", False),
    "by-hash": ("By-Hash", False), "allow-insecure": ("Allow-Insecure", False),
    "allow-weak": ("Allow-Weak", False), "allow-downgrade-to-insecure": ("Allow-Downgrade-To-Insecure", False),
}
DROPPED_OPTIONS = {"target", "target+", "target-"}
DROPPED_FIELDS = {"targets", "targets-add", "targets-remove"}
# The deb822 fields that say what an entry is; every other field is an option.
ENTRY_FIELDS = {"types", "uris", "suites", "components", "enabled"}
# The values apt reads as no (its StringToBool), in any case.
APT_NO = {"no", "false", "without", "off", "disable", "0"}

# Characters apt writes %-quoted in the names of the files it downloads into its lists.
APT_QUOTED = set('\\|{}[]<>"^~_=!@#$%&*')


@dataclass(frozen=True)
class Entry:
    """One type, URI and suite of a source file, with its components and options."""
    type: str
    uri: str
    suite: str
    components: tuple
    options: tuple  # deb822 fields as written: ("Signed-By", "value (continuation lines kept)")


def one_line_entries(text, warn):
    """The entries of a one-line file (sources.list(5), ONE-LINE-STYLE FORMAT)."""
    for line in text.splitlines():
        line = strip_one_line_comment(line).strip()
        if not line:
            continue
        kind, rest = (line.split(None, 1) + [""])[:2]
        options = []
        if rest.startswith("["):
            inside, closed, rest = rest[1:].partition("]")
            if not closed:
                continue
            for option in inside.split():
                name, _, value = option.partition("=")
                options.extend(deb822_option(name, value, warn))
        words = rest.split()
        if kind not in ("deb", "deb-src") or len(words) < 2:
            continue
        yield Entry(kind, words[0], words[1], tuple(words[2:]), tuple(options))


def strip_one_line_comment(line):
    # A # inside the [...] options is part of a value, as apt reads it.
    position = line.find("#")
    while position >= 0 and line.count("[", 0, position) > line.count("]", 0, position):
        position = line.find("#", position + 1)
    return line if position < 0 else line[:position]


def deb822_option(name, value, warn):
    if name in DROPPED_OPTIONS:
        return []
    if name not in ONE_LINE_OPTIONS:
        warn(f"option {name}= is not known here and is left out of the deb-src entry")
        return []
    field, is_list = ONE_LINE_OPTIONS[name]
    return [(field, value.replace(",", " ") if is_list else value)]


def deb822_entries(text):
    """The entries of a deb822 file (sources.list(5), DEB822-STYLE FORMAT)."""
    for stanza in deb822_stanzas(text):
        fields = {name.lower(): value for name, value in stanza}
        if fields.get("enabled", "yes").strip().lower() in APT_NO:
            continue
        options = tuple((name, value) for name, value in stanza
                        if name.lower() not in ENTRY_FIELDS | DROPPED_FIELDS)
        components = tuple(fields.get("components", "").split())
        for kind in fields.get("types", "").split():
            for uri in fields.get("uris", "").split():
                for suite in fields.get("suites", "").split():
                    yield Entry(kind, uri, suite, components, options)


def deb822_stanzas(text):
    """Stanzas as lists of (field, value); a value keeps its continuation lines."""
    stanza = []
    for line in text.splitlines():
        if line.lstrip().startswith("#"):
            continue
        if not line.strip():
            if stanza:
                yield stanza
            stanza = []
        elif line[0] in " \t":
            if stanza:
                name, value = stanza[-1]
                stanza[-1] = (name, value + "\n" + line.rstrip())
        elif ":" in line:
            name, _, value = line.partition(":")
            stanza.append((name.strip(), value.strip()))
    if stanza:
        yield stanza


def read_entries(path, warn):
    text = Path(path).read_text(encoding="utf-8", errors="replace")
    if str(path).endswith(".sources"):
        return list(deb822_entries(text))
    return list(one_line_entries(text, lambda message: warn(f"{path}: {message}")))


def lists_file_name(uri):
    """The name apt gives the files it downloads for a URI (apt's URItoFileName): no
    scheme, user or password; some characters %-quoted; slashes made underscores."""
    rest = uri.partition(":")[2]
    if rest.startswith("//"):
        authority, slash, path = rest[2:].partition("/")
        rest = authority.rpartition("@")[2] + slash + path
    quoted = "".join(f"%{byte:02x}" if chr(byte) in APT_QUOTED or not 0x20 < byte < 0x7F else chr(byte)
                     for byte in rest.encode("utf-8"))
    return quoted.replace("/", "_")


def release_origin(lists, uri, suite):
    """The Origin of a repository's suite, from its Release file in apt's lists; None when
    apt has not downloaded one."""
    stem = lists_file_name(uri.rstrip("/") + "/dists/" + suite + "/")
    for name in ("InRelease", "Release"):
        try:
            text = (Path(lists) / (stem + name)).read_text(encoding="utf-8", errors="replace")
        except OSError:
            continue
        for line in text.splitlines():
            if line.startswith("Origin:"):
                return line.partition(":")[2].strip()
        return ""
    return None


def is_debian(entry, lists):
    if entry.uri.startswith("cdrom:") or entry.suite.endswith("/") or "$(" in entry.suite:
        return False
    return release_origin(lists, entry.uri, entry.suite) == "Debian"


def source_entries(entries, lists):
    """The text of the deb-src file for these entries, "" when none is missing; None when no
    deb entry is Debian's."""
    debian = [entry for entry in entries if is_debian(entry, lists)]
    present = {(entry.suite, component) for entry in debian if entry.type == "deb-src"
               for component in entry.components}
    # What is missing, grouped as it will be written: a URI and its options, their suites.
    groups = {}
    wanted = set()
    binary = [entry for entry in debian if entry.type == "deb"]
    for entry in binary:
        components = tuple(component for component in entry.components
                           if (entry.suite, component) not in present
                           and (entry.uri.rstrip("/"), entry.suite, component) not in wanted)
        if not components:
            continue
        wanted.update((entry.uri.rstrip("/"), entry.suite, component) for component in components)
        groups.setdefault((entry.uri, components, entry.options), []).append(entry.suite)
    if not binary:
        return None
    if not groups:
        return ""
    stanzas = []
    for (uri, components, options), suites in groups.items():
        lines = ["Types: deb-src", f"URIs: {uri}", f"Suites: {' '.join(suites)}",
                 f"Components: {' '.join(components)}"]
        lines += [f"{name}: {value}" for name, value in options]
        stanzas.append("\n".join(lines) + "\n")
    return "\n".join(stanzas)


def write_whole(path, text):
    """Replaces the file at once: readers see the old file or the new one, never a part."""
    path = Path(path)
    descriptor, temporary = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.", suffix=".new")
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8") as file:
            file.write(text)
            file.flush()
            os.fsync(file.fileno())
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def current_contents(path):
    try:
        return Path(path).read_bytes()
    except FileNotFoundError:
        return None


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="write nothing; exit 3 when the file needs writing")
    parser.add_argument("--lists", required=True, help="apt's lists folder (/var/lib/apt/lists)")
    parser.add_argument("--output", required=True, help="the deb822 file to write")
    parser.add_argument("sources", nargs="*", help="APT source files, one-line or deb822 (.sources)")
    options = parser.parse_args(arguments)

    def warn(message):
        print(f"{parser.prog}: {message}", file=sys.stderr)

    output = Path(options.output)
    entries = []
    for source in options.sources:
        if Path(source).resolve() != output.resolve():
            entries += read_entries(source, warn)
    text = source_entries(entries, options.lists)

    if text is None:
        warn(f"no deb entry of a Debian repository (one whose Release file in {options.lists} "
             "says \"Origin: Debian\") in " + (", ".join(options.sources) or "no source files"))
        if not options.check:
            output.unlink(missing_ok=True)
        return NO_DEBIAN_REPOSITORY
    wanted = text.encode("utf-8") if text else None
    if current_contents(output) == wanted:
        return 0
    if options.check:
        return OUT_OF_DATE
    if wanted is None:
        output.unlink()
    else:
        write_whole(output, text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
