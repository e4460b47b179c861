"""Reading: a whole AUD file held in memory decoded at once (decode), a file
or a stream decoded on the library's streaming reader a piece at a time
(read, blocks, Reader), and what a file holds (info)."""
from __future__ import annotations

import ctypes
import io
import mmap
import weakref
from dataclasses import dataclass, field
from typing import Callable, Iterator, List, Optional, Tuple

import numpy as np

from . import _clib
from ._clib import lib as _lib
from ._common import (AudError, AudWarning, as_dtype, dtype_argument, fill_later, integer,
                      raise_status, release_later, wait_all, warn, warning_of)
from ._files import PathOrFile, length_of, open_input, read_piece, wait_ready

# Bytes read from a file at a time by the streaming reader.
_READ_SIZE = 1 << 20
# The PCM bytes a stream's read() takes room for at first while the header's
# claim is not borne out by the chunks: it grows as they come.
_FIRST_ROOM = 1 << 20


def _as_bytes_view(data) -> np.ndarray:
    """Any bytes-like object as a uint8 array over the same memory."""
    try:
        return np.frombuffer(data, dtype=np.uint8)
    except TypeError:
        raise TypeError(f"data must be bytes-like, not {type(data).__name__}") from None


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
    one before, so the samples before start are decoded and not kept."""
    chosen = dtype_argument(dtype)
    start, stop, frames = _span(frames, start, stop)
    out = _out_argument(out, frames)
    if out is not None and frames < 0 and stop is None:
        frames = out.size  # as soundfile: out's length is the frames asked for
    with Reader(file) as reader:
        count = _from_start(start, stop, frames)
        if count is not None:
            reader.seek(start)
            return reader.read(count, chosen, out), reader.samplerate
        # A start or stop counted from the end: the file's length is known
        # once it is decoded whole.
        samples = reader.read(-1, chosen if out is None else out.dtype.newbyteorder("="))
    first, last = _resolve(start, stop, frames, samples.size)
    if out is not None:
        last = min(last, first + out.size)
        result = out[:last - first]
        result[:] = samples[first:last]
    elif last - first >= samples.size // 2:
        return samples[first:last], reader.samplerate
    else:
        result = samples[first:last].copy()
    # The whole file's memory goes back on another thread: unmapping it takes
    # a good part of the decoding's time.
    box = [samples]
    del samples
    release_later(box)
    return result, reader.samplerate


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


# The forms in which the library gives samples, by dtype.
_FORMS = {np.dtype(np.int16): _clib.SAMPLES_INT16, np.dtype(np.int32): _clib.SAMPLES_INT32,
          np.dtype(np.float32): _clib.SAMPLES_FLOAT32, np.dtype(np.float64): _clib.SAMPLES_FLOAT64}
# The files whose readinto is the standard library's own, read straight into
# one piece of memory that is used again for each piece.
_PLAIN_FILES = (io.FileIO, io.BufferedReader)
# More samples than any file holds, as a count the library takes.
_EVERY_SAMPLE = 1 << 60
# A long sound is decoded a piece of this many samples at a time.
_PIECE = 1 << 19
# An int16 array of a long sound is faulted in ahead of the decoding, a
# piece at a time on the package's threads: on the decoding thread the
# first touch of each page costs more than the decoding. The first pieces
# are short, so that the decoding starts soon.
_FIRST_PIECE = 1 << 15
# The other dtypes of a long sound are decoded as int16 into this many
# pieces of memory, used in turn, and each piece is converted into the array
# on the package's threads (faulting its pages in there) while the next is
# decoded.
_SCRATCH_PIECES = 8
# How far ahead of the decoding an int16 array is faulted in, in pieces.
_FAULTED_AHEAD = 16


def _as_int16(samples: np.ndarray) -> np.ndarray:
    """Samples in any of the dtypes as the int16 samples they are (exact)."""
    if samples.dtype == np.int16:
        return samples
    if samples.dtype == np.int32:
        return (samples >> 16).astype(np.int16)
    return np.rint(samples * 32768).astype(np.int16)


def _long(count: int) -> bool:
    return count >= 4 * _PIECE


def _private_map(size: int) -> mmap.mmap:
    # Pages of 4 KiB, mapped here: numpy asks for transparent huge pages for
    # an array this large, and faulting those in stalls on compaction when
    # the machine's memory is fragmented. Private: the shared mapping mmap
    # makes by default is the page cache's, whose faults on several threads
    # at once contend for one lock.
    if hasattr(mmap, "MAP_PRIVATE"):
        return mmap.mmap(-1, size, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
    return mmap.mmap(-1, size)


class _Room:
    """The array a read decodes into (array): a long one in a mapping of its
    own, which grows in place where the system can move its pages (mremap),
    a short one numpy's."""

    def __init__(self, count: int, dtype: np.dtype):
        self._map = _private_map(count * dtype.itemsize) if _long(count) else None
        self.array = np.empty(count, dtype) if self._map is None else \
            np.frombuffer(self._map, dtype)

    def grow(self, count: int, kept: int) -> None:
        """Room for count samples, the first kept of them kept."""
        dtype = self.array.dtype
        if self._map is not None:
            self.array = None  # the mapping's one view, which a resize must not have
            try:
                self._map.resize(count * dtype.itemsize)
                self.array = np.frombuffer(self._map, dtype)
                return
            except (OSError, ValueError, TypeError, SystemError):
                self.array = np.frombuffer(self._map, dtype)
        grown = _Room(count, dtype)
        grown.array[:kept] = self.array[:kept]
        self._map, self.array = grown._map, grown.array


