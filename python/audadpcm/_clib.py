"""The C interface of the audformat shared library (audformat.h), through
ctypes: its structs, its calls, and where the library is found.

The layouts are those of audformat.h for the library's major version
_ABI_MAJOR; a library of another major version is refused when loaded, since
its structs may differ.
"""
from __future__ import annotations

import ctypes
import os
import sys

_ABI_MAJOR = 4
# The first version of that major version with every call declared here.
_LEAST_VERSION = (4, 1)

c_status = ctypes.c_int32
u8p = ctypes.POINTER(ctypes.c_uint8)
i16p = ctypes.POINTER(ctypes.c_int16)

# Status codes (aud_status) the package looks at by name.
OK = 0
INVALID_ARGUMENT = 3
NO_MEMORY = 19

# The kinds of status (audformat.h), by which the package decides how a
# result is raised: a header refusal keeps no samples, a chunk ending keeps
# those decoded before it.
CATEGORY_OK, CATEGORY_ARGUMENT, CATEGORY_HEADER_REFUSAL = 0, 1, 2
CATEGORY_CHUNK_ENDING, CATEGORY_NO_RESOURCES = 3, 4

WARNING_WRONG_CHUNK_SIZE = 0
WARNING_WRONG_OUTPUT_SIZE = 1

EVENT_NEED_INPUT = 0
EVENT_HEADER = 1
EVENT_WARNING = 2
EVENT_PCM = 3
EVENT_NEED_ROOM = 4
EVENT_END = 5

SAMPLES_SKIP, SAMPLES_INT16, SAMPLES_INT32, SAMPLES_FLOAT32, SAMPLES_FLOAT64 = range(5)

LENGTH_UNKNOWN = 2**64 - 1


class Warning_(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("comp_size", ctypes.c_uint16),
                ("out_size", ctypes.c_uint16), ("chunk_offset", ctypes.c_uint64),
                ("pcm_bytes", ctypes.c_uint64)]


class Decoded(ctypes.Structure):
    _fields_ = [("sample_rate", ctypes.c_uint32), ("announced_pcm_bytes", ctypes.c_uint32),
                ("pcm_bytes", ctypes.c_uint64), ("sample_count", ctypes.c_uint64),
                ("samples", i16p), ("warning_count", ctypes.c_uint64),
                ("warnings", ctypes.POINTER(Warning_))]


class Header(ctypes.Structure):
    _fields_ = [("sample_rate", ctypes.c_uint16), ("flags", ctypes.c_uint8),
                ("type", ctypes.c_uint8), ("data_size", ctypes.c_uint32),
                ("out_size", ctypes.c_uint32)]


class Event(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("status", c_status), ("offset", ctypes.c_uint64),
                ("comp_size", ctypes.c_uint16), ("out_size", ctypes.c_uint16),
                ("chunk_id", ctypes.c_uint32), ("warning", Warning_),
                ("pcm_bytes", ctypes.c_uint64), ("room_needed", ctypes.c_uint64),
                ("pcm", u8p)]


REPAIR_KEEP, REPAIR_MEND, REPAIR_DROP, REPAIR_SHORTEN, REPAIR_END = range(5)
REPAIR_WINDOW = 65551


class RepairWalk(ctypes.Structure):
    _fields_ = [("offset", ctypes.c_uint64), ("data_size", ctypes.c_uint64),
                ("pcm_bytes", ctypes.c_uint64), ("action", ctypes.c_int32), ("reason", c_status),
                ("chunk_offset", ctypes.c_uint64), ("comp_size", ctypes.c_uint16),
                ("out_size", ctypes.c_uint16), ("chunk_header", ctypes.c_uint8 * 8),
                ("file_header", ctypes.c_uint8 * 12)]


def _library_names():
    """Where to look, in order: AUDFORMAT_LIBRARY (a path), then the copy a
    wheel carries (in _lib beside this file), then the system's own search
    (the directories of the dynamic linker, PATH on Windows)."""
    named = os.environ.get("AUDFORMAT_LIBRARY")
    if named:
        return [named]
    if sys.platform == "win32":
        name = "audformat.dll"
    elif sys.platform == "darwin":
        name = f"libaudformat.{_ABI_MAJOR}.dylib"
    else:
        name = f"libaudformat.so.{_ABI_MAJOR}"
    carried = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_lib", name)
    return ([carried] if os.path.exists(carried) else []) + [name]


