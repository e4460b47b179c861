#!/usr/bin/env python3
"""Runs tolvane and meristo on a fixed set of inputs and keeps what each run
leaves behind, so that two builds can be compared byte for byte:

    tests/reference/reference_runs.py TOLVANE MERISTO OUTDIR

For every case, OUTDIR/CASE/ holds `command` (the program and arguments),
`console` (standard output, byte for byte), `stderr`, `status` (the exit
status) and `files/`, the run's directory afterwards: its inputs and whatever
the run wrote there. A symbolic link is kept as a text file NAME.symlink
naming its target. Two sets agree when `diff -r OUTDIR1 OUTDIR2` prints
nothing. Every input is made here, by hand with struct, or taken from
examples/SPEECH.AUD, which meristo wrote (the builders are those of
tests/support/aud_bytes.py).
"""
import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "support"))
from aud_bytes import (SPEECH_AUD, aud_chunk, aud_file, aud_header, codes, fmt_body,  # noqa: E402
                       plain_wav, riff_chunk, samples, wav_file)


# Each case: program, arguments, {file name: bytes}, and optional setup
# (directories to make, hard links and symbolic links to create).
def cases():
    speech_wav_samples = samples(3000)
    c = {}

    def add(name, program, args, files=None, dirs=(), hard_links=(), symlinks=()):
        c[name] = dict(program=program, args=args, files=files or {}, dirs=dirs,
                       hard_links=hard_links, symlinks=symlinks)

    # tolvane: success and name forms
    add("t_speech_default_names", "tolvane", ["SPEECH"], {"SPEECH.AUD": SPEECH_AUD})
    add("t_speech_output_named", "tolvane", ["SPEECH.AUD", "OUT"], {"SPEECH.AUD": SPEECH_AUD})
    add("t_speech_output_ext", "tolvane", ["SPEECH", "OUT.PCM"], {"SPEECH.AUD": SPEECH_AUD})
    add("t_long_name_cut", "tolvane", ["LONGERNAME.AUDIO", "ANOTHERLONG.WAVES"],
        {"LONGERNA.AUD": SPEECH_AUD})
    add("t_dir_and_colon", "tolvane", ["sub/SPEECH", "x:OUT"], {"sub/SPEECH.AUD": SPEECH_AUD})
    add("t_extra_words_ignored", "tolvane", ["SPEECH", "OUT", "MORE", "WORDS"],
        {"SPEECH.AUD": SPEECH_AUD})
    add("t_words_in_one_argument", "tolvane", ["  SPEECH\tOUT  "], {"SPEECH.AUD": SPEECH_AUD})
    add("t_output_exists", "tolvane", ["SPEECH"],
        {"SPEECH.AUD": SPEECH_AUD, "SPEECH.WAV": b"an older file, longer than the new one " * 400})
    add("t_usage", "tolvane", [])
    add("t_usage_blank_words", "tolvane", [" ", "\t"])
    # tolvane: every fatal message
    add("t_open_missing", "tolvane", ["NONE"])
    add("t_open_directory", "tolvane", ["D"], dirs=["D.AUD"])
    add("t_not_an_aud", "tolvane", ["X"], {"X.AUD": SPEECH_AUD[:11]})
    add("t_wrong_file_size", "tolvane", ["X"], {"X.AUD": SPEECH_AUD + b"\0"})
    add("t_not_valid_flags", "tolvane", ["X"],
        {"X.AUD": aud_file([aud_chunk(codes(64))], flags=1)})
    add("t_not_valid_type", "tolvane", ["X"],
        {"X.AUD": aud_file([aud_chunk(codes(64))], kind=2)})
    add("t_unsupported_flags0", "tolvane", ["X"],
        {"X.AUD": aud_file([aud_chunk(codes(64))], flags=0)})
    add("t_unsupported_type1", "tolvane", ["X"],
        {"X.AUD": aud_file([aud_chunk(codes(64))], kind=1)})
    add("t_empty", "tolvane", ["X"], {"X.AUD": aud_header(0, 0)})
    add("t_output_dir_missing", "tolvane", ["SPEECH", "nodir/OUT"], {"SPEECH.AUD": SPEECH_AUD})
    add("t_same_file", "tolvane", ["SPEECH.AUD", "SPEECH.AUD"], {"SPEECH.AUD": SPEECH_AUD})
    add("t_same_file_linked", "tolvane", ["SPEECH", "LINK"], {"SPEECH.AUD": SPEECH_AUD},
        hard_links=[("SPEECH.AUD", "LINK.WAV")])
    add("t_wrong_chunk_id", "tolvane", ["X"],
        {"X.AUD": aud_file([aud_chunk(codes(512)), aud_chunk(codes(64), chunk_id=0x0100DEAF)])})
    add("t_chunk_too_large", "tolvane", ["X"],
        {"X.AUD": aud_file([aud_chunk(codes(512)), aud_chunk(codes(100), out_size=65521)])})
    add("t_chunk_65520_accepted", "tolvane", ["X"],
        {"X.AUD": aud_file([aud_chunk(codes(100), out_size=65520)])})
    # tolvane: warnings
    add("t_warn_cut", "tolvane", ["X"],
        {"X.AUD": aud_file([aud_chunk(codes(100), out_size=396), aud_chunk(codes(50, 3))])})
    add("t_warn_odd", "tolvane", ["X"],
        {"X.AUD": aud_file([aud_chunk(codes(100), out_size=401), aud_chunk(codes(50, 3))])})
    add("t_stretch_no_warning", "tolvane", ["X"],
        {"X.AUD": aud_file([aud_chunk(codes(100), out_size=408)])})
    add("t_wrong_output_size", "tolvane", ["X"],
        {"X.AUD": aud_file([aud_chunk(codes(512)), aud_chunk(codes(30))], out_size=99999)})
    add("t_zero_comp_size", "tolvane", ["X"],
        {"X.AUD": aud_file([aud_chunk(codes(10)), aud_chunk(b"", out_size=6)])})
    # tolvane: runtime errors
    truncated = aud_chunk(codes(100))[:60]
    add("t_runtime_100_short_codes", "tolvane", ["X"],
        {"X.AUD": aud_header(len(truncated), 400) + truncated})
    short_header = aud_chunk(codes(20)) + b"\xaf\xde"
    add("t_runtime_100_short_chunk_header", "tolvane", ["X"],
        {"X.AUD": aud_header(len(short_header), 80) + short_header})
    add("t_runtime_101_full_disk", "tolvane", ["SPEECH", "FULL"], {"SPEECH.AUD": SPEECH_AUD},
        symlinks=[("/dev/full", "FULL.WAV")])

    # meristo: success and name forms
    add("m_plain", "meristo", ["SOUND"], {"SOUND.WAV": plain_wav(speech_wav_samples)})
    add("m_output_named", "meristo", ["SOUND.WAV", "sub/OUT.X"],
        {"SOUND.WAV": plain_wav(speech_wav_samples)}, dirs=["sub"])
    add("m_long_name_cut", "meristo", ["SOUNDFILE1"], {"SOUNDFIL.WAV": plain_wav(samples(100))})
    add("m_output_exists", "meristo", ["SOUND"],
        {"SOUND.WAV": plain_wav(samples(2048)), "SOUND.AUD": b"older " * 1000})
    add("m_odd_last_block", "meristo", ["SOUND"], {"SOUND.WAV": plain_wav(samples(1027))})
    add("m_data_size_3", "meristo", ["SOUND"], {"SOUND.WAV": plain_wav(samples(2)[:3])})
    add("m_empty_data", "meristo", ["SOUND"], {"SOUND.WAV": plain_wav(b"")})
    add("m_rate_65535", "meristo", ["SOUND"], {"SOUND.WAV": plain_wav(samples(300), rate=65535)})
    add("m_skipped_chunks", "meristo", ["SOUND"],
        {"SOUND.WAV": wav_file([riff_chunk(b"fmt ", fmt_body(extra=b"\0\0")),
                                riff_chunk(b"LIST", b"odd"), riff_chunk(b"fact", b"\1\0\0\0"),
                                riff_chunk(b"data", samples(500)), riff_chunk(b"JUNK", b"x")])})
    add("m_fmt_below_16_reads_next_chunk", "meristo", ["SOUND"],
        {"SOUND.WAV": wav_file([b"fmt " + struct.pack("<I", 14) + fmt_body()[:14],
                                riff_chunk(b"data", samples(40))])})
    add("m_usage", "meristo", [])
    # meristo: every fatal message
    add("m_open_missing", "meristo", ["NONE"])
    add("m_not_wav_short", "meristo", ["X"], {"X.WAV": plain_wav(samples(100))[:41]})
    add("m_not_wav_id", "meristo", ["X"], {"X.WAV": b"RIFX" + plain_wav(samples(100))[4:]})
    add("m_not_riff_wave", "meristo", ["X"],
        {"X.WAV": wav_file([riff_chunk(b"fmt ", fmt_body()), riff_chunk(b"data", samples(50))],
                           form=b"AVI ")})
    add("m_missing_fmt", "meristo", ["X"],
        {"X.WAV": wav_file([riff_chunk(b"LIST", b"abcd"), riff_chunk(b"fmt ", fmt_body()),
                            riff_chunk(b"data", samples(50))])})
    add("m_not_pcm", "meristo", ["X"], {"X.WAV": plain_wav(samples(50), tag=3)})
    add("m_not_mono", "meristo", ["X"], {"X.WAV": plain_wav(samples(50), channels=2)})
    add("m_not_16bit", "meristo", ["X"], {"X.WAV": plain_wav(samples(50), bits=8)})
    add("m_rate_too_high", "meristo", ["X"], {"X.WAV": plain_wav(samples(50), rate=65536 + 100)})
    add("m_no_data", "meristo", ["X"],
        {"X.WAV": wav_file([riff_chunk(b"fmt ", fmt_body()), riff_chunk(b"LIST", b"abcdef")])})
    add("m_wavl", "meristo", ["X"],
        {"X.WAV": wav_file([riff_chunk(b"fmt ", fmt_body()), riff_chunk(b"wavl", samples(50))])})
    add("m_unexpected_end", "meristo", ["X"],
        {"X.WAV": wav_file([riff_chunk(b"fmt ", fmt_body()),
                            riff_chunk(b"data", samples(1500), declared=6000)])})
    add("m_output_dir_missing", "meristo", ["X", "nodir/OUT"], {"X.WAV": plain_wav(samples(50))})
    add("m_same_file", "meristo", ["X.WAV", "X.WAV"], {"X.WAV": plain_wav(samples(50))})
    # meristo: runtime errors
    add("m_runtime_100_43_bytes", "meristo", ["X"], {"X.WAV": plain_wav(samples(10))[:43]})
    add("m_runtime_100_after_skip", "meristo", ["X"],
        {"X.WAV": wav_file([riff_chunk(b"fmt ", fmt_body()), riff_chunk(b"LIST", b"ab")])
         + b"dat"})
    add("m_runtime_101_full_disk", "meristo", ["X", "FULL"], {"X.WAV": plain_wav(samples(3000))},
        symlinks=[("/dev/full", "FULL.AUD")])
    return c


