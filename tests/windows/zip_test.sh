#!/usr/bin/env bash
# The Windows zip as a user gets it: cpack makes it from a mingw-w64 build
# with the README's command, it holds tolvane.exe, meristo.exe, LICENSE.txt,
# README.txt and MANUAL.txt (text in CR LF) and the library's folder
# (audformat.dll, its import library and .def file, the C header) and nothing
# else, a second build tree of the same commit gives the same zip byte for
# byte, and, unpacked, its programs convert the sample under wine to the same bytes as the native
# programs, and the batch file of MANUAL.txt converts a folder without
# opening a file under another name, names a file that fails, and a C program
# built against the library's folder runs with its DLL.
#
#   zip_test.sh MINGW_BUILD_DIR NATIVE_BUILD_DIR
set -euo pipefail

mingw_build=$(realpath "${1:?mingw build directory}")
native_build=$(realpath "${2:?native build directory}")
source_dir=$(realpath "$(dirname "$0")/../..")
command -v wine >/dev/null || { echo "FAIL: wine is not installed" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/aud-zip-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# make_zip BUILD_DIR: the README's cpack command (the commit's time as
# SOURCE_DATE_EPOCH) into BUILD_DIR/package.
make_zip() {
  rm -rf "$1/package"
  (cd "$source_dir" && SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) cpack -G ZIP \
    --config "$1/CPackConfig.cmake" -B "$1/package") >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack -G ZIP"; }
  rm -rf "$1/package/_CPack_Packages"
}
make_zip "$mingw_build"
zip=$(find "$mingw_build/package" -maxdepth 1 -name 'tolvane-meristo-*-win64.zip')
[ -n "$zip" ] || fail "cpack made no tolvane-meristo-*-win64.zip"
echo "made $(basename "$zip") ($(stat -c %s "$zip") bytes)"

# The same commit (with the uncommitted changes of tracked files), built again
# from a tree of its own in another build directory.
second=$mingw_build/second-build
rm -rf "$second"
mkdir -p "$second/source"
snapshot=$(git -C "$source_dir" stash create)
git -C "$source_dir" archive "${snapshot:-HEAD}" | tar -x -C "$second/source"
cmake -S "$second/source" -B "$second" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  >"$scratch/second.log" 2>&1 && cmake --build "$second" -j4 >>"$scratch/second.log" 2>&1 ||
  { cat "$scratch/second.log"; fail "the second mingw-w64 build"; }
make_zip "$second"
cmp "$zip" "$second/package/$(basename "$zip")" ||
  fail "two builds of the same commit made different zips"
rm -rf "$second"
echo "two builds of the same commit make the same zip: ok"

top=$(basename "$zip" .zip)
python3 - "$zip" "$top" <<'PY' || fail "the zip does not hold exactly the programs, LICENSE.txt, README.txt, MANUAL.txt and the library's folder"
import sys, zipfile
names = sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))
expected = sorted(f"{sys.argv[2]}/{n}" for n in (
    "tolvane.exe", "meristo.exe", "audkit.exe", "LICENSE.txt", "README.txt", "MANUAL.txt",
    "library/bin/audformat.dll", "library/lib/libaudformat.dll.a", "library/lib/audformat.def",
    "library/include/audformat.h", "library/include/audformat/audformat_export.h",
    "library/include/audformat/audformat_version.h"))
if names != expected:
    print("zip holds:", names, file=sys.stderr)
    sys.exit(1)
PY
python3 -m zipfile -e "$zip" "$scratch/unpacked"
dir=$scratch/unpacked/$top

for text in LICENSE.txt README.txt MANUAL.txt; do
  python3 - "$dir/$text" <<'PY' || fail "$text does not end every line in CR LF"
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if data and data.count(b"\n") == data.count(b"\r\n") == data.count(b"\r")
         and data.endswith(b"\r\n") else 1)
PY
done
grep -q 'MIT License' "$dir/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"

