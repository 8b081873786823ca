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

Then it compares the tools on the small damaged PDFs of the tests
(tests/damaged_pdfs.py): each one's exit status and the pages it wrote.
With --baseline EXE it times another pdftopng build (an earlier commit's)
against this one on the 40-page score, runs interleaved, and prints the
ratio of the two.

With --windows EXE it compares instead the Windows build (EXE) under Wine
with the Linux build on the 40-page score, side by side in the same way:
the median times, their ratio (goal: at most 1.5) and whether every page
has the same pixels.

Run: /usr/bin/python3 pdftopng/bench/run_benchmark.py [--converter PATH] [--runs N] [--baseline EXE]
     [--windows EXE]
Needs poppler-utils, mupdf-tools and qpdf; with --windows, Wine.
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
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "wine"))
import damaged_pdfs  # noqa: E402
import wine  # noqa: E402
from PIL import Image  # noqa: E402

DEFAULT_CONVERTER = os.path.join(HERE, "..", "..", "build-pdftopng", "pdftopng")
DEFAULT_FIXTURES = os.path.join(HERE, "..", "..", "tests", "fixtures", "pdf")
PDFS = ["score.pdf", "leadsheet.pdf", "chordchart.pdf", "scanned.pdf"]
RUN_TIMEOUT = 300

WINE_GOAL = 1.5  # the Windows build's time under Wine over the Linux build's, at most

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
            with Image.open(os.path.join(out, name)) as image:
                width, height, pixels = image.width, image.height, image.tobytes()
            rows = b"".join(b"\0" + pixels[y * width:(y + 1) * width] for y in range(height))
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


def same_pixels(first, second):
    """Whether two PNG files hold the same picture (the files may differ)."""
    with Image.open(first) as a, Image.open(second) as b:
        return (a.size, a.mode, a.tobytes()) == (b.size, b.mode, b.tobytes())


