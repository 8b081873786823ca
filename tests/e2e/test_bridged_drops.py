"""Drops whose XDND exchange goes as mutter's bridge makes it for the drag of a Wayland
program (tests/wayland has the real thing): the program must take them however the data
and the messages come."""

import unittest

from harness.bridged_drag import BridgedDrag
from harness.case import DesktopTestCase, chordpro_template, page_images
from harness.pdfs import write_pdf
from harness.windows import geometry_on_screen


class BridgedDropTests(DesktopTestCase):
    def test_drops_whose_data_comes_after_the_drop_and_the_leave(self):
        # The window has no data at the drop (here: no request answered yet; in a GNOME
        # session, an answer came empty), asks again, and mutter's leave follows the drop
        # at once. Then the answers come: to the earlier requests with the data, or with
        # nothing (transfers the source gave up), and to the drop's request with the data.
        for earlier_answers_empty in (False, True):
            with self.subTest(earlier_answers_empty=earlier_answers_empty):
                name = f"Bridged {'empty' if earlier_answers_empty else 'full'}"
                installation = self.install_program()
                installation.install_converter()
                program = self.start_program(installation)
                pdf = write_pdf(self.songs / f"{name}.pdf", 2)
                drag = BridgedDrag(self.server.name, [pdf.as_uri()])
                self.addCleanup(drag.close)

                geometry = geometry_on_screen(self.server, program.window)
                self.assertTrue(drag.offer(program.window.id, geometry.x + geometry.width // 2,
                                           geometry.y + geometry.height // 2), "the window refused the offer")
                drag.drop_then_leave(program.window.id)
                self.assertTrue(drag.give_data_until_finished(60.0, earlier_answers_empty),
                                "the window never ended the exchange (XdndFinished)")

                images = page_images(self.songs / name, name, 2)
                self.assertEqual(self.wait_for_clipboard(chordpro_template(images), timeout=60.0),
                                 chordpro_template(images))
                self.assertEqual(sorted((self.songs / name).iterdir()), images)
                program.stop()

if __name__ == "__main__":
    unittest.main()
