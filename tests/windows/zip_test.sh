#!/usr/bin/env bash
# The Windows zip as a user gets it: cpack makes it from a mingw-w64 build,
# it holds tolvane.exe, meristo.exe, LICENSE.txt and README.txt (text in
# CR LF) and nothing else, and, unpacked, its programs convert the sample
# under wine to the same bytes as the native programs.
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

cpack -G ZIP --config "$mingw_build/CPackConfig.cmake" -B "$mingw_build/package" \
  >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack -G ZIP"; }
rm -rf "$mingw_build/package/_CPack_Packages"
zip=$(find "$mingw_build/package" -maxdepth 1 -name 'tolvane-meristo-*-win64.zip')
[ -n "$zip" ] || fail "cpack made no tolvane-meristo-*-win64.zip"
echo "made $(basename "$zip") ($(stat -c %s "$zip") bytes)"

top=$(basename "$zip" .zip)
python3 - "$zip" "$top" <<'PY' || fail "the zip does not hold exactly the programs, LICENSE.txt and README.txt"
import sys, zipfile
names = sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))
expected = sorted(f"{sys.argv[2]}/{n}" for n in ("tolvane.exe", "meristo.exe", "LICENSE.txt", "README.txt"))
if names != expected:
    print("zip holds:", names, file=sys.stderr)
    sys.exit(1)
PY
python3 -m zipfile -e "$zip" "$scratch/unpacked"
dir=$scratch/unpacked/$top

for text in LICENSE.txt README.txt; do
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
echo "the zip's programs convert the sample under wine: ok"
