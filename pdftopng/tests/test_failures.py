"""How pdftopng fails: the exit status, one line on stderr, and nothing left
under a page name (nor any temporary file) unless the pages are complete."""
import contextlib
import itertools
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import damaged_pdfs
from converter_harness import (TIMEOUT, UNDER_WINE, converter_command, converter_environment, converter_path,
                               fixture, files_in, held_open, hidden_states, hide, page_names, page_sizes_in_points,
                               run_converter, start_converter, under_process_limit, unprivileged_command)

CANNOT_READ_PDF, CANNOT_WRITE, PASSWORD_REQUIRED, NAME_TOO_LONG, PAGE_IN_USE, OTHER_ERROR = 1, 2, 3, 4, 6, 99
# Windows' status for a program stopped by Ctrl-C; Wine passes on its low byte.
STOPPED_BY_CTRL_C = 0xC000013A & 0xFF


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def truncated_copy(source, path, fraction):
    with open(source, "rb") as f:
        data = f.read()
    return write_file(path, data[:int(len(data) * fraction)])


class FailureTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="pdftopng-test-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.output = os.path.join(self.folder, "out")
        os.mkdir(self.output)

    def assert_fails(self, status, *args, command_and_environment=None):
        command, environment = command_and_environment or (converter_command(*args), converter_environment())
        result = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertTrue(result.stderr.startswith("pdftopng: "), result.stderr)
        self.assertEqual(result.stdout, "")
        return result


class BadInputTest(FailureTest):
    def test_bad_inputs_leave_no_files(self):
        # name: (maker, the words of the converter's own message, or None where MuPDF's say why)
        make = {
            "missing": (lambda path: path, None),
            "zero bytes": (lambda path: write_file(path, b""), "is empty, not a PDF file"),
            "text named .pdf": (lambda path: write_file(path, b"Verse 1: G Em C D\nChorus: C D G\n"), None),
            # Files whose pages can still be drawn, damaged, are in test_damage.
            "scan cut at three quarters": (lambda path: truncated_copy(fixture("scanned.pdf"), path, 0.75), None),
            "no pages": (lambda path: shutil.copy(fixture("nopages.pdf"), path), None),
            "a folder": (lambda path: os.mkdir(path) or path, "is a folder, not a PDF file"),
        }
        if not UNDER_WINE:
            # Opening a pipe to read it would wait for a writer.
            make["a named pipe"] = (lambda path: os.mkfifo(path) or path, "is not a regular file")
        for name, (make_input, words) in make.items():
            with self.subTest(name):
                pdf = make_input(os.path.join(self.folder, name + ".pdf"))
                result = self.assert_fails(CANNOT_READ_PDF, pdf, os.path.join(self.output, "page"))
                if words:
                    self.assertIn(words, result.stderr)
                self.assertEqual(files_in(self.output), [])

    def test_file_missing_only_its_trailer_converts(self):
        # MuPDF rebuilds the lost cross-reference table; every page is whole.
        with open(fixture("leadsheet.pdf"), "rb") as f:
            data = f.read()
        pdf = write_file(os.path.join(self.folder, "cut.pdf"), data[:-60])
        root = os.path.join(self.output, "page")
        result = run_converter(pdf, root)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(files_in(self.output), page_names(root, range(1, 5)))

    def test_quiet_failure_prints_nothing(self):
        result = run_converter("-q", os.path.join(self.folder, "missing.pdf"), os.path.join(self.output, "page"))
        self.assertEqual((result.returncode, result.stdout, result.stderr), (CANNOT_READ_PDF, "", ""))

    def test_usage_errors(self):
        root = os.path.join(self.output, "page")
        cases = [
            [fixture("leadsheet.pdf")],
            [fixture("leadsheet.pdf"), root, "extra"],
            ["-r", "0", fixture("leadsheet.pdf"), root],
            ["-f", "two", fixture("leadsheet.pdf"), root],
            ["-l"],
            ["-z", fixture("leadsheet.pdf"), root],
            ["-f", "5", fixture("leadsheet.pdf"), root],  # past the last page
        ]
        for args in cases:
            with self.subTest(args=args):
                self.assert_fails(OTHER_ERROR, *args)
                self.assertEqual(files_in(self.output), [])


