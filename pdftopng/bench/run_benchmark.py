#!/usr/bin/python3
"""Times pdftopng against pdftoppm and mutool draw on the test PDFs.

Every tool renders every page at 150 dpi to PNG files in a fresh temporary
folder; the runs are interleaved (one run of each tool, then the next round)
so that a change in the machine's load affects all tools alike. Prints the
median wall time, its ratio to pdftopng's, the output bytes and the peak
memory (largest resident set of the tool's process), then checks the goals
on the 40-page score and the peak memory of a 300-page PDF.

The "limit" is the least wall time the work allows on this machine: the CPU
time MuPDF needs to draw the pages (mutool draw without output) plus the CPU
time zlib needs to compress them as unfiltered 8-bit gray at level 3,
divided by the number of cores.

Run: /usr/bin/python3 pdftopng/bench/run_benchmark.py [--converter PATH] [--runs N]
Needs poppler-utils, mupdf-tools and qpdf.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import png_reader  # noqa: E402

DEFAULT_CONVERTER = os.path.join(HERE, "..", "..", "build-pdftopng", "pdftopng")
DEFAULT_FIXTURES = os.path.join(HERE, "..", "..", "tests", "fixtures", "pdf")
PDFS = ["score.pdf", "leadsheet.pdf", "chordchart.pdf", "scanned.pdf"]
RUN_TIMEOUT = 300

GOALS = {
    "speed-up over pdftoppm": 15.0,
    "speed-up over mutool draw -P": 2.5,
    "time over the limit (at most)": 1.5,
    "output bytes over pdftoppm's (at most)": 0.8,
    "peak MB on 300 pages (below)": 150.0,
}


def tools(converter):
    """name -> function(pdf, output folder) giving the command line."""
    return {
        "pdftopng": lambda pdf, out: [converter, pdf, os.path.join(out, "page")],
        "pdftoppm -png": lambda pdf, out: ["pdftoppm", "-r", "150", "-png", pdf, os.path.join(out, "page")],
        "mutool draw": lambda pdf, out: ["mutool", "draw", "-q", "-r", "150", "-o", os.path.join(out, "page-%d.png"), pdf],
        "mutool draw -P": lambda pdf, out: ["mutool", "draw", "-q", "-P", "-r", "150", "-o", os.path.join(out, "page-%d.png"), pdf],
    }


def run_once(command):
    """Runs a command; returns (wall seconds, CPU seconds, peak resident MB)."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = start + RUN_TIMEOUT
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            break
        if time.perf_counter() > deadline:
            process.kill()
            os.wait4(process.pid, 0)
            raise RuntimeError("timed out: %s" % " ".join(command))
        time.sleep(0.002)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError("exit status %d: %s" % (process.returncode, " ".join(command)))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder))


def measure(pdf, commands, runs):
    """Interleaved runs of every tool; returns name -> dict of results."""
    results = {name: {"wall": [], "cpu": [], "peak": [], "bytes": 0} for name in commands}
    for round_number in range(runs):
        names = list(commands)
        # Rotate the order so no tool always runs first (cold caches) or last.
        names = names[round_number % len(names):] + names[:round_number % len(names)]
        for name in names:
            with tempfile.TemporaryDirectory() as out:
                wall, cpu, peak = run_once(commands[name](pdf, out))
                results[name]["wall"].append(wall)
                results[name]["cpu"].append(cpu)
                results[name]["peak"].append(peak)
                results[name]["bytes"] = folder_bytes(out)
    return results


def limit_seconds(pdf, converter):
    """Least wall time on this machine: drawing plus level-3 gray encoding CPU, over the cores."""
    drawing = min(run_once(["mutool", "draw", "-q", "-r", "150", "-c", "gray", pdf])[1] for _ in range(3))
    encoding = 0.0
    with tempfile.TemporaryDirectory() as out:
        run_once([converter, "-gray", pdf, os.path.join(out, "page")])
        for name in sorted(os.listdir(out)):
            image = png_reader.read_png(os.path.join(out, name))
            rows = b"".join(b"\0" + image.pixels[y * image.width:(y + 1) * image.width] for y in range(image.height))
            start = time.process_time()
            zlib.compress(rows, 3)
            encoding += time.process_time() - start
    return (drawing + encoding) / os.cpu_count(), drawing, encoding


