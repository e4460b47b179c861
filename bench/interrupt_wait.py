#!/usr/bin/env python3
"""How long audkit takes to end once interrupted while it waits on standard
input: `audkit encode - -o OUT` is given the first MiB of a WAV file on a
pipe, the rest held back; once it has read that MiB, SIGINT, and the time
until the process has ended (it removes its temporary first).

    interrupt_wait.py AUDKIT WAV RUNS     prints the median and the largest, in seconds
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def one_run(audkit, head, directory):
    out = os.path.join(directory, "x.aud")
    run = subprocess.Popen([audkit, "encode", "-", "-o", out], stdin=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    run.stdin.write(head)
    run.stdin.flush()
    # The MiB is read and encoded long before this: audkit then waits in its read.
    time.sleep(0.3)
    start = time.monotonic()
    run.send_signal(signal.SIGINT)
    run.wait()
    took = time.monotonic() - start
    run.stdin.close()
    if os.path.exists(out) or os.listdir(directory):
        sys.exit("interrupt_wait.py: the interrupted run left a file")
    return took


def main():
    audkit, wav, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(wav, "rb") as f:
        head = f.read(1 << 20)
    with tempfile.TemporaryDirectory() as directory:
        times = [one_run(audkit, head, directory) for _ in range(runs)]
    print(f"{statistics.median(times):.4f} {max(times):.4f}")


if __name__ == "__main__":
    main()
