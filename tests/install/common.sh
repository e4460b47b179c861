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
