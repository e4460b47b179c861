#!/usr/bin/env bash
# Runs the Windows programs (tolvane.exe, meristo.exe from a mingw-w64 build)
# under wine and checks what a Windows user sees: console lines ending in
# exactly one CR LF, drive letters and '\' paths, names with blanks and
# outside any ANSI code page (Cyrillic, CJK), the same-file check across
# spellings and links, exit statuses 0, 1, 100, 101 (also on a real full disk
# where a write only partly fits), and 255 after Ctrl-C.
# Where a native build is given, every run that both can make must give the
# same console bytes and the same output file on both hosts.
#
#   wine_cli_test.sh MINGW_BUILD_DIR [NATIVE_BUILD_DIR]
set -euo pipefail

mingw_build=$(realpath "${1:?mingw build directory}")
native_build=${2:+$(realpath "$2")}
source_dir=$(realpath "$(dirname "$0")/../..")
tolvane_exe=$mingw_build/tolvane/tolvane.exe
meristo_exe=$mingw_build/meristo/meristo.exe
[ -f "$tolvane_exe" ] && [ -f "$meristo_exe" ] || { echo "FAIL: no .exe in $mingw_build" >&2; exit 1; }
command -v wine >/dev/null || { echo "FAIL: wine is not installed" >&2; exit 1; }

# A private wine prefix; creating one takes a while, so it is kept for later runs.
export WINEPREFIX=$mingw_build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine takes the command line and the host's file names in the locale's
# character set; UTF-8 carries every name.
export LC_ALL=C.UTF-8
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  echo "creating the wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
[ -d "$WINEPREFIX/drive_c" ] || { echo "FAIL: wine could not create $WINEPREFIX" >&2; exit 1; }

# C:\SND is the Windows side's work directory; the native side has its own.
windir=$WINEPREFIX/drive_c/SND
scratch=$(mktemp -d "${TMPDIR:-/tmp}/aud-wine-test.XXXXXX")
natdir=$scratch/native
cleanup() {
  rm -rf "$windir" "$scratch"
}
trap cleanup EXIT
rm -rf "$windir"
mkdir -p "$windir" "$natdir"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# Every LF of the file ends a line with exactly one CR before it, and every CR
# belongs to such an ending.
crlf_clean() {
  python3 - "$1" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if data and data.count(b"\n") == data.count(b"\r\n") == data.count(b"\r")
         and b"\r\r" not in data and data.endswith(b"\r\n") else 1)
EOF
}

# win NAME DIR PROGRAM ARGS...: runs the .exe in DIR; leaves $status and $out.
# Every run of the programs prints their banner first, so a run that failed
# with nothing on its console never started: wine, just after it made its
# prefix, once failed so (status 1, 1 run in some hundreds). Such a run is
# made once more, and what wine said is shown.
win() {
  local name=$1 dir=$2 program=$3
  shift 3
  out=$scratch/$name.win.out
  local attempt
  for attempt in 1 2; do
    status=0
    (cd "$dir" && wine "$program" "$@" >"$out" 2>"$scratch/$name.win.err") || status=$?
    [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ "$attempt" = 1 ] || break
    echo "note: $name: wine gave status $status and no console; once more. wine said:"
    head -c 2000 "$scratch/$name.win.err"
  done
}

# native NAME PROGRAM ARGS...: the same run of the native program in natdir.
native() {
  local name=$1 program=$2
  shift 2
  native_out=$scratch/$name.native.out
  native_status=0
  (cd "$natdir" && "$native_build/$program/$program" "$@" >"$native_out" 2>/dev/null) ||
    native_status=$?
}

# check NAME EXPECTED_STATUS [FIRST_WORDS_OF_LAST_MESSAGE]
check() {
  local name=$1 expected=$2 message=${3:-}
  [ "$status" -eq "$expected" ] ||
    { fail "$name: exit status $status, expected $expected; the console showed:"; cat "$out"; return; }
  crlf_clean "$out" || { fail "$name: console lines do not all end in one CR LF"; od -c "$out" | head; return; }
  if [ -n "$message" ] && ! grep -qF -- "$message" "$out"; then
    fail "$name: no line '$message' in:"; cat "$out"; return
  fi
  pass "$name (status $status)"
}

# same_as_native NAME FILE...: console bytes, status and the named files agree.
same_as_native() {
  local name=$1 file
  shift
  [ -n "$native_build" ] || return 0
  cmp -s "$out" "$native_out" || { fail "$name: console differs from the native program's"; return; }
  [ "$status" -eq "$native_status" ] || { fail "$name: status $status, native $native_status"; return; }
  for file in "$@"; do
    cmp -s "$windir/$file" "$natdir/$file" || { fail "$name: $file differs from the native one"; return; }
  done
  pass "$name: same bytes as the native program"
}

