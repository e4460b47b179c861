#!/usr/bin/env python3
"""The installed shared audformat from Python's ctypes, against the programs:

    ctypes_test.py LIBAUDFORMAT TOLVANE MERISTO SCRATCH

Runs every case of tests/reference/reference_runs.py with the two programs
and checks that the library tells the same story through its C interface:
for each tolvane run on an AUD input, aud_decode_file gives the console lines
(warnings, the fatal message or the runtime error) and the WAV file left; for
each meristo run that succeeds, aud_encode_file of the WAV's samples gives
the AUD file written.
"""
import ctypes
import struct
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


class Warning(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("comp_size", ctypes.c_uint16),
                ("out_size", ctypes.c_uint16), ("chunk_offset", ctypes.c_uint64),
                ("pcm_bytes", ctypes.c_uint64)]


class Decoded(ctypes.Structure):
    _fields_ = [("sample_rate", ctypes.c_uint32), ("announced_pcm_bytes", ctypes.c_uint32),
                ("pcm_bytes", ctypes.c_uint64), ("sample_count", ctypes.c_uint64),
                ("samples", ctypes.POINTER(ctypes.c_int16)), ("warning_count", ctypes.c_uint64),
                ("warnings", ctypes.POINTER(Warning))]


def load(path):
    lib = ctypes.CDLL(path)
    lib.aud_decode_file.argtypes = [ctypes.c_char_p, ctypes.c_uint64, ctypes.c_uint64,
                                    ctypes.POINTER(Decoded)]
    lib.aud_decode_file.restype = ctypes.c_int32
    lib.aud_decoded_free.argtypes = [ctypes.POINTER(Decoded)]
    lib.aud_encode_file.argtypes = [ctypes.POINTER(ctypes.c_int16), ctypes.c_uint64,
                                    ctypes.c_uint16, ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8)),
                                    ctypes.POINTER(ctypes.c_uint64)]
    lib.aud_encode_file.restype = ctypes.c_int32
    lib.aud_free.argtypes = [ctypes.c_void_p]
    lib.aud_strerror.argtypes = [ctypes.c_int32]
    lib.aud_strerror.restype = ctypes.c_char_p
    return lib


# tolvane's fatal messages by aud_status; NAME is the input's name.
FATAL = {10: "Not an AUD file : NAME", 11: "Wrong file size : NAME",
         12: "Not a valid AUD file : NAME", 13: "Unsupported AUD file !", 14: "Empty AUD !",
         15: "Wrong chunk ID in : NAME", 16: "Chunk too large in : NAME"}


def wav_header(rate, pcm_bytes):
    return (b"RIFF" + struct.pack("<I", (pcm_bytes + 36) & 0xFFFFFFFF) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" +
            struct.pack("<I", pcm_bytes))


def tolvane_by_library(lib, aud, name):
    """(console lines after the banner, runtime error code or None, WAV bytes or None)."""
    d = Decoded()
    status = lib.aud_decode_file(aud, len(aud), 0, ctypes.byref(d))
    lines = []
    for i in range(d.warning_count):
        w = d.warnings[i]
        lines.append(f"Chunk size is worng in : {name} = {w.comp_size}->{w.out_size}"
                     if w.kind == 0 else f"Wrong Output size in :{name}")
    pcm = ctypes.string_at(d.samples, d.pcm_bytes) if d.pcm_bytes else b""
    announced = d.pcm_bytes if status == 0 else d.announced_pcm_bytes
    rate = d.sample_rate
    lib.aud_decoded_free(ctypes.byref(d))
    runtime = None
    if status == 0:
        lines.append("Done.")
    elif status == 17:
        runtime = 100
    else:
        lines += ["", FATAL[status].replace("NAME", name), ""]
    wav = None if 10 <= status <= 14 else wav_header(rate, announced) + pcm
    return lines, runtime, wav


def data_samples(wav):
    """The samples of the first "data" chunk, walked chunk by chunk from offset 12."""
    at = 12
    while True:
        chunk_id, size = wav[at:at + 4], struct.unpack_from("<I", wav, at + 4)[0]
        if chunk_id == b"data":
            body = wav[at + 8:at + 8 + (size & ~1)]
            return struct.unpack(f"<{len(body) // 2}h", body)
        at += 8 + size + (size & 1)


def encode_by_library(lib, samples, rate):
    array = (ctypes.c_int16 * len(samples))(*samples)
    out = ctypes.POINTER(ctypes.c_uint8)()
    size = ctypes.c_uint64()
    status = lib.aud_encode_file(array, len(samples), rate, ctypes.byref(out), ctypes.byref(size))
    assert status == 0, lib.aud_strerror(status)
    data = ctypes.string_at(out, size.value)
    lib.aud_free(out)
    return data


def main():
    library, tolvane, meristo, scratch = sys.argv[1:5]
    sys.path.insert(0, str(REPO / "tests" / "reference"))
    import reference_runs as reference
    lib = load(library)
    programs = {"tolvane": str(Path(tolvane).resolve()), "meristo": str(Path(meristo).resolve())}
    out = Path(scratch)
    failures, checked = [], 0
    for name, case in reference.cases().items():
        reference.run_case(name, case, programs, out)
        console = (out / name / "console").read_bytes().decode("latin-1").split("\r\n")
        status = int((out / name / "status").read_text())
        files = out / name / "files"
        inputs = case["files"]
        # Runs that stop on their names, their files or the system are the front end's.
        if any(w in line for line in console
               for w in ("Usage", "Error opening", "Error writing", "same file", "Runtime error 101")):
            continue
        left = {p.relative_to(files).as_posix(): p.read_bytes() for p in files.rglob("*")
                if p.is_file() and not p.name.endswith(".symlink")}
        written = [left[n] for n in left if inputs.get(n) != left[n]]
        if case["program"] == "tolvane":
            (input_name, aud), = [(n, b) for n, b in inputs.items() if n.endswith(".AUD")]
            lines, runtime, wav = tolvane_by_library(lib, aud, input_name)
            shown = console[2:-1]  # after the banner and its empty line, before the last CR LF
            expected_status = runtime if runtime else (0 if lines[-1] == "Done." else 1)
            if runtime:
                shown = [line for line in shown if not line.startswith("Runtime error")]
            problems = []
            if shown != lines:
                problems.append(f"console {shown} != {lines}")
            if status != expected_status:
                problems.append(f"status {status} != {expected_status}")
            if written != ([wav] if wav is not None else []):
                problems.append("the WAV left differs")
        elif status == 0:
            (input_name, wav), = [(n, b) for n, b in inputs.items() if n.endswith(".WAV")]
            rate = struct.unpack_from("<I", wav, 24)[0]
            problems = [] if written == [encode_by_library(lib, data_samples(wav), rate)] else [
                "the AUD file differs"]
        else:
            continue
        checked += 1
        failures += [f"{name}: {p}" for p in problems]
    for failure in failures:
        print("FAIL:", failure)
    print(f"{checked} reference runs checked against the library")
    # The cases of the AUD and WAV rules, not the front end's: 33 of the 61 today.
    sys.exit(1 if failures or checked < 30 else 0)


if __name__ == "__main__":
    main()
