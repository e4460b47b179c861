"""The Python package audadpcm against the programs: read() gives tolvane's
samples and write() meristo's file over tables of inputs, every refusal is an
AudError with the library's status, the streaming forms give what the
whole-file ones give, and the arguments numpy allows are taken as they are."""
import array
import io
import os
import re
import subprocess
import sys
import warnings
from pathlib import Path

import numpy as np
import pytest

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "support"))
import programs  # noqa: E402
from aud_bytes import (SPEECH_AUD, aud_chunk, aud_file, aud_header, codes, plain_wav,  # noqa: E402
                       samples)

import audadpcm  # noqa: E402

# The library's statuses (aud_status of audformat.h) the rows expect.
OK, NOT_AN_AUD_FILE, WRONG_FILE_SIZE, NOT_VALID, UNSUPPORTED, EMPTY = 0, 10, 11, 12, 13, 14
WRONG_CHUNK_ID, CHUNK_TOO_LARGE, TRUNCATED_CHUNK = 15, 16, 17

truncated = aud_chunk(codes(100))[:60]
short_chunk_header = aud_chunk(codes(20)) + b"\xaf\xde"
# name: (AUD bytes, the status the library ends with, the warnings tolvane prints)
AUD_INPUTS = {
    "speech": (SPEECH_AUD, OK, 0),
    "one_chunk": (aud_file([aud_chunk(codes(512))]), OK, 0),
    "cut_with_warning": (aud_file([aud_chunk(codes(100), 396), aud_chunk(codes(50, 3))]), OK, 1),
    "odd_with_warning": (aud_file([aud_chunk(codes(100), 401), aud_chunk(codes(50, 3))]), OK, 1),
    "odd_last_chunk": (aud_file([aud_chunk(codes(100), 399)]), OK, 1),
    "filled_past_codes": (aud_file([aud_chunk(codes(100), 408)]), OK, 0),
    "no_codes_filled": (aud_file([aud_chunk(codes(10)), aud_chunk(b"", 6)]), OK, 0),
    "wrong_output_size": (aud_file([aud_chunk(codes(512)), aud_chunk(codes(30))], out_size=99999),
                          OK, 1),
    "largest_chunk": (aud_file([aud_chunk(codes(100), 65520)]), OK, 0),
    "header_says_less": (aud_file([aud_chunk(codes(512)), aud_chunk(codes(30))], out_size=10), OK, 1),
    "not_an_aud": (SPEECH_AUD[:11], NOT_AN_AUD_FILE, 0),
    "wrong_file_size": (SPEECH_AUD + b"\0", WRONG_FILE_SIZE, 0),
    "flags_1": (aud_file([aud_chunk(codes(64))], flags=1), NOT_VALID, 0),
    "type_2": (aud_file([aud_chunk(codes(64))], kind=2), NOT_VALID, 0),
    "flags_0": (aud_file([aud_chunk(codes(64))], flags=0), UNSUPPORTED, 0),
    "type_1": (aud_file([aud_chunk(codes(64))], kind=1), UNSUPPORTED, 0),
    "empty": (aud_header(0, 0), EMPTY, 0),
    "wrong_chunk_id": (aud_file([aud_chunk(codes(512)), aud_chunk(codes(64), chunk_id=0x0100DEAF)]),
                       WRONG_CHUNK_ID, 0),
    "chunk_too_large": (aud_file([aud_chunk(codes(512)), aud_chunk(codes(100), 65521)]),
                        CHUNK_TOO_LARGE, 0),
    "codes_cut_short": (aud_header(len(truncated), 400) + truncated, TRUNCATED_CHUNK, 0),
    "chunk_header_cut_short": (aud_header(len(short_chunk_header), 80) + short_chunk_header,
                               TRUNCATED_CHUNK, 0),
}
DECODED = {name: row for name, row in AUD_INPUTS.items() if row[1] == OK or row[1] >= 15}
# Where the chunk that ends a file early starts: after the header and the
# chunks before it.
ENDING_OFFSETS = {"wrong_chunk_id": 12 + 520, "chunk_too_large": 12 + 520, "codes_cut_short": 12,
                  "chunk_header_cut_short": 12 + 28}


