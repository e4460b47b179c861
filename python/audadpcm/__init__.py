"""AUD sound files (one mono stream of 16-bit sound coded as 4-bit IMA ADPCM,
cut into chunks) read and written as numpy int16 arrays, with the bytes of
the tolvane and meristo programs: read() gives the samples tolvane decodes,
write() the file meristo writes.

    samples, rate = audadpcm.read("SPEECH.AUD")
    audadpcm.write("AGAIN.AUD", samples, rate)
    for block in audadpcm.blocks("LONG.AUD", 65536): ...

Warnings of a file (a chunk's sizes, the header's PCM size) come through the
warnings module as AudWarning; a file refused, or one that ends early, raises
AudError, which carries the library's status and text and, for an early end,
the samples decoded before it.

The package calls the audformat shared library (libaudformat.so.3,
audformat.dll) through ctypes; AUDFORMAT_LIBRARY names it where the system's
search does not find it.
"""
from __future__ import annotations

import ctypes
import os
import stat
import warnings
import weakref
from dataclasses import dataclass, field
from typing import IO, Iterator, List, Optional, Tuple, Union

import numpy as np

from . import _clib
from ._clib import lib as _lib
from ._version import __version__

__all__ = ["read", "write", "info", "decode", "encode", "blocks", "Reader", "Info",
           "AudError", "AudWarning", "library_version", "__version__"]

PathOrFile = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, IO[bytes]]

# Bytes read from a file at a time by the streaming reader.
_READ_SIZE = 1 << 20


def library_version() -> str:
    """The version of the audformat library in use, "major.minor.patch"."""
    return _lib.aud_version_string().decode()


