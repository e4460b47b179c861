"""The package under hostile use: calls after close, file objects that take
fewer bytes than given or none, writes that end in an exception, a header
that claims more than comes, arguments of every wrong kind; and info() of
any file, as audkit info tells it."""
import io
import json
import os
import stat
import subprocess
import sys
import threading
import tracemalloc
from pathlib import Path

import numpy as np
import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))
from aud_bytes import SPEECH_AUD, aud_header  # noqa: E402
from test_audadpcm import AUD_INPUTS  # noqa: E402

import audadpcm  # noqa: E402
from audadpcm import _writing  # noqa: E402

LONG = np.tile(audadpcm.decode(SPEECH_AUD)[0], 37)  # 207,185 bytes of AUD: more than a pipe holds
LONG_AUD = audadpcm.encode(LONG, 22050)


def test_a_closed_reader_raises_and_never_loops():
    reader = audadpcm.Reader(io.BytesIO(SPEECH_AUD))
    blocks = reader.blocks(100)
    next(blocks)
    reader.close()
    for call in (reader.read, lambda: list(reader.blocks(10)), lambda: next(blocks),
                 lambda: reader.seek(5), reader.tell, lambda: reader.pcm_bytes):
        with pytest.raises(ValueError, match="closed"):
            call()
    reader.close()  # twice is fine


class Trickle(io.RawIOBase):
    """A raw file that takes at most `most` bytes a call, and answers None
    (not ready) every `stall`-th call."""

    def __init__(self, most, stall=0):
        self.got, self.most, self.stall, self.calls = bytearray(), most, stall, 0

    def writable(self):
        return True

    def write(self, data):
        self.calls += 1
        if self.stall and self.calls % self.stall == 0:
            return None
        n = min(len(data), self.most)
        self.got += bytes(data[:n])
        return n

    def fileno(self):  # a descriptor that select() finds ready at once
        return self.null


@pytest.mark.parametrize("most, stall", [(100, 0), (1, 0), (4096, 3)])
def test_a_file_that_takes_fewer_bytes_gets_all_of_them(most, stall):
    small = LONG[:5000]
    out = Trickle(most, stall)
    with open(os.devnull, "wb") as null:
        out.null = null.fileno()
        audadpcm.write(out, small, 22050)
    assert bytes(out.got) == audadpcm.encode(small, 22050)


def test_a_file_that_is_never_ready_and_cannot_be_waited_for_raises():
    class Never(io.RawIOBase):
        def writable(self):
            return True

        def write(self, data):
            return None

    with pytest.raises(BlockingIOError):
        audadpcm.write(Never(), LONG[:100], 22050)


@pytest.mark.parametrize("buffered", [False, True])
def test_every_byte_reaches_a_non_blocking_pipe(buffered):
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    got = bytearray()

    def drain():
        with open(read_end, "rb", buffering=0) as pipe:
            while True:
                piece = pipe.read(5000)
                if not piece:
                    return
                got.extend(piece)
                threading.Event().wait(0.0005)

    reader = threading.Thread(target=drain)
    reader.start()
    with open(write_end, "wb", buffering=-1 if buffered else 0) as pipe:
        audadpcm.write(pipe, LONG, 22050)
    reader.join()
    assert len(got) == len(LONG_AUD) and bytes(got) == LONG_AUD


def interrupted(monkeypatch, after_chunks=3):
    """Makes the next write end in KeyboardInterrupt after some chunks."""
    real = _writing.Encoder.add

    def add(self, array, sink):
        given = [0]

        def counting(view):
            sink(view)
            given[0] += 1
            if given[0] >= after_chunks:
                raise KeyboardInterrupt

        real(self, array, counting)

    monkeypatch.setattr(_writing.Encoder, "add", add)
    monkeypatch.setattr(_writing, "_TAKE_BYTES", 520)


