"""repair(): an AUD file whose header does not match its chunks written
anew, by the library's rules of what a repair keeps (aud_repair_*, the
rules audkit repair applies), with audkit's report."""
from __future__ import annotations

import ctypes
import os
from dataclasses import dataclass
from typing import Callable, Optional

from . import _clib
from ._clib import lib as _lib
from ._files import Output, PathOrFile, open_input


@dataclass
class Repair:
    """What a repair kept, mended, cut and dropped (or would, for a dry
    run). done: whether a file was written; needed: whether the file was
    not consistent already; refusal: why it cannot be repaired (its header
    refused, or no whole chunk), else None; text: audkit repair's report.
    kept, mended, dropped: chunks; dropped_bytes: those chunks' bytes;
    end: where the bytes dropped at the end start (the file's length when
    none are); data_size, pcm_bytes: the repaired header's sizes; the
    header's sizes before: old_data_size, old_out_size."""
    done: bool = False
    needed: bool = True
    refusal: Optional[str] = None
    text: str = ""
    kept: int = 0
    mended: int = 0
    dropped: int = 0
    dropped_bytes: int = 0
    end: int = 0
    data_size: int = 0
    pcm_bytes: int = 0
    old_data_size: int = 0
    old_out_size: int = 0
    file_header: bytes = b""
    _first_mended: tuple = (0, 0)
    _first_dropped: tuple = (0, 0)
    _shortened: Optional[tuple] = None
    _end_reason: int = 0
    _length: int = 0

    def __str__(self) -> str:
        return self.text


class _Windows:
    """The bytes of the file from an offset on that the walk asks for."""

    def __init__(self, file, length: int):
        self.file, self.length = file, length

    def at(self, offset: int) -> ctypes.Array:
        want = min(_clib.REPAIR_WINDOW, self.length - offset)
        self.file.seek(offset)
        data = self.file.read(want)
        if len(data) != want:
            raise OSError("the file changed while read")
        return (ctypes.c_uint8 * want).from_buffer_copy(data)


def _walk(file, length: int, sink: Optional[Callable[[bytes], None]]) -> Repair:
    plan = Repair(_length=length)
    windows = _Windows(file, length)
    walk = _clib.RepairWalk()
    start = windows.at(0)
    if _lib.aud_repair_start(start, len(start), length, ctypes.byref(walk)) != _clib.OK:
        raise OSError("the file changed while read")
    if walk.action == _clib.REPAIR_END:
        plan.refusal = "cannot repair it: " + _clib.strerror(walk.reason)
        return plan
    header = bytes(start[:12])
    plan.old_data_size = int.from_bytes(header[2:6], "little")
    plan.old_out_size = int.from_bytes(header[6:10], "little")
    unchanged = True
    while True:
        window = windows.at(walk.offset)
        if _lib.aud_repair_next(window, len(window), length, ctypes.byref(walk)) != _clib.OK:
            raise OSError("the file changed while read")
        action = walk.action
        if action in (_clib.REPAIR_KEEP, _clib.REPAIR_MEND, _clib.REPAIR_SHORTEN):
            plan.kept += 1
            if action == _clib.REPAIR_MEND:
                if plan.mended == 0:
                    plan._first_mended = (walk.chunk_offset, walk.reason)
                plan.mended += 1
            if action == _clib.REPAIR_SHORTEN:
                plan._shortened = (walk.chunk_offset, walk.comp_size)
            if action != _clib.REPAIR_KEEP:
                unchanged = False
            if sink is not None:
                sink(bytes(walk.chunk_header) + bytes(window[8:8 + walk.comp_size]))
        elif action == _clib.REPAIR_DROP:
            if plan.dropped == 0:
                plan._first_dropped = (walk.chunk_offset, walk.reason)
            plan.dropped += 1
            plan.dropped_bytes += 8 + walk.comp_size
            unchanged = False
        else:
            plan.end, plan._end_reason = walk.offset, walk.reason
            plan.data_size, plan.pcm_bytes = walk.data_size, walk.pcm_bytes
            plan.file_header = bytes(walk.file_header)
            plan.needed = not (unchanged and walk.offset == length and
                               plan.file_header == header)
            return plan


