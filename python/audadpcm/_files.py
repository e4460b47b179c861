"""The files the package reads and writes: a path it opens (and closes), or
the caller's binary file object (left open), read and written with every
answer of the object checked: a short write is written on, a read of the
wrong type refused, a non-blocking file waited for.

A file written to a path is written as audkit writes one: into a temporary
file beside it (beside the file a symbolic link leads to), renamed over the
name once complete, so that the file that was there survives an exception
and a link stays a link. A device or a FIFO the path names is written
directly."""
from __future__ import annotations

import os
import secrets
import select
import stat
from typing import IO, Union

from . import _clib

PathOrFile = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, IO[bytes]]


def _is_path(file) -> bool:
    return isinstance(file, (str, bytes, os.PathLike))


def wait_ready(file, for_writing: bool) -> None:
    """Waits until a non-blocking file can be read or written again; one
    without a descriptor to wait on cannot be waited for."""
    try:
        fd = file.fileno()
    except (AttributeError, OSError, ValueError):
        raise BlockingIOError("the file is non-blocking and not ready, and has no descriptor "
                              "to wait on") from None
    if for_writing:
        select.select([], [fd], [])
    else:
        select.select([fd], [], [])


def open_input(file: PathOrFile):
    """(the binary file to read, whether this opened it)."""
    if _is_path(file):
        return open(file, "rb"), True
    if not hasattr(file, "read"):
        raise TypeError(f"file must be a path or a binary file object, not {type(file).__name__}")
    return file, False


def read_piece(file, size: int) -> bytes:
    """Up to size bytes of the file, b"" at its end, as bytes."""
    while True:
        data = file.read(size)
        if data is None:  # a non-blocking file with nothing yet
            wait_ready(file, False)
            continue
        if isinstance(data, bytes):
            return data
        if isinstance(data, str):
            raise TypeError("the file gives str, not bytes: open it in binary mode ('rb')")
        try:
            return bytes(memoryview(data))
        except TypeError:
            raise TypeError(f"the file's read gives {type(data).__name__}, not bytes") from None


def length_of(file) -> int:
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


def write_all(file, data) -> None:
    """Every byte of data to the file, or an exception: a file object's
    write may take fewer bytes than given (a raw file, a pipe), or none yet
    (None, or BlockingIOError, from a non-blocking one)."""
    view = memoryview(data).cast("B")
    while view.nbytes:
        try:
            written = file.write(view)
        except BlockingIOError as error:
            written = error.characters_written
            if not written:
                wait_ready(file, True)
                continue
        if written is None:
            wait_ready(file, True)
            continue
        if isinstance(written, bool) or not isinstance(written, int) or not \
                0 <= written <= view.nbytes:
            raise OSError(f"the file's write returned {written!r} for {view.nbytes} bytes")
        if written == 0:
            raise OSError(f"the file took none of {view.nbytes} bytes")
        view = view[written:]


def flush_all(file) -> None:
    """What a buffered file object holds, written: a non-blocking one is
    waited for."""
    flush = getattr(file, "flush", None)
    while flush is not None:
        try:
            flush()
            return
        except BlockingIOError:
            wait_ready(file, True)


class Output:
    """Where a file is written: a path (a temporary beside it until commit)
    or the caller's file object. seekable: whether the header can be written
    last, before the chunks; start: the file's position where the AUD file
    begins."""

    def __init__(self, file: PathOrFile):
        self.temporary = None
        self.target = None
        if _is_path(file):
            self._open_path(file)
            self.owned = True
        else:
            if not hasattr(file, "write"):
                raise TypeError("file must be a path or a binary file object, "
                                f"not {type(file).__name__}")
            self.file, self.owned = file, False
        try:
            self.start = self.file.tell() if self.file.seekable() else None
        except (AttributeError, OSError, ValueError):
            self.start = None
        self.seekable = self.start is not None

    def _open_path(self, path) -> None:
        target = os.path.realpath(os.fspath(path))  # where a link leads
        try:
            found = os.stat(target)
        except FileNotFoundError:
            found = None
        if found is not None and not stat.S_ISREG(found.st_mode):
            self.file = open(target, "wb")  # a device, a FIFO: no temporary
            return
        folder, name = os.path.split(target)
        dot = b"." if isinstance(name, bytes) else "."
        for _ in range(100):
            suffix = f".{secrets.token_hex(4)}.part"
            temporary = os.path.join(folder, dot + name + (
                suffix.encode() if isinstance(name, bytes) else suffix))
            try:
                fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
                break
            except FileExistsError:
                continue
        else:
            raise FileExistsError(f"no free temporary name beside {target!r}")
        self.temporary, self.target = temporary, target
        try:
            if found is not None:  # a replacement keeps the file's mode and owner
                os.fchmod(fd, stat.S_IMODE(found.st_mode))
                if (found.st_uid, found.st_gid) != (os.getuid(), os.getgid()):
                    try:
                        os.fchown(fd, found.st_uid, found.st_gid)
                    except OSError:
                        pass
            self.file = os.fdopen(fd, "wb")
        except BaseException:
            os.close(fd)
            os.remove(temporary)
            raise

    def write(self, data) -> None:
        write_all(self.file, data)

    def write_at_start(self, data) -> None:
        """data at the AUD file's first byte, the position kept."""
        end = self.file.tell()
        self.file.seek(self.start)
        write_all(self.file, data)
        self.file.seek(end)

    def commit(self) -> None:
        """The file complete: flushed, and a temporary renamed over its name."""
        if not self.owned:
            flush_all(self.file)
            return
        self.file.close()
        if self.temporary is not None:
            os.replace(self.temporary, self.target)
            self.temporary = None

    def abort(self) -> None:
        """The writing ended in an exception: a temporary is removed, and the
        file under the name stays as it was."""
        if self.owned:
            try:
                self.file.close()
            finally:
                if self.temporary is not None:
                    try:
                        os.remove(self.temporary)
                    except OSError:
                        pass
                    self.temporary = None

