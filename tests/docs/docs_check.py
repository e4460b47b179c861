#!/usr/bin/env python3
"""What README.md and the manual pages tell a user, checked by doing it.

    docs_check.py CHECK SOURCE_DIR BUILD_DIR

batch-loop     runs the README's command for many files (and each manual
               page's) as it stands there on a folder of names longer than
               8.3, and checks that it converts each file under its own
               whole name into the bytes of the program alone.
tables         the README's message and status tables list what the manual
               pages list (and its audkit usage is audkit(1)'s synopsis), and
               the Windows texts made from the pages carry it.
sample-snr     the loss of the coding on the shipped sample is the figure the
               docs state, and coding the decoded sample again loses nothing.
audkit-help    each command's --help names the options audkit(1)'s SYNOPSIS
               gives it, the messages it quotes are audkit's, and the README's and the pages' references to their
               own sections lead to sections that are there.
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

# The signal-to-noise ratio of examples/SPEECH.AUD against the sound
# examples/make_sample.py makes, as README.md and meristo(1) state it.
SAMPLE_SNR_DB = 24.2
SNR_TOLERANCE_DB = 0.05


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def man_source_text(text):
    """The text of a .nf block of a manual page as the reader sees it."""
    return text.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")


def readme_loop(readme):
    blocks = re.findall(r"```sh\n(.*?)```", readme, re.S)
    loops = [b for b in blocks if b.startswith("audkit encode -r sounds")]
    if len(loops) != 1:
        fail(f"README.md has {len(loops)} blocks of 'audkit encode -r sounds', not one")
    return loops[0]


def man_loop(page):
    blocks = re.findall(r"^\.nf\n(.*?)^\.fi\n", page, re.S | re.M)
    loops = [man_source_text(b) for b in blocks if re.match(r"audkit \w+ -r sounds", man_source_text(b))]
    if len(loops) != 1:
        fail(f"a manual page has {len(loops)} audkit commands over sounds, not one")
    return loops[0]


def write_tone(path, frames, rate=22050):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(2 * frames))


NAMES = ["interview_take1", "interview_take2", "intervie", "short"]


def run_loop(loop, audkit, make_input, extension, scratch):
    """Runs LOOP in SCRATCH on the four files; returns (stderr, files left)."""
    sounds = scratch / "sounds"
    sounds.mkdir()
    # Each input of its own length, so that each output shows which it came from.
    for frames, name in enumerate(NAMES):
        make_input(sounds / f"{name}.{extension}", 1000 * (frames + 1))
    bin_dir = scratch / "bin"
    bin_dir.mkdir()
    os.symlink(audkit, bin_dir / "audkit")
    env = dict(os.environ, PATH=f"{bin_dir}{os.pathsep}{os.environ['PATH']}", LC_ALL="C.UTF-8")
    run = subprocess.run(["bash", "-c", loop], cwd=scratch, env=env, capture_output=True)
    if run.returncode != 0:
        fail(f"the command ended with status {run.returncode}: {run.stderr!r}")
    return run.stderr.decode(), sorted(p.name for p in sounds.iterdir())


def check_batch_loop(source, build):
    meristo = str(build / "meristo/meristo")
    tolvane = str(build / "tolvane/tolvane")
    audkit = str(build / "audkit/audkit")

    def aud_of(path, frames):
        # Made under a short name and renamed: meristo would cut a long one.
        with tempfile.TemporaryDirectory() as tmp:
            write_tone(Path(tmp) / "x.wav", frames)
            subprocess.run([meristo, f"{tmp}/x.wav"], check=True, capture_output=True)
            shutil.move(f"{tmp}/x.AUD", path)

    cases = [
        ("README.md", readme_loop((source / "README.md").read_text()), meristo, write_tone, "wav",
         "aud"),
        ("meristo(1)", man_loop((source / "man/meristo.1.in").read_text()), meristo, write_tone,
         "wav", "aud"),
        ("tolvane(1)", man_loop((source / "man/tolvane.1.in").read_text()), tolvane, aud_of, "aud",
         "wav"),
    ]
    for label, loop, program, make_input, extension, out_ext in cases:
        with tempfile.TemporaryDirectory() as tmp:
            scratch = Path(tmp)
            stderr, files = run_loop(loop, audkit, make_input, extension, scratch)
            if stderr != "audkit: 4 converted, 0 failed\n":
                fail(f"{label}'s command said on stderr {stderr!r}")
            expected = sorted([f"{n}.{e}" for n in NAMES for e in (extension, out_ext)])
            if files != expected:
                fail(f"{label}'s command left {files}")
            # Each output is the program's conversion of the file of its own name.
            for name in NAMES:
                alone = scratch / "alone"
                alone.mkdir()
                shutil.copy(scratch / f"sounds/{name}.{extension}", alone / f"x.{extension}")
                subprocess.run([program, f"{alone}/x.{extension}"], check=True, capture_output=True)
                if (alone / f"x.{out_ext.upper()}").read_bytes() != \
                        (scratch / f"sounds/{name}.{out_ext}").read_bytes():
                    fail(f"{label}'s command made {name}.{out_ext} from another file")
                shutil.rmtree(alone)
        print(f"{label}: the command converts the four files under their whole names: ok")


def man_section(page, name):
    match = re.search(rf"^\.SH \"?{name}\"?\n(.*?)(?=^\.SH )", page, re.S | re.M)
    if not match:
        fail(f"no section {name}")
    return match.group(1)


def man_messages(page):
    """The messages of DIAGNOSTICS, with NAME, C and O where the program puts them."""
    messages = []
    lines = man_section(page, "DIAGNOSTICS").split("\n")
    for tag, line in zip(lines, lines[1:]):
        if tag != ".TP":
            continue
        words = re.findall(r'"([^"]*)"|(\S+)', line)
        macro = words[0][1]
        if macro not in (".B", ".BI"):
            continue
        text = "".join(quoted or plain for quoted, plain in words[1:])
        text = man_source_text(text)
        if text.startswith("Usage") or re.fullmatch(r"\d+", text):
            continue
        messages.append(text)
    return messages


def readme_table(readme, heading):
    match = re.search(rf"^### {re.escape(heading)}\n\n(.*?)\n\n", readme, re.S | re.M)
    if not match:
        fail(f"README.md has no table under '### {heading}'")
    rows = match.group(1).split("\n")[2:]
    return [re.match(r"\| `([^`]*)` \|", row).group(1) for row in rows]


def statuses_of_man(page):
    section = man_section(page, "EXIT STATUS")
    numbers = set()
    for tag in re.findall(r"^\.TP\n(.*)$", section, re.M):
        numbers.update(re.findall(r"\b\d+\b", tag))
    numbers.update(re.findall(r"status (\d+) or (\d+)", section)[0])
    return numbers


def check_tables(source, build):
    readme = (source / "README.md").read_text()
    manual = (build / "windows/MANUAL.txt").read_bytes().decode()
    manual_words = " ".join(manual.split())
    readme_txt = (build / "windows/README.txt").read_bytes().decode()
    for program in ["tolvane", "meristo"]:
        page = (source / f"man/{program}.1.in").read_text()
        in_man = man_messages(page)
        in_readme = readme_table(readme, f"Messages of {program}")
        if in_man != in_readme:
            fail(f"{program}: README.md lists {in_readme}, the manual page {in_man}")
        for message in in_man:
            if not all(" ".join(part.split()) in manual_words for part in message.split("NAME")):
                fail(f"MANUAL.txt lacks {program}'s message {message!r}")
        usage = re.search(r'^\.B "(Usage : [^"]*)"$', page, re.M).group(1)
        if usage not in readme_txt or usage not in manual:
            fail(f"README.txt or MANUAL.txt lacks {usage!r}")
        status_rows = re.search(r"^\| exit status \| meaning \|\n.*?\n((?:\|.*\n)+)", readme, re.M)
        in_readme_statuses = set()
        for row in status_rows.group(1).splitlines():
            in_readme_statuses.update(re.findall(r"\b\d+\b", row.split("|")[1]))
        if statuses_of_man(page) != in_readme_statuses:
            fail(f"{program}: README.md's statuses {sorted(in_readme_statuses)}, the manual "
                 f"page's {sorted(statuses_of_man(page))}")
        readme_words = " ".join(readme.split())
        diagnostics_words = " ".join(man_section(page, "DIAGNOSTICS").split())
        for codes in ["names the file", "the operation"]:
            listed = re.search(rf"{codes} \((.*?)\)", readme_words).group(1)
            if f"({listed})" not in diagnostics_words:
                fail(f"{program}: the runtime error's codes after '{codes}' differ from README.md's")
        print(f"{program}: README.md's messages and statuses are the manual page's: ok")
    # audkit's usage: README.md's block is the manual page's SYNOPSIS.
    readme_usage = re.search(r"^```\n(audkit info .*?)```", readme, re.S | re.M)
    if not readme_usage:
        fail("no audkit usage in README.md")
    audkit_synopses = [m for m in re.findall(r"^SYNOPSIS\n(.*?)\n\n", manual.replace("\r\n", "\n"),
                                             re.S | re.M) if "audkit info" in m]
    words = lambda text: [" ".join(line.split()) for line in text.strip().splitlines()]
    if len(audkit_synopses) != 1 or words(audkit_synopses[0]) != words(readme_usage.group(1)):
        fail(f"README.md's audkit usage is not audkit(1)'s SYNOPSIS: {audkit_synopses}")
    for needle in [".\\tolvane", "PowerShell", "sox ", "EXIT STATUS", "Ctrl-Break", "255"]:
        if needle not in manual:
            fail(f"MANUAL.txt does not say {needle!r}")
    print("MANUAL.txt and README.txt carry the manual pages' messages and usage: ok")
    # The extensions encode takes under -r: audkit(1) lists what the build's
    # help does (a build without libsndfile takes wav alone).
    help_text = subprocess.run([str(build / "audkit/audkit"), "encode", "--help"], check=True,
                               capture_output=True, text=True).stdout
    in_help = re.search(r"in any case: (.*)", help_text).group(1).split()
    page = (source / "man/audkit.1.in").read_text()
    in_man = re.search(r"these:\n(.*?)\n\(", page, re.S).group(1).split()
    if in_help != ["wav"] and in_help != in_man:
        fail(f"audkit(1) lists the extensions of encode -r {in_man}, its help {in_help}")
    print("audkit(1) lists the extensions encode -r takes: ok")


def read_samples(path):
    with wave.open(str(path)) as w:
        data = w.readframes(w.getnframes())
    return [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data), 2)]


def check_sample_snr(source, build):
    meristo = str(build / "meristo/meristo")
    tolvane = str(build / "tolvane/tolvane")
    with tempfile.TemporaryDirectory() as tmp:
        scratch = Path(tmp)
        shutil.copy(source / "examples/make_sample.py", scratch)
        subprocess.run([sys.executable, str(scratch / "make_sample.py")], check=True)

        def run(*args):
            subprocess.run(args, check=True, capture_output=True, cwd=scratch)

        run(meristo, "speech.wav", "coded")
        if (scratch / "coded.AUD").read_bytes() != (source / "examples/SPEECH.AUD").read_bytes():
            fail("examples/SPEECH.AUD is not meristo's coding of examples/make_sample.py's sound")
        run(tolvane, "coded.AUD", "decoded")
        original = read_samples(scratch / "speech.wav")
        decoded = read_samples(scratch / "decoded.WAV")
        signal = sum(s * s for s in original)
        noise = sum((s - d) ** 2 for s, d in zip(original, decoded))
        snr = 10 * math.log10(signal / noise)
        print(f"SNR of examples/SPEECH.AUD against its sound: {snr:.2f} dB")
        if abs(snr - SAMPLE_SNR_DB) > SNR_TOLERANCE_DB:
            fail(f"the SNR is {snr:.2f} dB; the docs say {SAMPLE_SNR_DB} dB")
        for doc in ["README.md", "man/meristo.1.in"]:
            if f"{SAMPLE_SNR_DB} dB" not in (source / doc).read_text():
                fail(f"{doc} does not state {SAMPLE_SNR_DB} dB")
        # Decoded, encoded and decoded again: the same AUD file and samples.
        run(meristo, "decoded.WAV", "again")
        run(tolvane, "again.AUD", "again")
        if (scratch / "again.AUD").read_bytes() != (scratch / "coded.AUD").read_bytes() or \
                read_samples(scratch / "again.WAV") != decoded:
            fail("coding the decoded sample again changed it")
        print("coding the decoded sample again gives the same AUD file and samples: ok")


def synopsis_options(page, command):
    """The options audkit(1)'s SYNOPSIS gives command, as typed."""
    synopsis = man_section(page, "SYNOPSIS")
    block = re.search(rf"^\.B audkit {command}\n(.*?)\.IR FILE", synopsis, re.S | re.M)
    if not block:
        fail(f"audkit(1)'s SYNOPSIS has no 'audkit {command}'")
    return set(re.findall(r"(?<![\w-])-{1,2}[a-zA-Z][\w-]*", man_source_text(block.group(1))))


