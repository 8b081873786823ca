"""What a helper process reports on its standard output, one event a line: each line as its
list of words, read on a thread of its own so that a wait can have a time limit. What has
been seen is kept, for the messages of a failing test."""

import queue
import time
import threading


class EventLines:
    def __init__(self, stream):
        self.lines = queue.Queue()
        self.log = []
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def wait_for(self, matches, timeout):
        """The first line, from here on, whose words match; None after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None
            try:
                words = self.lines.get(timeout=remaining)
            except queue.Empty:
                return None
            self.log.append(" ".join(words))
            if words and matches(words):
                return words

    def discard(self):
        """Forgets what has come so far."""
        while not self.lines.empty():
            self.lines.get_nowait()
        self.log = []

    def _read(self, stream):
        for line in stream:
            self.lines.put(line.split())