cp "$source_dir/examples/SPEECH.AUD" "$windir/"
cp "$source_dir/examples/SPEECH.AUD" "$natdir/"
# A chunk that claims 100 code bytes where the file holds 1: a short read.
printf '\x22\x56\x09\x00\x00\x00\xc8\x00\x00\x00\x02\x63\x64\x00\xc8\x00\xaf\xde\x00\x00\x77' |
  tee "$windir/TRUNC.AUD" >"$natdir/TRUNC.AUD"
# A full disk: the output's name leads to /dev/full.
ln -s /dev/full "$windir/FULL.WAV"
ln -s /dev/full "$natdir/FULL.WAV"

# Main paths, relative names, in the current directory C:\SND.
win decode "$windir" "$tolvane_exe" SPEECH
check "tolvane SPEECH" 0 Done.
native decode tolvane SPEECH
same_as_native "tolvane SPEECH" SPEECH.WAV

win encode "$windir" "$meristo_exe" SPEECH.WAV BACK
check "meristo SPEECH.WAV BACK" 0 Done.
native encode meristo SPEECH.WAV BACK
same_as_native "meristo SPEECH.WAV BACK" BACK.AUD

win usage "$windir" "$tolvane_exe"
check "tolvane without arguments" 1 "Usage : TOLVANE fname[.AUD] [outname[.WAV]]"
native usage tolvane
same_as_native "tolvane without arguments"

win missing "$windir" "$meristo_exe" NOPE
check "meristo NOPE" 1 "Error opening file : NOPE.WAV"
native missing meristo NOPE
same_as_native "meristo NOPE"

win short_read "$windir" "$tolvane_exe" TRUNC
check "tolvane TRUNC (short read)" 100 "Runtime error 100 at 0001:0001."
native short_read tolvane TRUNC
same_as_native "tolvane TRUNC (short read)" TRUNC.WAV

win full_disk "$windir" "$tolvane_exe" SPEECH FULL
check "tolvane SPEECH FULL (full disk)" 101 "Runtime error 101 at 0002:0002."
native full_disk tolvane SPEECH FULL
same_as_native "tolvane SPEECH FULL (full disk)"

# Directories named as the input or the output.
mkdir "$windir/FOLDER.AUD" "$windir/FOLDER.WAV" "$natdir/FOLDER.AUD" "$natdir/FOLDER.WAV"
win dir_input "$windir" "$tolvane_exe" FOLDER
check "tolvane FOLDER (a directory)" 1 "Error opening file : FOLDER.AUD"
native dir_input tolvane FOLDER
same_as_native "tolvane FOLDER (a directory)"
win dir_output "$windir" "$tolvane_exe" SPEECH FOLDER
check "tolvane SPEECH FOLDER (a directory)" 1 "Error writing output file : FOLDER.WAV"
native dir_output tolvane SPEECH FOLDER
same_as_native "tolvane SPEECH FOLDER (a directory)"

# Drive letters and '\' paths, run from a directory elsewhere (on Z:).
rm -f "$windir/SPEECH.WAV"
win drive_path "$scratch" "$tolvane_exe" 'C:\SND\SPEECH'
check "tolvane C:\\SND\\SPEECH" 0 Done.
cmp -s "$windir/SPEECH.WAV" "$natdir/SPEECH.WAV" && pass "C:\\SND\\SPEECH.WAV written" ||
  fail "C:\\SND\\SPEECH.WAV missing or wrong"

mkdir "$windir/OUT"
win drive_two_names "$scratch" "$meristo_exe" 'C:\SND\SPEECH.WAV' 'C:\SND\OUT\take1'
check "meristo C:\\SND\\SPEECH.WAV C:\\SND\\OUT\\take1" 0 Done.
cmp -s "$windir/OUT/take1.AUD" "$natdir/BACK.AUD" && pass "C:\\SND\\OUT\\take1.AUD written" ||
  fail "C:\\SND\\OUT\\take1.AUD missing or wrong"

win forward_slashes "$scratch" "$tolvane_exe" 'C:/SND/OUT/take1.AUD'
check "tolvane C:/SND/OUT/take1.AUD" 0 Done.
[ -f "$windir/OUT/take1.WAV" ] && pass "C:/SND/OUT/take1.WAV written" || fail "C:/SND/OUT/take1.WAV missing"