def _pieces(start: int, end: int) -> List[Tuple[int, int]]:
    """[start, end) in pieces of _PIECE samples, the first ones shorter."""
    pieces, size = [], _FIRST_PIECE
    while start < end:
        pieces.append((start, min(end, start + size)))
        start, size = pieces[-1][1], min(_PIECE, 2 * size)
    return pieces


class Reader:
    """An AUD file read as a stream, on the library's streaming reader:
    bytes in a piece at a time, samples out. Use it in `with`:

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
        self._count = ctypes.c_uint64()
        self._piece = None  # the memory a plain file is read into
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
        self._consumed = 0  # the samples given or skipped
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

    @property
    def chunks(self) -> int:
        self._check_open()
        return _lib.aud_reader_chunks(self._handle)

    def tell(self) -> int:
        """The samples read or skipped so far."""
        self._check_open()
        return self._consumed

    def _feed(self) -> None:
        """The next piece of the file to the library, or the end of its input."""
        if type(self._file) in _PLAIN_FILES:
            if self._piece is None:
                self._piece = bytearray(_READ_SIZE)
                self._piece_at = ctypes.addressof(ctypes.c_char.from_buffer(self._piece))
            while True:
                size = self._file.readinto(self._piece)
                if size is not None:
                    break
                wait_ready(self._file, False)  # a non-blocking file with nothing yet
            address = self._piece_at
        else:
            self._input = read_piece(self._file, _READ_SIZE)
            size, address = len(self._input), self._input
        if size:
            _lib.aud_reader_feed(self._handle, address, size)
        else:
            _lib.aud_reader_end_input(self._handle)

    def _issue(self, warning) -> None:
        found = warning_of(warning)
        if self._warn is not None:
            self._warn(found)
        else:
            warn(found)

    def _next(self) -> _clib.Event:
        """The next event that is not a request for input or a warning: input
        is read and fed here, warnings are issued here."""
        event = self._event
        while True:
            self._check_open()
            status = _lib.aud_reader_next(self._handle, None, 0, ctypes.byref(event))
            if status != _clib.OK:
                raise_status(status)
            if event.kind == _clib.EVENT_NEED_INPUT:
                self._feed()
            elif event.kind == _clib.EVENT_WARNING:
                self._issue(event.warning)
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
        decoded before it (as int16); a refusal of the header, found only at
        the end of a stream of unknown length (its size), keeps none, as for
        a file."""
        if _clib.category(self._end_status) == _clib.CATEGORY_HEADER_REFUSAL:
            samples = None
        elif samples is not None:
            samples = _as_int16(samples)
        return AudError(self._end_status, samples, self.samplerate, self._end_offset)

    def _take(self, form: int, address: Optional[int], room: int, itemsize: int = 0) -> int:
        """Up to room samples decoded in form to memory at address (SKIP: only
        counted), fewer only at the stream's end; the samples taken. The
        library decodes many chunks a call, straight into the memory. An
        early end raises _EarlyEnd, the samples taken in self._taken."""
        given = 0
        event, count = self._event, self._count
        try:
            while given < room and not self._ended:
                self._check_open()
                at = None if address is None else address + given * itemsize
                status = _lib.aud_reader_read(self._handle, form, at, room - given,
                                              ctypes.byref(count), ctypes.byref(event))
                if status != _clib.OK:
                    raise_status(status)
                given += count.value
                if event.kind == _clib.EVENT_NEED_INPUT:
                    self._feed()
                elif event.kind == _clib.EVENT_WARNING:
                    self._issue(event.warning)
                elif event.kind == _clib.EVENT_END:
                    self._end(event)
        except _EarlyEnd:
            self._taken = given
            raise
        finally:
            self._consumed += given
        return given

    def _left(self, first: bool = True) -> int:
        """The samples the rest of the file may hold, as its header announces
        them and its length bounds them; for the first room of a stream of
        unknown length, at most _FIRST_ROOM (a header may claim what never
        comes)."""
        pcm = max(0, min(self.out_size, 16 * self.data_size))
        if self.file_length != _clib.LENGTH_UNKNOWN:
            pcm = min(pcm, 16 * self.file_length)
        elif first:
            pcm = min(pcm, _FIRST_ROOM)
        return max(0, pcm // 2 - self._consumed) + 1

    def _fill(self, room: np.ndarray, given: int) -> int:
        """room filled from sample given on, as far as the stream reaches;
        the samples in it then. An early end raises _EarlyEnd, the samples
        taken past given in self._taken."""
        dtype = room.dtype
        if not _long(room.size - given):
            return given + self._take(_FORMS[dtype], room.ctypes.data + given * dtype.itemsize,
                                      room.size - given, dtype.itemsize)
        if dtype == np.int16:
            return self._fill_faulted(room, given)
        return self._fill_converted(room, given)

    def _fill_faulted(self, room: np.ndarray, given: int) -> int:
        pieces = _pieces(given, room.size)
        # Faulted in at most _FAULTED_AHEAD pieces ahead of the decoding, so
        # that a header that claims more than comes makes few pages resident.
        faulting = fill_later(room, pieces[:_FAULTED_AHEAD])
        start = given
        try:
            for k, (_, end) in enumerate(pieces):
                faulting[k].result()
                if k + _FAULTED_AHEAD < len(pieces):
                    faulting += fill_later(room, [pieces[k + _FAULTED_AHEAD]])
                try:
                    given += self._take(_clib.SAMPLES_INT16, room.ctypes.data + 2 * given,
                                        end - given, 2)
                except _EarlyEnd:
                    self._taken += given - start
                    raise
                if self._ended:
                    break
        finally:
            wait_all(faulting)
        return given

    def _fill_converted(self, room: np.ndarray, given: int) -> int:
        from ._threads import pool
        scratch = [np.empty(_PIECE, np.int16) for _ in range(_SCRATCH_PIECES)]
        converting: list = [None] * _SCRATCH_PIECES
        start = given
        try:
            for k, (_, end) in enumerate(_pieces(given, room.size)):
                piece = scratch[k % _SCRATCH_PIECES]
                if converting[k % _SCRATCH_PIECES] is not None:
                    converting[k % _SCRATCH_PIECES].result()
                try:
                    got = self._take(_clib.SAMPLES_INT16, piece.ctypes.data, end - given, 2)
                except _EarlyEnd:
                    got = self._taken
                    as_dtype(piece[:got], room.dtype, room[given:given + got])
                    self._taken = given + got - start
                    raise
                converting[k % _SCRATCH_PIECES] = pool().submit(
                    as_dtype, piece[:got], room.dtype, room[given:given + got])
                given += got
                if self._ended:
                    break
        finally:
            wait_all([f for f in converting if f is not None])
        return given

    def _read_new(self, frames: int, dtype: np.dtype) -> np.ndarray:
        """The next frames samples (-1: all that are left) in a new array: one
        of the size the header announces, grown where the chunks bring
        more, and given back where they bring far less."""
        room = _Room(self._left() if frames < 0 else min(frames, self._left()), dtype)
        given = 0
        try:
            while True:
                given = self._fill(room.array, given)
                if self._ended or given == frames:
                    break
                # Twice as much, or up to what the header claims where that
                # is at most eight times as much: a stream whose chunks bear
                # the claim out soon grows to it.
                size = room.array.size
                grown = max(2 * size, 1 << 16, min(given + self._left(first=False), 8 * size))
                room.grow(grown if frames < 0 else min(frames, grown), given)
        except _EarlyEnd:
            raise self._early_end(room.array[:given + self._taken].copy()) from None
        samples = room.array[:given]
        # A file that brought much less than its header announced gives its
        # memory back.
        return samples.copy() if 2 * given < room.array.size else samples

    def read(self, frames: int = -1, dtype="int16", out: Optional[np.ndarray] = None) -> np.ndarray:
        """The next frames samples (-1: every sample left; with out, as many
        as it holds), fewer at the end of the file, as an array of dtype (as
        for audadpcm.read), or into out (then the part of it filled). The
        library decodes the chunks straight into the array; a stream's array
        grows as the chunks come, from what the header announces where the
        file's length bounds that."""
        self._check_open()
        chosen = dtype_argument(dtype)
        frames = integer(frames, "frames", -1)
        out = _out_argument(out, frames)
        if out is None:
            return self._read_new(frames, chosen)
        if frames < 0:
            frames = out.size
        direct = out.flags.c_contiguous and out.flags.aligned and out.dtype.isnative
        target = out if direct else np.empty(frames, out.dtype.newbyteorder("="))
        given = 0
        try:
            given = self._take(_FORMS[target.dtype], target.ctypes.data, frames,
                               target.dtype.itemsize)
        except _EarlyEnd:
            given = self._taken
            raise self._early_end(target[:given].copy()) from None
        finally:
            if not direct:
                out[:given] = target[:given]
        return out[:given]

    def seek(self, frames: int) -> int:
        """Goes to sample frames from the file's start (at most its end), and
        returns it. Each chunk's state follows from the one before, so a
        seek decodes forward to it, or from the file's start again when it
        lies behind (which a stream that cannot seek cannot do)."""
        self._check_open()
        frames = integer(frames, "frames", 0)
        if frames < self._consumed:
            if self._origin is None:
                raise ValueError("a stream that cannot seek cannot go back")
            self._restart()
        try:
            self._take(_clib.SAMPLES_SKIP, None, frames - self._consumed)
        except _EarlyEnd:
            raise self._early_end(np.zeros(0, np.int16)) from None
        return self._consumed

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
        buffer = np.empty(blocksize, np.int16)
        while left != 0:
            want = blocksize - kept.size
            if left > 0:
                want = min(want, left)
            try:
                got = self._take(_clib.SAMPLES_INT16, buffer.ctypes.data, want, 2)
            except _EarlyEnd:
                raise self._early_end(np.concatenate([kept, buffer[:self._taken]])) from None
            if left > 0:
                left -= got
            if got == 0:
                break  # the overlap alone is no block
            block = np.concatenate([kept, buffer[:got]])
            yield _block_in(block, chosen, blocksize, fill_value)
            if got < want:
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
    Info. The file is decoded to know them, and nothing of it kept; only a
    file that cannot be read raises (OSError)."""
    found: List[AudWarning] = []
    with Reader(file, _warn=found.append, _refuse=False) as reader:
        try:
            reader._take(_clib.SAMPLES_SKIP, None, _EVERY_SAMPLE)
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
