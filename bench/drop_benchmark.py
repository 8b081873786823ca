#!/usr/bin/python3
"""How much time does the program add to the converter's own work, and how
quickly does its window answer meanwhile?

On one PDF (the ~40-page score by default; a long one such as the 930-page
notation manual of Debian's lilypond-doc-pdf with --pdf), in interleaved
rounds, it times
  (a) the converter alone: pdftopng PDF PREFIX, and
  (b) a real drop on the running program, from the mouse-up of the drag
      until the program takes the clipboard (seen from XFixes events; the
      text is then checked to be the ChordPro template),
then prints the medians and their ratio b / a (goal: within 1.02 on a long
PDF). During each drop a second X connection sends the window XDND probes
one after another and notes how long each answer takes (goal: a median
under 100 ms).

Runs under a private Xvfb and session bus (with a stand-in file manager that
answers at once, or late with --file-manager-answers-after 3), like the
end-to-end tests, whose harness it uses.

  /usr/bin/python3 bench/drop_benchmark.py [--rounds 5] [--pdf PATH] [--file-manager-answers-after S]
"""

import argparse
import os
import resource
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests/e2e"))

from Xlib import display as xdisplay  # noqa: E402
from Xlib.ext import xfixes  # noqa: E402

from harness import clipboard, windows  # noqa: E402
from harness.case import chordpro_template, page_images  # noqa: E402
from harness.drag import DragSource  # noqa: E402
from harness.file_manager import FileManagerStandIn  # noqa: E402
from harness.program import Installation, RunningProgram, fixtures_path  # noqa: E402
from harness.session_bus import SessionBus  # noqa: E402
from harness.xserver import XServer  # noqa: E402

RATIO_GOAL = 1.02
ANSWER_GOAL = 0.1


class OwnConnection:
    """What EventLoopProbe needs of a server, on an X connection of its own, so
    that a thread can probe while the main thread waits for the clipboard."""

    def __init__(self, display_name):
        self.connection = xdisplay.Display(display_name)
        self.root = self.connection.screen().root

    def atom(self, name):
        return self.connection.intern_atom(name)


class Pinger:
    """Probes a window again and again from a thread of its own and notes how
    long each answer took."""

    def __init__(self, display_name, window_id):
        self.server = OwnConnection(display_name)
        self.probe = windows.EventLoopProbe(self.server)
        self.window = self.server.connection.create_resource_object("window", window_id)
        self.answers = []
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            started = time.monotonic()
            if self.probe.ping(self.window, timeout=30.0):
                self.answers.append(time.monotonic() - started)
            time.sleep(0.01)

    def stop(self):
        self.running = False
        self.thread.join(timeout=60)
        self.probe.close()
        self.server.connection.close()


class Nudger:
    """Keeps the program's X socket busy while a drop is timed, as a desktop
    does (see windows.nudge); otherwise an answer queued inside Xlib could
    wait for unrelated traffic and the timing would measure that wait."""

    def __init__(self, display_name, window_id, every=0.01):
        self.connection = xdisplay.Display(display_name)
        self.window = self.connection.create_resource_object("window", window_id)
        self.every = every
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            windows.nudge(self.connection, self.window)
            time.sleep(self.every)

    def stop(self):
        if not self.running:
            return
        self.running = False
        self.thread.join(timeout=5)
        self.connection.close()


