"""Drops whose XDND exchange goes as mutter's bridge makes it for the drag of a Wayland
program (tests/wayland has the real thing): the program must take them however the data
and the messages come."""

import unittest

from harness.bridged_drag import BridgedDrag
from harness.case import DesktopTestCase, chordpro_template, page_images
from harness.pdfs import write_pdf
from harness.windows import geometry_on_screen


# (name, moved over the window before the drop, answers to the requests made before the drop)
EXCHANGES = [
    # The window has no data at the drop (here: no request answered yet; in a GNOME session,
    # an answer came empty), asks again, and mutter's leave follows the drop at once.
    ("Data after the drop", True, "full"),
    # ...and the earlier requests are answered after the drop, with nothing (transfers the
    # source gave up), before the drop's own.
    ("Empty answers first", True, "empty"),
    # The pointer entered and the button was released before it moved there: no position.
    ("No position", False, "full"),
]


class BridgedDropTests(DesktopTestCase):
    def test_drops_as_mutter_hands_them_over(self):
        for name, moved, earlier_answers in EXCHANGES:
            with self.subTest(name):
                installation = self.install_program()
                installation.install_converter()
                program = self.start_program(installation)
                pdf = write_pdf(self.songs / f"{name}.pdf", 2)
                drag = BridgedDrag(self.server.name, [pdf.as_uri()])
                self.addCleanup(drag.close)

                geometry = geometry_on_screen(self.server, program.window)
                # Away from the middle, where a drop with no position lands.
                place = (geometry.x + geometry.width // 4, geometry.y + geometry.height // 4) if moved else None
                self.assertTrue(drag.offer(program.window.id, place), "the window refused the offer")
                drag.drop_then_leave(program.window.id)
                self.assertTrue(drag.give_data_until_finished(60.0, earlier_answers == "empty"),
                                "the window never ended the exchange (XdndFinished)")

                images = page_images(self.songs / name, name, 2)
                self.assertEqual(self.wait_for_clipboard(chordpro_template(images), timeout=60.0),
                                 chordpro_template(images))
                self.assertEqual(sorted((self.songs / name).iterdir()), images)
                program.stop()

if __name__ == "__main__":
    unittest.main()
