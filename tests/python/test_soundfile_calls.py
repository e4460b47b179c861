"""The package with python-soundfile's call shapes: read's dtypes, frames,
start, stop and out; blocks' overlap, frames and fill_value; SoundFile read
in pieces and seeking, and written in pieces; write of floats (audkit's
rule) and of frames x channels. Each checked against the plain int16 read
or encode, which the other tests check against tolvane and meristo."""
import io
import sys
import warnings
from pathlib import Path

import numpy as np
import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))
from aud_bytes import SPEECH_AUD, aud_chunk, aud_file, codes  # noqa: E402

import audadpcm  # noqa: E402

WHOLE = audadpcm.decode(SPEECH_AUD)[0]  # 11026 samples
ODD = aud_file([aud_chunk(codes(100), 401), aud_chunk(codes(50, 3))])
ENDS_EARLY = aud_file([aud_chunk(codes(100)), aud_chunk(codes(50, 3), chunk_id=0x1234)])


class Pipe(io.RawIOBase):
    """A stream that cannot seek nor tell its length."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def readable(self):
        return True

    def readinto(self, room):
        n = min(len(room), len(self.data) - self.at, 777)
        room[:n] = self.data[self.at:self.at + n]
        self.at += n
        return n


def sources(data, tmp_path):
    path = tmp_path / "X.AUD"
    path.write_bytes(data)
    return {"path": path, "file": io.BytesIO(data), "pipe": Pipe(data)}


@pytest.mark.parametrize("dtype, scale", [("int16", 1), ("int32", 65536),
                                          ("float32", 1 / 32768), ("float64", 1 / 32768)])
def test_read_gives_each_dtype_as_soundfile_scales_it(dtype, scale, tmp_path):
    for name, source in sources(SPEECH_AUD, tmp_path).items():
        data, rate = audadpcm.read(source, dtype=dtype)
        assert data.dtype == np.dtype(dtype) and rate == 22050, name
        assert np.array_equal(data, (WHOLE.astype(np.float64) * scale).astype(dtype)), name
    # out as given, every other element of a longer array, and in the other
    # byte order: filled as far as the samples go, the rest left as it was.
    for kind in ["plain", "strided", "swapped"]:
        out = np.full(20000, 7, dtype=dtype)
        if kind == "strided":
            out = np.full(40000, 7, dtype=dtype)[::2]
        elif kind == "swapped":
            out = out.astype(out.dtype.newbyteorder())
        data, _ = audadpcm.read(tmp_path / "X.AUD", out=out)
        assert np.shares_memory(data, out) and data.size == WHOLE.size, kind
        expected = (WHOLE.astype(np.float64) * scale).astype(dtype)
        assert np.array_equal(out[:WHOLE.size], expected) and (out[WHOLE.size:] == 7).all(), kind
        # A file that ends early fills out with what came before the end.
        (tmp_path / "E.AUD").write_bytes(ENDS_EARLY)
        out[:] = 7
        with pytest.raises(audadpcm.AudError) as ended:
            audadpcm.read(tmp_path / "E.AUD", out=out)
        kept = ended.value.samples
        assert kept.size == 200 and np.array_equal(out[:200], (kept * scale).astype(dtype)), kind
        assert (out[200:] == 7).all(), kind


# (frames, start, stop): the samples they take, as slices of the whole read.
SPANS = [(-1, 0, None, slice(None)), (100, 0, None, slice(0, 100)),
         (100, 11000, None, slice(11000, 11026)), (-1, 5000, 6000, slice(5000, 6000)),
         (-1, 20000, None, slice(20000, None)), (0, 10, None, slice(10, 10)),
         (-1, 7, 3, slice(7, 7)), (-1, -100, None, slice(-100, None)),
         (50, -100, None, slice(-100, -50)), (-1, 10, -10, slice(10, -10))]


@pytest.mark.parametrize("frames, start, stop, taken", SPANS)
def test_frames_start_and_stop_take_what_the_slice_takes(frames, start, stop, taken, tmp_path):
    for name, source in sources(SPEECH_AUD, tmp_path).items():
        data, _ = audadpcm.read(source, frames=frames, start=start, stop=stop)
        assert np.array_equal(data, WHOLE[taken]), name
        if start >= 0 and (stop is None or stop >= 0):
            got = list(audadpcm.blocks(sources(SPEECH_AUD, tmp_path)[name], 4000, frames=frames,
                                       start=start, stop=stop))
            joined = np.concatenate(got) if got else np.zeros(0, np.int16)
            assert np.array_equal(joined, WHOLE[taken]), name


@pytest.mark.parametrize("blocksize, overlap, fill", [(4096, 0, None), (4096, 1000, None),
                                                     (1000, 999, None), (3000, 0, -1),
                                                     (5000, 250, 0)])
def test_blocks_overlap_and_fill_as_soundfile(blocksize, overlap, fill):
    got = list(audadpcm.blocks(io.BytesIO(SPEECH_AUD), blocksize, overlap, fill_value=fill))
    expected, at = [], 0
    while True:
        block = WHOLE[at:at + blocksize]
        if fill is not None and block.size < blocksize:
            block = np.concatenate([block, np.full(blocksize - block.size, fill, np.int16)])
        expected.append(block)
        at += blocksize - overlap
        if at + overlap >= WHOLE.size:
            break
    assert [b.tolist() for b in got] == [b.tolist() for b in expected]


def test_a_soundfile_reads_in_pieces_seeks_and_tells(tmp_path):
    path = tmp_path / "X.AUD"
    path.write_bytes(SPEECH_AUD)
    with audadpcm.SoundFile(path) as f:
        assert (f.samplerate, f.channels, f.frames, len(f)) == (22050, 1, WHOLE.size, WHOLE.size)
        pieces = [f.read(1000) for _ in range(13)]
        assert np.array_equal(np.concatenate(pieces), WHOLE)
        assert [p.size for p in pieces[-3:]] == [1000, 26, 0]
        assert f.tell() == WHOLE.size
        assert f.seek(5000) == 5000 and np.array_equal(f.read(10), WHOLE[5000:5010])
        assert f.seek(-10, 1) == 5000 and np.array_equal(f.read(3, dtype="float32"),
                                                         WHOLE[5000:5003] / 32768)
        assert f.seek(-6, 2) == WHOLE.size - 6 and np.array_equal(f.read(), WHOLE[-6:])
        assert f.seek(99999) == WHOLE.size and f.read().size == 0
    with pytest.raises(ValueError):
        f.read(1)
    # A stream that cannot seek reads, and skips forward, but has no length.
    with audadpcm.SoundFile(Pipe(SPEECH_AUD)) as f:
        assert f.frames is None and f.seek(7) == 7
        assert np.array_equal(f.read(5), WHOLE[7:12])
        with pytest.raises(ValueError):
            f.seek(0)


def test_an_odd_pcm_ends_on_its_last_whole_sample_everywhere(tmp_path):
    # 601 bytes of PCM: 300 samples, the odd byte none (as a WAV reader of
    # tolvane's file sees it).
    with audadpcm.SoundFile(io.BytesIO(ODD)) as f:
        assert f.frames == 300 and f.read().size == 300
    assert audadpcm.read(io.BytesIO(ODD))[0].size == 300
    assert sum(b.size for b in audadpcm.blocks(io.BytesIO(ODD), 7)) == 300


@pytest.mark.parametrize("cut", [[11026], [1, 1023, 1], [4096, 4096, 2834], [5] * 2205 + [1]])
def test_a_soundfile_written_in_pieces_is_the_file_write_writes(cut, tmp_path):
    expected = audadpcm.encode(WHOLE, 22050)
    pieces = np.split(WHOLE, np.cumsum(cut)[:-1])
    with audadpcm.SoundFile(tmp_path / "X.AUD", "w", samplerate=22050) as f:
        for piece in pieces:
            f.write(piece)
        assert not (tmp_path / "X.AUD").exists()  # named once complete
    assert (tmp_path / "X.AUD").read_bytes() == expected

    class Unseekable(io.RawIOBase):
        def __init__(self):
            self.got = bytearray()

        def writable(self):
            return True

        def write(self, data):
            self.got += data
            return len(data)

    pipe = Unseekable()
    with audadpcm.SoundFile(pipe, "w", samplerate=22050) as f:
        for piece in pieces:
            f.write(piece)
    assert bytes(pipe.got) == expected


# (floats given, the samples written): times 32768, halves away from zero,
# clipped at the rails.
FLOATS = [([0.0, 1 / 65536, -1 / 65536, 1.5 / 32768, -2.5 / 32768], [0, 1, -1, 2, -3]),
          ([0.49999 / 32768, -0.49999 / 32768], [0, 0]),
          ([1.0, -1.0, 32767 / 32768, 2.0, -np.inf, np.inf], [32767, -32768, 32767, 32767,
                                                               -32768, 32767])]


@pytest.mark.parametrize("dtype", ["float32", "float64"])
@pytest.mark.parametrize("given, written", FLOATS)
def test_floats_are_written_by_audkits_rule(given, written, dtype):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        aud = audadpcm.encode(np.array(given, dtype), 22050)
    assert aud == audadpcm.encode(np.array(written, np.int16), 22050)
    clipped = sum(not -32768.5 < x * 32768 < 32767.5 for x in given)
    found = [w.message for w in caught if isinstance(w.message, audadpcm.ClipWarning)]
    assert [w.clipped for w in found] == ([clipped] if clipped else [])
    assert not found or str(found[0]) == f"clipped {clipped} samples"
    with pytest.raises(ValueError, match="NaN"):
        audadpcm.encode(np.array([0.0, np.nan]), 22050)


def test_frames_of_channels_are_refused_unless_a_channel_is_chosen():
    stereo = np.stack([WHOLE, WHOLE // 2 + 1], axis=1)
    with pytest.raises(ValueError, match="channel=0 to 1.*channel='mix'"):
        audadpcm.encode(stereo, 22050)
    assert audadpcm.encode(stereo, 22050, channel=1) == audadpcm.encode(WHOLE // 2 + 1, 22050)
    # The mean, halves away from zero, as audkit mixes.
    pair = np.array([[1, 2], [-1, -2], [3, 4], [-32768, 32767]], np.int16)
    assert audadpcm.encode(pair, 22050, channel="mix") == audadpcm.encode(
        np.array([2, -2, 4, -1], np.int16), 22050)
    floats = np.array([[0.5, 0.25], [1.0, 1.0]])
    assert audadpcm.encode(floats, 22050, channel="mix") == audadpcm.encode(
        np.array([12288, 32767], np.int16), 22050)
    with pytest.raises(ValueError, match="channel"):
        audadpcm.encode(stereo, 22050, channel=2)
    assert audadpcm.encode(WHOLE[:, None], 22050) == audadpcm.encode(WHOLE, 22050)


# A file long enough that read decodes it a piece at a time into an array
# faulted in ahead (int16) or converted from int16 pieces on threads (the
# others), sized from the header's outSize: as the chunks bring it, headers
# that say less (the array grows) or more (it is given back) than they
# bring, a file whose chunk 770 has a wrong id (it ends there), and a pipe,
# whose array starts small.
LONG = np.tile(WHOLE, 200)  # 2.2M samples
LONG_AUD = audadpcm.encode(LONG, 22050)
SCALES = {"int16": 1, "int32": 65536, "float32": 1 / 32768, "float64": 1 / 32768}


def _long_file(claim, damaged):
    aud = bytearray(LONG_AUD)
    if claim is not None:
        aud[6:10] = claim.to_bytes(4, "little")
    if damaged is not None:
        aud[12 + 520 * damaged + 4] ^= 0x01  # every chunk but the last is 520 bytes
    return bytes(aud)


@pytest.mark.parametrize("claim, damaged", [(None, None), (2 * LONG.size - 2048, None),
                                            (2 * LONG.size + 5_000_000, None), (None, 770)])
@pytest.mark.parametrize("dtype", list(SCALES))
def test_a_long_read_in_each_dtype_is_the_whole_file_decode_scaled(claim, damaged, dtype,
                                                                    tmp_path):
    aud = _long_file(claim, damaged)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", audadpcm.AudWarning)
        try:
            expected, ending = audadpcm.decode(aud)[0], None
        except audadpcm.AudError as error:
            expected, ending = error.samples, error
        for name, source in sources(aud, tmp_path).items():
            try:
                data, _ = audadpcm.read(source, dtype=dtype)
                assert ending is None, name
            except audadpcm.AudError as error:
                assert ending is not None and error.offset == ending.offset == 12 + 520 * damaged, \
                    name
                assert np.array_equal(error.samples, expected), name
                continue
            assert data.dtype == np.dtype(dtype), name
            assert np.array_equal(data, (expected * SCALES[dtype]).astype(dtype)), name


@pytest.mark.parametrize("dtype", ["int16", "float32"])
def test_a_span_of_a_long_file_is_its_slice_of_the_whole(dtype, tmp_path):
    (tmp_path / "L.AUD").write_bytes(LONG_AUD)
    whole = audadpcm.decode(LONG_AUD)[0]
    for start, frames in [(1, 2_100_000), (1_000_001, 1_200_000), (2_204_000, 100_000)]:
        data, _ = audadpcm.read(tmp_path / "L.AUD", frames=frames, start=start, dtype=dtype)
        expected = (whole[start:start + frames] * SCALES[dtype]).astype(dtype)
        assert np.array_equal(data, expected), (start, frames)
