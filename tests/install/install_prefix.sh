#!/usr/bin/env bash
# Installs the build into a scratch prefix, checks what lands where, runs the
# installed programs, and builds a consumer of the installed audformat both
# through its CMake package and through pkg-config, each time also through a
# shared library of the consumer's own that holds the static libaudformat.a,
# and the C example from a C-only CMake project and through pkg-config.
source "$(dirname "$0")/common.sh"

prefix=$scratch/prefix
"$CMAKE_COMMAND" --install "$BUILD_DIR" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; fail "cmake --install"; }

for file in bin/tolvane bin/meristo share/man/man1/tolvane.1 share/man/man1/meristo.1 \
  share/doc/tolvane-meristo/LICENSE share/doc/tolvane-meristo/CHANGELOG.md; do
  [ -f "$prefix/$file" ] || fail "missing $file"
done
for header in "$SOURCE_DIR"/audformat/include/audformat/*.hpp; do
  [ -f "$prefix/include/audformat/$(basename "$header")" ] ||
    fail "missing include/audformat/$(basename "$header")"
done
for header in include/audformat.h include/audformat/audformat_export.h; do
  [ -f "$prefix/$header" ] || fail "missing $header"
done
# The fast-path tables are the library's own and the engine's headers the
# tree's, not part of its API.
for header in "$SOURCE_DIR"/audformat/engine/include/audformat/*.hpp fast_tables.hpp; do
  [ ! -e "$prefix/include/audformat/$(basename "$header")" ] ||
    fail "private $(basename "$header") installed"
done
# Both kinds of the library, the shared one under its SONAME with the
# development link beside it.
for library in libaudformat.a "$AUDFORMAT_SONAME" libaudformat.so; do
  [ -e "$prefix/lib/$library" ] || fail "missing lib/$library"
done
package_config=$(find "$prefix" -path '*/cmake/audformat/audformatConfig.cmake')
pc_file=$(find "$prefix" -path '*/pkgconfig/audformat-cxx.pc')
[ -n "$package_config" ] || fail "missing cmake/audformat/audformatConfig.cmake"
[ -n "$pc_file" ] || fail "missing pkgconfig/audformat-cxx.pc"
[ -f "$(dirname "$pc_file")/audformat.pc" ] || fail "missing pkgconfig/audformat.pc"
# The manual pages carry the version of the build.
version=$(sed -n 's/^project(tolvane_meristo VERSION \([0-9.]*\).*/\1/p' "$SOURCE_DIR/CMakeLists.txt")
for page in tolvane meristo; do
  grep -q "^\.TH ${page^^} 1 .* \"$page $version\"" "$prefix/share/man/man1/$page.1" ||
    fail "$page.1 does not name version $version"
  ! grep -n '@' "$prefix/share/man/man1/$page.1" || fail "$page.1 keeps a template placeholder"
done

# The installed programs run and convert the sample both ways.
work=$scratch/work
mkdir "$work"
cp "$SOURCE_DIR/examples/SPEECH.AUD" "$work/"
(cd "$work" && "$prefix/bin/tolvane" SPEECH >tolvane.out) || fail "installed tolvane"
ends_in_done "$work/tolvane.out" || fail "installed tolvane did not end in Done."
(cd "$work" && "$prefix/bin/meristo" SPEECH.WAV AGAIN >meristo.out) || fail "installed meristo"
[ -s "$work/AGAIN.AUD" ] || fail "installed meristo wrote no AGAIN.AUD"

# A consumer built with CMake against the installed package only.
"$CMAKE_COMMAND" -S "$SOURCE_DIR/tests/install/consumer" -B "$scratch/consumer" \
  -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$scratch/configure.log" ||
  { cat "$scratch/configure.log"; fail "configuring the consumer"; }
found=$(sed -n 's/^audformat_DIR:PATH=//p' "$scratch/consumer/CMakeCache.txt")
expect_equal "package found in" "$found" "$(dirname "$package_config")"
"$CMAKE_COMMAND" --build "$scratch/consumer" >"$scratch/build.log" ||
  { cat "$scratch/build.log"; fail "building the consumer"; }
expect_equal "consumer (CMake package)" "$("$scratch/consumer/consumer")" "$CONSUMER_EXPECTED"
expect_equal "consumer through its shared library (CMake package)" \
  "$("$scratch/consumer/plugin_consumer")" "$CONSUMER_EXPECTED"

# The same consumer through pkg-config (audformat-cxx, the C++ API of the
# archive), whose file names plain absolute paths and the C++ standard of the
# headers.
if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH=$(dirname "$pc_file")
  expect_equal "pkg-config --cflags" "$(pkg-config --cflags audformat-cxx | xargs)" "-I$prefix/include"
  expect_equal "pkg-config --libs" "$(pkg-config --libs audformat-cxx | xargs)" \
    "$prefix/lib/libaudformat.a -pthread"
  std=$(pkg-config --variable=cxx_std audformat-cxx)
  expect_equal "pkg-config --variable=cxx_std" "$std" c++20
  sources=$SOURCE_DIR/tests/install/consumer
  flags=$(pkg-config --cflags --libs audformat-cxx)
  # shellcheck disable=SC2086 # the flags are words
  "$CXX" -std="$std" -o "$scratch/consumer-pc" "$sources/consumer.cpp" "$sources/chunk_report.cpp" \
    $flags || fail "building with pkg-config"
  expect_equal "consumer (pkg-config)" "$("$scratch/consumer-pc")" "$CONSUMER_EXPECTED"
  ! readelf -d "$scratch/consumer-pc" | grep -q 'NEEDED.*libaudformat' ||
    fail "the C++ consumer needs libaudformat.so, whose ABI is the C interface alone"
  # The archive linked into a shared library of the consumer's own.
  # shellcheck disable=SC2086 # the flags are words
  "$CXX" -std="$std" -shared -fPIC -o "$scratch/libchunk_report.so" "$sources/chunk_report.cpp" \
    $flags || fail "linking libaudformat.a into a shared library with pkg-config's flags"
  ! readelf -d "$scratch/libchunk_report.so" | grep -q 'NEEDED.*libaudformat' ||
    fail "the consumer's shared library needs libaudformat.so, not the archive it holds"
  "$CXX" -std="$std" -o "$scratch/plugin-consumer-pc" "$sources/consumer.cpp" \
    -L"$scratch" -lchunk_report -Wl,-rpath,"$scratch:$prefix/lib" || fail "building with the shared library"
  expect_equal "consumer through its shared library (pkg-config)" \
    "$("$scratch/plugin-consumer-pc")" "$CONSUMER_EXPECTED"
  # A C program through pkg-config alone, shared and static.
  if command -v gcc >/dev/null; then
    c_example_through_pkg_config "$prefix/lib"
  else
    echo "gcc is not installed: the C example is not built through pkg-config"
  fi
else
  echo "pkg-config is not installed: the pkg-config consumer is not built"
fi
if command -v gcc >/dev/null; then
  c_project_through_cmake "$prefix"
fi
echo "installed tree and consumer: ok"