class PasswordTest(FailureTest):
    def test_passwords(self):
        cases = [
            ([], PASSWORD_REQUIRED),
            (["-upw", "wrong"], PASSWORD_REQUIRED),
            (["-opw", "wrong"], PASSWORD_REQUIRED),
            (["-upw", "secret"], 0),
            (["-opw", "owner"], 0),
        ]
        for options, status in cases:
            with self.subTest(options=options):
                output = tempfile.mkdtemp(dir=self.folder)
                root = os.path.join(output, "page")
                args = options + [fixture("encrypted.pdf"), root]
                if status:
                    self.assert_fails(status, *args)
                    self.assertEqual(files_in(output), [])
                else:
                    result = run_converter(*args)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(files_in(output), page_names(root, [1, 2]))


class OutputFailureTest(FailureTest):
    def test_output_folder_missing(self):
        self.assert_fails(CANNOT_WRITE, fixture("leadsheet.pdf"), os.path.join(self.folder, "missing", "page"))

    def test_output_folder_read_only(self):
        # Root may write anywhere: then the converter runs as nobody, from
        # copies it can reach.
        os.chmod(self.folder, 0o755)
        read_only = os.path.join(self.folder, "read-only")
        os.mkdir(read_only, 0o555)
        os.chmod(read_only, 0o555)
        pdf = shutil.copy(fixture("leadsheet.pdf"), os.path.join(self.folder, "song.pdf"))
        os.chmod(pdf, 0o644)
        args = [pdf, os.path.join(read_only, "page")]
        as_nobody = unprivileged_command(self.folder, *args) if os.geteuid() == 0 else None
        self.assert_fails(CANNOT_WRITE, *args, command_and_environment=as_nobody)
        self.assertEqual(files_in(read_only), [])

    def test_failure_midway_gives_no_page_its_name(self):
        root = os.path.join(self.output, "page")
        # A folder where page 3 should go: pages 1, 2 and 4 may be written
        # before page 3 fails to take its name.
        blocker = root + "-000003.png"
        os.mkdir(blocker)
        write_file(os.path.join(blocker, "keep"), b"")
        self.assert_fails(CANNOT_WRITE, fixture("leadsheet.pdf"), root)
        self.assertEqual(files_in(self.output), [os.path.basename(blocker)])
        self.assertEqual(files_in(blocker), ["keep"])


def processes_of(user):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        with contextlib.suppress(OSError):
            if os.stat("/proc/" + pid).st_uid == user:
                found.append(int(pid))
    return found


@unittest.skipIf(UNDER_WINE or os.geteuid() != 0, "needs root, to run as a user id that no process has")
class ThreadLimitTest(FailureTest):
    """The system may refuse a thread (a process limit, a machine short of
    memory): the converter goes on with the threads it has."""

    # No account's: the process limit counts this user's processes and threads,
    # and nobody's may be other tests' (a Wine session as nobody).
    USER = 2 ** 31 - 17

    def test_pages_are_written_when_threads_are_refused(self):
        os.chmod(self.output, 0o777)
        pdf = shutil.copy(fixture("leadsheet.pdf"), os.path.join(self.folder, "song.pdf"))
        os.chmod(pdf, 0o644)
        root = os.path.join(self.output, "page")
        command, environment = unprivileged_command(self.folder, pdf, root, user=self.USER)
        self.assertEqual(processes_of(self.USER), [])
        # The user's processes and threads together: 1 leaves no thread beside
        # the converter's own, 2 one more.
        for limit in [1, 2]:
            with self.subTest(limit=limit):
                result = subprocess.run(["prlimit", "--nproc=%d" % limit] + command,
                                        env=under_process_limit(environment),
                                        capture_output=True, text=True, timeout=TIMEOUT)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(files_in(self.output), page_names(root, range(1, 5)))


