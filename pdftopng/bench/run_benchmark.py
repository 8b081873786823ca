#!/usr/bin/python3
"""Times pdftopng against pdftoppm and mutool draw on the test PDFs.

Every tool renders every page at 150 dpi to PNG files in a fresh temporary
folder; the runs are interleaved (one run of each tool, then the next round)
so that a change in the machine's load affects all tools alike. Prints the
median wall time, its ratio to pdftopng's, the output bytes and the peak
memory (largest resident set of the tool's process), then checks the goals
on the 40-page score and the peak memory of a 300-page PDF.

The 40-page score is LilyPond's default output, with point-and-click links:
a link annotation on nearly every note (the count is printed), which a
converter that loads every page's annotations before it starts pays for.
The 930-page LilyPond notation manual (notation.pdf, Debian's package
lilypond-doc-pdf) is timed too when it is installed, against mutool draw -P
only (pdftoppm takes minutes on it); otherwise the benchmark says so.

With --before PATH an earlier build of pdftopng runs side by side with
today's on every document, and every page the two write is compared byte
for byte.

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
the median times, their ratio (goal: at most 1.25) and whether every page
has the same pixels; --before and --windows-before add the earlier builds
of both to the same runs.

Run: /usr/bin/python3 pdftopng/bench/run_benchmark.py [--converter PATH] [--before PATH] [--runs N]
     [--manual-runs N] [--baseline EXE] [--windows EXE [--windows-before EXE]]
Needs poppler-utils, mupdf-tools and qpdf; with --windows, Wine.
"""
import argparse
import glob
import gzip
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
# Where Debian's lilypond-doc-pdf puts the notation manual (compressed or not).
MANUAL_PATTERNS = ["/usr/share/doc/lilypond*/**/notation.pdf", "/usr/share/doc/lilypond*/**/notation.pdf.gz"]
MANUAL_PACKAGE = "lilypond-doc-pdf"
RUN_TIMEOUT = 600

WINE_GOAL = 1.25  # the Windows build's time under Wine over the Linux build's, at most

GOALS = {
    "speed-up over pdftoppm": 20.0,
    "speed-up over mutool draw -P": 4.0,
    "time over the limit (at most)": 1.5,
    "output bytes over pdftoppm's (at most)": 0.8,
    "peak MB on 300 pages (below)": 150.0,
}

MANUAL_GOALS = {
    "speed-up over mutool draw -P": 5.0,
    "peak MB (at most)": 262.0,
}


