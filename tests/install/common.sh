# Shared by the install tests: a scratch directory removed on any exit, and
# small checks that name what failed.
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/aud-install-test.XXXXXX")
cleanups=("rm -rf '$scratch'")
run_cleanups() {
  local i
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
}
trap run_cleanups EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_equal WHAT ACTUAL EXPECTED
expect_equal() {
  [ "$2" == "$3" ] || fail "$1: got '$2', expected '$3'"
}

# What the consumer program prints for its chunk: the code byte 0x77 decoded
# from the initial state gives the samples 11 and 41.
CONSUMER_EXPECTED="chunk 1->4 samples 11 41 state 16 41"

# ends_in_done FILE: the console text in FILE ends with the line "Done.".
ends_in_done() {
  tail -c 7 "$1" | cmp -s - <(printf 'Done.\r\n')
}

# What examples/decode_speech.c prints for examples/SPEECH.AUD.
DECODE_SPEECH_EXPECTED="22050 Hz, 11026 samples, sample 1000 = 4789, 0 warnings"

# c_example_through_pkg_config LIBDIR: builds examples/decode_speech.c with
# gcc and nothing but the flags of pkg-config (PKG_CONFIG_PATH and, for an
# unpacked tree, PKG_CONFIG_SYSROOT_DIR set by the caller), once against the
# shared library and once fully static (--static: the archive and what it
# needs, Libs.private), and runs both. LIBDIR is where the shared library
# lies, for the program to find it when it starts.
c_example_through_pkg_config() {
  local example=$SOURCE_DIR/examples/decode_speech.c out=$scratch/decode_speech_pc
  # shellcheck disable=SC2046 # the flags are words
  gcc -o "$out" "$example" $(pkg-config --cflags --libs audformat) -Wl,-rpath,"$1" ||
    fail "gcc decode_speech.c \$(pkg-config --cflags --libs audformat)"
  expect_equal "decode_speech.c through pkg-config" "$("$out" "$SOURCE_DIR/examples/SPEECH.AUD")" \
    "$DECODE_SPEECH_EXPECTED"
  readelf -d "$out" | grep -q 'NEEDED.*libaudformat\.so\.' ||
    fail "decode_speech.c through pkg-config does not use the shared library"
  # shellcheck disable=SC2046
  gcc -static -o "$out-static" "$example" $(pkg-config --cflags --libs --static audformat) ||
    fail "gcc -static decode_speech.c \$(pkg-config --cflags --libs --static audformat)"
  expect_equal "decode_speech.c through pkg-config --static" \
    "$("$out-static" "$SOURCE_DIR/examples/SPEECH.AUD")" "$DECODE_SPEECH_EXPECTED"
}

# c_project_through_cmake PREFIX: the C-only CMake project of c_project/ against
# the audformat package under PREFIX, with the archive and with the shared library.
c_project_through_cmake() {
  local build=$scratch/c_project program
  "$CMAKE_COMMAND" -S "$SOURCE_DIR/tests/install/c_project" -B "$build" -DCMAKE_PREFIX_PATH="$1" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$scratch/c_project.log" 2>&1 &&
    "$CMAKE_COMMAND" --build "$build" >>"$scratch/c_project.log" 2>&1 ||
    { cat "$scratch/c_project.log"; fail "the C-only CMake project"; }
  for program in decode_speech_c decode_speech_c_shared; do
    expect_equal "C-only CMake project: $program" \
      "$("$build/$program" "$SOURCE_DIR/examples/SPEECH.AUD")" "$DECODE_SPEECH_EXPECTED"
  done
}
