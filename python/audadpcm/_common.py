"""What every part of the package shares: its error and warning, and the
checks of the arguments a caller gives. A bad argument is a TypeError or a
ValueError that names it; a bad file is an AudError."""
from __future__ import annotations

import numbers
import os
import sys
import warnings
from typing import Optional

import numpy as np

from . import _clib


class AudError(Exception):
    """A file the library refuses, or one that ends early.

    status: the library's aud_status code; text: its English name;
    offset: where in the file it came (the header of the chunk that ended
    it, 0 for a header refusal); samples: for an early end, every sample
    decoded before it (int16), else None; rate: the sample rate, where the
    header was read.
    """

    def __init__(self, status: int, samples: Optional[np.ndarray] = None,
                 rate: Optional[int] = None, offset: int = 0):
        self.status = status
        self.text = _clib.strerror(status)
        self.samples = samples
        self.rate = rate
        self.offset = offset
        ending = _clib.category(status) == _clib.CATEGORY_CHUNK_ENDING
        where = f" at byte {offset}" if ending else ""
        super().__init__(f"{self.text}{where} (status {status})")


class AudWarning(UserWarning):
    """A warning of the file; decoding goes on, as tolvane does.

    kind: "chunk size" (a chunk's outSize below 4 x compSize, or odd) or
    "output size" (the PCM decoded differs from the header's outSize);
    comp_size, out_size, offset: the chunk's sizes and where its header is;
    pcm_bytes: for "output size", the PCM decoded.
    """

    def __init__(self, kind: str, comp_size: int = 0, out_size: int = 0, offset: int = 0,
                 pcm_bytes: int = 0):
        self.kind = kind
        self.comp_size = comp_size
        self.out_size = out_size
        self.offset = offset
        self.pcm_bytes = pcm_bytes
        if kind == "chunk size":
            text = (f"chunk at byte {offset}: size is wrong, {comp_size} code bytes "
                    f"for {out_size} bytes of sound")
        else:
            text = f"the header's sound size differs from the {pcm_bytes} bytes decoded"
        super().__init__(text)


_PACKAGE = os.path.dirname(os.path.abspath(__file__))


def warn(warning: Warning) -> None:
    """Issues a warning at the caller's line outside the package."""
    level, frame = 1, sys._getframe(1)
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) \
            == _PACKAGE:
        level, frame = level + 1, frame.f_back
    warnings.warn(warning, stacklevel=level)


def warning_of(w: _clib.Warning_) -> AudWarning:
    if w.kind == _clib.WARNING_WRONG_CHUNK_SIZE:
        return AudWarning("chunk size", w.comp_size, w.out_size, w.chunk_offset)
    return AudWarning("output size", pcm_bytes=w.pcm_bytes)


def raise_status(status: int, **details) -> None:
    """Raises what a status other than OK of a call stands for: MemoryError
    for no memory, AudError for the rest."""
    if _clib.category(status) == _clib.CATEGORY_NO_RESOURCES:
        raise MemoryError(_clib.strerror(status))
    raise AudError(status, **details)


def integer(value, name: str, low: int, high: Optional[int] = None) -> int:
    """value as an int of low..high: an integer of any kind (numpy's too),
    never a bool, a float or a string."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    value = int(value)
    if value < low or (high is not None and value > high):
        span = f"{low} to {high}" if high is not None else f"at least {low}"
        raise ValueError(f"{name} must be {span}, not {value}")
    return value


MAX_RATE = 65535


def rate_argument(rate, name: str = "samplerate") -> int:
    """A sample rate that the library takes as valid (0 to 65535: an AUD
    header's 16 bits; a rate of 0 is written as meristo writes it)."""
    if isinstance(rate, (bool, np.bool_)) or not isinstance(rate, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(rate).__name__}")
    if not _clib.rate_valid(int(rate)) if 0 <= rate < 2**64 else True:
        raise ValueError(f"{name} must be 0 to {MAX_RATE}, not {rate}")
    return int(rate)


def threads_argument(threads) -> int:
    """threads as the library takes it: None is its own choice (0); else 1
    to what its 32-bit count holds."""
    if threads is None:
        return 0
    return integer(threads, "threads", 1, 2**32 - 1)


DTYPES = ("int16", "int32", "float32", "float64")


def dtype_argument(dtype) -> np.dtype:
    try:
        chosen = np.dtype(dtype)
    except TypeError:
        raise TypeError(f"dtype must be one of {', '.join(DTYPES)}, not {dtype!r}") from None
    if chosen.name not in DTYPES:
        raise ValueError(f"dtype must be one of {', '.join(DTYPES)}, not {chosen.name}")
    return chosen


def as_dtype(samples: np.ndarray, dtype: np.dtype, out: Optional[np.ndarray] = None) -> np.ndarray:
    """int16 samples in dtype as soundfile gives a 16-bit file: floats are the
    samples / 32768 (-1.0 to 1.0 - 1/32768), int32 the samples times 65536
    (the full 32-bit scale), int16 as they are. Into out (of that dtype)
    where given."""
    if out is None:
        if dtype == np.int16:
            return samples
        out = np.empty(samples.size, dtype)
    _convert(samples, out)
    return out


def release_later(box: list) -> None:
    """Lets the arrays in box go on one of the package's threads, so that the
    memory of a large one (unmapped when its last reference goes) is given
    back while the caller goes on. The caller keeps no other reference."""
    if sum(a.nbytes for a in box) < 2 * _CONVERSION_PIECE:
        box.clear()
        return
    from ._threads import pool
    pool().submit(box.clear)


def fill_later(array: np.ndarray, pieces: list) -> list:
    """Faults in the pages of a new array on the package's threads (filling
    it with zeros), a piece (start, end) each, while the caller goes on: the
    futures to wait for, in the pieces' order."""
    from ._threads import pool
    return [pool().submit(array[a:b].fill, 0) for a, b in pieces]


def wait_all(futures: list) -> None:
    for future in futures:
        future.result()


# The conversion of a long sound runs on threads (numpy lets go of the GIL in
# its loops): the new array's pages are faulted in by several cores at once.
_CONVERSION_PIECE = 1 << 21


def _convert(samples: np.ndarray, out: np.ndarray) -> None:
    def piece(start: int) -> None:
        end = min(start + _CONVERSION_PIECE, samples.size)
        source, target = samples[start:end], out[start:end]
        if out.dtype == np.int16:
            target[:] = source
        elif out.dtype == np.int32:
            np.left_shift(source, 16, out=target, dtype=np.int32)
        else:
            np.multiply(source, out.dtype.type(1 / 32768), out=target, dtype=out.dtype)

    starts = range(0, samples.size, _CONVERSION_PIECE)
    if len(starts) <= 1:
        for start in starts:
            piece(start)
        return
    from ._threads import pool
    list(pool().map(piece, starts))
