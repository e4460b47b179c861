#!/usr/bin/env bash
# The shared library's ABI, its C interface, against the baseline kept in the
# repository (audformat/abi/audformat-MAJOR.MINOR.abi, libabigail's abidw of
# the release's library):
#   abi_check.sh WORK_DIR          builds the library with debug information
#                                  in WORK_DIR and compares it (abidiff);
#   abi_check.sh WORK_DIR update   writes the baseline anew, after the move of
#                                  the version that a change asks for.
# It fails when the C ABI changes without the version moving as
# docs/design.md says: a call or variable removed, or one whose declaration
# or types changed, moves the major version (the SONAME); a call added moves
# the minor. A baseline of another major version is made anew.
set -euo pipefail
SOURCE_DIR=$(realpath "$(dirname "$0")/../..")
work=$(realpath -m "${1:?work directory}")
mode=${2:-check}
mkdir -p "$work"
command -v abidw >/dev/null && command -v abidiff >/dev/null ||
  { echo "FAIL: abidw and abidiff are needed (Debian: abigail-tools)" >&2; exit 1; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

version=$(sed -n 's/^set(AUDFORMAT_VERSION \([0-9.]*\))$/\1/p' "$SOURCE_DIR/audformat/CMakeLists.txt")
major=${version%%.*}
minor=${version#*.}
minor=${minor%%.*}

cmake -S "$SOURCE_DIR" -B "$work" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DAUD_BUILD_AUDKIT=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configuring the library"; }
cmake --build "$work" --target audformat_shared -j"${AUD_JOBS:-4}" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "building the library"; }
library=$work/audformat/libaudformat.so.$version
[ -f "$library" ] || fail "no $library"

# The interface is what audformat.h declares; the paths of the sources are
# not part of it.
current=$work/audformat-$major.$minor.abi
abidw --no-corpus-path --no-show-locs --no-comp-dir-path --exported-interfaces-only \
  --drop-private-types --header-file "$SOURCE_DIR/audformat/include/audformat.h" "$library" |
  sed "s|path='$SOURCE_DIR/|path='|" >"$current"

baselines=("$SOURCE_DIR"/audformat/abi/audformat-*.abi)
if [ "$mode" == update ]; then
  rm -f "${baselines[@]}"
  cp "$current" "$SOURCE_DIR/audformat/abi/"
  echo "baseline: audformat/abi/$(basename "$current")"
  exit 0
fi
[ ${#baselines[@]} -eq 1 ] && [ -f "${baselines[0]}" ] ||
  fail "audformat/abi/ must hold one baseline (abi_check.sh DIR update makes it)"
baseline=${baselines[0]}
base_version=$(basename "$baseline" .abi)
base_version=${base_version#audformat-}
base_major=${base_version%%.*}
base_minor=${base_version#*.}
[ "$base_major" == "$major" ] ||
  fail "the SONAME moved to libaudformat.so.$major: make its baseline (abi_check.sh DIR update)"

status=0
abidiff "$baseline" "$current" >"$work/abidiff.txt" 2>&1 || status=$?
cat "$work/abidiff.txt"
((status & 3)) && fail "abidiff could not compare the library with the baseline"
# "Functions changes summary: R Removed, C Changed, A Added function", and the
# same for variables.
removed_or_changed=$(sed -n 's/^\(Functions\|Variables\) changes summary: \([0-9]*\) Removed, \([0-9]*\) Changed.*/\2 \3/p' \
  "$work/abidiff.txt" | tr ' ' '\n' | awk '{ n += $1 } END { print n + 0 }')
if ((status & 8)) || [ "$removed_or_changed" -ne 0 ]; then
  fail "the C ABI of libaudformat.so.$major changed incompatibly: move the major version (the SONAME) in audformat/CMakeLists.txt, or keep the interface"
fi
if ((status & 4)) && [ "$base_minor" == "$minor" ]; then
  fail "the C ABI gained calls: move the minor version of $version in audformat/CMakeLists.txt"
fi
echo "the C ABI of libaudformat.so.$major $version against the baseline $base_version: ok"