class AudError(Exception):
    """A file the library refuses, or one that ends early.

    status: the library's aud_status code; text: its English name;
    offset: where in the file it came (the chunk's header for a chunk
    ending, 0 for a header refusal); samples: for an early end, every sample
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
        super().__init__(f"{self.text} (status {status})")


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


def _warning_of(w: _clib.Warning_) -> AudWarning:
    if w.kind == _clib.WARNING_WRONG_CHUNK_SIZE:
        return AudWarning("chunk size", w.comp_size, w.out_size, w.chunk_offset)
    return AudWarning("output size", pcm_bytes=w.pcm_bytes)


@dataclass
class Info:
    """What info() tells of a file."""
    rate: int
    samples: int
    duration: float  # seconds
    chunks: int
    data_size: int  # the header's size of the chunks, in bytes
    out_size: int  # the header's size of the sound, in bytes
    pcm_bytes: int  # the sound decoded, in bytes (odd: the last sample's high byte is 0)
    warnings: List[AudWarning] = field(default_factory=list)


def _as_bytes_view(data) -> np.ndarray:
    """Any bytes-like object as a uint8 array over the same memory."""
    return np.frombuffer(data, dtype=np.uint8)


def _samples_from_pcm(pcm: np.ndarray, pcm_bytes: int) -> np.ndarray:
    """The int16 samples of pcm_bytes of little-endian PCM; an odd count ends
    on a sample whose high byte is 0."""
    view = pcm[:pcm_bytes + (pcm_bytes & 1)]
    if pcm_bytes & 1:
        view[pcm_bytes] = 0
    return view.view("<i2").astype(np.int16, copy=False)


def _library_samples(decoded: _clib.Decoded) -> np.ndarray:
    """The samples of a decoded file as an int16 array over the library's own
    memory, which is released when the array (and every view of it) is gone:
    the sound is neither copied nor touched twice."""
    count = decoded.sample_count
    if count == 0:
        _lib.aud_decoded_free(ctypes.byref(decoded))
        return np.zeros(0, dtype=np.int16)
    memory = (ctypes.c_int16 * count).from_address(ctypes.addressof(decoded.samples.contents))
    weakref.finalize(memory, _lib.aud_decoded_free, ctypes.byref(decoded))
    return np.frombuffer(memory, dtype=np.int16)


def decode(data) -> Tuple[np.ndarray, int]:
    """Decodes a whole AUD file held in memory (bytes, bytearray, memoryview,
    a uint8 array) to (samples, rate): an int16 array and the sample rate."""
    file = _as_bytes_view(data)
    decoded = _clib.Decoded()
    status = _lib.aud_decode_file(file.ctypes.data, file.size, 0, ctypes.byref(decoded))
    if status in (_clib.INVALID_ARGUMENT, _clib.NO_MEMORY) or status in _clib.HEADER_REFUSALS:
        _lib.aud_decoded_free(ctypes.byref(decoded))
        if status == _clib.NO_MEMORY:
            raise MemoryError(_clib.strerror(status))
        raise AudError(status)
    found = [_warning_of(decoded.warnings[i]) for i in range(decoded.warning_count)]
    rate = decoded.sample_rate
    samples = _library_samples(decoded)
    for w in found:
        warnings.warn(w, stacklevel=3)
    if status != _clib.OK:
        raise AudError(status, samples, rate)
    return samples, rate


def _samples_argument(samples) -> np.ndarray:
    """The samples to encode as a C-contiguous, aligned int16 array in the
    machine's order, copied only where the given one is not that already.
    bytes, bytearray and byte memoryviews are taken as 16-bit little-endian
    samples; anything else as an array of integers, each of which must fit
    16 bits."""
    if isinstance(samples, (bytes, bytearray)) or (
            isinstance(samples, memoryview) and samples.format in ("B", "b", "c")):
        raw = memoryview(samples).cast("B")
        if raw.nbytes % 2:
            raise ValueError("a buffer of 16-bit samples holds an even number of bytes")
        array = np.frombuffer(raw, dtype="<i2")
    else:
        array = np.asarray(samples)
    if array.ndim != 1:
        raise ValueError(f"samples must be one-dimensional (mono), not {array.ndim}-dimensional")
    if array.dtype.kind not in "iu" and not (array.size == 0 and array.dtype.kind == "f"):
        raise TypeError(f"samples must be integers, not {array.dtype}")
    if array.dtype.itemsize != 2 or array.dtype.kind != "i":
        if array.size and (array.min() < -32768 or array.max() > 32767):
            raise ValueError("samples must fit 16 bits (-32768 to 32767)")
    # An int16 array at an odd address, or strided, or in the other byte
    # order, is legal in numpy; the library takes aligned native samples.
    return np.require(array, dtype=np.int16, requirements=["C", "A"])


def _rate_argument(rate) -> int:
    rate = int(rate)
    if not 1 <= rate <= 65535:
        raise ValueError(f"an AUD file's sample rate is 1 to 65535 Hz, not {rate}")
    return rate


def _threads_argument(threads: Optional[int]) -> int:
    if threads is None:
        return 0  # the library's choice
    threads = int(threads)
    if threads < 1:
        raise ValueError("threads must be at least 1")
    return threads


# The chunks are taken from the writer into a buffer of this size, reused:
# memory of the file's size, fresh, costs more to fault in than the encoding
# takes on all cores.
_TAKE_BYTES = 1 << 20


def _encoding_arguments(samples, rate, threads) -> Tuple[np.ndarray, int, int]:
    """The arguments of encode() and write(), checked: the samples as the
    library takes them, the rate, the thread count (0: the library's choice)."""
    return _samples_argument(samples), _rate_argument(rate), _threads_argument(threads)


def _encode_into(array: np.ndarray, rate: int, threads: int, sink) -> bytes:
    """Encodes the checked arguments, giving sink the chunks in order, as
    memoryviews valid only during the call; returns the 12 bytes of the
    header that go first."""
    count = array.size
    buffer = bytearray(_TAKE_BYTES)
    address = ctypes.addressof((ctypes.c_char * _TAKE_BYTES).from_buffer(buffer))
    view = memoryview(buffer)
    writer = ctypes.c_void_p()
    status = _lib.aud_writer_create(rate, threads, count, ctypes.byref(writer))
    if status != _clib.OK:
        raise MemoryError(_clib.strerror(status)) if status == _clib.NO_MEMORY else AudError(status)
    taken, written = ctypes.c_uint64(), ctypes.c_uint64()
    given = 0
    try:
        def take_all():
            while True:
                status = _lib.aud_writer_take(writer, address, _TAKE_BYTES, ctypes.byref(written))
                if status != _clib.OK:
                    raise AudError(status)
                if not written.value:
                    return
                sink(view[:written.value])

        while True:
            _lib.aud_writer_add(writer, array.ctypes.data + 2 * given, count - given,
                                ctypes.byref(taken))
            given += taken.value
            take_all()
            if given == count:
                break
        _lib.aud_writer_finish(writer)
        take_all()
        header = (ctypes.c_uint8 * 12)()
        _lib.aud_writer_header(writer, ctypes.addressof(header), 12)
    finally:
        _lib.aud_writer_free(writer)
    return bytes(header)


def _encoded(array: np.ndarray, rate: int, threads: int) -> bytearray:
    """The AUD file of the checked arguments, as a bytearray."""
    file = bytearray(12)
    file[:12] = _encode_into(array, rate, threads, file.extend)
    return file


def encode(samples, rate: int, threads: Optional[int] = None) -> bytes:
    """The AUD file meristo writes of these samples at this rate, as bytes.

    samples: any one-dimensional array of integers that fit 16 bits, or a
    buffer of 16-bit little-endian samples. threads: how many threads the
    library's writer encodes on; None: as many as pay for this many samples
    on the cores the process may use, as meristo takes. The bytes are the same
    for any count."""
    return bytes(_encoded(*_encoding_arguments(samples, rate, threads)))


class _Opened:
    """A binary file to read or write: opened here from a path (and closed
    again), or the caller's file object (left open). A file this opened for
    writing is removed when the writing ends in an exception (an interrupt),
    so that no part of a file is left under its name; only a regular file,
    never a device or a FIFO the path names."""

    def __init__(self, file: PathOrFile, mode: str):
        self.mode = mode
        if hasattr(file, "read" if mode == "rb" else "write"):
            self.file, self.owned, self.path = file, False, None
        else:
            self.file, self.owned, self.path = open(file, mode), True, file

    def __enter__(self):
        return self.file

    def __exit__(self, kind=None, *exc):
        if self.owned:
            regular = stat.S_ISREG(os.fstat(self.file.fileno()).st_mode)
            self.file.close()
            if kind is not None and self.mode == "wb" and regular:
                try:
                    os.remove(self.path)
                except OSError:
                    pass


def _length_of(file) -> int:
    """The bytes left in a file from its position, or LENGTH_UNKNOWN for a
    pipe or a stream that cannot tell."""
    try:
        if not file.seekable():
            return _clib.LENGTH_UNKNOWN
        at = file.tell()
        end = file.seek(0, os.SEEK_END)
        file.seek(at)
        return max(0, end - at)
    except (AttributeError, OSError, ValueError):
        return _clib.LENGTH_UNKNOWN


def read(file: PathOrFile) -> Tuple[np.ndarray, int]:
    """Decodes an AUD file to (samples, rate): an int16 array and the sample
    rate, the samples tolvane writes. file: a path, a path-like, or a binary
    file object (read from its position to its end)."""
    with _Opened(file, "rb") as f:
        length = _length_of(f)
        if length == _clib.LENGTH_UNKNOWN:
            with Reader(f) as reader:
                return reader.read(), reader.rate
        # A file whose length is known is decoded whole: its codes (a quarter
        # of the sound) are read at once and the library decodes them in one
        # call, without a step in Python for each chunk. (Mapping the file
        # instead saves a copy of them, but a file cut short by another
        # program while mapped ends the process with SIGBUS.)
        return decode(f.read())


def write(file: PathOrFile, samples, rate: int, threads: Optional[int] = None) -> None:
    """Writes samples as the AUD file meristo writes. file: a path, a
    path-like, or a binary file object; samples: any one-dimensional array of
    integers that fit 16 bits, or a buffer of 16-bit little-endian samples;
    threads: as for encode()."""
    # The arguments are checked before the file is opened, so that a refused
    # call leaves no file behind.
    arguments = _encoding_arguments(samples, rate, threads)
    with _Opened(file, "wb") as out:
        try:
            start = out.tell() if out.seekable() else None
        except (AttributeError, OSError):
            start = None
        if start is None:  # a pipe: the header goes first, so the file is made whole
            out.write(_encoded(*arguments))
            return
        # The chunks go to the file as they come, then the header before them.
        out.write(bytes(12))
        header = _encode_into(*arguments, out.write)
        end = out.tell()
        out.seek(start)
        out.write(header)
        out.seek(end)


def info(file: PathOrFile) -> Info:
    """What an AUD file holds: rate, samples, duration, chunks, the header's
    sizes and the warnings of the file (which are not raised). The file is
    decoded to know them, a chunk at a time."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", AudWarning)
        with Reader(file) as reader:
            try:
                for _ in reader._chunks():
                    pass
            except _EarlyEnd:
                raise reader._early_end(None) from None
            found = [w.message for w in caught if isinstance(w.message, AudWarning)]
            pcm = reader.pcm_bytes
            return Info(rate=reader.rate, samples=(pcm + 1) // 2,
                        duration=(pcm + 1) // 2 / reader.rate, chunks=reader.chunks,
                        data_size=reader.data_size, out_size=reader.out_size, pcm_bytes=pcm,
                        warnings=found)


def blocks(file: PathOrFile, blocksize: int = 65536) -> Iterator[np.ndarray]:
    """The samples of an AUD file in int16 arrays of blocksize samples (the
    last one shorter), decoded a chunk at a time in little memory. A file
    that ends early yields every complete block before the end, then raises
    AudError with the samples left over in its samples."""
    with Reader(file) as reader:
        yield from reader.blocks(blocksize)


class Reader:
    """An AUD file read as a stream, on the library's streaming reader:
    bytes in a piece at a time, each chunk's PCM out. Use it in `with`:

        with audadpcm.Reader("LONG.AUD") as r:
            print(r.rate)
            for block in r.blocks(4096): ...

    rate, data_size, out_size: the header's fields, known once it is open;
    chunks and pcm_bytes: the chunks and PCM bytes decoded so far.
    """

    def __init__(self, file: PathOrFile):
        self._opened = _Opened(file, "rb")
        self._file = self._opened.__enter__()
        self._handle = ctypes.c_void_p()
        self._event = _clib.Event()
        self._input = None  # the bytes fed, which must stay until taken
        self._ended = False
        self.chunks = 0
        try:
            status = _lib.aud_reader_create(_length_of(self._file), 0, ctypes.byref(self._handle))
            if status != _clib.OK:
                raise MemoryError(_clib.strerror(status))
            self._advance_to_header()
        except BaseException:
            self.close()
            raise

    def __enter__(self) -> "Reader":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def close(self) -> None:
        if self._handle:
            _lib.aud_reader_free(self._handle)
            self._handle = ctypes.c_void_p()
        self._opened.__exit__()

    @property
    def pcm_bytes(self) -> int:
        return _lib.aud_reader_pcm_bytes(self._handle)

    def _next(self, room: int = 0, room_size: int = 0) -> _clib.Event:
        """The next event that is not a request for input or a warning: input
        is read and fed here, warnings are issued here."""
        event = self._event
        while True:
            _lib.aud_reader_next(self._handle, room, room_size, ctypes.byref(event))
            if event.kind == _clib.EVENT_NEED_INPUT:
                self._input = self._file.read(_READ_SIZE)
                if self._input:
                    _lib.aud_reader_feed(self._handle, self._input, len(self._input))
                else:
                    _lib.aud_reader_end_input(self._handle)
            elif event.kind == _clib.EVENT_WARNING:
                warnings.warn(_warning_of(event.warning), stacklevel=4)
            else:
                return event

    def _advance_to_header(self) -> None:
        event = self._next()
        header = _clib.Header()
        _lib.aud_reader_header(self._handle, ctypes.byref(header))
        self.rate = header.sample_rate
        self.data_size = header.data_size
        self.out_size = header.out_size
        if event.kind == _clib.EVENT_END:
            raise AudError(event.status, offset=event.offset)

    def _chunks(self) -> Iterator[Tuple[int, int]]:
        """Each chunk's PCM as (address, bytes), in the reader's own memory
        until the next chunk; ends by raising _EarlyEnd on an early end."""
        while not self._ended:
            event = self._next()
            if event.kind == _clib.EVENT_PCM:
                self.chunks += 1
                yield ctypes.cast(event.pcm, ctypes.c_void_p).value, event.pcm_bytes
            elif event.kind == _clib.EVENT_END:
                self._end(event)

    def _early_end(self, samples: Optional[np.ndarray]) -> AudError:
        """The AudError of the stream's ending: an early end keeps the samples
        decoded before it; a refusal of the header, found only at the end of a
        stream of unknown length (its size), keeps none, as for a file."""
        if self._end_status in _clib.HEADER_REFUSALS:
            samples = None
        return AudError(self._end_status, samples, self.rate, self._end_offset)

    def _end(self, event: _clib.Event) -> None:
        self._ended = True
        if event.status != _clib.OK:
            self._end_status, self._end_offset = event.status, event.offset
            raise _EarlyEnd()

    def read(self) -> np.ndarray:
        """Every sample left, as one int16 array. The library decodes each
        chunk straight into it; it is sized from the header's outSize (at most
        what the chunks could bring) and grown where they bring more."""
        room = max(0, min(self.out_size, 16 * self.data_size)) + 2
        pcm = np.empty(room, dtype=np.uint8)
        used = 0
        try:
            while not self._ended:
                event = self._next(pcm.ctypes.data + used, pcm.size - used)
                if event.kind == _clib.EVENT_PCM:
                    self.chunks += 1
                    used += event.pcm_bytes
                elif event.kind == _clib.EVENT_NEED_ROOM:
                    grown = np.empty(max(2 * pcm.size, used + event.room_needed + 2), np.uint8)
                    grown[:used] = pcm[:used]
                    pcm = grown
                elif event.kind == _clib.EVENT_END:
                    self._end(event)
        except _EarlyEnd:
            raise self._early_end(_samples_from_pcm(pcm, used).copy()) from None
        samples = _samples_from_pcm(pcm, used)
        # A file that brought less than its header announced gives its memory back.
        return samples.copy() if samples.nbytes < pcm.size // 2 else samples

    def blocks(self, blocksize: int = 65536) -> Iterator[np.ndarray]:
        """The samples left in int16 arrays of blocksize samples, the last one
        shorter."""
        if blocksize < 1:
            raise ValueError("blocksize must be at least 1")
        want = 2 * blocksize
        # Room for a block less a byte and the largest chunk's PCM.
        pcm = np.empty(want + 65536, dtype=np.uint8)
        used = 0
        try:
            for address, n in self._chunks():
                if n:
                    ctypes.memmove(pcm.ctypes.data + used, address, n)
                used += n
                start = 0
                while used - start >= want:
                    yield pcm[start:start + want].view("<i2").astype(np.int16)
                    start += want
                if start:
                    pcm[:used - start] = pcm[start:used]
                    used -= start
        except _EarlyEnd:
            raise self._early_end(_samples_from_pcm(pcm, used).copy()) from None
        if used:
            yield _samples_from_pcm(pcm, used).copy()


class _EarlyEnd(Exception):
    pass