# The prefix of the command-line checks is reused where it exists.
export WINEPREFIX=$mingw_build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
cp "$source_dir/examples/SPEECH.AUD" "$dir/"
mkdir "$scratch/native"
cp "$source_dir/examples/SPEECH.AUD" "$scratch/native/"
(cd "$dir" && wine tolvane.exe SPEECH >tolvane.out 2>/dev/null && wine meristo.exe SPEECH.WAV BACK >meristo.out 2>/dev/null) ||
  fail "the unpacked programs did not convert the sample under wine"
(cd "$scratch/native" && "$native_build/tolvane/tolvane" SPEECH >/dev/null &&
  "$native_build/meristo/meristo" SPEECH.WAV BACK >/dev/null) || fail "the native programs"
for file in SPEECH.WAV BACK.AUD; do
  cmp -s "$dir/$file" "$scratch/native/$file" || fail "$file from the zip's programs differs from the native one"
done
tail -c 7 "$dir/tolvane.out" | cmp -s - <(printf 'Done.\r\n') || fail "tolvane.exe did not end in Done."
# audkit.exe: a long name with blanks and other scripts, the bytes of
# tolvane; without libsndfile a stereo WAV file gets meristo's reason.
cp "$source_dir/examples/SPEECH.AUD" "$dir/Речь и звук, take 1.aud"
(cd "$dir" && wine audkit.exe decode "Речь и звук, take 1.aud" 2>/dev/null) ||
  fail "audkit.exe decode under wine"
cmp -s "$dir/Речь и звук, take 1.wav" "$scratch/native/SPEECH.WAV" ||
  fail "audkit.exe did not write tolvane's WAV under the input's whole name"
sox -n -r 22050 -b 16 -c 2 "$dir/stereo.wav" synth 0.1 sine 440
status=0
(cd "$dir" && wine audkit.exe encode stereo.wav 2>"$scratch/audkit.err") || status=$?
[ "$status" -eq 1 ] && grep -q 'audkit: stereo.wav: only mono WAV files are supported' "$scratch/audkit.err" &&
  [ ! -e "$dir/stereo.aud" ] || fail "audkit.exe took a stereo WAV file without libsndfile"
# Names equal but for case are one file on Windows: the second output of
# two such is refused as the first's, also under -f, and the first stays.
sox -n -r 22050 -b 16 -c 1 "$dir/same.wav" synth 0.1 sine 440
sox -n -r 22050 -b 16 -c 1 "$dir/same.WAV" synth 0.2 sine 440
status=0
(cd "$dir" && wine audkit.exe encode -f same.wav same.WAV 2>"$scratch/audkit.err") || status=$?
[ "$status" -eq 1 ] &&
  grep -q 'audkit: same.WAV: the output same.AUD is also that of same.wav (names equal but for case are one file here)' \
    "$scratch/audkit.err" && [ "$(stat -c %s "$dir/same.aud")" -lt 2000 ] ||
  fail "audkit.exe did not refuse two outputs equal but for case: $(cat "$scratch/audkit.err")"
rm -f "$dir/Речь и звук, take 1".* "$dir/stereo.wav" "$dir"/same.*

# The batch file of MANUAL.txt, saved beside the programs as it says, on a
# folder where the cut would turn two names into a third file's, and with a
# stereo file that meristo refuses (status 1).
mkdir "$scratch/sounds"
for take in interview_take1:0.1 interview_take2:0.2 intervie:0.3 short:0.4; do
  sox -n -r 22050 -b 16 -c 1 "$scratch/sounds/${take%:*}.wav" synth "${take#*:}" sine 440
done
sox -n -r 22050 -b 16 -c 2 "$scratch/sounds/stereo.wav" synth 0.1 sine 440
sounds_windows=$(winepath -w "$scratch/sounds")
python3 - "$dir/MANUAL.txt" "$sounds_windows" "$dir/convert.bat" <<'PY' ||
import sys, textwrap
lines = open(sys.argv[1], newline="").read().split("\r\n")
start = next(i for i, line in enumerate(lines) if line.strip() == "@echo off")
skip = next(i for i in range(start, len(lines)) if lines[i].strip() == ":skip")
end = next(i for i in range(skip, len(lines)) if lines[i].strip() == "exit /b 0")
batch = textwrap.dedent("\n".join(lines[start:end + 1]))
if "C:\\Sounds\\" not in batch:
    sys.exit("the batch file names no C:\\Sounds")
