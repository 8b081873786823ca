"""Text that the program shows, read off the screen with OCR."""

import subprocess
import tempfile
from pathlib import Path

from PIL import Image

# The progress area's place in the panel (x, y, width, height) at the panel's first size.
PROGRESS_AREA = (4, 170, 446, 160)


def progress_text(server, window):
    """The progress area's text as the screen shows it, on one line."""
    with tempfile.TemporaryDirectory(prefix="cantaplex-ocr-") as folder:
        shot = Path(folder) / "window.png"
        if not server.screenshot(shot, window.id):
            raise AssertionError("could not take a screenshot of the window")
        x, y, width, height = PROGRESS_AREA
        area = Image.open(shot).convert("L").crop((x, y, x + width, y + height))
        area = area.resize((width * 3, height * 3), Image.LANCZOS)
        area = Image.eval(area, lambda value: 255 - value)  # dark text on light for OCR
        area.save(shot)
        result = subprocess.run(["tesseract", str(shot), "-"], capture_output=True, text=True,
                                timeout=60, check=True)
    return " ".join(result.stdout.split())