def whole_samples(pcm):
    """The samples of tolvane's PCM as a WAV reader gives them: whole
    samples, an odd last byte none."""
    return pcm[:len(pcm) // 2 * 2]


def read_all(function, *args):
    """(samples or None, AudError or None, warnings) of one call."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            result, error = function(*args), None
        except audadpcm.AudError as e:
            result, error = None, e
    return result, error, [w.message for w in caught]


@pytest.mark.parametrize("name", AUD_INPUTS)
def test_reading_gives_tolvanes_samples_warnings_and_endings(name, tmp_path):
    aud, status, warning_count = AUD_INPUTS[name]
    tolvane_status, console, wav = programs.tolvane(aud)
    path = tmp_path / "X.AUD"
    path.write_bytes(aud)
    for source in (path, str(path), io.BytesIO(aud)):
        result, error, found = read_all(audadpcm.read, source)
        assert all(isinstance(w, audadpcm.AudWarning) for w in found)
        assert len(found) == warning_count == len(re.findall(rb"(worng|Wrong Output)", console))
        if status == OK:
            assert error is None and tolvane_status == 0
            decoded, rate = result
            assert decoded.dtype == np.int16 and rate == 22050
            assert decoded.astype("<i2").tobytes() == whole_samples(programs.wav_pcm(wav))
        else:
            assert error is not None and error.status == status
            assert error.text == audadpcm.AudError(status).text and error.text in str(error)
            if status >= WRONG_CHUNK_ID:
                # An early end: the samples of every chunk before it, as
                # tolvane wrote them, and where the chunk that ended it is.
                pcm = programs.wav_pcm(wav)
                assert error.samples.astype("<i2").tobytes() == whole_samples(pcm)
                assert tolvane_status == (100 if status == TRUNCATED_CHUNK else 1)
                assert error.offset == ENDING_OFFSETS[name]
                assert f"at byte {ENDING_OFFSETS[name]}" in str(error)
            else:
                assert error.samples is None and tolvane_status == 1


def stream(source, blocksize=65536):
    """(the blocks yielded, then the samples left in the AudError or none;
    the AudError or None; the warnings) of blocks() over source."""
    got, error = [], None
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            for block in audadpcm.blocks(source, blocksize):
                got.append(block)
        except audadpcm.AudError as e:
            error = e
            if e.samples is not None:
                got.append(e.samples)
    whole = np.concatenate(got) if got else np.zeros(0, np.int16)
    return got, whole, error, [str(w.message) for w in caught]


@pytest.mark.parametrize("name", DECODED)
@pytest.mark.parametrize("blocksize", [1, 7, 1024, 1 << 20])
def test_blocks_give_the_samples_and_warnings_of_the_whole_file(name, blocksize):
    aud, status, _ = DECODED[name]
    whole, whole_error, whole_warnings = read_all(audadpcm.decode, aud)
    expected = whole[0] if whole else whole_error.samples
    got, joined, error, found = stream(io.BytesIO(aud), blocksize)
    assert (error.status if error else OK) == status
    assert all(block.size == blocksize for block in got[:-1] if error is None)
    assert np.array_equal(joined, expected)
    assert found == [str(w) for w in whole_warnings]


class Pipe(io.RawIOBase):
    """A stream that cannot tell its length, delivering a few bytes a read."""

    def __init__(self, data, piece):
        self.data, self.at, self.piece = data, 0, piece

    def readable(self):
        return True

    def read(self, size=-1):
        size = self.piece if size < 0 else min(size, self.piece)
        out = self.data[self.at:self.at + size]
        self.at += len(out)
        return out


# The rows whose sound outgrows what the header and the codes announce make
# read() of a stream grow its array.
@pytest.mark.parametrize("name", ["speech", "odd_last_chunk", "largest_chunk", "header_says_less",
                                  "wrong_file_size", "codes_cut_short"])
def test_a_stream_of_unknown_length_in_small_pieces_reads_as_the_whole_file(name):
    aud, status, _ = AUD_INPUTS[name]
    whole, whole_error, _ = read_all(audadpcm.decode, aud)
    expected = whole[0] if whole else whole_error.samples
    for piece in (1, 7, 4096):
        _, joined, error, _ = stream(Pipe(aud, piece))
        assert (error.status if error else OK) == status
        assert expected is None or np.array_equal(joined, expected)
        result, error, _ = read_all(audadpcm.read, Pipe(aud, piece))
        assert (error.status if error else OK) == status
        got = result[0] if result else error.samples
        assert (got is None) == (expected is None) and (got is None or np.array_equal(got, expected))


def test_reader_in_with_tells_the_header_and_counts_chunks():
    with audadpcm.Reader(io.BytesIO(SPEECH_AUD)) as reader:
        assert (reader.rate, reader.data_size, reader.out_size) == (22050, len(SPEECH_AUD) - 12,
                                                                      22052)
        assert np.array_equal(np.concatenate(list(reader.blocks(5000))),
                              audadpcm.decode(SPEECH_AUD)[0])
        assert reader.chunks == 11 and reader.pcm_bytes == 22052


def tone(count):
    return np.frombuffer(samples(count), dtype="<i2").astype(np.int16)


clamps = np.tile(np.array([32767, 32767, -32768, -32768, 0], dtype=np.int16), 500)
# name: (samples, rate)
WAV_INPUTS = {
    "empty": (np.zeros(0, np.int16), 22050),
    "one_sample": (np.array([-1234], np.int16), 22050),
    "one_block": (tone(1024), 22050),
    "odd_last_block": (tone(1027), 22050),
    "three_blocks": (tone(3072), 8000),
    "clamps": (clamps, 65535),
    "lowest_rate": (tone(300), 1),
    "rate_0": (tone(300), 0),
    # On threads, in windows of 2M samples, taken in several pieces each.
    "several_windows": ((np.sin(np.arange(2_500_001) * 0.0627) * 12000).astype(np.int16), 22050),
}


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.written = b""

    def writable(self):
        return True

    def write(self, data):
        self.written += bytes(data)
        return len(data)


@pytest.mark.parametrize("name", WAV_INPUTS)
def test_writing_gives_meristos_file(name, tmp_path):
    sound, rate = WAV_INPUTS[name]
    status, _, aud = programs.meristo(plain_wav(sound.astype("<i2").tobytes(), rate=rate))
    assert status == 0
    assert audadpcm.encode(sound, rate) == aud
    assert audadpcm.encode(sound, rate, threads=3) == aud
    audadpcm.write(tmp_path / "X.AUD", sound, rate)
    assert (tmp_path / "X.AUD").read_bytes() == aud
    # A file object from its position on, and one that cannot seek (a pipe),
    # which gets the header first.
    out = io.BytesIO(b"xyz")
    out.seek(3)
    audadpcm.write(out, sound, rate)
    assert out.getvalue() == b"xyz" + aud
    pipe = Unseekable()
    audadpcm.write(pipe, sound, rate)
    assert pipe.written == aud
    # And back: what tolvane decodes of it.
    if sound.size:
        _, _, wav = programs.tolvane(aud)
        assert audadpcm.decode(aud)[0].astype("<i2").tobytes() == programs.wav_pcm(wav)


def odd_address(sound):
    """The same int16 samples at an odd address, as numpy allows."""
    raw = np.zeros(2 * sound.size + 1, np.uint8)
    view = raw[1:].view(np.int16)
    view[:] = sound
    assert view.ctypes.data % 2 == 1
    return view


SOUND = tone(2500)
# Every form of the same samples: each gives the bytes of the plain int16 array.
SAMPLE_FORMS = {
    "odd_address": lambda: odd_address(SOUND),
    "strided": lambda: np.repeat(SOUND, 2)[::2],
    "big_endian": lambda: SOUND.astype(">i2"),
    "int32": lambda: SOUND.astype(np.int32),
    "uint8_range": lambda: (SOUND & 0x7F).astype(np.uint8),
    "list": lambda: SOUND.tolist(),
    "array_h": lambda: array.array("h", SOUND.tolist()),
    "bytes": lambda: SOUND.astype("<i2").tobytes(),
    "bytearray": lambda: bytearray(SOUND.astype("<i2").tobytes()),
}


@pytest.mark.parametrize("form", SAMPLE_FORMS)
def test_every_form_of_samples_gives_the_bytes_of_the_int16_array(form):
    given = SAMPLE_FORMS[form]()
    plain = SOUND & 0x7F if form == "uint8_range" else SOUND
    assert audadpcm.encode(given, 22050) == audadpcm.encode(plain, 22050)


@pytest.mark.parametrize("samples_given, rate, error", [
    (np.zeros((10, 2), np.int16), 22050, ValueError),
    (np.zeros(10, np.complex64), 22050, TypeError),
    (np.array([0, 32768], np.int32), 22050, ValueError),
    (np.array([-32769], np.int64), 22050, ValueError),
    (b"\0\0\0", 22050, ValueError),
    (SOUND, -1, ValueError),
    (SOUND, 65536, ValueError),
])
def test_samples_and_rates_no_aud_file_can_hold_are_refused(samples_given, rate, error, tmp_path):
    with pytest.raises(error):
        audadpcm.write(tmp_path / "X.AUD", samples_given, rate)
    assert not (tmp_path / "X.AUD").exists()


def test_versions():
    cmake = (REPO / "CMakeLists.txt").read_text()
    assert audadpcm.__version__ == re.search(r"project\(tolvane_meristo VERSION ([0-9.]+)",
                                              cmake).group(1)
    library = (REPO / "audformat" / "CMakeLists.txt").read_text()
    assert audadpcm.library_version() == re.search(r"set\(AUDFORMAT_VERSION ([0-9.]+)\)",
                                                    library).group(1)


def test_a_56_minute_file_decodes_in_under_three_times_its_pcm(tmp_path):
    # 56 minutes at 22050 Hz; the decoding runs in a process of its own, so
    # that its peak resident memory is its own.
    count = 56 * 60 * 22050
    sound = np.sin(np.arange(count, dtype=np.float32) * np.float32(0.0627)) * 12000
    aud = tmp_path / "LONG.AUD"
    audadpcm.write(aud, sound.astype(np.int16), 22050)
    del sound
    # A forked child starts with its parent's peak: it is reset first.
    script = ("import re, sys, audadpcm\n"
              "def peak():\n"
              "    status = open('/proc/self/status').read()\n"
              "    return int(re.search(r'VmHWM:\\s+(\\d+) kB', status).group(1))\n"
              "open('/proc/self/clear_refs', 'w').write('5')\n"
              "before = peak()\n"
              "samples, rate = audadpcm.read(sys.argv[1])\n"
              "assert samples.size == int(sys.argv[2]), samples.size\n"
              "print(before, peak())\n")
    done = subprocess.run([sys.executable, "-c", script, str(aud), str(count)], check=True,
                          capture_output=True, text=True, env=os.environ)
    before, peak = (int(k) * 1024 for k in done.stdout.split())
    assert peak < 3 * 2 * count, (f"peak {peak / 2**20:.0f} MiB ({before / 2**20:.0f} MiB before "
                                  f"reading) for {2 * count / 2**20:.0f} MiB of PCM")
