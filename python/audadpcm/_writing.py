"""Writing: samples of any form made the int16 samples the library encodes
(floats by audkit's rule, a channel chosen or the channels mixed), and the
library's writer driven to a file or to memory."""
from __future__ import annotations

import ctypes
from typing import Callable, Optional, Tuple

import numpy as np

from . import _clib
from ._clib import lib as _lib
from ._common import integer, raise_status, rate_argument, threads_argument, warn
from ._files import Output, PathOrFile


class ClipWarning(UserWarning):
    """Float samples past full scale were clipped, in audkit encode's words
    ("clipped N samples"). clipped: how many; samples: of how many."""

    def __init__(self, clipped: int, samples: int):
        self.clipped = clipped
        self.samples = samples
        super().__init__(f"clipped {clipped} {'sample' if clipped == 1 else 'samples'}")


def _floats_to_int16(array: np.ndarray) -> np.ndarray:
    """Float samples at full scale 1.0 as audkit takes them: times 32768,
    rounded to the nearest integer (halves away from zero) and clipped to
    -32768 .. 32767, with a ClipWarning that says how many clipped."""
    scaled = np.multiply(array, 32768.0, dtype=np.float64 if array.dtype.itemsize > 4
                         else np.float32)
    if np.isnan(scaled).any():
        raise ValueError("samples hold NaN, which is no sound")
    whole = np.trunc(scaled)
    # The fraction scaled - whole is exact: the ties are found exactly.
    rounded = whole + np.where(np.abs(scaled - whole) >= 0.5, np.sign(scaled), 0)
    clipped = int(np.count_nonzero(rounded > 32767) + np.count_nonzero(rounded < -32768))
    if clipped:
        warn(ClipWarning(clipped, array.size))
    return np.clip(rounded, -32768, 32767).astype(np.int16)


def _mono(array: np.ndarray, channel) -> np.ndarray:
    """One channel of frames x channels samples: the one chosen, or their
    mean (channel='mix', as audkit mixes them)."""
    channels = array.shape[1]
    if channel is None:
        if channels == 1:
            return array[:, 0]
        raise ValueError(f"samples of {channels} channels (frames x channels), and an AUD file "
                         f"is mono: choose one with channel=0 to {channels - 1}, or mix them "
                         "with channel='mix'")
    if isinstance(channel, str):
        if channel != "mix":
            raise ValueError(f"channel must be a channel's index or 'mix', not {channel!r}")
        if array.dtype.kind not in "iuf":
            raise TypeError(f"samples must be numbers, not {array.dtype}")
        mean = array.mean(axis=1, dtype=np.float64)
        if array.dtype.kind == "f":
            return mean
        whole = np.trunc(mean)
        return (whole + np.where(np.abs(mean - whole) >= 0.5, np.sign(mean), 0)).astype(np.int64)
    return array[:, integer(channel, "channel", 0, channels - 1)]


def samples_argument(samples, channel=None) -> np.ndarray:
    """The samples to encode as a C-contiguous, aligned int16 array in the
    machine's order, copied only where the given one is not that already.
    bytes, bytearray and byte memoryviews are taken as 16-bit little-endian
    samples; integers must fit 16 bits; floats are taken at full scale 1.0
    (times 32768, rounded, clipped); a 2-D array is frames x channels, of
    which channel chooses one or 'mix' takes the mean."""
    if isinstance(samples, (bytes, bytearray)) or (
            isinstance(samples, memoryview) and samples.format in ("B", "b", "c")):
        raw = memoryview(samples).cast("B")
        if raw.nbytes % 2:
            raise ValueError("a buffer of 16-bit samples holds an even number of bytes")
        array = np.frombuffer(raw, dtype="<i2")
    elif isinstance(samples, str):
        raise TypeError("samples must be numbers, not str")
    else:
        array = np.asarray(samples)
    if array.ndim == 2:
        array = _mono(array, channel)
    elif array.ndim != 1:
        raise ValueError(f"samples must be one-dimensional (mono) or frames x channels, not "
                         f"{array.ndim}-dimensional")
    elif channel not in (None, 0, "mix"):
        raise ValueError(f"samples of one channel have no channel {channel!r}")
    if array.dtype.kind == "f":
        return _floats_to_int16(array)
    if array.dtype.kind not in "iu":
        raise TypeError(f"samples must be integers or floats, not {array.dtype}")
    if array.dtype.itemsize != 2 or array.dtype.kind != "i":
        if array.size and (array.min() < -32768 or array.max() > 32767):
            raise ValueError("integer samples must fit 16 bits (-32768 to 32767)")
    # An int16 array at an odd address, or strided, or in the other byte
    # order, is legal in numpy; the library takes aligned native samples.
    return np.require(array, dtype=np.int16, requirements=["C", "A"])


def rate_of(samplerate, rate) -> int:
    """The sample rate given as samplerate (soundfile's name) or rate."""
    if samplerate is None and rate is None:
        raise TypeError("the sample rate is missing (samplerate=)")
    if samplerate is not None and rate is not None:
        raise TypeError("give the sample rate once: samplerate or rate")
    return rate_argument(samplerate if rate is None else rate,
                         "samplerate" if rate is None else "rate")


