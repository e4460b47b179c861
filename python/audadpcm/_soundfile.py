"""SoundFile: an AUD file open for reading or writing, with soundfile's
calls."""
from __future__ import annotations

import os
import warnings
from typing import Iterator, Optional

import numpy as np

from . import _clib
from ._common import integer, threads_argument
from ._files import Output, PathOrFile
from ._reading import Reader, info
from ._writing import Encoder, rate_of, samples_argument


class SoundFile:
    """An AUD file open for reading (mode 'r') or writing ('w'), as
    soundfile.SoundFile is; use it in `with`.

    Reading: samplerate, frames (the file's length in samples, known once a
    pass over it was made: at the first look, for a file that can seek; None
    for a stream that cannot), channels (1), read(frames, dtype, out),
    blocks(...), seek(frames, whence) and tell(). A seek decodes: each
    chunk's state follows from the one before, so a seek forward decodes to
    the sample, and a seek back decodes from the file's start again
    (docs/performance.md measures one).

    Writing: SoundFile(file, 'w', samplerate=22050); write(samples) as they
    come (any form write() takes), encoded on the library's writer; close()
    writes the header. A path is written into a temporary beside it, renamed
    over the name at close(); an exception inside `with` removes it, and so
    does a file left unclosed (with a ResourceWarning). A file object that
    cannot seek gets the whole file at close(), header first.
    """

    def __init__(self, file: PathOrFile, mode: str = "r", samplerate: Optional[int] = None,
                 channels: Optional[int] = None, threads: Optional[int] = None, channel=None):
        if mode not in ("r", "rb", "w", "wb"):
            raise ValueError(f"mode must be 'r' or 'w', not {mode!r}")
        if channels is not None and integer(channels, "channels", 1, 1) != 1:
            raise ValueError("an AUD file has one channel")
        self.mode = mode[0]
        self.name = file if isinstance(file, (str, bytes, os.PathLike)) else getattr(file, "name",
                                                                                     None)
        self.channels = 1
        self._closed = True
        if self.mode == "r":
            if samplerate is not None:
                raise TypeError("samplerate is the file's own when reading")
            self._reader = Reader(file)
            self._frames = None
            self.samplerate = self._reader.samplerate
            self._source = file
        else:
            self.samplerate = rate_of(samplerate, None)
            self._channel = channel
            self._threads = threads_argument(threads)
            self._output = Output(file)
            self._held = None if self._output.seekable else bytearray()
            try:
                self._encoder = Encoder(self.samplerate, self._threads, _clib.LENGTH_UNKNOWN)
                if self._held is None:
                    self._output.write(self._encoder.header())
            except BaseException:
                self._output.abort()
                raise
        self._closed = False

    # -- both modes
    @property
    def closed(self) -> bool:
        return self._closed

    def _check_open(self) -> None:
        if self._closed:
            raise ValueError("I/O operation on a closed SoundFile")

    def __enter__(self) -> "SoundFile":
        return self

    def __exit__(self, kind, *exc) -> None:
        if kind is not None and self.mode == "w":
            self._abort()
        else:
            self.close()

    def __del__(self):
        if not getattr(self, "_closed", True) and self.mode == "w":
            warnings.warn(f"the SoundFile {self.name!r} was not closed: nothing of it was kept",
                          ResourceWarning, stacklevel=2)
            self._abort()

    def close(self) -> None:
        """Reading: the file is closed. Writing: the last chunk and the
        header are written, and a path's file takes its name."""
        if self._closed:
            return
        self._closed = True
        if self.mode == "r":
            self._reader.close()
            return
        try:
            sink = self._output.write if self._held is None else self._held.extend
            self._encoder.finish(sink)
            header = self._encoder.header()
            if self._held is None:
                self._output.write_at_start(header)
            else:
                self._output.write(header)
                self._output.write(self._held)
            self._output.commit()
        except BaseException:
            self._output.abort()
            raise
        finally:
            self._encoder.free()

    def _abort(self) -> None:
        if self._closed:
            return
        self._closed = True
        try:
            self._output.abort()
        finally:
            self._encoder.free()

    # -- reading
    def _check_mode(self, mode: str) -> None:
        self._check_open()
        if self.mode != mode:
            doing = "reading" if self.mode == "r" else "writing"
            raise ValueError(f"the SoundFile is open for {doing}")

    @property
    def frames(self) -> Optional[int]:
        """The file's length in samples, from a pass over the file (made
        once, on a second reading of it, for a file that can seek)."""
        self._check_mode("r")
        if self._frames is None and self._reader._origin is not None:
            with _Rewound(self._reader._file, self._reader._origin):
                self._frames = info(self._reader._file).samples
        return self._frames

    def __len__(self) -> int:
        frames = self.frames
        if frames is None:
            raise TypeError("a stream that cannot seek has no length before it is read")
        return frames

    def read(self, frames: int = -1, dtype="int16", out: Optional[np.ndarray] = None) -> np.ndarray:
        """The next frames samples (-1: all that are left), as for
        audadpcm.read."""
        self._check_mode("r")
        return self._reader.read(frames, dtype, out)

    def blocks(self, blocksize: int = 65536, overlap: int = 0, frames: int = -1, dtype="int16",
               fill_value=None) -> Iterator[np.ndarray]:
        self._check_mode("r")
        return self._reader.blocks(blocksize, overlap, frames, dtype, fill_value)

    def seek(self, frames: int, whence: int = os.SEEK_SET) -> int:
        """Goes to a sample (whence: SEEK_SET from the start, SEEK_CUR from
        here, SEEK_END from the end) and returns where it is."""
        self._check_mode("r")
        frames = integer(frames, "frames", -(2**63))
        if whence == os.SEEK_CUR:
            frames += self._reader.tell()
        elif whence == os.SEEK_END:
            length = self.frames
            if length is None:
                raise ValueError("a stream that cannot seek has no end to count from")
            frames += length
        elif whence != os.SEEK_SET:
            raise ValueError(f"whence must be SEEK_SET, SEEK_CUR or SEEK_END, not {whence!r}")
        if frames < 0:
            raise ValueError(f"a seek to before the first sample ({frames})")
        return self._reader.seek(frames)

    def tell(self) -> int:
        self._check_mode("r")
        return self._reader.tell()

    # -- writing
    def write(self, data) -> None:
        """Adds samples (as write() takes them) to the file, encoded as they
        come."""
        self._check_mode("w")
        array = samples_argument(data, self._channel)
        sink = self._output.write if self._held is None else self._held.extend
        try:
            self._encoder.add(array, sink)
        except BaseException:
            self._abort()
            raise


class _Rewound:
    """The file at a position for a while, then where it was."""

    def __init__(self, file, position: int):
        self.file, self.position = file, position

    def __enter__(self):
        self.back = self.file.tell()
        self.file.seek(self.position)

    def __exit__(self, *exc):
        self.file.seek(self.back)
