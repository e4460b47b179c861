"""AUD sound files (one mono stream of 16-bit sound coded as 4-bit IMA ADPCM,
cut into chunks) read and written as numpy arrays, with the bytes of the
tolvane and meristo programs and python-soundfile's calls: read() gives the
samples tolvane decodes, write() the file meristo writes.

    data, samplerate = audadpcm.read("SPEECH.AUD")               # int16
    data, samplerate = audadpcm.read("SPEECH.AUD", dtype="float32")
    audadpcm.write("AGAIN.AUD", data, samplerate)
    for block in audadpcm.blocks("LONG.AUD", 65536): ...
    with audadpcm.SoundFile("LONG.AUD") as f: f.seek(22050); f.read(1024)
    audadpcm.info("CUT.AUD").reason
    print(audadpcm.repair("CUT.AUD", "MENDED.AUD"))        # audkit repair's rules and report

Warnings of a file (a chunk's sizes, the header's PCM size) come through
the warnings module as AudWarning, float samples clipped in a write as
ClipWarning; a file refused, or one that ends early, raises AudError, which
carries the library's status and text, where it came, and for an early end
the samples decoded before it. A bad argument raises TypeError or
ValueError, naming it.

The package calls the audformat shared library (libaudformat.so.4,
audformat.dll) through ctypes: the copy a wheel carries first, else the
system's; AUDFORMAT_LIBRARY names another.
"""
from __future__ import annotations

from ._clib import lib as _lib
from ._common import AudError, AudWarning
from ._files import PathOrFile
from ._reading import Info, Reader, blocks, decode, info, read
from ._repair import Repair, repair
from ._soundfile import SoundFile
from ._version import __version__
from ._writing import ClipWarning, encode, write

__all__ = ["read", "write", "info", "repair", "decode", "encode", "blocks", "Reader", "SoundFile",
           "Info", "Repair",
           "AudError", "AudWarning", "ClipWarning", "PathOrFile", "library_version",
           "__version__"]


def library_version() -> str:
    """The version of the audformat library in use, "major.minor.patch"."""
    return _lib.aud_version_string().decode()