with open(sys.argv[3], "w", newline="\r\n") as out:
    out.write(batch.replace("C:\\Sounds", sys.argv[2]) + "\n")
PY
  fail "MANUAL.txt holds no batch file for C:\\Sounds"
(cd "$dir" && wine cmd /c convert.bat >"$scratch/convert.out" 2>"$scratch/convert.err") ||
  fail "convert.bat"
tr -d '\r' <"$scratch/convert.err" | sed 's/ *$//' | sort >"$scratch/convert.named"
{
  printf 'skipped (name longer than 8.3): "%s\\%s"\n' "$sounds_windows" interview_take1.wav \
    "$sounds_windows" interview_take2.wav
  printf 'failed (1): "%s\\stereo.wav"\n' "$sounds_windows"
} | sort | cmp -s - "$scratch/convert.named" ||
  { cat "$scratch/convert.err"; fail "convert.bat did not name exactly the two takes and the stereo file"; }
! grep -q 'failed' "$scratch/convert.out" || fail "convert.bat printed its failure line on standard output"
for name in intervie short; do
  "$native_build/meristo/meristo" "$scratch/sounds/$name.wav" "$scratch/native/$name" >/dev/null
  cmp -s "$scratch/sounds/$name.AUD" "$scratch/native/$name.AUD" ||
    fail "convert.bat did not convert $name.wav into $name.AUD"
done
expect_files=$(cd "$scratch/sounds" && ls | sort | tr '\n' ' ')
[ "$expect_files" == "intervie.AUD intervie.wav interview_take1.wav interview_take2.wav short.AUD short.wav stereo.wav " ] ||
  fail "convert.bat left: $expect_files"
echo "MANUAL.txt's batch file skips the names the cut would change and names a file that fails: ok"
echo "the zip's programs convert the sample under wine: ok"

# The library's folder as a Windows C programmer uses it: examples/decode_speech.c
# compiled against its header and linked with its import library, run under
# wine beside audformat.dll. The DLL carries its C and C++ runtimes, so it
# needs no DLL but those of Windows itself.
library=$dir/library
x86_64-w64-mingw32-gcc -std=c11 -Wall -Wextra -Werror -I"$library/include" \
  -o "$scratch/decode_speech.exe" "$source_dir/examples/decode_speech.c" \
  "$library/lib/libaudformat.dll.a" || fail "building decode_speech.c against the zip's library"
cp "$library/bin/audformat.dll" "$source_dir/examples/SPEECH.AUD" "$scratch/"
printed=$(cd "$scratch" && wine decode_speech.exe SPEECH.AUD 2>/dev/null | tr -d '\r') ||
  fail "decode_speech.exe under wine"
[ "$printed" == "22050 Hz, 11026 samples, sample 1000 = 4789, 0 warnings" ] ||
  fail "decode_speech.exe printed '$printed'"
needed=$(x86_64-w64-mingw32-objdump -p "$library/bin/audformat.dll" | sed -n 's/^\s*DLL Name: //p' |
  tr 'A-Z' 'a-z' | sort -u | xargs)
for dll in $needed; do
  case $dll in
    kernel32.dll | msvcrt.dll | api-ms-win-*) ;;
    *) fail "audformat.dll needs $dll, which Windows does not have" ;;
  esac
done
grep -q '^ *aud_decode_file' "$library/lib/audformat.def" || fail "audformat.def does not list aud_decode_file"
# The DLL's ABI is the C interface alone: every export is a C call.
exports=$(sed -n '/^EXPORTS/,$p' "$library/lib/audformat.def" | sed '1d' | awk '{print $1}')
others=$(grep -v '^aud_' <<<"$exports" || true)
[ -z "$others" ] || fail "audformat.dll exports more than the C calls: $(head -3 <<<"$others" | xargs)"
echo "a C program links the zip's audformat.dll and decodes the sample under wine: ok"