def _report(plan: Repair, done: bool) -> str:
    """audkit repair's report of a repair made (done) or one a dry run
    would make."""
    def verb(past: str, present: str) -> str:
        return past if done else present

    def at(offset: int) -> str:
        return f"at byte {offset}"

    text = (("repaired: " if done else "would repair: ") + verb("kept ", "keep ") +
            f"{plan.kept} chunks ({plan.data_size} bytes, "
            f"{_clib.sample_count(plan.pcm_bytes)} samples)")
    offset, reason = plan._first_mended
    if plan.mended == 1:
        text += (", " + verb("mended", "mend") + f" the chunk header {at(offset)} "
                 f"({_clib.strerror(reason)})")
    elif plan.mended > 1:
        text += (", " + verb("mended ", "mend ") + f"{plan.mended} chunk headers (the first "
                 f"{at(offset)}: {_clib.strerror(reason)})")
    if plan._shortened is not None:
        text += (f", cut the chunk {at(plan._shortened[0])} to the {plan._shortened[1]} "
                 "code bytes the file holds")
    offset, reason = plan._first_dropped
    if plan.dropped == 1:
        text += (", " + verb("dropped", "drop") + f" the chunk {at(offset)} "
                 f"({plan.dropped_bytes} bytes: {_clib.strerror(reason)})")
    elif plan.dropped > 1:
        text += (", " + verb("dropped ", "drop ") + f"{plan.dropped} chunks ({plan.dropped_bytes} "
                 f"bytes; the first {at(offset)}: {_clib.strerror(reason)})")
    if plan.end < plan._length:
        text += (", " + verb("dropped ", "drop ") + f"{plan._length - plan.end} bytes from byte "
                 f"{plan.end} ({_clib.strerror(plan._end_reason)})")
    text += ("; the header " + verb("said", "says") + f" dataSize {plan.old_data_size}, outSize "
             f"{plan.old_out_size}, it " + verb("now says ", "would say ") +
             f"{plan.data_size}, {plan.pcm_bytes}")
    if not done:
        text += "; nothing written"
    return text


def repair(file: PathOrFile, out: Optional[PathOrFile] = None, dry_run: bool = False) -> Repair:
    """Writes anew an AUD file whose header does not match its chunks, as
    audkit repair does: the whole chunks there are, in their order (a
    damaged chunk header mended where its sizes lead on, a cut last chunk's
    codes kept as a shorter chunk, what leads nowhere dropped), under the
    header computed from them. file: a path or a binary file object that can
    seek (read from its start); out: where to write (None: file itself, in
    place, through a temporary renamed over it); dry_run: say what would be
    done, write nothing. Returns the Repair, whose text is audkit's report;
    a file that cannot be repaired gives one with its refusal (nothing
    written). A file consistent already is left alone."""
    source, owned = open_input(file)
    try:
        if not source.seekable():
            raise ValueError("repair needs a file it can read twice, not a pipe")
        length = source.seek(0, os.SEEK_END)
        plan = _walk(source, length, None)
        if plan.refusal is not None:
            plan.text = plan.refusal
            return plan
        if not plan.needed:
            plan.text = ("consistent already; nothing to do" if dry_run
                         else "consistent already; left alone")
            return plan
        if plan.kept == 0:
            plan.refusal = "cannot repair it: no whole chunk"
            if plan.end < length:
                plan.refusal += (f"; {_clib.strerror(plan._end_reason)} (the chunk at byte "
                                 f"{plan.end})")
            plan.text = plan.refusal
            return plan
        if dry_run:
            plan.text = _report(plan, False)
            return plan
        target = out if out is not None else file
        if target is file and not owned:
            raise ValueError("a file object is repaired into out=, not in place")
        output = Output(target)
        try:
            output.write(plan.file_header)
            written = _walk(source, length, output.write)
            if written.file_header != plan.file_header:
                raise OSError("the file changed while read")
            if owned:
                source.close()
            output.commit()
        except BaseException:
            output.abort()
            raise
        plan.done = True
        plan.text = _report(plan, True)
        return plan
    finally:
        if owned:
            source.close()