def run_case(name, case, programs, out):
    root = out / name
    files = root / "files"
    files.mkdir(parents=True)
    for d in case["dirs"]:
        (files / d).mkdir(parents=True, exist_ok=True)
    for rel, data in case["files"].items():
        (files / rel).parent.mkdir(parents=True, exist_ok=True)
        (files / rel).write_bytes(data)
    for source, link in case["hard_links"]:
        os.link(files / source, files / link)
    for target, link in case["symlinks"]:
        os.symlink(target, files / link)
    command = [programs[case["program"]]] + case["args"]
    done = subprocess.run(command, cwd=files, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60)
    (root / "command").write_text(" ".join([case["program"]] + [repr(a) for a in case["args"]])
                                  + "\n")
    (root / "console").write_bytes(done.stdout)
    (root / "stderr").write_bytes(done.stderr)
    (root / "status").write_text(f"{done.returncode}\n")
    for path in sorted(files.rglob("*")):
        if path.is_symlink():
            target = os.readlink(path)
            path.unlink()
            path.with_name(path.name + ".symlink").write_text(target + "\n")
    # A hard link is kept as the link count, so that two copies of one file show.
    counts = [f"{p.relative_to(files)} {p.stat().st_nlink}" for p in sorted(files.rglob("*"))
              if p.is_file() and p.stat().st_nlink > 1]
    if counts:
        (root / "links").write_text("\n".join(counts) + "\n")


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: reference_runs.py TOLVANE MERISTO OUTDIR")
    programs = {"tolvane": str(Path(sys.argv[1]).resolve()),
                "meristo": str(Path(sys.argv[2]).resolve())}
    out = Path(sys.argv[3])
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    all_cases = cases()
    for name, case in all_cases.items():
        run_case(name, case, programs, out)
    print(f"{len(all_cases)} reference runs in {out}")


if __name__ == "__main__":
    main()
