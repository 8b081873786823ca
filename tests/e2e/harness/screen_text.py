"""What the program's progress area shows, read from the screen with OCR
(ImageMagick cuts the area out of a screenshot of the window, tesseract reads it)."""

import subprocess
import time

# The progress area, in the window's coordinates at its first size.
PROGRESS_AREA = (4, 170, 446, 160)


def progress_text(server, window, folder):
    """The progress area's text, its lines joined with single spaces."""
    shot = folder / "window.png"
    area = folder / "progress-area.png"
    if not server.screenshot(shot, window_id=window.id):
        raise AssertionError("could not take a screenshot of the program's window")
    x, y, width, height = PROGRESS_AREA
    # Three times larger and dark on light, which is what tesseract reads best.
    subprocess.run(["convert", str(shot), "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                    "-colorspace", "Gray", "-resize", "300%", "-negate", str(area)],
                   check=True, timeout=60)
    result = subprocess.run(["tesseract", str(area), "-"], capture_output=True, text=True,
                            timeout=60, check=True)
    return " ".join(result.stdout.split())


def wait_for_progress_text(server, window, folder, expected, timeout=20.0):
    """Reads the progress area until it shows expected, or the time is up;
    returns what it read last."""
    deadline = time.monotonic() + timeout
    while True:
        text = progress_text(server, window, folder)
        if expected in text or time.monotonic() > deadline:
            return text
        time.sleep(0.2)
