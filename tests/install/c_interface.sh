#!/usr/bin/env bash
# The shared library as C and Python programs use it: installed into a
# scratch prefix, its dynamic symbols exactly the public API
# (exported_symbols.txt), a C11 program and the C example built with gcc
# through pkg-config alone, Python's ctypes against every reference run, and
# the README's C++ example the one the suite builds. Every build installs the shared
# library beside the archive.
source "$(dirname "$0")/common.sh"

command -v pkg-config >/dev/null || { echo "SKIP: pkg-config is not installed"; exit 77; }
command -v gcc >/dev/null || { echo "SKIP: gcc is not installed"; exit 77; }
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }

prefix=$scratch/prefix
"$CMAKE_COMMAND" --install "$BUILD_DIR" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; fail "cmake --install"; }
library=$prefix/lib/$AUDFORMAT_SONAME
[ -f "$library" ] || fail "missing lib/$AUDFORMAT_SONAME"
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
  "$DECODE_SPEECH_EXPECTED"
# The C++ twin through pkg-config's audformat-cxx (the archive).
# shellcheck disable=SC2046 # the flags are words
"$CXX" -std="$(pkg-config --variable=cxx_std audformat-cxx)" -Wall -Wextra -Werror \
  -o "$work/decode_speech_cpp" "$SOURCE_DIR/examples/decode_speech.cpp" \
  $(pkg-config --cflags --libs audformat-cxx) || fail "building examples/decode_speech.cpp with pkg-config"

# Both examples on a file shorter than 1000 samples (meristo's of 100
# samples) and on a file that is not there: what they print and end with.
python3 - "$work/SHORT.WAV" <<'PY'
import sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
    w.writeframes(bytes(200))
PY
(cd "$work" && "$prefix/bin/meristo" SHORT.WAV >meristo.out) || fail "installed meristo on SHORT.WAV"
rows=("$work/SHORT.AUD|0|8000 Hz, 100 samples, no sample 1000, 0 warnings|"
  "$work/MISSING.AUD|1||$work/MISSING.AUD: No such file or directory")
for example in decode_speech_c decode_speech_cpp; do
  for row in "${rows[@]}"; do
    IFS='|' read -r input status out err <<<"$row"
    got_status=0
    "$work/$example" "$input" >"$work/out" 2>"$work/err" || got_status=$?
    expect_equal "$example $input: status" "$got_status" "$status"
    expect_equal "$example $input: output" "$(cat "$work/out")" "$out"
    expect_equal "$example $input: errors" "$(cat "$work/err")" "$err"
  done
done

python3 "$SOURCE_DIR/tests/install/ctypes_test.py" "$library" "$prefix/bin/tolvane" \
  "$prefix/bin/meristo" "$scratch/reference" || fail "the library from ctypes against the programs"

# The C++ example the README shows is the one built and run (example.decode_speech).
sed -n '/^`examples\/decode_speech.cpp` decodes/,/^```$/p' "$SOURCE_DIR/README.md" |
  sed -n '/^```cpp$/,/^```$/p' | sed '1d;$d' | cmp -s - "$SOURCE_DIR/examples/decode_speech.cpp" ||
  fail "the README's C++ example differs from examples/decode_speech.cpp"
echo "C and Python consumers of $AUDFORMAT_SONAME: ok"