def tools(converter, before=None, manual=False):
    """name -> function(pdf, output folder) giving the command line."""
    commands = {"pdftopng": lambda pdf, out: [converter, pdf, os.path.join(out, "page")]}
    if before:
        commands["pdftopng before"] = lambda pdf, out: [before, pdf, os.path.join(out, "page")]
    if manual:
        commands["mutool draw -P"] = lambda pdf, out: ["mutool", "draw", "-q", "-P", "-r", "150", "-o",
                                                       os.path.join(out, "page-%d.png"), pdf]
        return commands
    return {
        **commands,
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
    print("  %-16s %9s %15s %9s %9s %12s %8s %9s" % ("tool", "median s", "spread s", "CPU s", "ratio", "bytes",
                                                    "bytes/x", "peak MB"))
    reference = results.get("pdftoppm -png", results["pdftopng"])["bytes"]
    for name, r in results.items():
        wall = statistics.median(r["wall"])
        print("  %-16s %9.3f %7.3f-%-7.3f %9.3f %9.2f %12d %8.2f %9.1f" % (
            name, wall, min(r["wall"]), max(r["wall"]), statistics.median(r["cpu"]), wall / ours, r["bytes"],
            r["bytes"] / reference, max(r["peak"])))
    print("  (ratio: the tool's time over pdftopng's; bytes/x: over %s's; spread: fastest to slowest run)"
          % ("pdftoppm" if "pdftoppm -png" in results else "pdftopng"))


def link_annotations(pdf, work):
    """How many link annotations the PDF holds (qpdf unpacks its object streams)."""
    unpacked = os.path.join(work, "unpacked.pdf")
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", pdf, unpacked], check=True, timeout=RUN_TIMEOUT)
    with open(unpacked, "rb") as f:
        return f.read().count(b"/Subtype /Link")


def page_count(pdf):
    return int(subprocess.run(["qpdf", "--show-npages", pdf], check=True, capture_output=True, text=True).stdout)


def find_manual(work):
    """The installed notation manual's path (unpacked into work if compressed), or None."""
    for pattern in MANUAL_PATTERNS:
        for path in sorted(glob.glob(pattern, recursive=True)):
            if not path.endswith(".gz"):
                return path
            unpacked = os.path.join(work, "notation.pdf")
            with gzip.open(path, "rb") as packed, open(unpacked, "wb") as out:
                shutil.copyfileobj(packed, out)
            return unpacked
    return None


def identical_pages(pdf, converter, before):
    """(pages whose files today's and the earlier build write byte for byte alike, pages)."""
    with tempfile.TemporaryDirectory() as today_out, tempfile.TemporaryDirectory() as before_out:
        run_once([converter, pdf, os.path.join(today_out, "page")])
        run_once([before, pdf, os.path.join(before_out, "page")])
        names = sorted(set(os.listdir(today_out)) | set(os.listdir(before_out)))
        same = 0
        for name in names:
            first, second = os.path.join(today_out, name), os.path.join(before_out, name)
            if os.path.exists(first) and os.path.exists(second):
                with open(first, "rb") as a, open(second, "rb") as b:
                    same += a.read() == b.read()
        return same, len(names)


def print_goals(title, goals, achieved):
    print("\n%s" % title)
    all_met = True
    for name, goal in goals.items():
        value = achieved[name]
        met = value <= goal if "at most" in name else (value < goal if "below" in name else value >= goal)
        all_met = all_met and met
        print("  %-40s %8.2f   goal %6.2f   %s" % (name, value, goal, "met" if met else "NOT MET"))
    return all_met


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


def compare_windows(linux_converter, windows_converter, fixtures, runs, linux_before=None, windows_before=None):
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
            compare_windows_in_prefix(linux_converter, windows_converter, fixtures, runs, linux_before, windows_before)
        finally:
            prefix.close()


def compare_windows_in_prefix(linux_converter, windows_converter, fixtures, runs, linux_before, windows_before):
    pdf = os.path.join(fixtures, "score.pdf")

    def under_wine(exe):
        return lambda pdf, out: ["wine", exe, wine.windows_path(pdf), wine.windows_path(os.path.join(out, "page"))]

    commands = {
        "Linux": lambda pdf, out: [linux_converter, pdf, os.path.join(out, "page")],
        "Windows under Wine": under_wine(windows_converter),
    }
    if linux_before:
        commands["Linux before"] = lambda pdf, out: [linux_before, pdf, os.path.join(out, "page")]
    if windows_before:
        commands["Windows before"] = under_wine(windows_before)
    print("pdftopng for Windows under Wine against pdftopng for Linux: %d interleaved runs, %d cores"
          % (runs, os.cpu_count()))
    print("  Linux:   %s\n  Windows: %s" % (linux_converter, windows_converter))
    print("load average at the start: %.2f" % os.getloadavg()[0])
    results = measure(pdf, commands, runs)
    linux = statistics.median(results["Linux"]["wall"])
    print("\nscore.pdf")
    print("  %-20s %9s %15s %9s %9s %12s" % ("build", "median s", "spread s", "CPU s", "ratio", "bytes"))
    for name, r in results.items():
        wall = statistics.median(r["wall"])
        print("  %-20s %9.3f %7.3f-%-7.3f %9.3f %9.2f %12d" % (name, wall, min(r["wall"]), max(r["wall"]),
                                                             statistics.median(r["cpu"]), wall / linux, r["bytes"]))
    if windows_before:
        before_ratio = (statistics.median(results["Windows before"]["wall"])
                        / statistics.median(results[("Linux before" if linux_before else "Linux")]["wall"]))
        print("  the earlier Windows build over the %s: %.2f" % ("earlier Linux build" if linux_before
                                                                 else "Linux build", before_ratio))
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
    ours_peak = statistics.median(results["pdftopng"]["peak"])
    base_peak = statistics.median(results["baseline"]["peak"])
    print("  peak memory: pdftopng %.1f MiB, baseline %.1f MiB: ratio %.3f" % (ours_peak, base_peak,
                                                                             ours_peak / base_peak))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--converter", default=DEFAULT_CONVERTER)
    parser.add_argument("--before", metavar="PATH", help="an earlier build of pdftopng to run side by side")
    parser.add_argument("--fixtures", default=DEFAULT_FIXTURES)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--manual-runs", type=int, default=3, help="runs on the 930-page manual")
    parser.add_argument("--windows", metavar="EXE", help="compare this Windows build under Wine with the Linux build")
    parser.add_argument("--windows-before", metavar="EXE", help="with --windows: an earlier Windows build")
    parser.add_argument("--baseline", metavar="EXE", help="time this pdftopng build against --converter only")
    args = parser.parse_args()
    converter = os.path.abspath(args.converter)
    before = os.path.abspath(args.before) if args.before else None
    if args.baseline:
        compare_with_baseline(converter, os.path.abspath(args.baseline), args.fixtures, args.runs)
        return
    if args.windows:
        compare_windows(converter, os.path.abspath(args.windows), args.fixtures, args.runs, before,
                        os.path.abspath(args.windows_before) if args.windows_before else None)
        return
    for program in ("pdftoppm", "mutool", "qpdf"):
        if shutil.which(program) is None:
            sys.exit("%s is missing (install poppler-utils, mupdf-tools and qpdf)" % program)

    print("pdftopng benchmark: %d interleaved runs, %d cores, %s" % (args.runs, os.cpu_count(), converter))
    if before:
        print("earlier build: %s" % before)
    # Other work on the machine slows the parallel tools most: say how busy it was.
    print("load average at the start: %.2f" % os.getloadavg()[0])
    score_pdf = os.path.join(args.fixtures, "score.pdf")
    with tempfile.TemporaryDirectory() as work:
        print("score.pdf: %d pages, %d link annotations" % (page_count(score_pdf), link_annotations(score_pdf, work)))
    all_results = {}
    identical = {}
    for pdf_name in PDFS:
        pdf = os.path.join(args.fixtures, pdf_name)
        all_results[pdf_name] = measure(pdf, tools(converter, before), args.runs)
        print_table(pdf_name, all_results[pdf_name])
        if before:
            identical[pdf_name] = identical_pages(pdf, converter, before)

    score = all_results["score.pdf"]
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
    all_met = print_goals("goals on score.pdf:", GOALS, achieved)

    with tempfile.TemporaryDirectory() as work:
        manual = find_manual(work)
        if manual is None:
            print("\nthe 930-page manual (notation.pdf) is not installed: skipped (apt install %s)" % MANUAL_PACKAGE)
        else:
            print("\nthe manual: %s, %d pages, %d link annotations; %d interleaved runs"
                  % (manual, page_count(manual), link_annotations(manual, work), args.manual_runs))
            results = measure(manual, tools(converter, before, manual=True), args.manual_runs)
            print_table("notation.pdf", results)
            if before:
                identical["notation.pdf"] = identical_pages(manual, converter, before)
            ours = statistics.median(results["pdftopng"]["wall"])
            manual_achieved = {
                "speed-up over mutool draw -P": statistics.median(results["mutool draw -P"]["wall"]) / ours,
                "peak MB (at most)": max(results["pdftopng"]["peak"]),
            }
            all_met = print_goals("goals on the manual:", MANUAL_GOALS, manual_achieved) and all_met

    if before:
        print("\npages written byte for byte alike by today's and the earlier build:")
        for pdf_name, (same, pages) in identical.items():
            print("  %-16s %4d of %4d%s" % (pdf_name, same, pages, "" if same == pages else "   DIFFERENT"))
            all_met = all_met and same == pages
    print("load average at the end: %.2f" % os.getloadavg()[0])
    print("\nall goals met" if all_met else "\nsome goals not met")
    compare_on_damaged_pdfs(converter)


if __name__ == "__main__":
    main()