class ClipboardOwnerWatch:
    """Tells when somebody takes the clipboard, from XFixes events, so that the
    drop's end is seen without reading the clipboard again and again: each read
    starts an xclip and makes the program answer, CPU time that the converter
    alone does not have to share."""

    def __init__(self, display_name):
        self.connection = xdisplay.Display(display_name)
        self.connection.xfixes_query_version()
        self.clipboard = self.connection.intern_atom("CLIPBOARD")
        self.event_type = self.connection.query_extension("XFIXES").first_event + xfixes.XFixesSelectionNotify
        self.connection.xfixes_select_selection_input(self.connection.screen().root, self.clipboard,
                                                      xfixes.XFixesSetSelectionOwnerNotifyMask)
        self.connection.sync()

    def wait(self, timeout):
        """The time of the next change of owner, or None after timeout seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.connection.pending_events():
                event = self.connection.next_event()
                if (event.type == self.event_type and event.sub_code == xfixes.XFixesSetSelectionOwnerNotify
                        and event.selection == self.clipboard):
                    return time.monotonic()
            select.select([self.connection.fileno()], [], [], max(0.0, deadline - time.monotonic()))
        return None

    def close(self):
        self.connection.close()


def time_converter(converter, pdf, folder):
    prefix = folder / pdf.stem
    folder.mkdir()
    started = time.monotonic()
    subprocess.run([str(converter), str(pdf), str(prefix)], check=True, timeout=600,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.monotonic() - started
    return elapsed, len(list(folder.glob(f"{pdf.stem}-*.png")))


def cpu_seconds(pid, children=False):
    """The CPU time a process has used so far (user and system), or with
    children=True that of its children that it has waited for."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    first = 13 if children else 11
    return (int(fields[first]) + int(fields[first + 1])) / os.sysconf("SC_CLK_TCK")


