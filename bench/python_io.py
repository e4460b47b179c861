#!/usr/bin/env python3
"""One operation of the Python package, or of python-soundfile beside it, in
a process of its own for bench/run to time (measure) beside the programs:

    python_io.py OPERATION [FILE [OUTPUT]]

Every operation first imports numpy, audadpcm and soundfile, so that the
start-up is the same in each; "nothing" stops there, and bench/run takes its
time off the whole process of the others. "load" also loads the samples of a
16-bit WAV file with numpy (the input of "write", whose time is taken off
it). Each operation also measures itself in the process, after the imports
(and for write after the load): where AUD_PY_TIMES names a folder, it
appends to the file named as the operation there a line "SECONDS PEAK_BYTES
RESULT_BYTES": the operation's time
(time.perf_counter), the resident memory it added at its peak (VmHWM,
reset before it, less VmRSS before it), and the size of its result.

  nothing                  start-up and imports only
  read-aud FILE.AUD        audadpcm.read
  read-aud-float32 FILE    audadpcm.read(dtype="float32")
  read-aud-span FILE       audadpcm.read(frames=N, start=S): the 56th minute
  seek-aud FILE            SoundFile: seek to the 56th minute, read it
  read-wav FILE.WAV        soundfile.read(dtype="int16")
  load FILE.WAV            the samples of FILE.WAV into an int16 array
  write FILE.WAV OUT.AUD   load, then audadpcm.write
"""
import mmap
import os
import re
import sys
import time

import numpy as np
import soundfile

import audadpcm

MINUTE = 60 * 22050
LAST_MINUTE = 55 * MINUTE


def load(path):
    # The sound of a 44-byte-header WAV file of 16-bit mono samples at 22050 Hz
    # (bench/make_speech's and tolvane's), read into pages of 4 KiB: numpy's
    # own array of this size asks for huge pages, whose first touch stalls
    # in compaction at random, and the whole-process figure of write is this
    # load taken off.
    with open(path, "rb") as wav:
        wav.seek(44)
        size = os.fstat(wav.fileno()).st_size - 44
        memory = mmap.mmap(-1, size, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
        wav.readinto(memory)
    return np.frombuffer(memory, dtype="<i2"), 22050


def kib(field):
    return int(re.search(field + r":\s+(\d+) kB", open("/proc/self/status").read()).group(1))


def seek_and_read(path):
    with audadpcm.SoundFile(path) as f:
        f.seek(LAST_MINUTE)
        return f.read(MINUTE)


OPERATIONS = {
    "read-aud": lambda args: audadpcm.read(args[0])[0],
    "read-aud-float32": lambda args: audadpcm.read(args[0], dtype="float32")[0],
    "read-aud-span": lambda args: audadpcm.read(args[0], frames=MINUTE, start=LAST_MINUTE)[0],
    "seek-aud": lambda args: seek_and_read(args[0]),
    "read-wav": lambda args: soundfile.read(args[0], dtype="int16")[0],
    "load": lambda args: load(args[0])[0],
}


def main():
    operation, args = sys.argv[1], sys.argv[2:]
    if operation == "nothing":
        return
    if operation == "write":
        samples, rate = load(args[0])
        run = lambda: audadpcm.write(args[1], samples, rate) or samples  # noqa: E731
    elif operation in OPERATIONS:
        run = lambda: OPERATIONS[operation](args)  # noqa: E731
    else:
        sys.exit(f"python_io.py: no operation {operation}")
    open("/proc/self/clear_refs", "w").write("5")
    before = kib("VmRSS")
    start = time.perf_counter()
    result = run()
    seconds = time.perf_counter() - start
    peak = (kib("VmHWM") - before) * 1024
    if os.environ.get("AUD_PY_TIMES"):
        with open(os.path.join(os.environ["AUD_PY_TIMES"], operation), "a") as out:
            out.write(f"{seconds:.6f} {peak} {result.nbytes}\n")


if __name__ == "__main__":
    main()