def test_an_interrupted_write_to_a_path_keeps_the_file_and_the_link(tmp_path, monkeypatch):
    target = tmp_path / "OLD.AUD"
    target.write_bytes(SPEECH_AUD)
    target.chmod(0o640)
    link = tmp_path / "LINK.AUD"
    link.symlink_to(target.name)
    interrupted(monkeypatch)
    for name in (target, link, tmp_path / "NEW.AUD"):
        with pytest.raises(KeyboardInterrupt):
            audadpcm.write(name, LONG, 22050)
    assert target.read_bytes() == SPEECH_AUD and link.is_symlink()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["LINK.AUD", "OLD.AUD"]
    monkeypatch.undo()
    # Complete, through the link: the target is replaced, the link stays,
    # and so does the target's mode.
    audadpcm.write(link, LONG[:3000], 22050)
    assert link.is_symlink() and target.read_bytes() == audadpcm.encode(LONG[:3000], 22050)
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    audadpcm.write(tmp_path / "NEW.AUD", LONG[:10], 22050)
    umask = os.umask(0)
    os.umask(umask)
    assert stat.S_IMODE((tmp_path / "NEW.AUD").stat().st_mode) == 0o666 & ~umask


def test_an_interrupted_write_to_a_file_object_leaves_a_header_repair_takes(tmp_path,
                                                                           monkeypatch):
    interrupted(monkeypatch)
    out = io.BytesIO()
    with pytest.raises(KeyboardInterrupt):
        audadpcm.write(out, LONG, 22050)
    partial = out.getvalue()
    # meristo's provisional header: the rate, sizes 0, flags 2, type 99.
    assert partial[:12] == aud_header(0, 0) and len(partial) == 12 + 3 * 520
    if "AUDKIT" in os.environ:
        path = tmp_path / "CUT.AUD"
        path.write_bytes(partial)
        done = subprocess.run([os.environ["AUDKIT"], "repair", str(path)], capture_output=True,
                              timeout=60)
        assert done.returncode == 0, done
        assert path.read_bytes()[12:] == partial[12:]
        assert audadpcm.info(path).consistent


def test_a_stream_whose_header_claims_4_gib_takes_memory_as_the_chunks_come():
    claim = aud_header(0xFFFFFFF0, 0xFFFFFFF0) + SPEECH_AUD[12:30]

    class Pipe(io.RawIOBase):
        def __init__(self):
            self.data = claim

        def readable(self):
            return True

        def readinto(self, room):
            n = min(len(room), len(self.data))
            room[:n], self.data = self.data[:n], self.data[n:]
            return n

    tracemalloc.start()
    try:
        with pytest.raises(audadpcm.AudError):
            audadpcm.read(Pipe())
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert peak < 16 << 20, f"{peak} bytes at the peak for a 30-byte stream"


class ReadGives(io.RawIOBase):
    def __init__(self, value):
        self.value, self.done = value, False

    def readable(self):
        return True

    def read(self, size=-1):
        if self.done:
            return self.value[:0]
        self.done = True
        return self.value


def test_a_file_object_may_give_any_bytes_like_but_not_str():
    assert np.array_equal(audadpcm.read(ReadGives(bytearray(SPEECH_AUD)))[0],
                          audadpcm.decode(SPEECH_AUD)[0])
    assert np.array_equal(audadpcm.read(ReadGives(memoryview(SPEECH_AUD)))[0],
                          audadpcm.decode(SPEECH_AUD)[0])
    with pytest.raises(TypeError, match="binary"):
        audadpcm.read(ReadGives(SPEECH_AUD.decode("latin-1")))


