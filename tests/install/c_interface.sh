#!/usr/bin/env bash
# The shared library as C and Python programs use it: installed into a
# scratch prefix, its dynamic symbols exactly the public API
# (exported_symbols.txt), a C11 program and the C example built with gcc
# through pkg-config alone, Python's ctypes against every reference run, and
# the README's ctypes snippet printing what the README says it prints, and its
# C++ example the one the suite builds.
# A build of a static audformat has no shared library: a shared build of the
# same sources is made in BUILD_DIR/shared-audformat first.
source "$(dirname "$0")/common.sh"

command -v pkg-config >/dev/null || { echo "SKIP: pkg-config is not installed"; exit 77; }
command -v gcc >/dev/null || { echo "SKIP: gcc is not installed"; exit 77; }
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }

shared=$BUILD_DIR
if [ "${AUDFORMAT_SHARED:-0}" == 0 ]; then
  shared=$BUILD_DIR/shared-audformat
  "$CMAKE_COMMAND" -S "$SOURCE_DIR" -B "$shared" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$CXX" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; fail "configuring the shared build"; }
  "$CMAKE_COMMAND" --build "$shared" -j"${AUD_JOBS:-4}" >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log"; fail "building the shared build"; }
fi
prefix=$scratch/prefix
"$CMAKE_COMMAND" --install "$shared" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; fail "cmake --install"; }
library=$prefix/lib/libaudformat.so.3
[ -f "$library" ] || fail "missing lib/libaudformat.so.3"
[ -f "$prefix/include/audformat.h" ] || fail "missing include/audformat.h"

# Exactly the public calls are exported: no kernel, table, pool or template.
nm -DC --defined-only "$library" | cut -d' ' -f3- | LC_ALL=C sort >"$scratch/symbols.txt"
diff -u "$SOURCE_DIR/tests/install/exported_symbols.txt" "$scratch/symbols.txt" ||
  fail "the exported symbols differ from tests/install/exported_symbols.txt"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
flags=$(pkg-config --cflags --libs audformat)
work=$scratch/work
mkdir "$work"
cp "$SOURCE_DIR/examples/SPEECH.AUD" "$work/"
(cd "$work" && "$prefix/bin/tolvane" SPEECH >tolvane.out) || fail "installed tolvane"

# shellcheck disable=SC2086 # the flags are words
gcc -std=c11 -Wall -Wextra -Wpedantic -Werror -o "$work/c_consumer" \
  "$SOURCE_DIR/tests/install/c_consumer.c" $flags -Wl,-rpath,"$prefix/lib" ||
  fail "building the C consumer with pkg-config"
expect_equal "C consumer" "$("$work/c_consumer" "$work/SPEECH.AUD" "$work/SPEECH.WAV")" "C consumer: ok"
# shellcheck disable=SC2086
gcc -std=c11 -Wall -Wextra -Wpedantic -Werror -o "$work/decode_speech_c" \
  "$SOURCE_DIR/examples/decode_speech.c" $flags -Wl,-rpath,"$prefix/lib" ||
  fail "building examples/decode_speech.c with pkg-config"
expect_equal "examples/decode_speech.c" "$("$work/decode_speech_c" "$SOURCE_DIR/examples/SPEECH.AUD")" \
  "22050 Hz, 11026 samples, sample 1000 = 4789, 0 warnings"

python3 "$SOURCE_DIR/tests/install/ctypes_test.py" "$library" "$prefix/bin/tolvane" \
  "$prefix/bin/meristo" "$scratch/reference" || fail "the library from ctypes against the programs"

# The README's snippet, between its markers, run from the repository's root.
snippet=$scratch/readme_snippet.py
sed -n '/^<!-- ctypes snippet -->$/,/^<!-- end of ctypes snippet -->$/p' "$SOURCE_DIR/README.md" |
  sed -n '/^```python$/,/^```$/p' | sed '1d;$d' >"$snippet"
[ -s "$snippet" ] || fail "no ctypes snippet in README.md"
said=$(sed -n '/^<!-- end of ctypes snippet -->$/,$p' "$SOURCE_DIR/README.md" |
  sed -n 's/^It prints `\(.*\)`.*$/\1/p' | head -n 1)
printed=$(cd "$SOURCE_DIR" && AUDFORMAT_LIBRARY=$library python3 "$snippet") ||
  fail "the README's ctypes snippet"
expect_equal "the README's ctypes snippet" "$printed" "$said"
# The C++ example the README shows is the one built and run (example.decode_speech).
sed -n '/^`examples\/decode_speech.cpp` decodes/,/^```$/p' "$SOURCE_DIR/README.md" |
  sed -n '/^```cpp$/,/^```$/p' | sed '1d;$d' | cmp -s - "$SOURCE_DIR/examples/decode_speech.cpp" ||
  fail "the README's C++ example differs from examples/decode_speech.cpp"
echo "C and Python consumers of libaudformat.so.3: ok"
