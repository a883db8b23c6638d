#!/usr/bin/env bash
# Builds the libraries the Windows build links, from Debian's source packages, with the
# MinGW-w64 cross compiler (cmake/toolchain-mingw64.cmake), into a cache folder outside the
# clone keyed by the package versions, this script and the compiler:
#   ${TF_WIN64_CACHE:-/var/cache/tarnwickfiler-win64}/<key>
# A second run (another clone, CI on the same machine) finds the folder complete and builds
# nothing. Prints the folder as the last line of its output; everything else goes to stderr.
#
# Linked statically: fmt, PCRE2, ICU (common), GoogleTest, nlohmann-json (headers), zlib
# (Debian's mingw package). Built as DLLs, because the program opens them when first used:
# libcrypto, libarchive, zstd, liblzma, bzip2 (bin/ of the folder).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TRIPLET=x86_64-w64-mingw32
JOBS="${JOBS:-$(nproc)}"

# Raised whenever a recipe below changes what is built (the cache key includes it).
RECIPES=1

# Debian source package = version. The newest security update of some packages is listed
# by the archive but not served (404); those are pinned to the version before it.
SOURCES=(
    fmtlib=9.1.0+ds1-2
    pcre2=10.42-1
    icu=72.1-3+deb12u1
    googletest=1.12.1-0.2
    nlohmann-json3=3.11.2-2
    libzstd=1.5.4+dfsg2-5
    xz-utils=5.4.1-1+deb12u2
    bzip2=1.0.8-5
    libarchive=3.6.2-1+deb12u5
    openssl=3.0.20-1~deb12u2
)

log() { echo "windows-deps: $*" >&2; }
die() { log "$*"; exit 1; }

for tool in $TRIPLET-gcc-posix $TRIPLET-g++-posix cmake ninja make perl apt-get dpkg-source flock; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is missing (run scripts/setup.sh)"
done
[ -f /usr/$TRIPLET/lib/libz.a ] || die "libz-mingw-w64-dev is missing (run scripts/setup.sh)"

cache_root="${TF_WIN64_CACHE:-/var/cache/tarnwickfiler-win64}"
if ! mkdir -p "$cache_root" 2>/dev/null || [ ! -w "$cache_root" ]; then
    cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/tarnwickfiler-win64"
    mkdir -p "$cache_root"
fi
key=$( { echo "recipes $RECIPES"; printf '%s\n' "${SOURCES[@]}"; cat "$ROOT/cmake/toolchain-mingw64.cmake";
         $TRIPLET-g++-posix --version | head -1;
         dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev mingw-w64-x86-64-dev 2>/dev/null || true; } \
       | sha256sum | cut -c1-16)
PREFIX="$cache_root/$key"

if [ -f "$PREFIX/.complete" ]; then
    log "reusing $PREFIX"
    echo "$PREFIX"
    exit 0
fi

exec 8>"$cache_root/.lock-$key"
flock 8
if [ -f "$PREFIX/.complete" ]; then
    log "reusing $PREFIX (built meanwhile)"
    echo "$PREFIX"
    exit 0
fi

started=$(date +%s)
WORK="$cache_root/$key.work"
STAGE="$cache_root/$key.stage"
# A run that failed left the libraries it finished in the stage (stamps .done-NAME): a
# second run builds the others only.
mkdir -p "$WORK/src" "$WORK/build" "$WORK/logs" "$STAGE/include" "$STAGE/lib" "$STAGE/bin"
log "building into $PREFIX ($JOBS jobs per library, logs in $WORK/logs)"

CC=$TRIPLET-gcc-posix
CXX=$TRIPLET-g++-posix
TOOLCHAIN="$ROOT/cmake/toolchain-mingw64.cmake"

