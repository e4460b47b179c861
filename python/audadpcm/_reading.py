"""Reading: a whole file decoded at once (decode, read of a file of known
length), a stream a chunk at a time (Reader, blocks, read of a pipe), and
what a file holds (info)."""
from __future__ import annotations

import ctypes
import mmap
import weakref
from dataclasses import dataclass, field
from typing import Callable, Iterator, List, Optional, Tuple

import numpy as np

from . import _clib
from ._clib import lib as _lib
from ._common import (AudError, AudWarning, as_dtype, dtype_argument, fill_later, integer,
                      raise_status, release_later, wait_all, warn, warning_of)
from ._files import PathOrFile, length_of, open_input, read_piece

# Bytes read from a file at a time by the streaming reader.
_READ_SIZE = 1 << 20
# The PCM of any one chunk, and a byte of a sample it began before.
_CHUNK_ROOM = _clib.MAX_CHUNK_PCM_ROOM + 2
# What a stream's read() takes at first while the header's claim is not
# borne out by the chunks: it grows as they come.
_FIRST_ROOM = 1 << 20


def _as_bytes_view(data) -> np.ndarray:
    """Any bytes-like object as a uint8 array over the same memory."""
    try:
        return np.frombuffer(data, dtype=np.uint8)
    except TypeError:
        raise TypeError(f"data must be bytes-like, not {type(data).__name__}") from None


def _whole_samples(pcm: np.ndarray, pcm_bytes: int) -> np.ndarray:
    """The samples of pcm_bytes of little-endian PCM: whole samples; an odd
    last byte is no sample."""
    return pcm[:2 * _clib.sample_count(pcm_bytes)].view("<i2").astype(np.int16, copy=False)


def _library_samples(decoded: _clib.Decoded) -> np.ndarray:
    """The samples of a decoded file as an int16 array over the library's own
    memory, which is released when the array (and every view of it) is gone:
    the sound is neither copied nor touched twice."""
    count = _clib.sample_count(decoded.pcm_bytes)
    if count == 0:
        _lib.aud_decoded_free(ctypes.byref(decoded))
        return np.zeros(0, dtype=np.int16)
    slots = decoded.sample_count
    memory = (ctypes.c_int16 * slots).from_address(ctypes.addressof(decoded.samples.contents))
    weakref.finalize(memory, _lib.aud_decoded_free, ctypes.byref(decoded))
    return np.frombuffer(memory, dtype=np.int16)[:count]


def _ending_offset(file: np.ndarray) -> int:
    """Where a file that the whole-file decode ended early ends: the header
    of the chunk that ended it, as the streaming reader finds it (the
    decode's result does not carry it)."""
    handle = ctypes.c_void_p()
    if _lib.aud_reader_create(file.size, 0, ctypes.byref(handle)) != _clib.OK:
        return 0
    try:
        event = _clib.Event()
        fed = False
        while True:
            _lib.aud_reader_next(handle, None, 0, ctypes.byref(event))
            if event.kind == _clib.EVENT_NEED_INPUT:
                if fed:
                    _lib.aud_reader_end_input(handle)
                else:
                    _lib.aud_reader_feed(handle, file.ctypes.data, file.size)
                    fed = True
            elif event.kind == _clib.EVENT_END:
                return event.offset
    finally:
        _lib.aud_reader_free(handle)


def _decode(data, issue: bool = True) -> Tuple[np.ndarray, int]:
    file = _as_bytes_view(data)
    decoded = _clib.Decoded()
    status = _lib.aud_decode_file(file.ctypes.data, file.size, 0, ctypes.byref(decoded))
    kind = _clib.category(status)
    if kind not in (_clib.CATEGORY_OK, _clib.CATEGORY_CHUNK_ENDING):
        rate = decoded.sample_rate
        _lib.aud_decoded_free(ctypes.byref(decoded))
        raise_status(status, rate=rate if kind == _clib.CATEGORY_HEADER_REFUSAL else None)
    found = [warning_of(decoded.warnings[i]) for i in range(decoded.warning_count)]
    rate = decoded.sample_rate
    samples = _library_samples(decoded)
    if issue:
        for w in found:
            warn(w)
    if status != _clib.OK:
        raise AudError(status, samples, rate, _ending_offset(file))
    return samples, rate


