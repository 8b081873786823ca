"""Drops from a Wayland program (a GTK window with GDK_BACKEND=wayland, as GNOME's file
manager is) onto the program on XWayland, in a headless mutter session: the pages, the folder
shown by the file manager (the FileManager1 stand-in of tests/e2e), the template read byte for
byte by a Wayland program (wl-paste) while the program runs, and after it has ended, and
drop after drop on a busy machine."""

import unittest

from busy_machine import BusyMachine
from wayland_case import WaylandSessionTestCase, folder_uri  # noqa: E402

from harness.case import chordpro_template, page_images  # noqa: E402
from harness.file_manager import FileManagerStandIn  # noqa: E402
from harness.pdfs import write_pdf  # noqa: E402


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

    def test_a_drop_whose_source_answers_late_over_itself(self):
        # The source's answer to the drag over its own window reaches mutter after the
        # program has answered "copy" (the pointer reaches the program well within the
        # pause) and before the release, as on a busy machine.
        program = self.start()
        pdf = write_pdf(self.songs / "Late.pdf", 1)
        self.drop_from_wayland(program, pdf, answer_late=0.5)
        self.wait_until_idle(program)
        self.assertEqual(sorted((self.songs / "Late").iterdir()), page_images(self.songs / "Late", "Late", 1))

    def test_drop_after_drop_on_a_busy_machine(self):
        # Where the drag starts the compositor offers it first, and the source's answer
        # there may reach mutter late when the machine is busy (wayland_drag_source.py).
        # Every drop must still be taken and converted: also one whose data comes only after
        # the drop (an answer came empty: GTK 3 gives up a transfer when the next is asked
        # for), with mutter's leave right behind the drop, and one that comes with no
        # position (tests/e2e/test_bridged_drops.py plays each exactly).
        program = self.start()
        busy = BusyMachine().start()
        self.addCleanup(busy.close)
        for drop in range(1, 11):
            with self.subTest(drop=drop):
                pdf = write_pdf(self.songs / f"Busy {drop}.pdf", 1)
                self.drop_from_wayland(program, pdf)
                # Its template on the clipboard is the conversion's last step: the next drop
                # finds the program ready.
                images = page_images(self.songs / f"Busy {drop}", f"Busy {drop}", 1)
                template = chordpro_template(images).encode("utf-8")
                self.assertEqual(self.wait_for_wayland_clipboard(template), template)
                self.assertEqual(sorted((self.songs / f"Busy {drop}").iterdir()), images)


if __name__ == "__main__":
    unittest.main()
