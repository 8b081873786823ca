"""Checks the drag-and-drop tooling on its own, against a GTK drop target, so
that a failing drop test can be blamed on the program rather than on the
harness."""

import subprocess
import sys
import unittest
from pathlib import Path

from harness.case import DesktopTestCase
from harness.drag import DragSource
from harness.processes import read_line, stop

DROP_TARGET_SCRIPT = Path(__file__).with_name("harness") / "drop_target_window.py"

AWKWARD_NAMES = [
    "My Song.pdf",
    "Ständchen für Åsa.pdf",
    "a$(touch pwned).pdf",
    "b`touch pwned`; 'c' \"d\".pdf",
    "100% & #1+2.pdf",
]


class DragSourceTests(DesktopTestCase):
    def start_drop_target(self):
        target = subprocess.Popen(
            [sys.executable, str(DROP_TARGET_SCRIPT)],
            env={**self.program_environment, "NO_AT_BRIDGE": "1"},
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(stop, target)
        words = read_line(target.stdout, 30).split()
        self.assertEqual(words[:1], ["ready"], "the GTK drop target did not start")
        x, y, width, height, window_id = map(int, words[1:])
        return target, (x + width // 2, y + height // 2), window_id

    def test_a_gtk_target_receives_each_path_unchanged(self):
        target, centre, window_id = self.start_drop_target()
        for name in AWKWARD_NAMES:
            with self.subTest(name=name):
                path = self.songs / name
                path.write_bytes(b"")
                source = DragSource(self.environment, [path])
                try:
                    events = source.drop_on(*centre, expect_target=window_id)
                finally:
                    source.close()
                self.assertIn("data-get text/uri-list", events)
                self.assertEqual(read_line(target.stdout, 10), f"dropped {path}")
        self.assertEqual(list(self.folder.rglob("pwned")), [])


if __name__ == "__main__":
    unittest.main()
