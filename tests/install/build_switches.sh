#!/usr/bin/env bash
# The build switches, each in a build directory of its own under WORK_DIR:
#   without GoogleTest, the programs are built (static PIEs, the default) and
#   the configure says that the tests are off (and the README's ctest command
#   then fails: no tests);
#   a Debug build's shared library exports exactly the public API, as a
#   Release build's does (the unoptimised headers leave more visible);
#   BUILD_SHARED_LIBS=ON is refused: the programs use the C++ API, which only
#   the archive holds (the shared library, built by every build, exports the
#   C interface alone; install.c_interface checks its consumers).
#
#   build_switches.sh WORK_DIR
set -euo pipefail
SOURCE_DIR=$(realpath "$(dirname "$0")/../..")
work=$(realpath -m "${1:?work directory}")
mkdir -p "$work"
BUILD_DIR=$work CMAKE_COMMAND=cmake CXX=${CXX:-c++}
source "$SOURCE_DIR/tests/install/common.sh"
jobs=${AUD_JOBS:-$(nproc)}

# convert_sample TOLVANE MERISTO: the programs convert the sample and back in
# a scratch directory, with no library path from the environment.
convert_sample() {
  local dir=$scratch/convert-$RANDOM
  mkdir "$dir"
  cp "$SOURCE_DIR/examples/SPEECH.AUD" "$dir/"
  (cd "$dir" && env -u LD_LIBRARY_PATH "$1" SPEECH >tolvane.out &&
    env -u LD_LIBRARY_PATH "$2" SPEECH.WAV AGAIN >meristo.out) ||
    fail "$1 and $2 did not convert the sample"
  ends_in_done "$dir/tolvane.out" && ends_in_done "$dir/meristo.out" ||
    fail "$1 and $2 did not end in Done."
}

echo "-- configure without GoogleTest"
no_gtest=$work/no-gtest
rm -rf "$no_gtest"
cmake -S "$SOURCE_DIR" -B "$no_gtest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$scratch/no-gtest.log" 2>&1 ||
  { cat "$scratch/no-gtest.log"; fail "configure without GoogleTest"; }
grep -q 'GoogleTest was not found: the programs are built, the tests are off' "$scratch/no-gtest.log" ||
  { cat "$scratch/no-gtest.log"; fail "the configure does not say that the tests are off"; }
cmake --build "$no_gtest" -j"$jobs" >"$scratch/no-gtest-build.log" 2>&1 ||
  { cat "$scratch/no-gtest-build.log"; fail "build without GoogleTest"; }
convert_sample "$no_gtest/tolvane/tolvane" "$no_gtest/meristo/meristo"
for program in tolvane meristo; do
  # Static: no interpreter and no shared library to find at start.
  ! grep -q -E 'INTERP|NEEDED' <<<"$(readelf -l -d "$no_gtest/$program/$program")" ||
    fail "$program is not static"
  # A static PIE, loaded at a random address: an ELF file of type DYN.
  grep -q -E 'Type: +DYN' <<<"$(readelf -h "$no_gtest/$program/$program")" ||
    fail "$program is not position-independent"
done
if ctest --test-dir "$no_gtest" --no-tests=error >"$scratch/no-gtest-ctest.log" 2>&1; then
  fail "ctest --no-tests=error passed in a build without tests"
fi
echo "programs built, tests off, ctest --no-tests=error fails: ok"

echo "-- a Debug build's exports"
debug=$work/debug
rm -rf "$debug"
cmake -S "$SOURCE_DIR" -B "$debug" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=OFF \
  -DAUD_BUILD_AUDKIT=OFF >"$scratch/debug.log" 2>&1 || { cat "$scratch/debug.log"; fail "configure Debug"; }
cmake --build "$debug" -j"$jobs" --target audformat_shared >"$scratch/debug-build.log" 2>&1 ||
  { cat "$scratch/debug-build.log"; fail "build the Debug library"; }
nm -DC --defined-only "$debug/audformat/libaudformat.so" | cut -d' ' -f3- | LC_ALL=C sort \
  >"$scratch/debug-symbols.txt"
diff -u "$SOURCE_DIR/tests/install/exported_symbols.txt" "$scratch/debug-symbols.txt" ||
  fail "a Debug build exports other symbols than tests/install/exported_symbols.txt"
echo "the Debug library exports the public API alone: ok"

echo "-- BUILD_SHARED_LIBS=ON"
# The programs use the C++ API, which only the archive holds: a build that
# asks to link them against the shared library is refused, saying why.
shared=$work/shared
rm -rf "$shared"
if cmake -S "$SOURCE_DIR" -B "$shared" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF \
  >"$scratch/shared.log" 2>&1; then
  fail "a configure with BUILD_SHARED_LIBS=ON was not refused"
fi
grep -q 'configure without BUILD_SHARED_LIBS' "$scratch/shared.log" ||
  { cat "$scratch/shared.log"; fail "the refusal of BUILD_SHARED_LIBS=ON does not say why"; }
echo "BUILD_SHARED_LIBS=ON refused, saying why: ok"