def decode(data, dtype="int16") -> Tuple[np.ndarray, int]:
    """Decodes a whole AUD file held in memory (bytes, bytearray, memoryview,
    a uint8 array) to (samples, rate): an array of dtype (as for read()) and
    the sample rate."""
    chosen = dtype_argument(dtype)
    samples, rate = _decode(data)
    return as_dtype(samples, chosen), rate


def _span(frames, start, stop) -> Tuple[int, Optional[int], int]:
    """soundfile's (start, stop, frames), checked: start and stop may be
    negative (counted from the end), frames -1 (to stop, or the end)."""
    frames = integer(-1 if frames is None else frames, "frames", -1)
    start = integer(start, "start", -(2**63))
    if stop is not None:
        stop = integer(stop, "stop", -(2**63))
        if frames >= 0:
            raise TypeError("only one of frames and stop may be given")
    return start, stop, frames


def _resolve(start: int, stop: Optional[int], frames: int, length: int) -> Tuple[int, int]:
    """The samples [first, last) that a span takes of a file of length."""
    first = max(0, length + start) if start < 0 else min(start, length)
    if frames >= 0:
        last = min(length, first + frames)
    elif stop is None:
        last = length
    else:
        last = max(0, length + stop) if stop < 0 else min(stop, length)
    return first, max(first, last)


def _from_start(start: int, stop: Optional[int], frames: int) -> Optional[int]:
    """For a span that needs no length (no negative start or stop): how many
    samples from start (-1: to the end); None for one that does."""
    if start < 0 or (stop is not None and stop < 0):
        return None
    if frames >= 0:
        return frames
    return -1 if stop is None else max(0, stop - start)


def _into_out(samples: np.ndarray, dtype: np.dtype, out: Optional[np.ndarray]) -> np.ndarray:
    """The samples in dtype, into out where given (then the part of out
    filled, as soundfile gives it; the rest of out is left as it was)."""
    if out is None:
        return as_dtype(samples, dtype)
    return as_dtype(samples, out.dtype, out[:samples.size])


def _out_argument(out, frames: int) -> Optional[np.ndarray]:
    if out is None:
        return None
    if not isinstance(out, np.ndarray):
        raise TypeError(f"out must be a numpy array, not {type(out).__name__}")
    if out.ndim != 1:
        raise ValueError(f"out must be one-dimensional (mono), not {out.ndim}-dimensional")
    dtype_argument(out.dtype)
    if not out.flags.writeable:
        raise ValueError("out must be writeable")
    if frames >= 0 and out.size < frames:
        raise ValueError(f"out holds {out.size} samples, fewer than the {frames} frames asked for")
    return out


