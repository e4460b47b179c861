#!/usr/bin/env bash
# Makes the Debian package with cpack and checks it.
#   contents: the package holds both programs, both manual pages, the library,
#             its headers, its CMake package and its pkg-config file.
#   system:   (root only) installs it with dpkg -i, runs both programs from
#             PATH, reads both manual pages with man -l, and removes it again.
source "$(dirname "$0")/common.sh"
mode=${1:?contents or system}
package_name=tolvane-meristo

if [ "$mode" == system ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the package into the system needs root"
    exit 77
  fi
  if dpkg-query -W -f='${Status}' "$package_name" 2>/dev/null | grep -q 'install ok installed'; then
    echo "SKIP: $package_name is already installed on this system; it is left alone"
    exit 77
  fi
fi

"$CPACK_COMMAND" -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$scratch/package" \
  >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack -G DEB"; }
deb=$(find "$scratch/package" -maxdepth 1 -name '*.deb')
[ -n "$deb" ] || fail "cpack made no .deb"
expect_equal "package name" "$(dpkg-deb -f "$deb" Package)" "$package_name"

if [ "$mode" == contents ]; then
  dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$scratch/contents"
  expected=(/usr/bin/tolvane /usr/bin/meristo
    /usr/share/man/man1/tolvane.1 /usr/share/man/man1/meristo.1)
  for header in "$SOURCE_DIR"/audformat/include/audformat/*.hpp; do
    expected+=("/usr/include/audformat/$(basename "$header")")
  done
  for file in "${expected[@]}"; do
    grep -qx -- "$file" "$scratch/contents" || fail "the package lacks $file"
  done
  for pattern in '/usr/lib/.*libaudformat\.a' '/usr/lib/.*cmake/audformat/audformatConfig\.cmake' \
    '/usr/lib/.*cmake/audformat/audformatConfigVersion\.cmake' \
    '/usr/lib/.*cmake/audformat/audformatTargets\.cmake' '/usr/lib/.*pkgconfig/audformat\.pc'; do
    grep -qx -- "$pattern" "$scratch/contents" || fail "the package lacks $pattern"
  done
  # Programs linked against the C library must say so; static ones need nothing.
  if readelf -d "$BUILD_DIR/tolvane/tolvane" | grep -q NEEDED; then
    dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package does not depend on libc6"
  fi
  echo "package contents: ok"
  exit 0
fi

# dpkg takes one package operation at a time; other test runs on this
# machine wait here rather than fail on its lock.
exec 9>"${TMPDIR:-/tmp}/$package_name-dpkg-test.lock"
flock 9
dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
cleanups+=("dpkg -r $package_name >/dev/null")

expect_equal "tolvane on PATH" "$(command -v tolvane)" /usr/bin/tolvane
expect_equal "meristo on PATH" "$(command -v meristo)" /usr/bin/meristo

work=$scratch/work
mkdir "$work"
cp "$SOURCE_DIR/examples/SPEECH.AUD" "$work/"
cd "$work"
status=0
tolvane >usage.out || status=$?
expect_equal "tolvane without arguments: status" "$status" 1
grep -q 'Usage : TOLVANE fname\[.AUD\] \[outname\[.WAV\]\]' usage.out || fail "tolvane printed no usage"
tolvane SPEECH >tolvane.out || fail "tolvane SPEECH"
ends_in_done tolvane.out || fail "tolvane did not end in Done."
meristo SPEECH.WAV AGAIN >meristo.out || fail "meristo SPEECH.WAV AGAIN"
ends_in_done meristo.out || fail "meristo did not end in Done."
[ -s AGAIN.AUD ] || fail "meristo wrote no AGAIN.AUD"

# Minimal Debian images tell dpkg to leave out manual pages (path-exclude in
# /etc/dpkg/dpkg.cfg.d); there the pages are read from the package itself.
man_dir=/usr/share/man/man1
if [ ! -f "$man_dir/tolvane.1" ] &&
  grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
  echo "note: dpkg is set to leave out /usr/share/man; reading the pages from the package"
  dpkg-deb -x "$deb" "$scratch/unpacked"
  man_dir=$scratch/unpacked/usr/share/man/man1
fi
for program in tolvane meristo; do
  page=$man_dir/$program.1
  MANPAGER=cat MANWIDTH=80 man --warnings -l "$page" >"$program.man" 2>"$program.warnings" ||
    fail "man -l $page"
  [ ! -s "$program.warnings" ] || { cat "$program.warnings"; fail "man -l $page warned"; }
  for heading in NAME SYNOPSIS DESCRIPTION DIAGNOSTICS "EXIT STATUS"; do
    grep -q "^$heading" "$program.man" || fail "$page has no $heading section"
  done
  grep -q 'Error opening file' "$program.man" || fail "$page does not list its messages"
done

cd /
dpkg -r "$package_name" >"$scratch/dpkg-r.log" 2>&1 || { cat "$scratch/dpkg-r.log"; fail "dpkg -r"; }
cleanups=("${cleanups[@]:0:1}")
[ ! -e /usr/bin/tolvane ] || fail "dpkg -r left /usr/bin/tolvane"
echo "package installed, used and removed: ok"