def own_children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def time_drop(server, environment, program, probe, source_pdf, folder, pages, answers, probing=True,
              watch_owner=True):
    folder.mkdir()
    pdf = folder / source_pdf.name
    shutil.copy(source_pdf, pdf)
    expected = chordpro_template(page_images(folder / pdf.stem, pdf.stem, pages))
    geometry = windows.geometry_on_screen(server, program.window)
    source = DragSource(environment, [pdf])
    nudger = Nudger(server.name, program.window.id)
    owner_watch = ClipboardOwnerWatch(server.name) if watch_owner else None
    pinger = None
    try:
        source.drop_on(geometry.x + geometry.width // 2, geometry.y + geometry.height // 2,
                       expect_target=program.window.id, settle=0.2)
        if probing:
            pinger = Pinger(server.name, program.window.id)
        if owner_watch is not None:
            # The drop's exchange is over, and taking the clipboard is the program's own
            # request, which no queued input holds up: the nudges would only cost it
            # CPU time that a desktop's occasional traffic does not.
            nudger.stop()
            done = owner_watch.wait(timeout=600)
            text = clipboard.wait_for(environment, expected, timeout=10)
        else:
            text = clipboard.wait_for(environment, expected, timeout=600)
            done = time.monotonic()
    finally:
        if owner_watch is not None:
            owner_watch.close()
        if pinger is not None:
            pinger.stop()
            answers += pinger.answers
        nudger.stop()
        source.close()
    if text != expected:
        raise RuntimeError(f"the clipboard never held the template for {pdf}")
    probe.wait_until_idle(program.window)
    return done - source.released_at


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--pdf", type=Path, default=fixtures_path() / "score.pdf")
    parser.add_argument("--no-probes", action="store_true",
                        help="do not probe the window during the drops (the probes take CPU time too)")
    parser.add_argument("--poll-clipboard", action="store_true",
                        help="find the drop's end by reading the clipboard ten times a second, as before "
                             "(each read costs CPU time), instead of from the change of its owner")
    parser.add_argument("--file-manager-answers-after", type=float, default=0.0, metavar="SECONDS",
                        help="let the stand-in file manager answer late, as one the bus starts first does")
    arguments = parser.parse_args()

    work = Path(tempfile.mkdtemp(prefix="cantaplex-bench-"))
    server = XServer()
    bus = SessionBus()
    environment = {**server.environment(), **bus.environment()}
    file_manager = FileManagerStandIn(bus, work / "file-manager-calls", answer_after=arguments.file_manager_answers_after)
    probe = windows.EventLoopProbe(server)
    program = None
    try:
        installation = Installation(work / "program")
        installation.install_converter()
        bin_folder = work / "bin"
        bin_folder.mkdir()
        program_environment = {**os.environ, **environment, "HOME": str(work),
                               "PATH": f"{bin_folder}{os.pathsep}{os.environ.get('PATH', '')}"}
        (work / "cwd").mkdir()
        program = RunningProgram(server, installation, program_environment,
                                 cwd=work / "cwd", output_folder=work)
        probe.wait_until_idle(program.window)

        alone, dropped, answers, program_cpu, idle_cpu = [], [], [], [], []
        converter_cpu_alone, converter_cpu_dropped = [], []
        for round_number in range(1, arguments.rounds + 1):
            # Alternate the order so that drifts (caches, clocks) even out.
            steps = ["alone", "drop"] if round_number % 2 else ["drop", "alone"]
            for step in steps:
                # The previous step's pages are written back to disk before this one starts,
                # or the kernel's writeback threads take seconds of CPU time in the middle of it.
                os.sync()
                if step == "alone":
                    before = cpu_seconds(program.pid)
                    children_before = own_children_cpu_seconds()
                    elapsed, pages = time_converter(installation.converter, arguments.pdf,
                                                    work / f"alone-{round_number}")
                    alone.append(elapsed)
                    converter_cpu_alone.append(own_children_cpu_seconds() - children_before)
                    idle_cpu.append(cpu_seconds(program.pid) - before)
                else:
                    if not alone:
                        _, pages = time_converter(installation.converter, arguments.pdf,
                                                  work / "page-count")
                    before = cpu_seconds(program.pid)
                    children_before = cpu_seconds(program.pid, children=True)
                    dropped.append(time_drop(server, environment, program, probe, arguments.pdf,
                                             work / f"drop-{round_number}", pages, answers,
                                             probing=not arguments.no_probes,
                                             watch_owner=not arguments.poll_clipboard))
                    program_cpu.append(cpu_seconds(program.pid) - before)
                    converter_cpu_dropped.append(cpu_seconds(program.pid, children=True) - children_before)
            print(f"round {round_number}: converter alone {alone[-1]:.3f} s, "
                  f"drop to clipboard {dropped[-1]:.3f} s ({pages} pages)", flush=True)

        a = statistics.median(alone)
        b = statistics.median(dropped)
        print(f"\n{arguments.pdf.name}: {pages} pages, {arguments.rounds} rounds")
        print(f"(a) converter alone, median:    {a:.3f} s")
        print(f"(b) drop to clipboard, median:  {b:.3f} s")
        print(f"b / a: {b / a:.3f} (goal within {RATIO_GOAL}: {'met' if b / a <= RATIO_GOAL else 'NOT met'})")
        print(f"the program's own CPU time in a drop, median: {statistics.median(program_cpu):.3f} s "
              f"(idle while the converter ran alone: {statistics.median(idle_cpu):.3f} s)")
        # CPU time varies far less than wall time on a shared machine: what the drop
        # costs the machine beyond the converter's own work, whoever runs it.
        cpu_alone = statistics.median(converter_cpu_alone)
        cpu_dropped = statistics.median(converter_cpu_dropped)
        extra = statistics.median(program_cpu) - statistics.median(idle_cpu)
        print(f"CPU time, medians: converter alone {cpu_alone:.3f} s; in a drop the converter (and whatever "
              f"else the program started) {cpu_dropped:.3f} s plus the program's {extra:.3f} s beyond its idling: "
              f"{(cpu_dropped + extra) / cpu_alone:.3f} of the converter alone")
        if answers:
            median = statistics.median(answers)
            print(f"window answers during the drops: {len(answers)}, median {median * 1000:.0f} ms, "
                  f"slowest {max(answers) * 1000:.0f} ms (goal: median under {ANSWER_GOAL * 1000:.0f} ms: "
                  f"{'met' if median < ANSWER_GOAL else 'NOT met'})")
    finally:
        if program is not None:
            program.stop()
        probe.close()
        file_manager.close()
        bus.close()
        server.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