def help_options(audkit, command):
    """Each option of 'audkit COMMAND --help' as the set of its names, --help aside."""
    text = subprocess.run([audkit, command, "--help"], capture_output=True, text=True,
                          check=True).stdout
    options = []
    for line in text.split("Options:\n", 1)[1].splitlines():
        match = re.match(r"  (-[^ ]+)", line)
        if match and "--help" not in match.group(1):
            options.append(set(match.group(1).split(",")))
    return options


def check_audkit_help(source, build):
    page = (source / "man/audkit.1.in").read_text()
    readme = (source / "README.md").read_text()
    build = build.resolve()
    audkit = str(build / "audkit/audkit")
    for command in ["info", "decode", "encode", "repair"]:
        in_man = synopsis_options(page, command)
        in_help = help_options(audkit, command)
        for names in in_help:
            if not names & in_man:
                fail(f"audkit {command} --help has {sorted(names)}, audkit(1)'s SYNOPSIS not")
        for name in in_man:
            if not any(name in names for names in in_help):
                fail(f"audkit(1)'s SYNOPSIS gives {command} {name}, its --help not")
        print(f"audkit {command}: its --help and audkit(1)'s SYNOPSIS name the same options: ok")
    # The messages audkit(1) quotes are the ones audkit prints.
    page_words = " ".join(man_source_text(page).split())
    with tempfile.TemporaryDirectory() as tmp:
        scratch = Path(tmp)
        write_tone(scratch / "w.wav", 100)
        subprocess.run([str(build / "meristo/meristo"), "w.wav", "a"], cwd=scratch, check=True,
                       capture_output=True)
        (scratch / "t.txt").write_text("text\n")
        for arguments in [["decod", "a.AUD"], ["decode", "--frobnicate", "a.AUD"],
                          ["decode", "-j", "0", "a.AUD"], ["decode", "a.AUD", "-o"], ["decode"],
                          ["decode", "w.wav", "-o", "x.wav"], ["encode", "a.AUD", "-o", "x.aud"],
                          ["info", "t.txt"]]:
            run = subprocess.run([audkit] + arguments, cwd=scratch, capture_output=True, text=True)
            said = run.stderr.splitlines()[0].split(": ")
            message = ": ".join(said[2:] if said[1] in arguments else said[1:])
            if f'"{message}' not in page_words and f' {message}"' not in page_words:
                fail(f"audkit {' '.join(arguments)} says {message!r}, which audkit(1) does not quote")
    print("the messages audkit(1) quotes are those audkit prints: ok")
    # Every link of README.md to one of its sections leads to one.
    headings = {re.sub(r"[^\w\- ]", "", h.strip().lower()).replace(" ", "-")
                for h in re.findall(r"^#+ (.*)$", readme, re.M)}
    for anchor in re.findall(r"\]\(#([^)]+)\)", readme):
        if anchor not in headings:
            fail(f"README.md links to #{anchor}, which is no heading of it")
    for program in ["tolvane", "meristo"]:
        text = (source / f"man/{program}.1.in").read_text()
        for section in re.findall(r"(?:the last example|the loop) of ([A-Z]+)", text):
            man_section(text, section)
    print("README.md's links to its sections and the pages' to theirs lead there: ok")


CHECKS = {"batch-loop": check_batch_loop, "tables": check_tables, "sample-snr": check_sample_snr,
          "audkit-help": check_audkit_help}

if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in CHECKS:
        sys.exit(__doc__)
    CHECKS[sys.argv[1]](Path(sys.argv[2]), Path(sys.argv[3]))