def _declare(lib):
    def call(name, restype, *argtypes):
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = list(argtypes)

    vp = ctypes.c_void_p
    u64 = ctypes.c_uint64
    u64p = ctypes.POINTER(u64)
    call("aud_strerror", ctypes.c_char_p, c_status)
    call("aud_status_category_of", ctypes.c_int32, c_status)
    call("aud_sample_rate_valid", ctypes.c_int32, u64)
    call("aud_version_string", ctypes.c_char_p)
    call("aud_version_number", ctypes.c_uint32)
    call("aud_decode_file", c_status, vp, u64, u64, ctypes.POINTER(Decoded))
    call("aud_decoded_free", None, ctypes.POINTER(Decoded))
    call("aud_encode_file", c_status, vp, u64, ctypes.c_uint16, ctypes.POINTER(u8p), u64p)
    call("aud_free", None, vp)
    call("aud_reader_create", c_status, u64, u64, ctypes.POINTER(vp))
    call("aud_reader_free", None, vp)
    call("aud_reader_feed", c_status, vp, vp, u64)
    call("aud_reader_end_input", c_status, vp)
    call("aud_reader_next", c_status, vp, vp, u64, ctypes.POINTER(Event))
    call("aud_reader_header", c_status, vp, ctypes.POINTER(Header))
    call("aud_reader_pcm_bytes", u64, vp)
    call("aud_reader_chunks", u64, vp)
    call("aud_reader_read", c_status, vp, ctypes.c_int32, vp, u64, u64p, ctypes.POINTER(Event))
    call("aud_sample_count", u64, u64)
    call("aud_writer_create", c_status, ctypes.c_uint16, ctypes.c_uint32, u64, ctypes.POINTER(vp))
    call("aud_writer_free", None, vp)
    call("aud_writer_add", c_status, vp, vp, u64, u64p)
    call("aud_writer_take", c_status, vp, vp, u64, u64p)
    call("aud_writer_finish", c_status, vp)
    call("aud_writer_stop", c_status, vp)
    call("aud_writer_header", c_status, vp, vp, u64)
    call("aud_repair_start", c_status, u8p, u64, u64, ctypes.POINTER(RepairWalk))
    call("aud_repair_next", c_status, u8p, u64, u64, ctypes.POINTER(RepairWalk))


def _load():
    errors = []
    for name in _library_names():
        try:
            lib = ctypes.CDLL(name)
        except OSError as error:
            errors.append(f"{name}: {error}")
            continue
        lib.aud_version_number.restype = ctypes.c_uint32
        number = lib.aud_version_number()
        major, minor = number // 10000, number // 100 % 100
        if major != _ABI_MAJOR or minor < _LEAST_VERSION[1]:
            lib.aud_version_string.restype = ctypes.c_char_p
            raise ImportError(f"{name} is audformat {lib.aud_version_string().decode()}; "
                              f"this package needs {_LEAST_VERSION[0]}.{_LEAST_VERSION[1]} "
                              f"or a later {_ABI_MAJOR}.x")
        _declare(lib)
        return lib
    raise ImportError("the audformat shared library was not found (" + "; ".join(errors) +
                      f"): install it (Debian: libaudformat{_ABI_MAJOR}) or name it in AUDFORMAT_LIBRARY")


lib = _load()


def strerror(status: int) -> str:
    return lib.aud_strerror(status).decode()


def category(status: int) -> int:
    """The kind of a status, by the library's own table: CATEGORY_OK,
    _ARGUMENT, _HEADER_REFUSAL, _CHUNK_ENDING or _NO_RESOURCES (-1 for a
    code the library does not have)."""
    return lib.aud_status_category_of(status)


def sample_count(pcm_bytes: int) -> int:
    """A file's length in samples for pcm_bytes of PCM (whole samples)."""
    return lib.aud_sample_count(pcm_bytes)


def rate_valid(rate: int) -> bool:
    """Whether a sample rate is one the library reads and writes."""
    return bool(lib.aud_sample_rate_valid(rate))