win relative_backslash "$WINEPREFIX/drive_c" "$tolvane_exe" 'SND\OUT\take1.AUD' 'SND\OUT\again'
check "tolvane SND\\OUT\\take1.AUD SND\\OUT\\again (from C:\\)" 0 Done.
[ -f "$windir/OUT/again.WAV" ] && pass "SND\\OUT\\again.WAV written" || fail "SND\\OUT\\again.WAV missing"

# Names with blanks: each argument is one name, blanks included, and the base
# name keeps its first 8 characters. The decoy my.AUD must stay unread, and no
# speech.aud may appear.
mkdir -p "$windir/My Music" "$natdir/My Music"
for dir in "$windir" "$natdir"; do
  cp "$source_dir/examples/SPEECH.AUD" "$dir/my speec.aud"
  cp "$source_dir/examples/SPEECH.AUD" "$dir/My Music/x.aud"
  printf 'not an AUD file' >"$dir/my.AUD"
done
win blank_name "$windir" "$tolvane_exe" 'my speech.aud'
check "tolvane \"my speech.aud\"" 0 Done.
native blank_name tolvane 'my speech.aud'
same_as_native "tolvane \"my speech.aud\"" 'my speec.WAV'
[ ! -e "$windir/speech.aud" ] && [ "$(cat "$windir/my.AUD")" = 'not an AUD file' ] &&
  pass "the blank split no name" || fail "a name with a blank was split"
win blank_dir "$scratch" "$tolvane_exe" 'C:\SND\My Music\x.aud' 'C:\SND\My Music\y z'
check "tolvane \"C:\SND\My Music\x.aud\" \"C:\SND\My Music\y z\"" 0 Done.
cmp -s "$windir/My Music/y z.WAV" "$natdir/SPEECH.WAV" && pass "C:\SND\My Music\y z.WAV written" ||
  fail "C:\SND\My Music\y z.WAV missing or wrong"

# Names outside the ANSI code page, as input and output, in messages, and cut
# at 8 and 4 characters, never inside a character.
for dir in "$windir" "$natdir"; do
  cp "$source_dir/examples/SPEECH.AUD" "$dir/Музыкаль.зву"
done
win cyrillic "$windir" "$tolvane_exe" 'Музыкальный.звуки' '音声ファイルの名前'
check "tolvane Музыкальный.звуки 音声ファイルの名前" 0 Done.
native cyrillic tolvane 'Музыкальный.звуки' '音声ファイルの名前'
same_as_native "tolvane Музыкальный.звуки 音声ファイルの名前" '音声ファイルの名.WAV'
win cjk "$windir" "$meristo_exe" '音声ファイルの名.WAV' 'Ш'
check "meristo 音声ファイルの名.WAV Ш" 0 Done.
native cjk meristo '音声ファイルの名.WAV' 'Ш'
same_as_native "meristo 音声ファイルの名.WAV Ш" 'Ш.AUD'
win cyrillic_missing "$windir" "$tolvane_exe" 'ж'
check "tolvane ж" 1 "Error opening file : ж.AUD"
native cyrillic_missing tolvane 'ж'
same_as_native "tolvane ж"
win cyrillic_unwritable "$windir" "$tolvane_exe" SPEECH 'нет/ш'
check "tolvane SPEECH нет/ш" 1 "Error writing output file : нет/ш.WAV"
native cyrillic_unwritable tolvane SPEECH 'нет/ш'
same_as_native "tolvane SPEECH нет/ш"

# The same file under other spellings, another drive, a hard link and a
# symbolic link (which wine follows): refused,
# and the input keeps every byte.
ln "$windir/SPEECH.AUD" "$windir/LINKED.AUD"
ln -s SPEECH.AUD "$windir/POINTER.AUD"
z_name="Z:$(echo "$windir/SPEECH.AUD" | tr / '\\')"
for other in 'c:\snd\speech.aud' "$z_name" 'C:\SND\LINKED.AUD' 'C:\SND\POINTER.AUD'; do
  win same_file "$scratch" "$tolvane_exe" 'C:\SND\SPEECH.AUD' "$other"
  check "tolvane C:\\SND\\SPEECH.AUD $other" 1 "Input and output are the same file : $other"
done
cmp -s "$windir/SPEECH.AUD" "$source_dir/examples/SPEECH.AUD" && pass "the input is untouched" ||
  fail "the same-file runs changed the input"

