#!/usr/bin/env bash
# The Python package installed as the README says, offline, with Debian's
# tools: `pip install --no-build-isolation ./python` into a virtual
# environment that sees Debian's numpy, from a copy of python/ (pip builds in
# the tree it is given). The installed package carries py.typed and reads the
# sample through the shared library of this build.
#   install_test.sh PYTHON
set -euo pipefail
python=${1:?python interpreter}
unset PYTHONPATH  # the package is the one installed here
scratch=$(mktemp -d "${TMPDIR:-/tmp}/aud-python-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$python" -c "import venv, ensurepip" 2>/dev/null ||
  { echo "SKIP: $python has no venv with pip (Debian: python3-venv)"; exit 77; }
cp -R "$SOURCE_DIR/python" "$scratch/source"
"$python" -m venv --system-site-packages "$scratch/venv" || fail "python3 -m venv"
"$scratch/venv/bin/python" -m pip install --no-build-isolation --no-index --no-cache-dir --quiet \
  "$scratch/source" >"$scratch/pip.log" 2>&1 || { cat "$scratch/pip.log"; fail "pip install"; }
installed=$("$scratch/venv/bin/python" -c 'import audadpcm, os; print(os.path.dirname(audadpcm.__file__))')
case $installed in
  "$scratch/venv/"*) ;;
  *) fail "audadpcm was imported from $installed, not the environment" ;;
esac
[ -f "$installed/py.typed" ] || fail "the installed package has no py.typed"
printed=$(cd "$scratch" && "$scratch/venv/bin/python" -c '
import audadpcm, sys
samples, rate = audadpcm.read(sys.argv[1])
print(audadpcm.__version__, audadpcm.library_version(), rate, samples.size, samples[1000])
' "$SOURCE_DIR/examples/SPEECH.AUD") || fail "the installed package"
version=$(sed -n 's/^project(tolvane_meristo VERSION \([0-9.]*\).*/\1/p' "$SOURCE_DIR/CMakeLists.txt")
library=$(sed -n 's/^set(AUDFORMAT_VERSION \([0-9.]*\))$/\1/p' "$SOURCE_DIR/audformat/CMakeLists.txt")
[ "$printed" == "$version $library 22050 11026 4789" ] || fail "the installed package printed '$printed'"
echo "pip install --no-build-isolation ./python: ok"
