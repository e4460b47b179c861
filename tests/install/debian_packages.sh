#!/usr/bin/env bash
# The Debian packages, made by cpack from a packaging configuration of the
# source tree in BUILD_DIR/debian-packages.
#   build:  configures and builds that tree, runs the same cpack command twice
#           (SOURCE_DATE_EPOCH set) and compares the packages byte for byte,
#           checks what each package holds, builds the C example against the
#           unpacked packages and runs lintian on them.
#   system: (only with AUD_SYSTEM_TESTS=1, as root) installs the packages with
#           dpkg -i, runs the installed programs by their absolute paths, reads
#           the manual pages, builds a C++ consumer and the C example against
#           the installed library, reads the sample with the installed Python
#           package, and purges the packages again.
source "$(dirname "$0")/common.sh"
mode=${1:?build or system}
# The shared library's package is named after its SONAME: libaudformat.so.N
# in libaudformatN.
library_package=libaudformat${AUDFORMAT_SONAME#libaudformat.so.}
packages=(tolvane-meristo "$library_package" libaudformat-dev python3-audadpcm)
tree=$BUILD_DIR/debian-packages
version=$(sed -n 's/^project(tolvane_meristo VERSION \([0-9.]*\).*/\1/p' "$SOURCE_DIR/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb_of() {
  local package_arch=$arch
  [ "$1" != python3-audadpcm ] || package_arch=all
  echo "$tree/package-1/${1}_${version}_$package_arch.deb"
}

if [ "$mode" == build ]; then
  # The sources as a release tarball holds them: `git archive` of the work
  # tree (uncommitted changes of tracked files included), without .git. Two
  # build trees of it, each made into packages by cpack without
  # SOURCE_DATE_EPOCH, must give the same bytes, stamped with the newest
  # release of CHANGELOG.md.
  source=$tree/source
  rm -rf "$tree"
  mkdir -p "$source"
  if [ "$(git -C "$SOURCE_DIR" rev-parse --show-toplevel 2>/dev/null)" == "$SOURCE_DIR" ]; then
    snapshot=$(git -C "$SOURCE_DIR" stash create)
    git -C "$SOURCE_DIR" archive "${snapshot:-HEAD}" | tar -x -C "$source"
  else
    cp -R "$SOURCE_DIR/." "$source"  # already a tree without git
    rm -rf "$source/build"*
  fi
  unset SOURCE_DATE_EPOCH
  for run in 1 2; do
    "$CMAKE_COMMAND" -S "$source" -B "$tree/build-$run" -DAUD_DEBIAN_PACKAGES=ON -DBUILD_TESTING=OFF \
      -DCMAKE_CXX_COMPILER="$CXX" >"$scratch/configure-$run.log" 2>&1 ||
      { cat "$scratch/configure-$run.log"; fail "configuring the packaging tree"; }
    "$CMAKE_COMMAND" --build "$tree/build-$run" -j4 >"$scratch/build-$run.log" 2>&1 ||
      { cat "$scratch/build-$run.log"; fail "building the packaging tree"; }
    "$CPACK_COMMAND" -G DEB --config "$tree/build-$run/CPackConfig.cmake" -B "$tree/package-$run" \
      >"$scratch/cpack-$run.log" 2>&1 || { cat "$scratch/cpack-$run.log"; fail "cpack -G DEB"; }
    rm -rf "$tree/package-$run/_CPack_Packages"
  done
  for package in "${packages[@]}"; do
    deb=$(deb_of "$package")
    [ -f "$deb" ] || fail "cpack made no $(basename "$deb")"
    cmp "$deb" "${deb/package-1/package-2}" ||
      fail "two builds of the same sources made different $(basename "$deb") files"
  done
  newest=$(sed -n 's/^## [0-9.]* — \([0-9-]*\)$/\1/p' "$SOURCE_DIR/CHANGELOG.md" | head -n 1)
  stamp=$(dpkg-deb --fsys-tarfile "$(deb_of tolvane-meristo)" | tar -t --full-time -v -f - ./usr/bin/tolvane |
    awk '{print $4}')
  expect_equal "time stamp of the files without git" "$stamp" "$newest"

  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  # files_of PACKAGE: the regular files the package holds, one absolute path a line.
  files_of() { dpkg-deb -c "$(deb_of "$1")" | awk '/^-/ {print $NF}' | sed 's|^\./|/|' | sort; }
  expected_programs=(/usr/bin/audkit /usr/bin/meristo /usr/bin/tolvane
    /usr/share/doc/tolvane-meristo/changelog.gz /usr/share/doc/tolvane-meristo/copyright
    /usr/share/man/man1/audkit.1.gz /usr/share/man/man1/meristo.1.gz
    /usr/share/man/man1/tolvane.1.gz)
  expected_library=("/usr/share/doc/$library_package/changelog.gz"
    "/usr/share/doc/$library_package/copyright" "/usr/lib/$multiarch/$AUDFORMAT_LIBRARY_FILE")
  expected_dev=(/usr/share/doc/libaudformat-dev/changelog.gz
    /usr/share/doc/libaudformat-dev/copyright
    "/usr/lib/$multiarch/libaudformat.a" "/usr/lib/$multiarch/pkgconfig/audformat.pc"
    "/usr/lib/$multiarch/pkgconfig/audformat-cxx.pc"
    /usr/include/audformat.h /usr/include/audformat/audformat_export.h
    /usr/include/audformat/audformat_version.h)
  expected_python=(/usr/share/doc/python3-audadpcm/changelog.gz
    /usr/share/doc/python3-audadpcm/copyright)
  for file in "$SOURCE_DIR"/python/audadpcm/*.py "$SOURCE_DIR"/python/audadpcm/py.typed; do
    expected_python+=("/usr/lib/python3/dist-packages/audadpcm/$(basename "$file")")
  done
  for file in audformatConfig audformatConfigVersion audformatTargets audformatTargets-release; do
    expected_dev+=("/usr/lib/$multiarch/cmake/audformat/$file.cmake")
  done
  for header in "$SOURCE_DIR"/audformat/include/audformat/*.hpp; do
    expected_dev+=("/usr/include/audformat/$(basename "$header")")
  done
  expect_equal "tolvane-meristo holds" "$(files_of tolvane-meristo | tr '\n' ' ')" \
    "$(printf '%s\n' "${expected_programs[@]}" | sort | tr '\n' ' ')"
  expect_equal "$library_package holds" "$(files_of "$library_package" | tr '\n' ' ')" \
    "$(printf '%s\n' "${expected_library[@]}" | sort | tr '\n' ' ')"
  expect_equal "python3-audadpcm holds" "$(files_of python3-audadpcm | tr '\n' ' ')" \
    "$(printf '%s\n' "${expected_python[@]}" | sort | tr '\n' ' ')"
  expect_equal "libaudformat-dev holds" "$(files_of libaudformat-dev | tr '\n' ' ')" \
    "$(printf '%s\n' "${expected_dev[@]}" | sort | tr '\n' ' ')"

  # links_of PACKAGE: the symbolic links the package holds, "PATH -> TARGET" a line.
  links_of() { dpkg-deb -c "$(deb_of "$1")" | awk '/^l/ {print $(NF-2), $NF}' | sed 's|^\./|/|' | sort; }
  expect_equal "$library_package links" "$(links_of "$library_package")" \
    "/usr/lib/$multiarch/$AUDFORMAT_SONAME $AUDFORMAT_LIBRARY_FILE"
  expect_equal "libaudformat-dev links" "$(links_of libaudformat-dev)" \
    "/usr/lib/$multiarch/libaudformat.so $AUDFORMAT_SONAME"
  grep -qx "$library_package (= $version)" <<<"$(dpkg-deb -f "$(deb_of libaudformat-dev)" Depends)" ||
    fail "libaudformat-dev does not depend on $library_package (= $version)"
  grep -q "^libaudformat ${AUDFORMAT_SONAME#libaudformat.so.} $library_package" \
    <<<"$(dpkg-deb -I "$(deb_of "$library_package")" shlibs)" ||
    fail "$library_package has no shlibs file for its SONAME"

  for package in "${packages[@]}"; do
    dpkg-deb -x "$(deb_of "$package")" "$scratch/root"
  done
  root=$scratch/root
  # A C program against the unpacked packages, as against the installed ones:
  # pkg-config's paths under the unpacked root, and the CMake package found there.
  if command -v gcc >/dev/null && command -v pkg-config >/dev/null; then
    PKG_CONFIG_PATH=$root/usr/lib/$multiarch/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root \
      c_example_through_pkg_config "$root/usr/lib/$multiarch"
    c_project_through_cmake "$root/usr"
  fi
  for program in tolvane meristo audkit; do
    binary=$root/usr/bin/$program
    grep -q 'NEEDED.*libc\.so' <<<"$(readelf -d "$binary")" || fail "$program is not linked dynamically"
    ! grep -q -E '\.symtab|\.debug_' <<<"$(readelf -S "$binary")" || fail "$program is not stripped"
    page=$root/usr/share/man/man1/$program.1.gz
    gzip -t "$page" || fail "$program.1.gz is no gzip file"
    grep -q "^\.TH .* \"$program $version\"" <<<"$(zcat "$page")" ||
      fail "$program.1.gz does not name version $version"
  done
  # The changelog: one entry per release of CHANGELOG.md, with its version and date.
  zcat "$root/usr/share/doc/tolvane-meristo/changelog.gz" >"$scratch/changelog"
  for package in "$library_package" libaudformat-dev python3-audadpcm; do
    cmp -s <(zcat "$root/usr/share/doc/$package/changelog.gz") "$scratch/changelog" ||
      fail "$package and tolvane-meristo ship different changelogs"
  done
  entries=$(dpkg-parsechangelog -l "$scratch/changelog" --format rfc822 --all |
    sed -n 's/^Version: //p; s/^Date: //p' | paste - - |
    while IFS=$'\t' read -r entry_version entry_date; do
      echo "$entry_version $(date -u -d "$entry_date" +%F)"
    done)
  expect_equal "Debian changelog entries" "$(tr '\n' ' ' <<<"$entries")" \
    "$(sed -n 's/^## \([0-9.]*\) — \([0-9-]*\)$/\1 \2/p' "$SOURCE_DIR/CHANGELOG.md" | tr '\n' ' ')"
  grep -q 'libc6 (>=' <<<"$(dpkg-deb -f "$(deb_of tolvane-meristo)" Depends)" ||
    fail "tolvane-meristo has no dependencies from dpkg-shlibdeps"
  grep -q 'libsndfile1 (>=' <<<"$(dpkg-deb -f "$(deb_of tolvane-meristo)" Depends)" ||
    fail "tolvane-meristo does not depend on libsndfile1, which audkit reads sound through"
  grep -q 'Copyright: .*the tolvane and meristo developers' \
    "$root/usr/share/doc/tolvane-meristo/copyright" || fail "the copyright file names no holders"
  expect_equal "pkg-config prefix" \
    "$(sed -n 's/^prefix=//p' "$root/usr/lib/$multiarch/pkgconfig/audformat.pc")" /usr

  debs=()
  for package in "${packages[@]}"; do debs+=("$(deb_of "$package")"); done
  if command -v lintian >/dev/null; then
    # lintian leaves its caches in TMPDIR: they go with the scratch directory.
    TMPDIR=$scratch lintian --fail-on error,warning "${debs[@]}" \
      >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log"; fail "lintian"; }
    grep -E '^[EW]: ' "$scratch/lintian.log" && fail "lintian reports errors or warnings"
    echo "lintian: no errors, no warnings"
  elif [ -n "${CI:-}" ]; then
    fail "lintian is not installed"
  else
    echo "note: lintian is not installed; the packages were not checked with it"
  fi
  echo "Debian packages: reproducible, complete: ok"
  exit 0
fi

if [ "${AUD_SYSTEM_TESTS:-}" != 1 ]; then
  echo "SKIP: installs the Debian packages into this system; set AUD_SYSTEM_TESTS=1 to run it"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the packages into the system needs root"
  exit 77
fi
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "SKIP: $package is already installed on this system; it is left alone"
    exit 77
  fi
  [ -f "$(deb_of "$package")" ] || fail "no $(deb_of "$package"): run the build test first"
done

# dpkg takes one package operation at a time; another run of this test on
# the machine waits here rather than fail on its lock.
exec 9>/run/lock/tolvane-meristo-package-test.lock
flock 9
debs=()
for package in "${packages[@]}"; do debs+=("$(deb_of "$package")"); done
dpkg -i "${debs[@]}" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
cleanups+=("dpkg --purge ${packages[*]} >/dev/null")

work=$scratch/work
mkdir "$work"
cp "$SOURCE_DIR/examples/SPEECH.AUD" "$work/"
cd "$work"
status=0
/usr/bin/tolvane >usage.out || status=$?
expect_equal "tolvane without arguments: status" "$status" 1
grep -q 'Usage : TOLVANE fname\[.AUD\] \[outname\[.WAV\]\]' usage.out || fail "tolvane printed no usage"
/usr/bin/tolvane SPEECH >tolvane.out || fail "tolvane SPEECH"
ends_in_done tolvane.out || fail "tolvane did not end in Done."
/usr/bin/meristo SPEECH.WAV AGAIN >meristo.out || fail "meristo SPEECH.WAV AGAIN"
ends_in_done meristo.out || fail "meristo did not end in Done."
[ -s AGAIN.AUD ] || fail "meristo wrote no AGAIN.AUD"
/usr/bin/audkit decode SPEECH.AUD -o audkit.wav || fail "audkit decode SPEECH.AUD -o audkit.wav"
cmp SPEECH.WAV audkit.wav || fail "audkit decode wrote other bytes than tolvane"

# Minimal Debian images tell dpkg to leave out manual pages (path-exclude in
# /etc/dpkg/dpkg.cfg.d); there the pages are read from the package itself.
man_dir=/usr/share/man/man1
if [ ! -f "$man_dir/tolvane.1.gz" ] &&
  grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
  echo "note: dpkg is set to leave out /usr/share/man; reading the pages from the package"
  dpkg-deb -x "$(deb_of tolvane-meristo)" "$scratch/unpacked"
  man_dir=$scratch/unpacked/usr/share/man/man1
fi
for program in tolvane meristo audkit; do
  page=$man_dir/$program.1.gz
  MANPAGER=cat MANWIDTH=80 man --warnings -l "$page" >"$program.man" 2>"$program.warnings" ||
    fail "man -l $page"
  [ ! -s "$program.warnings" ] || { cat "$program.warnings"; fail "man -l $page warned"; }
  for heading in NAME SYNOPSIS DESCRIPTION DIAGNOSTICS "EXIT STATUS"; do
    grep -q "^$heading" "$program.man" || fail "$page has no $heading section"
  done
  # man fills and justifies its lines, so the words of a message may stand
  # further apart than one space.
  grep -q -E 'Error +opening +file|exists; +use +-f +to +replace +it' "$program.man" ||
    fail "$page does not list its messages"
done

# A consumer of the installed library, through its CMake package and through
# pkg-config, finds it in the system's own places.
"$CMAKE_COMMAND" -S "$SOURCE_DIR/tests/install/consumer" -B "$scratch/consumer" \
  -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$scratch/configure.log" ||
  { cat "$scratch/configure.log"; fail "configuring the consumer"; }
expect_equal "package found in" "$(sed -n 's/^audformat_DIR:PATH=//p' "$scratch/consumer/CMakeCache.txt")" \
  "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake/audformat"
"$CMAKE_COMMAND" --build "$scratch/consumer" >"$scratch/build.log" ||
  { cat "$scratch/build.log"; fail "building the consumer"; }
expect_equal "consumer (CMake package)" "$("$scratch/consumer/plugin_consumer")" "$CONSUMER_EXPECTED"
expect_equal "pkg-config --cflags --libs audformat" "$(pkg-config --cflags --libs audformat | xargs)" \
  "-laudformat -pthread"
# The C++ API is the archive's (audformat-cxx).
flags=$(pkg-config --cflags --libs audformat-cxx | xargs)
expect_equal "pkg-config --cflags --libs audformat-cxx" "$flags" \
  "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libaudformat.a -pthread"
"$CXX" -std="$(pkg-config --variable=cxx_std audformat-cxx)" -o "$scratch/consumer-pc" \
  "$SOURCE_DIR/tests/install/consumer/consumer.cpp" \
  "$SOURCE_DIR/tests/install/consumer/chunk_report.cpp" $flags || fail "building with pkg-config"
expect_equal "consumer (pkg-config)" "$("$scratch/consumer-pc")" "$CONSUMER_EXPECTED"
c_example_through_pkg_config "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
# Debian's python3 imports the installed package, which finds the installed
# shared library by its SONAME.
printed=$(env -u PYTHONPATH -u AUDFORMAT_LIBRARY /usr/bin/python3 -c '
import audadpcm, sys
samples, rate = audadpcm.read(sys.argv[1])
print(audadpcm.__file__, rate, samples.size, samples[1000])
' "$SOURCE_DIR/examples/SPEECH.AUD") || fail "the installed Python package"
expect_equal "the installed Python package" "$printed" \
  "/usr/lib/python3/dist-packages/audadpcm/__init__.py 22050 11026 4789"

cd /
dpkg --purge "${packages[@]}" >"$scratch/dpkg-r.log" 2>&1 || { cat "$scratch/dpkg-r.log"; fail "dpkg --purge"; }
cleanups=("${cleanups[@]:0:1}")
[ ! -e /usr/bin/tolvane ] || fail "dpkg --purge left /usr/bin/tolvane"
echo "packages installed, used and purged: ok"