def print_table(pdf_name, results):
    ours = statistics.median(results["pdftopng"]["wall"])
    print("\n%s" % pdf_name)
    print("  %-16s %9s %9s %9s %12s %8s %9s" % ("tool", "median s", "CPU s", "ratio", "bytes", "bytes/x", "peak MB"))
    reference_bytes = results["pdftoppm -png"]["bytes"]
    for name, r in results.items():
        wall = statistics.median(r["wall"])
        print("  %-16s %9.3f %9.3f %9.2f %12d %8.2f %9.1f" % (
            name, wall, statistics.median(r["cpu"]), wall / ours, r["bytes"], r["bytes"] / reference_bytes, max(r["peak"])))
    print("  (ratio: the tool's time over pdftopng's; bytes/x: over pdftoppm's)")


def long_pdf_peak(pdf, converter, copies, work):
    """Peak memory of pdftopng on a PDF made of `copies` copies of the score."""
    long_pdf = os.path.join(work, "long.pdf")
    subprocess.run(["qpdf", "--empty", "--pages"] + [pdf] * copies + ["--", long_pdf], check=True, timeout=RUN_TIMEOUT)
    pages = int(subprocess.run(["qpdf", "--show-npages", long_pdf], check=True, capture_output=True, text=True).stdout)
    with tempfile.TemporaryDirectory() as out:
        wall, cpu, peak = run_once([converter, long_pdf, os.path.join(out, "page")])
    return pages, wall, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--converter", default=DEFAULT_CONVERTER)
    parser.add_argument("--fixtures", default=DEFAULT_FIXTURES)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    converter = os.path.abspath(args.converter)
    for program in ("pdftoppm", "mutool", "qpdf"):
        if shutil.which(program) is None:
            sys.exit("%s is missing (install poppler-utils, mupdf-tools and qpdf)" % program)

    print("pdftopng benchmark: %d interleaved runs, %d cores, %s" % (args.runs, os.cpu_count(), converter))
    # Other work on the machine slows the parallel tools most: say how busy it was.
    print("load average at the start: %.2f" % os.getloadavg()[0])
    all_results = {}
    for pdf_name in PDFS:
        pdf = os.path.join(args.fixtures, pdf_name)
        all_results[pdf_name] = measure(pdf, tools(converter), args.runs)
        print_table(pdf_name, all_results[pdf_name])

    score = all_results["score.pdf"]
    score_pdf = os.path.join(args.fixtures, "score.pdf")
    ours = statistics.median(score["pdftopng"]["wall"])
    limit, drawing, encoding = limit_seconds(score_pdf, converter)
    with tempfile.TemporaryDirectory() as work:
        pages, long_wall, long_peak = long_pdf_peak(score_pdf, converter, 8, work)

    achieved = {
        "speed-up over pdftoppm": statistics.median(score["pdftoppm -png"]["wall"]) / ours,
        "speed-up over mutool draw -P": statistics.median(score["mutool draw -P"]["wall"]) / ours,
        "time over the limit (at most)": ours / limit,
        "output bytes over pdftoppm's (at most)": score["pdftopng"]["bytes"] / score["pdftoppm -png"]["bytes"],
        "peak MB on 300 pages (below)": long_peak,
    }
    print("\nlimit on score.pdf: %.3f s (drawing %.3f s + encoding %.3f s of CPU, over %d cores)"
          % (limit, drawing, encoding, os.cpu_count()))
    print("long PDF: %d pages in %.2f s, peak %.1f MB" % (pages, long_wall, long_peak))
    print("load average at the end: %.2f" % os.getloadavg()[0])
    print("\ngoals on score.pdf:")
    all_met = True
    for name, goal in GOALS.items():
        value = achieved[name]
        met = value <= goal if "at most" in name else (value < goal if "below" in name else value >= goal)
        all_met = all_met and met
        print("  %-40s %8.2f   goal %6.2f   %s" % (name, value, goal, "met" if met else "NOT MET"))
    print("\nall goals met" if all_met else "\nsome goals not met")


if __name__ == "__main__":
    main()