# The chunks are taken from the writer into a buffer of this size, reused:
# memory of the file's size, fresh, costs more to fault in than the encoding
# takes on all cores.
_TAKE_BYTES = 1 << 20


class Encoder:
    """The library's writer: samples in, in any pieces, chunks out to a
    sink (memoryviews valid only during its call), then the header."""

    def __init__(self, rate: int, threads: int, expected: int):
        self._buffer = bytearray(_TAKE_BYTES)
        self._address = ctypes.addressof((ctypes.c_char * _TAKE_BYTES).from_buffer(self._buffer))
        self._view = memoryview(self._buffer)
        self._writer = ctypes.c_void_p()
        status = _lib.aud_writer_create(rate, threads, expected, ctypes.byref(self._writer))
        if status != _clib.OK:
            raise_status(status)

    def _take_all(self, sink: Callable) -> None:
        written = ctypes.c_uint64()
        while True:
            status = _lib.aud_writer_take(self._writer, self._address, _TAKE_BYTES,
                                          ctypes.byref(written))
            if status != _clib.OK:
                raise_status(status)
            if not written.value:
                return
            sink(self._view[:written.value])

    def add(self, array: np.ndarray, sink: Callable) -> None:
        taken = ctypes.c_uint64()
        given, count = 0, array.size
        while given < count:
            status = _lib.aud_writer_add(self._writer, array.ctypes.data + 2 * given,
                                         count - given, ctypes.byref(taken))
            if status != _clib.OK:
                raise_status(status)
            given += taken.value
            self._take_all(sink)

    def finish(self, sink: Callable) -> None:
        status = _lib.aud_writer_finish(self._writer)
        if status != _clib.OK:
            raise_status(status)
        self._take_all(sink)

    def header(self) -> bytes:
        """The 12 bytes of the header for the chunks taken so far: before
        any, the provisional header (flags 2, type 99, sizes 0) that a
        repair recognises."""
        header = (ctypes.c_uint8 * 12)()
        _lib.aud_writer_header(self._writer, ctypes.addressof(header), 12)
        return bytes(header)

    def free(self) -> None:
        _lib.aud_writer_free(self._writer)
        self._writer = ctypes.c_void_p()


def encoding_arguments(samples, samplerate, rate, threads,
                       channel=None) -> Tuple[np.ndarray, int, int]:
    """The arguments of encode() and write(), checked: the samples as the
    library takes them, the rate, the thread count (0: the library's choice)."""
    rate = rate_of(samplerate, rate)
    threads = threads_argument(threads)
    return samples_argument(samples, channel), rate, threads


def encode_into(array: np.ndarray, rate: int, threads: int, sink: Callable,
                first: Optional[Callable] = None) -> bytes:
    """Encodes the checked arguments, giving sink the chunks in order (and
    first the provisional header, where first is given); returns the
    header of the whole file."""
    encoder = Encoder(rate, threads, array.size)
    try:
        if first is not None:
            first(encoder.header())
        encoder.add(array, sink)
        encoder.finish(sink)
        return encoder.header()
    finally:
        encoder.free()


def encoded(array: np.ndarray, rate: int, threads: int) -> bytearray:
    """The AUD file of the checked arguments, as a bytearray."""
    file = bytearray(12)
    file[:12] = encode_into(array, rate, threads, file.extend)
    return file


def encode(samples, rate=None, threads: Optional[int] = None, channel=None, *,
           samplerate=None) -> bytes:
    """The AUD file meristo writes of these samples at this rate, as bytes.

    samples: a one-dimensional array of integers that fit 16 bits, or of
    floats at full scale 1.0 (times 32768, rounded, clipped with a
    ClipWarning), or a buffer of 16-bit little-endian samples; a 2-D array
    of frames x channels with channel= the one to take, or 'mix' (their
    mean). threads: how many threads the library's writer encodes on; None:
    as many as pay for this many samples on the cores the process may use,
    as meristo takes. The bytes are the same for any count."""
    array, rate, threads = encoding_arguments(samples, samplerate, rate, threads, channel)
    return bytes(encoded(array, rate, threads))


def write(file: PathOrFile, data, samplerate=None, threads: Optional[int] = None, channel=None,
          *, rate=None) -> None:
    """Writes samples as the AUD file meristo writes, as soundfile.write
    does. file: a path, a path-like, or a binary file object; data,
    threads, channel: as for encode(); samplerate (or rate): the sample
    rate.

    A path is written as audkit writes: into a temporary file beside it
    (beside a symbolic link's target), renamed over the name once complete,
    so that the file that was there survives an exception. A file object
    that can seek gets a provisional header first (flags 2, type 99, sizes
    0), which a repair recognises, and the header at the end; one that
    cannot (a pipe) gets the whole file, header first."""
    # The arguments are checked before the file is opened, so that a refused
    # call leaves nothing behind.
    array, rate, threads = encoding_arguments(data, samplerate, rate, threads, channel)
    out = Output(file)
    try:
        if out.seekable:
            header = encode_into(array, rate, threads, out.write, out.write)
            out.write_at_start(header)
        else:
            out.write(encoded(array, rate, threads))
        out.commit()
    except BaseException:
        out.abort()
        raise
