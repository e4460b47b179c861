#!/usr/bin/env python3
"""One operation of the Python package, or of python-soundfile beside it, in
a process of its own for bench/run to time (measure) beside the programs:

    python_io.py OPERATION [FILE [OUTPUT]]

Every operation first imports numpy, audadpcm and soundfile, so that the
start-up is the same in each; "nothing" stops there, and bench/run takes its
time off the others. "load" also loads the samples of a 16-bit WAV file with
numpy (the input of "write", whose time is taken off it).

  nothing                  start-up and imports only
  read-aud FILE.AUD        audadpcm.read
  read-wav FILE.WAV        soundfile.read(dtype="int16")
  load FILE.WAV            the samples of FILE.WAV into an int16 array
  write FILE.WAV OUT.AUD   load, then audadpcm.write
"""
import sys

import numpy as np
import soundfile

import audadpcm


def load(path):
    # The sound of a 44-byte-header WAV file of 16-bit mono samples at 22050 Hz
    # (bench/make_speech's and tolvane's).
    return np.fromfile(path, dtype="<i2", offset=44), 22050


def main():
    operation, args = sys.argv[1], sys.argv[2:]
    if operation == "read-aud":
        samples, _ = audadpcm.read(args[0])
    elif operation == "read-wav":
        samples, _ = soundfile.read(args[0], dtype="int16")
    elif operation == "load":
        samples, _ = load(args[0])
    elif operation == "write":
        samples, rate = load(args[0])
        audadpcm.write(args[1], samples, rate)
    elif operation != "nothing":
        sys.exit(f"python_io.py: no operation {operation}")


if __name__ == "__main__":
    main()
