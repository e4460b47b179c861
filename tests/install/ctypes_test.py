#!/usr/bin/env python3
"""The installed shared audformat from Python's ctypes, against the programs:

    ctypes_test.py LIBAUDFORMAT TOLVANE MERISTO SCRATCH

Runs every case of tests/reference/reference_runs.py with the two programs
and checks that the library tells the same story through its C interface:
for each tolvane run on an AUD input, aud_decode_file gives the console lines
(warnings, the fatal message or the runtime error) and the WAV file left; for
each meristo run that succeeds, aud_encode_file of the WAV's samples gives
the AUD file written. The reader and writer handles, fed in pieces, give the
same as the whole-file calls.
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


class Header(ctypes.Structure):
    _fields_ = [("sample_rate", ctypes.c_uint16), ("flags", ctypes.c_uint8),
                ("type", ctypes.c_uint8), ("data_size", ctypes.c_uint32),
                ("out_size", ctypes.c_uint32)]


class Event(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("status", ctypes.c_int32), ("offset", ctypes.c_uint64),
                ("comp_size", ctypes.c_uint16), ("out_size", ctypes.c_uint16),
                ("chunk_id", ctypes.c_uint32), ("warning", Warning),
                ("pcm_bytes", ctypes.c_uint64), ("room_needed", ctypes.c_uint64),
                ("pcm", ctypes.c_void_p)]


NEED_INPUT, HEADER, WARNING, PCM, NEED_ROOM, END = range(6)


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
    lib.aud_status_category_of.argtypes = [ctypes.c_int32]
    lib.aud_status_category_of.restype = ctypes.c_int32
    handle = ctypes.c_void_p
    lib.aud_reader_create.argtypes = [ctypes.c_uint64, ctypes.c_uint64, ctypes.POINTER(handle)]
    lib.aud_reader_feed.argtypes = [handle, ctypes.c_char_p, ctypes.c_uint64]
    lib.aud_reader_end_input.argtypes = [handle]
    lib.aud_reader_next.argtypes = [handle, ctypes.c_void_p, ctypes.c_uint64,
                                    ctypes.POINTER(Event)]
    lib.aud_reader_header.argtypes = [handle, ctypes.POINTER(Header)]
    lib.aud_reader_free.argtypes = [handle]
    lib.aud_writer_create.argtypes = [ctypes.c_uint16, ctypes.c_uint32, ctypes.c_uint64,
                                      ctypes.POINTER(handle)]
    lib.aud_writer_add.argtypes = [handle, ctypes.c_void_p, ctypes.c_uint64,
                                   ctypes.POINTER(ctypes.c_uint64)]
    lib.aud_writer_take.argtypes = [handle, ctypes.c_void_p, ctypes.c_uint64,
                                    ctypes.POINTER(ctypes.c_uint64)]
    lib.aud_writer_finish.argtypes = [handle]
    lib.aud_writer_header.argtypes = [handle, ctypes.c_char_p, ctypes.c_uint64]
    lib.aud_writer_free.argtypes = [handle]
    lib.aud_version_string.restype = ctypes.c_char_p
    return lib


def read_by_reader(lib, aud, piece=1000):
    """(status, the PCM bytes, the warnings as (kind, comp_size, out_size)) from the reader."""
    reader = ctypes.c_void_p()
    assert lib.aud_reader_create(len(aud), 0, ctypes.byref(reader)) == 0
    event, at, pcm, warnings = Event(), 0, [], []
    while True:
        assert lib.aud_reader_next(reader, None, 0, ctypes.byref(event)) == 0
        if event.kind == NEED_INPUT:
            if at == len(aud):
                lib.aud_reader_end_input(reader)
            else:
                # A bytes object of its own stays alive until the next NEED_INPUT.
                chunk = aud[at:at + piece]
                assert lib.aud_reader_feed(reader, chunk, len(chunk)) == 0
                at += len(chunk)
        elif event.kind == WARNING:
            w = event.warning
            warnings.append((w.kind, w.comp_size, w.out_size))
        elif event.kind == PCM:
            pcm.append(ctypes.string_at(event.pcm, event.pcm_bytes))
        elif event.kind == END:
            lib.aud_reader_free(reader)
            return event.status, b"".join(pcm), warnings


def write_by_writer(lib, samples, rate, piece=777):
    writer = ctypes.c_void_p()
    assert lib.aud_writer_create(rate, 2, len(samples), ctypes.byref(writer)) == 0
    array = (ctypes.c_int16 * max(1, len(samples)))(*samples)
    room = ctypes.create_string_buffer(4096)
    out, given, n = [bytes(12)], 0, ctypes.c_uint64()

    def take():
        while lib.aud_writer_take(writer, room, len(room), ctypes.byref(n)) == 0 and n.value:
            out.append(room.raw[:n.value])
    while given < len(samples):
        count = min(piece, len(samples) - given)
        lib.aud_writer_add(writer, ctypes.byref(array, 2 * given), count, ctypes.byref(n))
        given += n.value
        take()
    lib.aud_writer_finish(writer)
    take()
    header = ctypes.create_string_buffer(12)
    lib.aud_writer_header(writer, header, 12)
    lib.aud_writer_free(writer)
    return header.raw + b"".join(out)[12:]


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
    warnings = [(d.warnings[i].kind, d.warnings[i].comp_size, d.warnings[i].out_size)
                for i in range(d.warning_count)]
    lib.aud_decoded_free(ctypes.byref(d))
    assert read_by_reader(lib, aud) == (status, pcm, warnings), "the reader differs"
    runtime = None
    if status == 0:
        lines.append("Done.")
    elif status == 17:
        runtime = 100
    else:
        lines += ["", FATAL[status].replace("NAME", name), ""]
    header_refused = lib.aud_status_category_of(status) == 2  # AUD_CATEGORY_HEADER_REFUSAL
    wav = None if header_refused else wav_header(rate, announced) + pcm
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
    assert write_by_writer(lib, samples, rate) == data, "the writer differs"
    return data


def main():
    library, tolvane, meristo, scratch = sys.argv[1:5]
    sys.path.insert(0, str(REPO / "tests" / "reference"))
    import reference_runs as reference
    lib = load(library)
    number, version = lib.aud_version_number(), lib.aud_version_string().decode()
    assert version == f"{number // 10000}.{number // 100 % 100}.{number % 100}", version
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
