#!/usr/bin/env bash
# The wheel that carries the library (python/build_wheel.sh, of this build's
# shared library), installed offline into a new virtual environment (numpy
# from Debian's, the one thing it sees of the system's packages), run with no
# AUDFORMAT_LIBRARY, PYTHONPATH or LD_LIBRARY_PATH: it loads its own copy of
# the library, and reads and writes.
#   wheel_test.sh PYTHON LIBRARY
set -euo pipefail
python=${1:?python interpreter}
library=${2:?the shared library}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/aud-wheel.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
"$python" -c "import venv, ensurepip, build" 2>/dev/null ||
  { echo "SKIP: $python has no venv with pip, or no build (Debian: python3-venv python3-build)"; exit 77; }

wheel=$(TMPDIR=$scratch bash "$SOURCE_DIR/python/build_wheel.sh" "$library" "$scratch/dist" "$python") ||
  fail "build_wheel.sh"
case $(basename "$wheel") in
  audadpcm-*-py3-none-linux_x86_64.whl) ;;
  *) fail "the wheel is $(basename "$wheel"), not py3-none-linux_x86_64" ;;
esac
listing=$("$python" -m zipfile -l "$wheel")
soname=$(objdump -p "$library" | sed -n 's/^ *SONAME *//p')
grep -q "^audadpcm/_lib/${soname//./\\.} " <<<"$listing" ||
  fail "the wheel does not carry audadpcm/_lib/$soname"

"$python" -m venv --system-site-packages "$scratch/venv" || fail "python3 -m venv"
"$scratch/venv/bin/python" -m pip install --no-index --no-deps --no-cache-dir --quiet "$wheel" \
  >"$scratch/pip.log" 2>&1 || { cat "$scratch/pip.log"; fail "pip install of the wheel"; }
printed=$(cd "$scratch" && env -u AUDFORMAT_LIBRARY -u PYTHONPATH -u LD_LIBRARY_PATH \
  "$scratch/venv/bin/python" -c '
import os, sys
import numpy as np
import audadpcm
samples, rate = audadpcm.read(sys.argv[1])
audadpcm.write("AGAIN.AUD", samples, rate)
again, _ = audadpcm.read("AGAIN.AUD")
maps = {line.split()[-1] for line in open("/proc/self/maps") if "libaudformat" in line}
print(os.path.dirname(audadpcm.__file__), *maps, rate, samples.size, np.array_equal(again, samples))
' "$SOURCE_DIR/examples/SPEECH.AUD") || fail "the installed wheel"
site=$(cd "$scratch" && "$scratch/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')
expected="$site/audadpcm $site/audadpcm/_lib/$soname 22050 11026 True"
[ "$printed" == "$expected" ] || fail "the installed wheel printed '$printed', not '$expected'"
echo "the wheel $(basename "$wheel"): installed, loads its own library, reads and writes: ok"
