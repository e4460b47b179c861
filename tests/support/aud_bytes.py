"""The bytes of AUD and WAV files, built by hand with struct, for the Python
tests and the reference runs: headers, chunks and whole files, with every
field settable so that a test can break any rule it wants to."""
import math
import struct
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
# The sample of examples/, which meristo wrote.
SPEECH_AUD = (REPO / "examples" / "SPEECH.AUD").read_bytes()


def aud_header(data_size, out_size, rate=22050, flags=2, kind=99):
    return struct.pack("<HIIBB", rate, data_size, out_size, flags, kind)


def aud_chunk(codes, out_size=None, chunk_id=0xDEAF):
    if out_size is None:
        out_size = 4 * len(codes)
    return struct.pack("<HHI", len(codes), out_size, chunk_id) + codes


def aud_file(chunks, out_size=None, **header):
    body = b"".join(chunks)
    if out_size is None:
        out_size = sum(struct.unpack_from("<H", c, 2)[0] for c in chunks)
    return aud_header(len(body), out_size, **header) + body


def codes(count, seed=7):
    return bytes((seed * 37 + i * 53) & 0xFF for i in range(count))


def samples(count, rate=22050):
    return b"".join(
        struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / rate) +
                              3000 * math.sin(2 * math.pi * 1770 * i / rate)))
        for i in range(count))


def riff_chunk(chunk_id, body, declared=None):
    size = len(body) if declared is None else declared
    pad = b"\0" if len(body) % 2 else b""
    return chunk_id + struct.pack("<I", size) + body + pad


def fmt_body(tag=1, channels=1, rate=22050, bits=16, extra=b""):
    align = channels * bits // 8
    return struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + extra


def wav_file(chunks, form=b"WAVE", riff=b"RIFF"):
    body = form + b"".join(chunks)
    return riff + struct.pack("<I", len(body)) + body


def plain_wav(sample_bytes, **fmt):
    return wav_file([riff_chunk(b"fmt ", fmt_body(**fmt)), riff_chunk(b"data", sample_bytes)])
