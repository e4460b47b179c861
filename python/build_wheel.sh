#!/usr/bin/env bash
# The wheel that carries the audformat shared library, as soundfile's wheels
# carry libsndfile: the package of python/ with the library of a CMake build
# in audadpcm/_lib, built offline (Debian's python3-build, python3-setuptools
# and python3-wheel) from a copy, so that the checkout gets no build/ or
# egg-info. The package loads that copy before the system's.
#   build_wheel.sh LIBRARY OUTDIR [PYTHON]
# LIBRARY: the shared library (libaudformat.so.4, or the file it links to).
set -euo pipefail
library=${1:?the shared library}
outdir=${2:?the folder of the wheel}
python=${3:-python3}
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d "${TMPDIR:-/tmp}/audadpcm-wheel.XXXXXX")
trap 'rm -rf "$stage"' EXIT

mkdir -p "$stage/source" "$outdir"
cp -R "$here/audadpcm" "$here/pyproject.toml" "$here/setup.py" "$stage/source/"
rm -rf "$stage/source/audadpcm/__pycache__"
soname=$(objdump -p "$library" | sed -n 's/^ *SONAME *//p')
mkdir "$stage/source/audadpcm/_lib"
cp -L "$library" "$stage/source/audadpcm/_lib/${soname:-$(basename "$library")}"
rm -f "$outdir"/audadpcm-*.whl
"$python" -m build --wheel --no-isolation --outdir "$outdir" "$stage/source" >"$stage/build.log" 2>&1 ||
  { cat "$stage/build.log" >&2; exit 1; }
ls "$outdir"/audadpcm-*.whl
