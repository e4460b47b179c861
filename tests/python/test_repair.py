"""repair() against audkit repair: over a table of damaged and sound files,
the same file written, the same report (and the dry run's), the same
refusals."""
import io
import os
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))
from aud_bytes import aud_chunk, aud_file, aud_header, codes  # noqa: E402

import audadpcm  # noqa: E402

SOUND = aud_file([aud_chunk(codes(512)), aud_chunk(codes(512, 3)), aud_chunk(codes(100, 5))])
MENDED = aud_file([aud_chunk(codes(512)), aud_chunk(codes(512, 3), chunk_id=0x1234),
                   aud_chunk(codes(100, 5))])
REPAIRS = {
    "consistent": SOUND,
    "cut_last_chunk": SOUND[:-30],
    "wrong_chunk_id": MENDED,
    "mended_and_cut": MENDED[:-30],
    "trailing_bytes": SOUND + b"\xee" * 5,
    "interrupted_header": aud_header(0, 0) + SOUND[12:],
    "dropped_chunk": aud_file([aud_chunk(codes(512)), aud_chunk(codes(30), 65521 + 0),
                               aud_chunk(codes(100, 5))]),
    "not_valid": aud_file([aud_chunk(codes(64))], flags=1),
    "no_whole_chunk": aud_header(500, 2000) + aud_chunk(codes(100))[:50],
}


def audkit(*arguments, cwd):
    done = subprocess.run([os.environ["AUDKIT"], *arguments], cwd=cwd, capture_output=True,
                          text=True, timeout=60)
    said = [line.split(": ", 2)[2] for line in done.stderr.splitlines()
            if line.startswith("audkit: t.aud: ")]
    return done.returncode, said


@pytest.mark.skipif("AUDKIT" not in os.environ, reason="needs audkit (AUDKIT)")
@pytest.mark.parametrize("name", REPAIRS)
def test_repair_writes_and_reports_what_audkit_repair_does(name, tmp_path):
    data = REPAIRS[name]
    (tmp_path / "t.aud").write_bytes(data)
    status, said = audkit("repair", "--dry-run", "t.aud", cwd=tmp_path)
    planned = audadpcm.repair(tmp_path / "t.aud", dry_run=True)
    assert [planned.text] == said and not planned.done
    assert (tmp_path / "t.aud").read_bytes() == data

    status, said = audkit("repair", "t.aud", "-o", "a.aud", cwd=tmp_path)
    made = audadpcm.repair(tmp_path / "t.aud", tmp_path / "p.aud")
    assert made.text in said[0] and (status == 0) == (made.refusal is None)
    if (tmp_path / "a.aud").exists():
        assert (tmp_path / "p.aud").read_bytes() == (tmp_path / "a.aud").read_bytes()
        assert made.done and audadpcm.info(tmp_path / "p.aud").consistent
    else:
        assert not (tmp_path / "p.aud").exists() and not made.done


def test_repair_in_place_and_into_a_file_object(tmp_path):
    path = tmp_path / "t.aud"
    path.write_bytes(REPAIRS["interrupted_header"])
    out = io.BytesIO()
    audadpcm.repair(path, out)
    assert out.getvalue() == SOUND
    made = audadpcm.repair(path)
    assert made.done and path.read_bytes() == SOUND
    assert audadpcm.repair(path).text == "consistent already; left alone"
    with pytest.raises(ValueError, match="out="):
        audadpcm.repair(io.BytesIO(REPAIRS["interrupted_header"]))
