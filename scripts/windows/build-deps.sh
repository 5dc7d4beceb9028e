#!/usr/bin/env bash
# Builds the Windows libraries the cross build links statically, into
# <deps-dir>/prefix (default: build-windows/deps/prefix):
#   libpng, libjpeg-turbo and expat from Debian's source packages, GoogleTest from
#   Debian's googletest sources (/usr/src/googletest). zlib comes ready-made
#   from libz-mingw-w64-dev.
# Debian's framework package has its bundled copies of these removed, so the
# Windows build cannot take them from there. Run as root (adds a deb-src entry
# for apt-get source when there is none).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
deps="$(mkdir -p "${1:-$top/build-windows/deps}" && cd "${1:-$top/build-windows/deps}" && pwd)"
prefix="$deps/prefix"
toolchain="$top/plugin/windows/mingw-w64-x86_64.cmake"
jobs="${MORVELLE_JOBS:-$(nproc)}"

# Bump when the recipe below changes, so old prefixes are rebuilt.
recipe=2
stamp="$prefix/.morvelle-deps-$recipe"
if [ -f "$stamp" ]; then
    echo "Windows libraries already built in $prefix"
    exit 0
fi

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

ensure_deb_src() {
    if apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Package:'; then
        return
    fi
    echo "Adding a deb-src entry for apt-get source"
    local list=/etc/apt/sources.list.d
    if [ -f "$list/debian.sources" ]; then
        sed 's/^Types: deb$/Types: deb-src/' "$list/debian.sources" > "$list/morvelle-deb-src.sources"
    elif [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list > "$list/morvelle-deb-src.list"
    else
        echo "No apt source list found to derive a deb-src entry from" >&2
        exit 1
    fi
    apt-get update -qq
}

# Unpacks Debian's source package $1 (with its patches) into $deps/src and
# prints the unpacked directory. A mirror may lack the newest upload's files,
# so older listed versions are tried in turn.
fetch_source() {
    local package="$1" dir
    mkdir -p "$deps/src"
    dir="$(find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n1)"
    if [ -n "$dir" ]; then
        echo "$dir"
        return
    fi
    local versions
    versions="$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -r -V -u)"
    for v in $versions; do
        if (cd "$deps/src" && apt-get source -qq "$package=$v" >&2); then
            find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n1
            return
        fi
        echo "Version $v of $package could not be fetched, trying an older one" >&2
    done
    echo "No version of the source package $package could be fetched" >&2
    exit 1
}

cross_cmake() {
    local source="$1" build="$2"
    shift 2
    cmake -S "$source" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        "${launcher[@]}" "$@" >/dev/null
}

ensure_deb_src
rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"

# libjpeg-turbo: static, no SIMD (no assembler needed; images here are PNG).
jpeg_src="$(fetch_source libjpeg-turbo)"
cross_cmake "$jpeg_src" "$deps/build/jpeg" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
cmake --build "$deps/build/jpeg" --target jpeg-static -j "$jobs"
cp "$deps/build/jpeg/libjpeg.a" "$prefix/lib/"
cp "$deps/build/jpeg/jconfig.h" "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" \
   "$jpeg_src/jerror.h" "$jpeg_src/jpegint.h" "$prefix/include/"
# The framework reads the library's internals (jpegint.h) and includes it in
# C++ inside its own namespace, often after windows.h: rpcndr.h's global
# `boolean` then hides the typedef the framework imports from that namespace.
# Both are unsigned char, so the typedef is safe to repeat in C++.
sed -i 's|^#ifndef __RPCNDR_H__ .*$|#if !defined(__RPCNDR_H__) \|\| defined(__cplusplus)|' "$prefix/include/jconfig.h"
grep -q 'defined(__cplusplus)' "$prefix/include/jconfig.h" || {
    echo "jconfig.h's boolean guard was not found; check the libjpeg-turbo version" >&2
    exit 1
}

# libpng: static, against mingw's zlib.
png_src="$(fetch_source libpng1.6)"
cross_cmake "$png_src" "$deps/build/png" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
cmake --build "$deps/build/png" -j "$jobs"
cmake --install "$deps/build/png" >/dev/null

# expat: static, for the reading of saved states and of the standalone program's
# settings file (its users define XML_STATIC, see plugin/CMakeLists.txt). Its CMake
# project is in the expat folder. Debian's security patches test `XML_DTD == 1`, as
# the autotools build Debian uses defines it, while this version's CMake defines it
# empty: the configuration header gets the value, or those checks would not compile.
expat_src="$(fetch_source expat)"
sed -i 's|^#cmakedefine XML_DTD$|#cmakedefine XML_DTD 1|' "$expat_src/expat/expat_config.h.cmake"
cross_cmake "$expat_src/expat" "$deps/build/expat" \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF
grep -qx '#define XML_DTD 1' "$deps/build/expat/expat_config.h" || {
    echo "expat's configuration header does not define XML_DTD as 1; check the expat version" >&2
    exit 1
}
cmake --build "$deps/build/expat" -j "$jobs"
cmake --install "$deps/build/expat" >/dev/null

# GoogleTest for the Windows test programs.
cross_cmake /usr/src/googletest "$deps/build/gtest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
cmake --build "$deps/build/gtest" -j "$jobs"
cmake --install "$deps/build/gtest" >/dev/null

touch "$stamp"
echo "Windows libraries built in $prefix"