SOUND = LONG[:100]
# (the call, the error, the argument's name in the message)
BAD_ARGUMENTS = {
    "rate_inf": (lambda p: audadpcm.write(p, SOUND, float("inf")), TypeError, "samplerate"),
    "rate_str": (lambda p: audadpcm.write(p, SOUND, "22050"), TypeError, "samplerate"),
    "rate_float": (lambda p: audadpcm.write(p, SOUND, 22050.9), TypeError, "samplerate"),
    "rate_bool": (lambda p: audadpcm.write(p, SOUND, True), TypeError, "samplerate"),
    "rate_keyword": (lambda p: audadpcm.write(p, SOUND, rate=65536), ValueError, "rate"),
    "rate_missing": (lambda p: audadpcm.write(p, SOUND), TypeError, "samplerate"),
    "threads_0": (lambda p: audadpcm.write(p, SOUND, 22050, threads=0), ValueError, "threads"),
    "threads_2_32": (lambda p: audadpcm.write(p, SOUND, 22050, threads=2**32), ValueError,
                     "threads"),
    "threads_float": (lambda p: audadpcm.encode(SOUND, 22050, threads=2.0), TypeError, "threads"),
    "blocksize_0": (lambda p: next(audadpcm.blocks(io.BytesIO(SPEECH_AUD), 0)), ValueError,
                    "blocksize"),
    "overlap": (lambda p: next(audadpcm.blocks(io.BytesIO(SPEECH_AUD), 10, 10)), ValueError,
                "overlap"),
    "reader_blocksize_0": (lambda p: next(audadpcm.Reader(io.BytesIO(SPEECH_AUD)).blocks(0)),
                           ValueError, "blocksize"),
    "dtype": (lambda p: audadpcm.read(io.BytesIO(SPEECH_AUD), dtype="int8"), ValueError, "dtype"),
    "frames_and_stop": (lambda p: audadpcm.read(io.BytesIO(SPEECH_AUD), frames=3, stop=5),
                        TypeError, "frames"),
    "frames_float": (lambda p: audadpcm.read(io.BytesIO(SPEECH_AUD), frames=3.0), TypeError,
                     "frames"),
    "not_a_file": (lambda p: audadpcm.read(12), TypeError, "file"),
    "not_bytes": (lambda p: audadpcm.decode("SPEECH"), TypeError, "bytes"),
}


@pytest.mark.parametrize("name", BAD_ARGUMENTS)
def test_every_bad_argument_is_a_type_or_value_error_that_names_it(name, tmp_path):
    call, error, named = BAD_ARGUMENTS[name]
    with pytest.raises(error, match=named):
        call(tmp_path / "X.AUD")
    assert not (tmp_path / "X.AUD").exists()


def audkit_info(data, tmp_path):
    path = tmp_path / "I.AUD"
    path.write_bytes(data)
    done = subprocess.run([os.environ["AUDKIT"], "info", "--json", str(path)],
                          capture_output=True, timeout=60, text=True)
    return json.loads(done.stdout.splitlines()[0])


@pytest.mark.parametrize("name", AUD_INPUTS)
def test_info_describes_any_file_as_audkit_info_does(name, tmp_path):
    aud, status, warning_count = AUD_INPUTS[name]
    got = audadpcm.info(io.BytesIO(aud))
    assert got.converts == (status == 0) and got.status == status
    assert (got.reason is None) == (status == 0)
    assert len(got.warnings) == warning_count
    if status:
        assert got.reason.startswith(audadpcm.AudError(status).text)
    if "AUDKIT" not in os.environ:
        return
    said = audkit_info(aud, tmp_path)
    # audkit reads the chunks a second way where a header's sizes are wrong;
    # where it reads as tolvane does, every fact is the same.
    ours = {"sample_rate": got.rate, "samples": got.samples, "chunks": got.chunks,
            "pcm_bytes": got.pcm_bytes, "chunk_bytes": got.chunk_bytes, "converts": got.converts,
            "reason": got.reason, "header_data_size": got.data_size,
            "header_out_size": got.out_size, "file_bytes": got.file_bytes,
            "consistent": got.consistent}
    if said.get("type") == "aud" and status not in (11,):
        assert {k: said.get(k) for k in ours} == ours
        assert got.duration == pytest.approx(said["duration"])


def test_info_of_a_rate_0_file_gives_duration_0(tmp_path):
    aud = aud_header(len(SPEECH_AUD) - 12, 22052, rate=0) + SPEECH_AUD[12:]
    got = audadpcm.info(io.BytesIO(aud))
    assert (got.rate, got.samples, got.duration, got.converts) == (0, 11026, 0.0, True)
    samples, rate = audadpcm.read(io.BytesIO(aud))
    assert rate == 0 and samples.size == 11026