# Unpacks the Debian source package NAME (with Debian's patches) into $WORK/src/NAME.
unpack() {
    local name="$1" version="" pv
    for pv in "${SOURCES[@]}"; do
        if [ "${pv%%=*}" = "$name" ]; then version="${pv#*=}"; fi
    done
    [ -n "$version" ] || die "no version for $name"
    local dl="$WORK/src/$name.dl"
    rm -rf "$dl" "${WORK:?}/src/$name"
    mkdir -p "$dl"
    (cd "$dl" && apt-get source --download-only -q "$name=$version") ||
        die "apt-get source $name=$version failed"
    (cd "$dl" && dpkg-source --no-check -x ./*.dsc "$WORK/src/$name") || die "dpkg-source -x of $name failed"
    rm -rf "$dl"
}

# A CMake project configured with the toolchain, built and installed into the stage.
cmake_build() {
    local name="$1" srcdir="$2"
    shift 2
    cmake -S "$srcdir" -B "$WORK/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DTF_WIN64_PREFIX="$STAGE" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$STAGE" \
        -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_BINDIR=bin -DCMAKE_INSTALL_INCLUDEDIR=include "$@"
    cmake --build "$WORK/build/$name" -j "$JOBS"
    cmake --install "$WORK/build/$name"
}

build_fmt() {
    unpack fmtlib
    cmake_build fmt "$WORK/src/fmtlib" -DBUILD_SHARED_LIBS=OFF -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
}

build_pcre2() {
    unpack pcre2
    cmake_build pcre2 "$WORK/src/pcre2" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
        -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
        -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
        -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF \
        -DPCRE2_SUPPORT_LIBREADLINE=OFF
}

build_googletest() {
    unpack googletest
    cmake_build googletest "$WORK/src/googletest" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_json() {
    unpack nlohmann-json3
    cmake_build json "$WORK/src/nlohmann-json3" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

# ICU's common library only (character properties and root-locale case mapping, compiled
# in) with the stub data library: the program reads no ICU data file. A cross build needs
# a configured native tree; nothing of it is built, since no data is made.
build_icu() {
    unpack icu
    local src="$WORK/src/icu/source" native="$WORK/build/icu-native" cross="$WORK/build/icu-cross"
    local common=(--disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex)
    rm -rf "$native" "$cross"
    mkdir -p "$native" "$cross"
    (cd "$native" && "$src/configure" "${common[@]}" --disable-shared --enable-static && make config/icucross.mk config/icucross.inc)
    (cd "$cross" && CC=$CC CXX=$CXX AR=$TRIPLET-ar RANLIB=$TRIPLET-ranlib CXXFLAGS="-O2 -std=c++17" CFLAGS=-O2 \
        "$src/configure" --host=$TRIPLET --with-cross-build="$native" --prefix="$STAGE" "${common[@]}" \
        --disable-tools --disable-shared --enable-static --with-data-packaging=archive &&
        mkdir -p lib && make -j "$JOBS" -C stubdata && make -j "$JOBS" -C common)
    cp "$cross/lib/libsicuuc.a" "$cross/stubdata/libsicudt.a" "$STAGE/lib/"
    mkdir -p "$STAGE/include/unicode"
    cp "$src"/common/unicode/*.h "$STAGE/include/unicode/"
    cp "$cross"/common/unicode/*.h "$STAGE/include/unicode/" 2>/dev/null || true
}

build_zstd() {
    unpack libzstd
    cmake_build zstd "$WORK/src/libzstd/build/cmake" -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
        -DZSTD_BUILD_CONTRIB=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=ON -DZSTD_LEGACY_SUPPORT=OFF
}

# liblzma only (the xz tools are not needed), as a DLL.
build_xz() {
    unpack xz-utils
    cmake -S "$WORK/src/xz-utils" -B "$WORK/build/xz" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DTF_WIN64_PREFIX="$STAGE" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    cmake --build "$WORK/build/xz" -j "$JOBS" --target liblzma
    cp "$WORK/build/xz/liblzma.dll" "$STAGE/bin/"
    cp "$WORK/build/xz/libliblzma.dll.a" "$STAGE/lib/liblzma.dll.a"
    cp -r "$WORK/src/xz-utils/src/liblzma/api/lzma.h" "$WORK/src/xz-utils/src/liblzma/api/lzma" "$STAGE/include/"
}

# bzip2 has no build system for this target: its library sources make a DLL here.
build_bzip2() {
    unpack bzip2
    local src="$WORK/src/bzip2" out="$WORK/build/bzip2"
    mkdir -p "$out"
    local f
    for f in blocksort huffman crctable randtable compress decompress bzlib; do
        $CC -O2 -c "$src/$f.c" -o "$out/$f.o"
    done
    $CC -shared -static-libgcc -o "$out/libbz2-1.dll" "$out"/*.o -Wl,--out-implib,"$out/libbz2.dll.a" \
        -Wl,--export-all-symbols
    cp "$out/libbz2-1.dll" "$STAGE/bin/"
    cp "$out/libbz2.dll.a" "$STAGE/lib/"
    cp "$src/bzlib.h" "$STAGE/include/"
}

# libarchive as a DLL over the zlib, bzip2, liblzma and zstd built here; Windows' CNG for its
# hashes and encryption; no command-line tools, no other crypto or XML library.
build_libarchive() {
    unpack libarchive
    cmake_build libarchive "$WORK/src/libarchive" -DBUILD_SHARED_LIBS=ON \
        -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_INSTALL=ON \
        -DENABLE_CNG=ON -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF \
        -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON -DENABLE_ZSTD=ON -DENABLE_LZ4=OFF \
        -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF \
        -DENABLE_PCREPOSIX=OFF -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF \
        -DENABLE_WERROR=OFF \
        -DZLIB_LIBRARY=/usr/$TRIPLET/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$TRIPLET/include \
        -DBZIP2_LIBRARIES="$STAGE/lib/libbz2.dll.a" -DBZIP2_LIBRARY_RELEASE="$STAGE/lib/libbz2.dll.a" \
        -DBZIP2_INCLUDE_DIR="$STAGE/include" \
        -DLIBLZMA_LIBRARY="$STAGE/lib/liblzma.dll.a" -DLIBLZMA_INCLUDE_DIR="$STAGE/include" \
        -DZSTD_LIBRARY="$STAGE/lib/libzstd.dll.a" -DZSTD_INCLUDE_DIR="$STAGE/include"
}

# OpenSSL: libcrypto only, as a DLL (libcrypto-3-x64.dll); no tools, tests or engines. It
# reads no configuration file by itself and loads no module or shared object: its built-in
# folders (this build's paths) would name a folder any Windows user can make.
build_openssl() {
    unpack openssl
    local src="$WORK/src/openssl"
    (cd "$src" && ./Configure mingw64 shared no-tests no-engine no-ui-console no-legacy \
        no-autoload-config no-module no-dso \
        --cross-compile-prefix=$TRIPLET- --prefix="$STAGE" --libdir=lib &&
        make -j "$JOBS" build_libs)
    cp "$src"/libcrypto-3-x64.dll "$STAGE/bin/"
    cp "$src"/libcrypto.dll.a "$STAGE/lib/"
    mkdir -p "$STAGE/include/openssl"
    cp "$src"/include/openssl/*.h "$STAGE/include/openssl/"
}

# Runs build_NAME in the background, its output in logs/NAME.log.
declare -A PIDS=()
start() {
    local name="$1"
    if [ -f "$STAGE/.done-$name" ]; then
        true &
        PIDS[$name]=$!
        return
    fi
    log "  $name..."
    (
        t0=$(date +%s)
        "build_$name" >"$WORK/logs/$name.log" 2>&1
        touch "$STAGE/.done-$name"
        log "  $name done in $(($(date +%s) - t0)) s"
    ) &
    PIDS[$name]=$!
}
finish() {
    local name rc=0
    for name in "$@"; do
        if ! wait "${PIDS[$name]}"; then
            log "$name FAILED; the end of $WORK/logs/$name.log:"
            tail -n 30 "$WORK/logs/$name.log" >&2
            rc=1
        fi
        unset "PIDS[$name]"
    done
    return $rc
}

# ICU (the longest) and OpenSSL start first; libarchive waits for its compression libraries.
status=0
start icu
start openssl
start zstd
start xz
start bzip2
finish zstd xz bzip2 || status=1
if [ $status -eq 0 ]; then start libarchive; fi
start pcre2
start fmt
start googletest
start json
finish "${!PIDS[@]}" || status=1
[ $status -eq 0 ] || die "a library failed to build ($PREFIX is not made; the next run builds the failed ones only)"

printf '%s\n' "${SOURCES[@]}" >"$STAGE/versions.txt"
$CXX --version | head -1 >>"$STAGE/versions.txt"
rm -f "$STAGE"/.done-*
rm -rf "$PREFIX"
mv "$STAGE" "$PREFIX"
touch "$PREFIX/.complete"
rm -rf "$WORK"
log "built in $(($(date +%s) - started)) s: $PREFIX"
echo "$PREFIX"
