#!/usr/bin/env python3
"""The ways the Python package could read and write the 56 minutes, each call
in a process of its own (a second call in one process reuses the memory the
first one faulted in), timed with time.perf_counter around the call, with
the peak resident memory of the process (VmHWM of /proc/self/status, reset
before the call); medians of RUNS processes, alternating the ways, to show
why read() and write() take the paths they take (each beside its neighbours):

    python_paths.py FILE.AUD FILE.WAV RUNS

FILE.WAV is the sound to encode (a 44-byte header, 16-bit mono samples at
22050 Hz: bench/make_speech's S56.WAV, which meristo encodes to S56.AUD);
one way encodes FILE.AUD's decoded sound instead, which is itself decoded
ADPCM.

Run it as bench/run runs the package (AUDFORMAT_LIBRARY naming the shared
library, PYTHONPATH the python/ folder)."""
import ctypes
import io
import re
import statistics
import subprocess
import sys
import time

import numpy as np

import audadpcm
from audadpcm import _clib


def peak_kib():
    return int(re.search(r"VmHWM:\s+(\d+) kB", open("/proc/self/status").read()).group(1))


def measured_once(function):
    open("/proc/self/clear_refs", "w").write("5")
    start = time.perf_counter()
    function()
    return time.perf_counter() - start, peak_kib()


def copied_from_the_library(data):
    """The whole-file call, its samples copied into a new numpy array."""
    file = np.frombuffer(data, dtype=np.uint8)
    decoded = _clib.Decoded()
    _clib.lib.aud_decode_file(file.ctypes.data, file.size, 0, ctypes.byref(decoded))
    samples = np.empty(decoded.sample_count, dtype=np.int16)
    ctypes.memmove(samples.ctypes.data, decoded.samples, 2 * decoded.sample_count)
    _clib.lib.aud_decoded_free(ctypes.byref(decoded))
    return samples


class Unseekable(io.RawIOBase):
    """The file's bytes as a stream that cannot seek or tell its length, as
    a pipe."""

    def __init__(self, data):
        self.data, self.at = memoryview(data), 0

    def readable(self):
        return True

    def readinto(self, room):
        n = min(len(room), len(self.data) - self.at)
        room[:n] = self.data[self.at:self.at + n]
        self.at += n
        return n


# name: (what it needs ready before the clock, the call): "file" the path
# alone, "bytes" the file's bytes, "samples" its samples.
WAYS = {
    "read(path): the streaming reader, a MiB of the file at a time, into the array":
        ("file", lambda path, ready: audadpcm.read(path)),
    "read(path, dtype='float32'): int16 pieces converted on threads":
        ("file", lambda path, ready: audadpcm.read(path, dtype="float32")),
    "decode(bytes): the whole-file call, the library's buffer as the array":
        ("bytes", lambda path, ready: audadpcm.decode(ready)),
    "the whole-file call, its samples copied into a numpy array":
        ("bytes", lambda path, ready: copied_from_the_library(ready)),
    "read of a stream of unknown length (a pipe), its array grown as the chunks come":
        ("bytes", lambda path, ready: audadpcm.read(io.BufferedReader(Unseekable(ready)))),
}
for threads in (1, 2, 4, 15, None):
    WAYS[f"encode, threads={threads}"] = (
        "samples", lambda path, ready, threads=threads: audadpcm.encode(ready, 22050, threads))
WAYS["encode of the decoded sound, threads=None"] = (
    "decoded", lambda path, ready: audadpcm.encode(ready, 22050))


def main():
    path, wav = sys.argv[1], sys.argv[2]
    if sys.argv[3] == "--one":
        needs, call = WAYS[sys.argv[4]]
        ready = {"file": lambda: None, "bytes": lambda: open(path, "rb").read(),
                 "samples": lambda: np.fromfile(wav, dtype="<i2", offset=44),
                 "decoded": lambda: audadpcm.read(path)[0]}[needs]()
        seconds, peak = measured_once(lambda: call(path, ready))
        print(seconds, peak)
        return
    runs = int(sys.argv[3])
    results = {name: [] for name in WAYS}
    for _ in range(runs):
        for name in WAYS:
            done = subprocess.run([sys.executable, __file__, path, wav, "--one", name], check=True,
                                  capture_output=True, text=True)
            seconds, peak = done.stdout.split()
            results[name].append((float(seconds), int(peak)))
    print("| way, 56 minutes, one call in a process of its own | median s | peak RSS of the process (MiB) |")
    print("| --- | --- | --- |")
    for name in WAYS:
        print(f"| {name} | {statistics.median(s for s, _ in results[name]):.3f} | "
              f"{max(p for _, p in results[name]) / 1024:.0f} |")


if __name__ == "__main__":
    main()