@unittest.skipIf(UNDER_WINE or os.environ.get("ASAN_OPTIONS"),
                 "the memory limit is set the Linux way, and the sanitizers reserve more address space than it leaves")
class OutOfMemoryTest(FailureTest):
    # Under this limit the converter plans on half of it, 300 MB, for MuPDF's
    # memory and its own page buffers together.
    LIMIT = ["prlimit", "--as=%d" % (600 << 20)]

    def test_running_out_of_memory_is_no_write_failure(self):
        # A page of 1275 x 208333 pixels, just under the size the converter
        # refuses to draw, needs more than the limit leaves to draw and encode
        # it; the plain page beside it does not.
        pdf = damaged_pdfs.page_of_size(os.path.join(self.folder, "tall.pdf"), 612, 100000)
        limit = self.LIMIT
        root = os.path.join(self.output, "page")
        plain_page = subprocess.run(limit + converter_command("-l", "1", pdf, root), capture_output=True, text=True,
                                    timeout=TIMEOUT)
        self.assertEqual(plain_page.returncode, 0, plain_page.stderr)
        shutil.rmtree(self.output)
        os.mkdir(self.output)
        result = self.assert_fails(OTHER_ERROR, pdf, root,
                                   command_and_environment=(limit + converter_command(pdf, root), None))
        self.assertIn("out of memory", result.stderr)
        self.assertEqual(files_in(self.output), [])

    def test_memory_past_the_budget_is_refused(self):
        # Small files for which MuPDF asks for more than the 300 MB the converter
        # plans on, where the limit would still give some or all of it: the
        # conversion fails as out of memory, not with a damaged page, and
        # leaves no file.
        make = {
            "transparency groups nested 30 deep on a page 1000 points square": damaged_pdfs.nested_transparency_groups,
            "a font stream whose /Length claims 400 MB": lambda path: damaged_pdfs.font_of_claimed_length(path, 400 << 20),
        }
        for number, (name, maker) in enumerate(make.items()):
            with self.subTest(name):
                pdf = maker(os.path.join(self.folder, "hostile-%d.pdf" % number))
                output = tempfile.mkdtemp(dir=self.folder)
                root = os.path.join(output, "page")
                result = self.assert_fails(OTHER_ERROR, pdf, root,
                                           command_and_environment=(self.LIMIT + converter_command(pdf, root), None))
                self.assertIn("out of memory", result.stderr)
                self.assertEqual(files_in(output), [])

    def test_ordinary_pdfs_convert_alike_under_the_limit(self):
        for name in ["score.pdf", "leadsheet.pdf", "chordchart.pdf", "colourpage.pdf", "hiddencolour.pdf",
                     "scanned.pdf"]:
            with self.subTest(name):
                pages = {}
                for limit in [[], self.LIMIT]:
                    output = tempfile.mkdtemp(dir=self.folder)
                    result = subprocess.run(limit + converter_command(fixture(name), os.path.join(output, "page")),
                                            capture_output=True, text=True, timeout=TIMEOUT)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    pages[bool(limit)] = {page: read_file(os.path.join(output, page)) for page in files_in(output)}
                self.assertEqual(len(pages[True]), len(page_sizes_in_points(fixture(name))))
                self.assertEqual(pages[True], pages[False])


