"""Running tolvane and meristo from the Python tests: each run in a scratch
directory of its own, on the input given, returning what it left. The
programs' paths come from the environment (TOLVANE, MERISTO), as ctest sets
them."""
import os
import subprocess
import tempfile
from pathlib import Path


def _run(program_variable, input_name, data, output_name):
    with tempfile.TemporaryDirectory() as scratch:
        Path(scratch, input_name).write_bytes(data)
        done = subprocess.run([os.environ[program_variable], input_name], cwd=scratch,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        out = Path(scratch, output_name)
        return done.returncode, done.stdout, out.read_bytes() if out.exists() else None


def tolvane(aud):
    """(exit status, console bytes, the WAV file's bytes or None) of tolvane X."""
    return _run("TOLVANE", "X.AUD", aud, "X.WAV")


def meristo(wav):
    """(exit status, console bytes, the AUD file's bytes or None) of meristo X."""
    return _run("MERISTO", "X.WAV", wav, "X.AUD")


def wav_pcm(wav):
    """The PCM of a WAV file tolvane wrote: every byte after its 44-byte
    header (also of a run that ended early, whose header may announce more)."""
    assert wav[:4] == b"RIFF" and wav[36:40] == b"data"
    return wav[44:]