# Ctrl-Break cannot be sent under wine: GenerateConsoleCtrlEvent needs a real
# console, which wine has not got when its output goes to files.
# Ctrl-C: wine hands a SIGINT to the program as a console CTRL_C_EVENT. The
# output is a FIFO that nobody reads: wine opens it without waiting for a
# reader, and the run then waits once the pipe's buffer (64 KiB) is full, so
# the input must give more than that. LONG.AUD: 400 chunks of 512 code bytes.
python3 - "$windir/LONG.AUD" <<'EOF'
import struct, sys
chunk = struct.pack("<HHI", 512, 2048, 0xDEAF) + bytes((i * 37) & 255 for i in range(512))
data = chunk * 400
open(sys.argv[1], "wb").write(struct.pack("<HIIBB", 22050, len(data), 2048 * 400, 2, 99) + data)
EOF
win long "$windir" "$tolvane_exe" LONG.AUD LONG.WAV
check "tolvane LONG.AUD LONG.WAV" 0 Done.
interrupt() {
  local program=$1 input=$2 output=$3
  rm -f "$windir/$output"
  mkfifo "$windir/$output"
  # Each run has a console file of its own, made empty before the run starts:
  # the background job truncates its redirection only once it gets to run,
  # and on a loaded machine the wait below could otherwise find the banner of
  # the run before and send Ctrl-C while wine is still starting. A Ctrl-C that
  # comes before the program's handler is in place is wine's to handle (it
  # ends the process with status 0 or is lost), not the program's.
  local name
  name=$(basename "$program" .exe)
  out=$scratch/interrupt.$name.win.out
  : >"$out"
  (cd "$windir" && exec wine "$program" "$input" "$output" >>"$out" 2>/dev/null) &
  local pid=$! waited=0
  # This program's banner shows that it runs and its handler is in place: the
  # handler is installed before the banner is printed.
  until grep -q "^${name^^} V1.1" "$out" 2>/dev/null || [ $waited -ge 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  grep -q "^${name^^} V1.1" "$out" || fail "$name printed no banner within 30 s"
  sleep 1
  kill -INT "$pid" 2>/dev/null || true
  waited=0
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    fail "$(basename "$program") did not end after Ctrl-C"
  fi
  status=0
  wait "$pid" || status=$?
  rm -f "$windir/$output"
}
interrupt "$tolvane_exe" LONG.AUD WAITING.WAV
check "tolvane interrupted by Ctrl-C" 255
[ "$(wc -l <"$out")" -eq 2 ] && pass "nothing printed after the banner" ||
  { fail "lines after the banner on Ctrl-C:"; cat "$out"; }
interrupt "$meristo_exe" LONG.WAV WAITING.AUD
check "meristo interrupted by Ctrl-C" 255

# A real full disk where a write only partly fits: a 64 KiB tmpfs as C:\FULL,
# mounted in a private mount namespace. Wine's server opens the files, so the
# run gets a prefix of its own (hard links of this one) whose server starts
# inside the namespace and sees the mount.
if unshare -m true 2>/dev/null; then
  full_prefix=$scratch/fullprefix
  cp -al "$WINEPREFIX" "$full_prefix"
  out=$scratch/full_tmpfs.win.out
  status=0
  unshare -m bash -c '
    set -e
    mkdir -p "$1/drive_c/FULL"
    mount -t tmpfs -o size=64k tmpfs "$1/drive_c/FULL"
    cd "$1/drive_c/SND"
    WINEPREFIX=$1 wine "$2" LONG.AUD "C:\FULL\LONG.WAV" >"$3" 2>/dev/null || echo $? >"$3.status"
    cp "$1/drive_c/FULL/LONG.WAV" "$3.wav"
    WINEPREFIX=$1 wineserver -k || true
  ' full_disk "$full_prefix" "$tolvane_exe" "$out" || fail "the tmpfs run could not be set up"
  [ -f "$out.status" ] && status=$(cat "$out.status")
  check "tolvane LONG.AUD C:\FULL\LONG.WAV (a write partly fits on a full disk)" 101 \
    "Runtime error 101 at 0002:0002."
  kept=$(stat -c %s "$out.wav" 2>/dev/null || echo 0)
  if [ "$kept" -gt 44 ] && [ "$kept" -lt "$(stat -c %s "$windir/LONG.WAV")" ] &&
    cmp -s -n "$kept" "$out.wav" "$windir/LONG.WAV"; then
    pass "the $kept bytes that fitted are the start of the whole output"
  else
    fail "the full disk's file ($kept bytes) is not the start of the whole output"
  fi
else
  echo "skip: no private mount namespace here (unshare -m), so no full-disk run"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all Windows checks passed under wine"