class InputAtItsEndTest(FailureTest):
    def test_stop_at_end_of_input_says_why_when_input_ends_at_once(self):
        # As a non-interactive shell starts a background job: standard input at
        # its end from the start. The score at 300 dpi takes seconds; the stop
        # comes at once.
        stopped = [STOPPED_BY_CTRL_C] if UNDER_WINE else [-signal.SIGTERM]
        for options, said in [([], ["pdftopng: stopped: standard input ended (-stop-at-eof)"]), (["-q"], [])]:
            with self.subTest(options=options):
                output = tempfile.mkdtemp(dir=self.folder)
                result = subprocess.run(converter_command(*options, "-stop-at-eof", "-r", "300", fixture("score.pdf"),
                                                          os.path.join(output, "page")),
                                        env=converter_environment(), stdin=subprocess.DEVNULL, capture_output=True,
                                        text=True, timeout=TIMEOUT)
                self.assertIn(result.returncode, stopped, result.stderr)
                self.assertEqual(result.stderr.splitlines(), said)
                self.assertEqual(files_in(output), [])


class LongNameTest(FailureTest):
    """A long song title: the pages are written whenever their names fit the
    file system's 255 (bytes on Linux, UTF-16 units on Windows), though the
    hidden temporary names are longer; a name that cannot fit is reported
    as such."""

    PAGE_SUFFIX = len("-000001.png")

    def test_names_up_to_the_limit_are_written(self):
        longest = 255 - self.PAGE_SUFFIX
        names = {"240 letters": "a" * 240, "the longest that fits": "b" * longest}
        # Wine keeps names in UTF-8 on Linux's file system, which counts bytes.
        if not UNDER_WINE:
            names["Cyrillic, in the most bytes that fit"] = "\u0439" * (longest // 2)
        for case, name in names.items():
            with self.subTest(case):
                output = tempfile.mkdtemp(dir=self.folder)
                root = os.path.join(output, name)
                result = run_converter("-l", 2, fixture("leadsheet.pdf"), root)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(files_in(output), page_names(root, [1, 2]))

    def test_name_that_cannot_fit_is_reported_as_too_long(self):
        root = os.path.join(self.output, "d" * (256 - self.PAGE_SUFFIX))
        result = self.assert_fails(NAME_TOO_LONG, fixture("leadsheet.pdf"), root)
        self.assertIn("too long", result.stderr)
        self.assertEqual(files_in(self.output), [])


class InterruptedTest(FailureTest):
    """The program stops the converter after a time limit: nothing may be left
    under a page name, a polite stop leaves nothing at all, and what a hard
    stop leaves is removed by the next run."""

    # A polite stop: the signal, and the status the converter then ends with.
    # Under Wine SIGINT comes to the program as Ctrl-C (SIGTERM ends it hard).
    POLITE_STOPS = [(signal.SIGINT, STOPPED_BY_CTRL_C)] if UNDER_WINE else [
        (signal.SIGTERM, -signal.SIGTERM), (signal.SIGINT, -signal.SIGINT)]

    def setUp(self):
        super().setUp()
        self.output_of = {}  # process -> the folder it writes to

    def start_writing(self, root, pdf="score.pdf"):
        """Starts a conversion and returns once it is writing pages."""
        process = start_converter("-r", 300, fixture(pdf), root, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, process)
        folder = os.path.dirname(root)
        self.output_of[process] = folder
        deadline = time.monotonic() + TIMEOUT
        while not any(name.endswith(".part") for name in os.listdir(folder)):
            self.assertIsNone(process.poll(), "the converter ended before it could be interrupted")
            self.assertLess(time.monotonic(), deadline, "no page was being written")
            time.sleep(0.005)
        return process

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.kill()
            process.wait(timeout=TIMEOUT)

    def interrupt_while_writing(self, stop, output=None, root_name="page"):
        """Stops a conversion into `output` (or self.output) with stop(process)
        once it writes pages; returns its status and what it left."""
        output = output or self.output
        process = self.start_writing(os.path.join(output, root_name))
        stop(process)
        return process.wait(timeout=TIMEOUT), files_in(output)

    @staticmethod
    def writer_in(folder):
        """The process id in the name of a temporary file being written there."""
        return next(name for name in files_in(folder) if name.endswith(".part")).split(".")[-2]

    @staticmethod
    def send(signal_number):
        return lambda process: process.send_signal(signal_number)

    def terminate_process(self, process):
        """Ends the converter as the program does at its time limit on Windows:
        TerminateProcess, through taskkill /F. Its Windows process id is in
        its temporary files' names."""
        subprocess.run(["wine", "taskkill", "/F", "/PID", self.writer_in(self.output_of[process])], env=converter_environment(), check=True,
                       capture_output=True, timeout=TIMEOUT)

    def hard_stops(self):
        """Stops that the converter cannot see: name -> (stop, the status it ends with, or None
        where it says nothing: Wine's taskkill gives 0)."""
        stops = {"SIGKILL": (self.send(signal.SIGKILL), -signal.SIGKILL)}
        if UNDER_WINE:
            stops["TerminateProcess"] = (self.terminate_process, None)
        return stops

    def test_politely_stopped_converter_leaves_nothing(self):
        for signal_number, status in self.POLITE_STOPS:
            with self.subTest(signal=signal_number.name):
                self.assertEqual(self.interrupt_while_writing(self.send(signal_number)), (status, []))

    def test_killed_converter_leaves_no_page_name(self):
        for name, (stop, expected_status) in self.hard_stops().items():
            with self.subTest(stop=name):
                status, leftovers = self.interrupt_while_writing(stop, tempfile.mkdtemp(dir=self.folder))
                if expected_status is not None:
                    self.assertEqual(status, expected_status)
                for leftover in leftovers:
                    self.assertTrue(leftover.startswith(".") and leftover.endswith(".part"), leftover)

    def test_next_run_removes_what_a_killed_run_left(self):
        # The longest root name that fits gets shortened temporary names.
        root_names = ["page", "c" * (255 - len("-000001.png"))]
        for (name, (stop, _)), root_name in itertools.product(self.hard_stops().items(), root_names):
            with self.subTest(stop=name, root_length=len(root_name)):
                output = tempfile.mkdtemp(dir=self.folder)
                root = os.path.join(output, root_name)
                _, leftovers = self.interrupt_while_writing(stop, output, root_name)
                self.assertNotEqual(leftovers, [], "the killed run left nothing to remove")
                result = run_converter("-l", 2, fixture("score.pdf"), root)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(files_in(output), page_names(root, [1, 2]))

    def test_next_run_keeps_the_files_of_a_running_conversion(self):
        # Two conversions into the same folder at once: the second must not
        # take the first one's temporary files for abandoned ones. A file
        # that carries the running one's process id but is older than that
        # process was left by an earlier process with the same id.
        root = os.path.join(self.output, "page")
        first = self.start_writing(root)
        earlier_writer = os.path.join(self.output, ".page-000099.png.%s.part" % self.writer_in(self.output))
        write_file(earlier_writer, b"from before")
        an_hour_ago = time.time() - 3600
        os.utime(earlier_writer, (an_hour_ago, an_hour_ago))

        second = run_converter("-l", 1, fixture("chordchart.pdf"), root)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertFalse(os.path.exists(earlier_writer), "a file of an earlier process with the same id was kept")
        self.assertEqual(first.wait(timeout=TIMEOUT), 0)
        self.assertEqual(files_in(self.output), page_names(root, range(1, 42)))


class EarlierPagesTest(FailureTest):
    """A folder may hold the pages of an earlier conversion of the same song:
    a failed run must leave them as they were."""

    def test_failed_run_keeps_the_earlier_pages(self):
        root = os.path.join(self.output, "page")
        earlier = {}
        for number in range(1, 6):
            path = "%s-%06d.png" % (root, number)
            write_file(path, b"earlier page %d" % number)
            earlier[os.path.basename(path)] = b"earlier page %d" % number
        blocker = root + "-000004.png"
        os.remove(blocker)
        del earlier[os.path.basename(blocker)]
        os.mkdir(blocker)

        self.assert_fails(CANNOT_WRITE, fixture("leadsheet.pdf"), root)

        for name, content in earlier.items():
            with open(os.path.join(self.output, name), "rb") as page:
                self.assertEqual(page.read(), content, name)
        self.assertEqual(sorted(name for name in files_in(self.output) if not name.endswith(".png")
                                and name != os.path.basename(blocker)), [])

    @unittest.skipIf(os.geteuid() != 0, "needs root, to own a page the converter, as nobody, may not replace")
    def test_page_that_cannot_take_its_name_leaves_every_earlier_page(self):
        # In a folder anyone may write to but only a file's owner may replace
        # it (the sticky bit, as in /tmp), root's page 3 cannot be replaced by
        # nobody, after pages 1 and 2, which are nobody's, could have been.
        os.chmod(self.folder, 0o755)
        os.chmod(self.output, 0o1777)
        pdf = shutil.copy(fixture("leadsheet.pdf"), os.path.join(self.folder, "song.pdf"))
        os.chmod(pdf, 0o644)
        root = os.path.join(self.output, "page")
        earlier = {}
        for number in [1, 2, 3]:
            name = "page-%06d.png" % number
            earlier[name] = write_file(os.path.join(self.output, name), b"earlier page %d" % number)
            if number != 3:
                os.chown(earlier[name], 65534, 65534)
        command = unprivileged_command(self.folder, pdf, root)

        self.assert_fails(CANNOT_WRITE, command_and_environment=command)

        self.assertEqual(files_in(self.output), sorted(earlier))
        for name, path in earlier.items():
            with open(path, "rb") as page:
                self.assertEqual(page.read(), b"earlier page %d" % int(name[5:11]), name)



def said_since(errors):
    """What the converter wrote to a standard error kept in a file since the
    last call (and empties the file for the next run)."""
    if not hasattr(errors, "seek"):
        return None
    errors.seek(0)
    said = errors.read().decode("utf-8", "replace")
    errors.seek(0)
    errors.truncate()
    return said


def temporary_files_in(folder):
    return [name for name in files_in(folder) if name.endswith((".part", ".keep"))]


# A process id that no process has: above Linux's largest, and not a multiple
# of four as Windows' are.
GONE_WRITER = 4194305


class StopRaceTest(FailureTest):
    """A polite stop may come while a worker creates its temporary file: at
    no moment may one be left, also on a loaded machine, where the stop and
    the workers interleave in every way. Tried many times, with every core
    kept busy, at random moments just after the first temporary file
    appears, while the other workers come to create theirs."""

    STOPS = [signal.SIGINT] if UNDER_WINE else [signal.SIGINT, signal.SIGTERM]
    STOPPED = [STOPPED_BY_CTRL_C] if UNDER_WINE else [-signal.SIGINT, -signal.SIGTERM]
    RUNS = 80 if UNDER_WINE else 60
    PAGES = 8

    def load_every_core(self):
        for _ in range(os.cpu_count() or 2):
            busy = subprocess.Popen([sys.executable, "-c", "while True: pass"])
            self.addCleanup(busy.wait, timeout=TIMEOUT)
            self.addCleanup(busy.kill)

    def test_stops_at_random_moments_leave_no_temporary_file(self):
        def send_signal(process, run):
            process.send_signal(self.STOPS[run % len(self.STOPS)])

        with tempfile.TemporaryFile(dir=self.folder) as errors:
            self.stop_at_random_moments([], send_signal, {"stdout": subprocess.DEVNULL, "stderr": errors})

    def test_the_programs_stop_at_random_moments_leaves_no_temporary_file(self):
        # The program reads the progress through a pipe and stops its converter
        # with a signal and the end of its input at once (on Windows the end of
        # input alone): two stops that race, in either order.
        def signal_and_end_input(process, run):
            steps = [lambda: process.send_signal(self.STOPS[run % len(self.STOPS)]), process.stdin.close]
            for step in steps if run % 4 < 2 else reversed(steps):
                step()
            with process.stdout:
                process.stdout.read()

        self.stop_at_random_moments(["-progress", "-stop-at-eof"], signal_and_end_input,
                                    {"stdin": subprocess.PIPE, "stdout": subprocess.PIPE, "stderr": subprocess.STDOUT})

    def stop_at_random_moments(self, options, stop, streams):
        self.load_every_core()
        moments = random.Random()
        for run in range(self.RUNS):
            output = tempfile.mkdtemp(dir=self.folder)
            root = os.path.join(output, "page")
            moment = moments.uniform(0, 0.03)
            with self.subTest(run=run, seconds_after_the_first_file=round(moment, 3)):
                process = start_converter(*options, "-r", 300, "-l", self.PAGES, fixture("score.pdf"), root,
                                          **streams)
                while not os.listdir(output) and process.poll() is None:
                    time.sleep(0.001)
                time.sleep(moment)
                stop(process, run)
                status = process.wait(timeout=TIMEOUT)
                self.assertIn(status, [0] + self.STOPPED, said_since(streams.get("stderr")))
                self.assertEqual(temporary_files_in(output), [])
                # All pages (the stop waited for the renames, or came after them) or none.
                self.assertIn(files_in(output), [[], page_names(root, range(1, self.PAGES + 1))])


class EarlierPagesLeftByAHardStopTest(FailureTest):
    """A hard stop during the final renames leaves earlier pages that had
    stepped aside (.keep): the next run to the same root puts each back where
    no page took its name and removes it where one did, leaving those of
    running conversions."""

    def test_next_run_puts_back_or_removes_earlier_pages(self):
        root = os.path.join(self.output, "page")

        def leftover(page, writer):
            return os.path.join(self.output, ".page-%06d.png.%s.keep" % (page, writer))

        def page(number):
            return "%s-%06d.png" % (root, number)

        with contextlib.ExitStack() as running:
            # A process that runs: under Wine a Windows one, holding a file of its own.
            if UNDER_WINE:
                running_writer = running.enter_context(held_open(write_file(os.path.join(self.folder, "x"), b"")))
            else:
                running_writer = os.getpid()
            write_file(leftover(2, GONE_WRITER), b"earlier page 2")  # page 2 had not taken its name
            write_file(leftover(3, GONE_WRITER), b"earlier page 3")  # page 3 had
            write_file(page(3), b"new page 3")
            write_file(leftover(4, running_writer), b"earlier page 4")  # a running conversion's
            write_file(os.path.join(self.output, ".page-000005.png.%d.part" % GONE_WRITER), b"half a page")
            if UNDER_WINE:
                hide([leftover(2, GONE_WRITER), leftover(3, GONE_WRITER), leftover(4, running_writer)])

            result = run_converter("-l", 1, fixture("leadsheet.pdf"), root)

            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(files_in(self.output),
                             sorted(page_names(root, [1, 2, 3]) + [os.path.basename(leftover(4, running_writer))]))
            contents = {}
            for number in [1, 2, 3]:
                with open(page(number), "rb") as f:
                    contents[number] = f.read()
            self.assertTrue(contents[1].startswith(b"\x89PNG"))
            self.assertEqual((contents[2], contents[3]), (b"earlier page 2", b"new page 3"))
            if UNDER_WINE:
                self.assertEqual(set(hidden_states([page(n) for n in [1, 2, 3]]).values()), {"visible"})


class LongPathTest(FailureTest):
    """Windows refuses paths of 260 characters or more to calls that do not
    take them in the extended-length form (Wine does not: the form itself is
    tested in windows_paths_test.cpp). Pages are written, earlier ones step
    aside and what a stopped run left is found, at any length."""

    def test_folder_path_longer_than_260_characters(self):
        folder = self.output
        for name in ["a" * 100, "b" * 100, "c" * 60]:
            folder = os.path.join(folder, name)
        os.makedirs(folder)
        root = os.path.join(folder, "Song")
        self.assertGreater(len(converter_path(root + "-000001.png")), 260)
        write_file(root + "-000001.png", b"earlier page 1")
        write_file(os.path.join(folder, ".Song-000002.png.%d.part" % GONE_WRITER), b"half a page")

        result = run_converter("-l", 2, fixture("leadsheet.pdf"), root)

        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(files_in(folder), page_names(root, [1, 2]))
        with open(root + "-000001.png", "rb") as f:
            self.assertTrue(f.read().startswith(b"\x89PNG"))
        if UNDER_WINE:
            self.assertEqual(set(hidden_states([root + "-000001.png", root + "-000002.png"]).values()), {"visible"})


@unittest.skipUnless(UNDER_WINE, "sharing modes are Windows': on Linux an open file can be renamed and replaced")
class PageInUseTest(FailureTest):
    """A viewer, a virus scanner or a cloud client may hold a page of an
    earlier run open without letting others rename or delete it: the
    converter waits for it for about two seconds, then fails with status 6
    and leaves the earlier pages as they were."""

    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.output, "page")
        self.pages = [os.path.join(self.output, name) for name in page_names(self.root, range(1, 5))]
        for number, path in enumerate(self.pages, 1):
            write_file(path, b"earlier page %d" % number)

    def assert_earlier_pages_intact(self):
        self.assertEqual(files_in(self.output), page_names(self.root, range(1, 5)))
        for number, path in enumerate(self.pages, 1):
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"earlier page %d" % number)

    def test_page_held_for_longer_than_the_wait(self):
        with held_open(self.pages[1]):
            result = self.assert_fails(PAGE_IN_USE, fixture("leadsheet.pdf"), self.root)
        self.assertIn("page image %s is in use by another program" % converter_path(self.pages[1]), result.stderr)
        self.assert_earlier_pages_intact()
        self.assertEqual(set(hidden_states(self.pages).values()), {"visible"})

    def test_page_let_go_while_the_converter_waits(self):
        # The holder lets go once the converter says it waits (-verbose), so
        # the converter is sure to have met the page held. Stopped meanwhile
        # (SIGSTOP), it shows its temporary files at that moment: hidden, the
        # earlier page 1 that stepped aside among them.
        with held_open(self.pages[1]):
            converter = start_converter("-verbose", fixture("leadsheet.pdf"), self.root, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
            self.addCleanup(converter.wait, timeout=TIMEOUT)
            self.addCleanup(converter.kill)
            waits = next((line for line in converter.stdout if "in use by another program" in line), None)
            self.assertIsNotNone(waits, "the converter did not wait for the page held open")
            converter.send_signal(signal.SIGSTOP)
            temporary = [os.path.join(self.output, name) for name in temporary_files_in(self.output)]
            states = hidden_states(temporary + self.pages)
        # Let go first: the converter tries again when it wakes.
        converter.send_signal(signal.SIGCONT)
        converter.stdout.read()
        converter.stdout.close()
        self.assertEqual(converter.wait(timeout=TIMEOUT), 0)
        self.assertEqual(len(temporary), 5, temporary)  # four pages being written, one earlier page
        self.assertEqual(states, {**{path: "hidden" for path in temporary}, self.pages[0]: "missing",
                                  self.pages[1]: "visible", self.pages[2]: "visible", self.pages[3]: "visible"})
        self.assertEqual(files_in(self.output), page_names(self.root, range(1, 5)))
        for path in self.pages:
            with open(path, "rb") as f:
                self.assertTrue(f.read().startswith(b"\x89PNG"), path)
        self.assertEqual(set(hidden_states(self.pages).values()), {"visible"})


if __name__ == "__main__":
    unittest.main()