def read(file: PathOrFile, frames: int = -1, start: int = 0, stop: Optional[int] = None,
         dtype="int16", out: Optional[np.ndarray] = None) -> Tuple[np.ndarray, int]:
    """Decodes an AUD file to (data, samplerate), as soundfile.read does: the
    samples tolvane writes, as an array of dtype ('int16', 'int32',
    'float32', 'float64'; floats are the samples / 32768, int32 the samples
    times 65536), and the sample rate.

    file: a path, a path-like, or a binary file object (read from its
    position to its end); frames: how many samples (-1: to stop, or to the
    end); start, stop: the first sample and the one after the last (negative:
    counted from the end); out: an array to fill (its dtype is then the
    dtype; data is the part of it filled). The decoding runs from the start
    of the file, whatever start is: each chunk's state follows from the
    one before."""
    chosen = dtype_argument(dtype)
    start, stop, frames = _span(frames, start, stop)
    out = _out_argument(out, frames)
    if out is not None and frames < 0 and stop is None:
        frames = out.size  # as soundfile: out's length is the frames asked for
    opened, owned = open_input(file)
    try:
        length = length_of(opened)
        count = _from_start(start, stop, frames)
        whole = start == 0 and count == -1
        # A span from a start is decoded by the streaming reader up to its
        # end, in the reader's own memory up to its start: no array of the
        # whole file, and for the last minute of 56 no slower than the
        # whole-file call and its unmapping (docs/performance.md).
        if count is not None and (length == _clib.LENGTH_UNKNOWN or not whole):
            with Reader(opened) as reader:
                reader.seek(start)
                return reader.read(count, chosen, out), reader.samplerate
        # A file whose length is known is decoded whole: its codes (a quarter
        # of the sound) are read at once and the library decodes them in one
        # call, without a step in Python for each chunk. (Mapping the file
        # instead saves a copy of them, but a file cut short by another
        # program while mapped ends the process with SIGBUS.)
        data = read_piece(opened, length) if length != _clib.LENGTH_UNKNOWN else _read_rest(opened)
        room = _prefaulted(data, chosen) if whole and out is None and chosen != np.int16 else None
        samples, rate = _decode(data)
    finally:
        if owned:
            opened.close()
    if room is not None:
        wait_all(room[1])
        if samples.size <= room[0].size:
            result = room[0][:samples.size]
            as_dtype(samples, chosen, result)
            box = [samples]
            del samples
            release_later(box)
            return (result.copy() if result.size < room[0].size // 2 else result), rate
    first, last = _resolve(start, stop, frames, samples.size)
    if out is not None:
        last = min(last, first + out.size)
    part = samples[first:last]
    if out is None and chosen == np.int16 and part.size >= samples.size // 2:
        return part, rate
    result = part.copy() if out is None and chosen == np.int16 else _into_out(part, chosen, out)
    # The whole file's memory goes back on another thread: unmapping it takes
    # a sixth of the time of the decode.
    box = [samples]
    del part, samples
    release_later(box)
    return result, rate


def _prefaulted(data: bytes, dtype: np.dtype):
    """(an array of dtype for the samples the header announces, the futures
    of its pages being faulted in on the package's threads while the library
    decodes); None where the header's outSize is not what its chunks could
    hold."""
    if len(data) < 12:
        return None
    data_size = int.from_bytes(data[2:6], "little")
    out_size = int.from_bytes(data[6:10], "little")
    if out_size > 4.5 * data_size or out_size < (1 << 22):
        return None
    # Pages of 4 KiB, mapped here: numpy asks for transparent huge pages for
    # an array this large, and faulting those in stalls on compaction when
    # the machine's memory is fragmented.
    memory = mmap.mmap(-1, out_size // 2 * dtype.itemsize)
    room = np.frombuffer(memory, dtype)
    return room, fill_later(room)


def _read_rest(file) -> bytes:
    pieces = []
    while True:
        piece = read_piece(file, _READ_SIZE)
        if not piece:
            return b"".join(pieces)
        pieces.append(piece)


def blocks(file: PathOrFile, blocksize: int = 65536, overlap: int = 0, frames: int = -1,
           start: int = 0, stop: Optional[int] = None, dtype="int16",
           fill_value=None) -> Iterator[np.ndarray]:
    """The samples of an AUD file in arrays of blocksize samples (the last one
    shorter, or filled up with fill_value), each starting overlap samples
    before the end of the one before, as soundfile.blocks gives them;
    decoded a chunk at a time in little memory. frames, start, stop, dtype:
    as for read() (start and stop at least 0). A file that ends early yields
    every complete block before the end, then raises AudError with the
    samples left over in its samples."""
    blocksize, overlap = _blocks_arguments(blocksize, overlap)
    chosen = dtype_argument(dtype)
    start, stop, frames = _span(frames, start, stop)
    count = _from_start(start, stop, frames)
    if count is None:
        raise ValueError("blocks() reads a stream: start and stop count from its start (>= 0)")
    with Reader(file) as reader:
        reader.seek(start)
        yield from reader.blocks(blocksize, overlap, count, chosen, fill_value)


def _blocks_arguments(blocksize, overlap) -> Tuple[int, int]:
    blocksize = integer(blocksize, "blocksize", 1)
    overlap = integer(overlap, "overlap", 0)
    if overlap >= blocksize:
        raise ValueError(f"overlap must be less than blocksize ({blocksize}), not {overlap}")
    return blocksize, overlap


class _EarlyEnd(Exception):
    pass


class Reader:
    """An AUD file read as a stream, on the library's streaming reader:
    bytes in a piece at a time, each chunk's PCM out. Use it in `with`:

        with audadpcm.Reader("LONG.AUD") as r:
            print(r.samplerate)
            for block in r.blocks(4096): ...

    samplerate (rate), data_size, out_size: the header's fields, known once
    it is open; chunks and pcm_bytes: the chunks and PCM bytes decoded so
    far. Any call after close() raises ValueError, as a closed file does.
    """

    def __init__(self, file: PathOrFile, *, _warn: Optional[Callable[[AudWarning], None]] = None,
                 _refuse: bool = True):
        self._closed = True
        self._handle = ctypes.c_void_p()
        self._file, self._owned = open_input(file)
        self._closed = False
        self._warn = _warn
        self._event = _clib.Event()
        try:
            self._origin = self._file.tell() if self._file.seekable() else None
        except (AttributeError, OSError, ValueError):
            self._origin = None
        try:
            self._restart(_refuse)
        except BaseException:
            self.close()
            raise

    def _restart(self, refuse: bool = True) -> None:
        """The reader at the file's first byte again."""
        if self._handle:
            _lib.aud_reader_free(self._handle)
            self._handle = ctypes.c_void_p()
            self._file.seek(self._origin)
        self._input = None  # the bytes fed, which must stay until taken
        self._ended = False
        self._end_status, self._end_offset = _clib.OK, 0
        self._pending = b""  # PCM decoded and not yet given
        self._consumed = 0  # the PCM bytes given or skipped
        self.chunks = 0
        self.file_length = length_of(self._file)
        status = _lib.aud_reader_create(self.file_length, 0, ctypes.byref(self._handle))
        if status != _clib.OK:
            raise_status(status)
        self._advance_to_header(refuse)

    def __enter__(self) -> "Reader":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        return self._closed

    def close(self) -> None:
        if self._handle:
            _lib.aud_reader_free(self._handle)
            self._handle = ctypes.c_void_p()
        if not self._closed:
            self._closed = True
            if self._owned:
                self._file.close()

    def _check_open(self) -> None:
        if self._closed:
            raise ValueError("I/O operation on a closed Reader")

    @property
    def rate(self) -> int:
        return self.samplerate

    @property
    def pcm_bytes(self) -> int:
        self._check_open()
        return _lib.aud_reader_pcm_bytes(self._handle)

    def tell(self) -> int:
        """The samples read or skipped so far."""
        self._check_open()
        return self._consumed // 2

    def _next(self, room: int = 0, room_size: int = 0) -> _clib.Event:
        """The next event that is not a request for input or a warning: input
        is read and fed here, warnings are issued here."""
        event = self._event
        while True:
            self._check_open()
            status = _lib.aud_reader_next(self._handle, room or None, room_size,
                                          ctypes.byref(event))
            if status != _clib.OK:
                raise_status(status)
            if event.kind == _clib.EVENT_NEED_INPUT:
                self._input = read_piece(self._file, _READ_SIZE)
                if self._input:
                    _lib.aud_reader_feed(self._handle, self._input, len(self._input))
                else:
                    _lib.aud_reader_end_input(self._handle)
            elif event.kind == _clib.EVENT_WARNING:
                found = warning_of(event.warning)
                if self._warn is not None:
                    self._warn(found)
                else:
                    warn(found)
            else:
                return event

    def _advance_to_header(self, refuse: bool) -> None:
        event = self._next()
        header = _clib.Header()
        _lib.aud_reader_header(self._handle, ctypes.byref(header))
        self.samplerate = header.sample_rate
        self.data_size = header.data_size
        self.out_size = header.out_size
        if event.kind == _clib.EVENT_END:
            self._ended = True
            self._end_status, self._end_offset = event.status, event.offset
            if refuse:
                raise AudError(event.status, offset=event.offset, rate=self.samplerate)

    def _end(self, event: _clib.Event) -> None:
        self._ended = True
        if event.status != _clib.OK:
            self._end_status, self._end_offset = event.status, event.offset
            raise _EarlyEnd()

    def _early_end(self, samples: Optional[np.ndarray]) -> AudError:
        """The AudError of the stream's ending: an early end keeps the samples
        decoded before it; a refusal of the header, found only at the end of a
        stream of unknown length (its size), keeps none, as for a file."""
        if _clib.category(self._end_status) == _clib.CATEGORY_HEADER_REFUSAL:
            samples = None
        return AudError(self._end_status, samples, self.samplerate, self._end_offset)

    def _pcm(self, want: int, buffer: Optional[np.ndarray] = None) -> Tuple[np.ndarray, int]:
        """(a buffer, the PCM bytes at its start): the pending PCM, then the
        chunks decoded straight into the buffer until it holds want bytes
        (-1: to the end, the buffer growing as the chunks come); the bytes
        past want stay pending. An early end raises _EarlyEnd, the bytes
        kept in self._kept."""
        self._check_open()
        if want < 0:
            size = max(0, min(self.out_size, 16 * self.data_size)) + 2
            if self.file_length == _clib.LENGTH_UNKNOWN:
                size = min(size, _FIRST_ROOM)  # a header may claim what never comes
            size = max(size, len(self._pending) + 2)
        else:
            size = want + _CHUNK_ROOM
        if buffer is None or buffer.size < size:
            buffer = np.empty(size, dtype=np.uint8)
        used = len(self._pending)
        buffer[:used] = np.frombuffer(self._pending, np.uint8)
        self._pending = b""
        try:
            while not self._ended and (want < 0 or used < want):
                event = self._next(buffer.ctypes.data + used, buffer.size - used)
                if event.kind == _clib.EVENT_PCM:
                    self.chunks += 1
                    used += event.pcm_bytes
                elif event.kind == _clib.EVENT_NEED_ROOM:
                    grown = np.empty(max(2 * buffer.size, used + event.room_needed + 2), np.uint8)
                    grown[:used] = buffer[:used]
                    buffer = grown
                elif event.kind == _clib.EVENT_END:
                    self._end(event)
        except _EarlyEnd:
            self._kept = (buffer, used)
            raise
        if 0 <= want < used:
            self._pending = buffer[want:used].tobytes()
            used = want
        self._consumed += used
        return buffer, used

    def read(self, frames: int = -1, dtype="int16", out: Optional[np.ndarray] = None) -> np.ndarray:
        """The next frames samples (-1: every sample left; with out, as many
        as it holds), fewer at the end of the file, as an array of dtype (as
        for audadpcm.read), or into out (then the part of it filled). The
        library decodes each chunk straight into the array; a stream's array
        grows as the chunks come, from what the header announces where the
        file's length bounds that."""
        self._check_open()
        chosen = dtype_argument(dtype)
        frames = integer(frames, "frames", -1)
        out = _out_argument(out, frames)
        if out is not None and frames < 0:
            frames = out.size
        try:
            buffer, used = self._pcm(2 * frames if frames >= 0 else -1)
        except _EarlyEnd:
            buffer, used = self._kept
            raise self._early_end(_whole_samples(buffer, used).copy()) from None
        samples = _whole_samples(buffer, used)
        if out is None and chosen == np.int16:
            # A file that brought less than its header announced gives its
            # memory back.
            return samples.copy() if samples.nbytes < buffer.size // 2 else samples
        return _into_out(samples, chosen, out)

    def seek(self, frames: int) -> int:
        """Goes to sample frames from the file's start (at most its end), and
        returns it. Each chunk's state follows from the one before, so a
        seek decodes forward to it, or from the file's start again when it
        lies behind (which a stream that cannot seek cannot do)."""
        self._check_open()
        frames = integer(frames, "frames", 0)
        if 2 * frames < self._consumed:
            if self._origin is None:
                raise ValueError("a stream that cannot seek cannot go back")
            self._restart()
        left = 2 * frames - self._consumed
        try:
            while left > 0:
                if self._pending:
                    taken = min(left, len(self._pending))
                    self._pending = self._pending[taken:]
                elif self._ended:
                    break
                else:
                    event = self._next()  # decoded in the reader's own memory
                    if event.kind == _clib.EVENT_END:
                        self._end(event)
                        continue
                    if event.kind != _clib.EVENT_PCM:
                        continue
                    self.chunks += 1
                    taken = min(left, event.pcm_bytes)
                    if taken < event.pcm_bytes:
                        self._pending = ctypes.string_at(event.pcm, event.pcm_bytes)[taken:]
                left -= taken
                self._consumed += taken
        except _EarlyEnd:
            raise self._early_end(np.zeros(0, np.int16)) from None
        return self._consumed // 2

    def blocks(self, blocksize: int = 65536, overlap: int = 0, frames: int = -1, dtype="int16",
               fill_value=None) -> Iterator[np.ndarray]:
        """The samples left (at most frames of them, -1: all) in arrays of
        blocksize samples, each starting overlap samples before the end of
        the one before; the last one shorter, or filled up with fill_value."""
        self._check_open()
        blocksize, overlap = _blocks_arguments(blocksize, overlap)
        chosen = dtype_argument(dtype)
        left = integer(frames, "frames", -1)
        kept = np.zeros(0, np.int16)  # the overlap, which the next block starts with
        buffer = None
        while left != 0:
            want = blocksize - kept.size
            if left > 0:
                want = min(want, left)
            try:
                buffer, used = self._pcm(2 * want, buffer)
            except _EarlyEnd:
                got, used = self._kept
                raise self._early_end(np.concatenate([kept, _whole_samples(got, used)])) from None
            fresh = _whole_samples(buffer, used)
            if left > 0:
                left -= fresh.size
            if fresh.size == 0:
                break  # the overlap alone is no block
            block = np.concatenate([kept, fresh])
            yield _block_in(block, chosen, blocksize, fill_value)
            if fresh.size < want:
                break
            kept = block[blocksize - overlap:] if overlap else kept


def _block_in(block: np.ndarray, dtype: np.dtype, blocksize: int, fill_value) -> np.ndarray:
    """A block in dtype, filled up to blocksize with fill_value where given."""
    if block.size < blocksize and fill_value is not None:
        filled = np.full(blocksize, fill_value, dtype=dtype)
        as_dtype(block[:block.size], dtype, filled[:block.size])
        return filled
    return as_dtype(block, dtype)


@dataclass
class Info:
    """What info() tells of a file, as `audkit info` tells it: its facts as
    tolvane reads it, whether it converts, and why not.

    rate (samplerate): the header's sample rate; samples (frames): the
    file's length, in whole samples; duration: in seconds (0.0 for a rate
    of 0, which gives no time); chunks, pcm_bytes, chunk_bytes: the chunks
    decoded, their PCM and the bytes they take with their headers; data_size,
    out_size: the header's sizes; file_bytes: the file's length (None for a
    stream that cannot tell); converts: whether tolvane converts it whole;
    reason: why not, or None; consistent: whether the header's sizes are
    those of the chunks; warnings: the file's warnings (not raised)."""
    rate: int
    samples: int
    duration: float
    chunks: int
    data_size: int
    out_size: int
    pcm_bytes: int
    chunk_bytes: int = 0
    file_bytes: Optional[int] = None
    converts: bool = True
    reason: Optional[str] = None
    consistent: bool = True
    status: int = 0
    warnings: List[AudWarning] = field(default_factory=list)
    channels: int = 1
    format: str = "AUD"
    subtype: str = "IMA_ADPCM"

    @property
    def samplerate(self) -> int:
        return self.rate

    @property
    def frames(self) -> int:
        return self.samples


def _reason(status: int, offset: int) -> Optional[str]:
    if status == _clib.OK:
        return None
    text = _clib.strerror(status)
    if _clib.category(status) == _clib.CATEGORY_CHUNK_ENDING:
        text += f" (the chunk at byte {offset})"
    return text


def info(file: PathOrFile) -> Info:
    """What an AUD file holds, also a cut or damaged one: the facts of
    Info. The file is decoded to know them, a chunk at a time; only a file
    that cannot be read raises (OSError)."""
    found: List[AudWarning] = []
    with Reader(file, _warn=found.append, _refuse=False) as reader:
        try:
            while not reader._ended:
                event = reader._next()
                if event.kind == _clib.EVENT_PCM:
                    reader.chunks += 1
                elif event.kind == _clib.EVENT_END:
                    reader._end(event)
        except _EarlyEnd:
            pass
        status, offset = reader._end_status, reader._end_offset
        kind = _clib.category(status)
        pcm = reader.pcm_bytes
        samples = _clib.sample_count(pcm)
        if kind == _clib.CATEGORY_OK:
            chunk_bytes = reader.data_size
        elif kind == _clib.CATEGORY_CHUNK_ENDING:
            chunk_bytes = max(0, offset - 12)
        else:
            chunk_bytes = 0
        converts = status == _clib.OK
        length = reader.file_length
        return Info(rate=reader.samplerate, samples=samples,
                    duration=samples / reader.samplerate if reader.samplerate else 0.0,
                    chunks=reader.chunks, data_size=reader.data_size, out_size=reader.out_size,
                    pcm_bytes=pcm, chunk_bytes=chunk_bytes,
                    file_bytes=None if length == _clib.LENGTH_UNKNOWN else length,
                    converts=converts, reason=_reason(status, offset),
                    consistent=converts and reader.data_size == chunk_bytes
                    and reader.out_size == pcm,
                    status=status, warnings=found)
