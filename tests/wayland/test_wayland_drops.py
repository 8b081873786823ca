"""Drops from a Wayland program (a GTK window with GDK_BACKEND=wayland, as GNOME's file
manager is) onto the program on XWayland, in a headless mutter session: the pages, the folder
shown by the file manager (the FileManager1 stand-in of tests/e2e), the template read byte for
byte by a Wayland program (wl-paste) while the program runs, and after it has ended.

Not in the default run yet: now and then (three in about sixty drops) mutter cancels a drop
at the release although the program had taken the offer and had the data (README.md). Run
them with:
cd build && CANTAPLEX_WAYLAND_DROPS=1 ctest -L wayland_drops --output-on-failure"""

import os
import unittest

from wayland_case import WaylandSessionTestCase, folder_uri, wayland_clipboard  # noqa: E402

from harness.case import chordpro_template, page_images  # noqa: E402
from harness.file_manager import FileManagerStandIn  # noqa: E402
from harness.pdfs import write_pdf  # noqa: E402


@unittest.skipUnless(os.environ.get("CANTAPLEX_WAYLAND_DROPS") == "1",
                     "Wayland drops not asked for (CANTAPLEX_WAYLAND_DROPS=1)")
class WaylandDropTests(WaylandSessionTestCase):
    def test_a_drop_from_a_wayland_program_converts_and_shows_the_folder(self):
        file_manager = FileManagerStandIn(self.bus, self.folder / "file-manager-calls")
        self.addCleanup(file_manager.close)
        program = self.start()
        pdf = write_pdf(self.songs / "Song.pdf", 3)

        events = self.drop_from_wayland(program, pdf)
        self.assertIn("data-get text/uri-list", events)

        images = page_images(self.songs / "Song", "Song", 3)
        template = chordpro_template(images).encode("utf-8")
        self.assertEqual(self.wait_for_wayland_clipboard(template), template)
        self.assertEqual(sorted((self.songs / "Song").iterdir()), images)
        calls = file_manager.wait_for_calls(1)
        self.assertEqual([(call["method"], call["uris"]) for call in calls],
                         [("ShowItems", [folder_uri(self.songs / "Song")])])

    def test_the_template_stays_on_the_clipboard_after_the_program_has_ended(self):
        # Closed as soon as the pages are made, before anyone has read the clipboard: mutter
        # keeps a copy of what an X11 program put there when that program goes. (Measured:
        # a Wayland program that reads at once may get an empty text while mutter takes over.)
        program = self.start()
        pdf = write_pdf(self.songs / "Kept.pdf", 2)
        self.drop_from_wayland(program, pdf)
        self.wait_until_idle(program)
        images = page_images(self.songs / "Kept", "Kept", 2)
        self.assertEqual(sorted((self.songs / "Kept").iterdir()), images)

        self.assertEqual(program.close(timeout=30), 0)
        template = chordpro_template(images).encode("utf-8")
        self.assertEqual(self.wait_for_wayland_clipboard(template, timeout=30.0), template)
        self.assertEqual(self.read_clipboard(), template.decode("utf-8"), "an X11 program reads it too")


if __name__ == "__main__":
    unittest.main()