def compare_windows(linux_converter, windows_converter, fixtures, runs):
    """The Windows build under Wine against the Linux build on the score."""
    with tempfile.TemporaryDirectory() as work:
        template = os.environ.get("CANTAPLEX_WINE_TEMPLATE") or os.path.join(work, "template")
        wine.make_template(template)
        prefix = wine.WinePrefix(template)
        try:
            # Every wine command of this process uses the prefix, whose server and
            # services are started before the timing (as they are on a used machine).
            os.environ.update(prefix.environment())
            subprocess.run(["wineserver", "--persistent"], check=True, timeout=RUN_TIMEOUT)
            subprocess.run(["wine", "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True, timeout=RUN_TIMEOUT)
            compare_windows_in_prefix(linux_converter, windows_converter, fixtures, runs)
        finally:
            prefix.close()


def compare_windows_in_prefix(linux_converter, windows_converter, fixtures, runs):
    pdf = os.path.join(fixtures, "score.pdf")
    commands = {
        "Linux": lambda pdf, out: [linux_converter, pdf, os.path.join(out, "page")],
        "Windows under Wine": lambda pdf, out: ["wine", windows_converter, wine.windows_path(pdf),
                                                wine.windows_path(os.path.join(out, "page"))],
    }
    print("pdftopng for Windows under Wine against pdftopng for Linux: %d interleaved runs, %d cores"
          % (runs, os.cpu_count()))
    print("  Linux:   %s\n  Windows: %s" % (linux_converter, windows_converter))
    print("load average at the start: %.2f" % os.getloadavg()[0])
    results = measure(pdf, commands, runs)
    linux = statistics.median(results["Linux"]["wall"])
    print("\nscore.pdf")
    print("  %-20s %9s %9s %9s %12s" % ("build", "median s", "CPU s", "ratio", "bytes"))
    for name, r in results.items():
        wall = statistics.median(r["wall"])
        print("  %-20s %9.3f %9.3f %9.2f %12d" % (name, wall, statistics.median(r["cpu"]), wall / linux, r["bytes"]))
    print("  (ratio: the time over the Linux build's; CPU: the process's own, without the wineserver's)")

    with tempfile.TemporaryDirectory() as linux_out, tempfile.TemporaryDirectory() as windows_out:
        run_once(commands["Linux"](pdf, linux_out))
        run_once(commands["Windows under Wine"](pdf, windows_out))
        names = sorted(os.listdir(linux_out))
        same = [name for name in names if os.path.exists(os.path.join(windows_out, name))
                and same_pixels(os.path.join(linux_out, name), os.path.join(windows_out, name))]
        identical_names = sorted(os.listdir(windows_out)) == names
    ratio = statistics.median(results["Windows under Wine"]["wall"]) / linux
    print("\npages with the same pixels: %d of %d%s" % (len(same), len(names), "" if identical_names else
                                                         " (the page names differ)"))
    print("load average at the end: %.2f" % os.getloadavg()[0])
    met = ratio <= WINE_GOAL and identical_names and len(same) == len(names)
    print("\n  %-40s %8.2f   goal %6.2f   %s" % ("Windows time over Linux time (at most)", ratio, WINE_GOAL,
                                                 "met" if ratio <= WINE_GOAL else "NOT MET"))
    print("\nall goals met" if met else "\nsome goals not met")


def pages_written(command, out):
    """Runs a tool on a damaged PDF; returns (exit status, PNG files written)."""
    try:
        status = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                timeout=RUN_TIMEOUT).returncode
    except subprocess.TimeoutExpired:
        return "hang", 0
    return status, len([name for name in os.listdir(out) if name.endswith(".png")])


def compare_on_damaged_pdfs(converter):
    names = ["pdftopng", "pdftoppm -png", "mutool draw"]
    print("\ndamaged PDFs: exit status / pages written")
    print("  %-50s" % "PDF" + "".join("%16s" % name for name in names))
    with tempfile.TemporaryDirectory() as work:
        for kind, make in damaged_pdfs.KINDS.items():
            pdf = make(os.path.join(work, "damaged.pdf"))
            row = []
            for name in names:
                with tempfile.TemporaryDirectory() as out:
                    row.append("%s / %d" % pages_written(tools(converter)[name](pdf, out), out))
            print("  %-50s" % kind + "".join("%16s" % cell for cell in row))


def compare_with_baseline(converter, baseline, fixtures, runs):
    pdf = os.path.join(fixtures, "score.pdf")
    commands = {
        "pdftopng": lambda pdf, out: [converter, pdf, os.path.join(out, "page")],
        "baseline": lambda pdf, out: [baseline, pdf, os.path.join(out, "page")],
    }
    results = measure(pdf, commands, runs)
    ours = statistics.median(results["pdftopng"]["wall"])
    base = statistics.median(results["baseline"]["wall"])
    print("\nscore.pdf against the baseline %s (%d interleaved runs)" % (baseline, runs))
    ours_cpu = statistics.median(results["pdftopng"]["cpu"])
    base_cpu = statistics.median(results["baseline"]["cpu"])
    print("  pdftopng %.3f s, baseline %.3f s: ratio %.3f (this build's time over the baseline's)"
          % (ours, base, ours / base))
    print("  CPU: pdftopng %.3f s, baseline %.3f s: ratio %.3f" % (ours_cpu, base_cpu, ours_cpu / base_cpu))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--converter", default=DEFAULT_CONVERTER)
    parser.add_argument("--fixtures", default=DEFAULT_FIXTURES)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--windows", metavar="EXE", help="compare this Windows build under Wine with the Linux build")
    parser.add_argument("--baseline", metavar="EXE", help="time this pdftopng build against --converter only")
    args = parser.parse_args()
    converter = os.path.abspath(args.converter)
    if args.baseline:
        compare_with_baseline(converter, os.path.abspath(args.baseline), args.fixtures, args.runs)
        return
    if args.windows:
        compare_windows(converter, os.path.abspath(args.windows), args.fixtures, args.runs)
        return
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
    compare_on_damaged_pdfs(converter)


if __name__ == "__main__":
    main()
