#!/usr/bin/env bash
# Builds the libraries the Windows build links, from Debian's source packages, with the
# MinGW-w64 cross compiler (cmake/toolchain-mingw64.cmake), into a cache folder outside the
# clone keyed by the package versions, this script's recipes and the compiler:
#   ${TF_WIN64_CACHE:-/var/cache/tarnwickfiler-win64}/<key>
# A second run (another clone, CI on the same machine) finds the folder complete and builds
# nothing. Prints the folder as the last line of its output; everything else goes to stderr.
#
# Linked statically: fmt, PCRE2, ICU (common), GoogleTest, nlohmann-json (headers), zlib
# (Debian's mingw package), GLFW, FreeType, pugixml, and poppler with poppler-cpp, libjpeg and
# a UTF-8/UTF-16 iconv (for the PDF module only). Built as DLLs, because the program opens them
# when first used: libcrypto, libarchive, zstd, liblzma, bzip2, libcurl, libssh, libtiff,
# libwebpdecoder, LibRaw (bin/ of the folder); each carries what it needs inside and imports
# system DLLs only (libarchive imports the compression DLLs built here).
#
# The libraries build in parallel, each once the ones it needs are there; their compilers
# share one pool of JOBS slots. One that fails leaves the others building and its log is
# shown; the libraries that built are kept for the next run, which builds the rest.
#
# `windows-deps.sh tools` builds, the same way into a folder of its own (its key made of its
# own versions and recipes), ffmpeg.exe and ffprobe.exe for the test programs that run the
# real tools (bin/ of the folder): static, with libx264 inside.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TRIPLET=x86_64-w64-mingw32
JOBS="${JOBS:-$(nproc)}"

SET="${1:-libraries}"
case "$SET" in
    libraries | tools) ;;
    *) echo "usage: windows-deps.sh [tools]" >&2; exit 2 ;;
esac

# Raised whenever a recipe below changes what is built (the cache key includes it).
RECIPES=3
# The same for the tools' recipes (build_x264, build_ffmpeg).
TOOL_RECIPES=1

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
    glfw3=3.3.8-1
    freetype=2.12.1+dfsg-5+deb12u4
    pugixml=1.13-0.2
    libjpeg-turbo=1:2.1.5-2
    curl=7.88.1-10+deb12u15
    libssh=0.10.6-0+deb12u2
    tiff=4.5.0-6+deb12u4
    libwebp=1.2.4-0.2+deb12u1
    libraw=0.20.2-2.1+deb12u1
    poppler=22.12.0-2+deb12u3
)
TOOL_SOURCES=(
    x264=2:0.164.3095+gitbaee400-3
    ffmpeg=7:5.1.9-0+deb12u1
)

log() { echo "windows-deps: $*" >&2; }
die() { log "$*"; exit 1; }

for tool in $TRIPLET-gcc-posix $TRIPLET-g++-posix cmake ninja make perl apt-get dpkg-source flock pkg-config; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is missing (run scripts/setup.sh)"
done
if [ "$SET" = libraries ]; then
    [ -f /usr/$TRIPLET/lib/libz.a ] || die "libz-mingw-w64-dev is missing (run scripts/setup.sh)"
fi
# Files of the recipes beside this script (part of the cache key).
HERE="$ROOT/scripts/windows-deps"

cache_root="${TF_WIN64_CACHE:-/var/cache/tarnwickfiler-win64}"
if ! mkdir -p "$cache_root" 2>/dev/null || [ ! -w "$cache_root" ]; then
    cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/tarnwickfiler-win64"
    mkdir -p "$cache_root"
fi
if [ "$SET" = libraries ]; then
    key=$( { echo "recipes $RECIPES"; printf '%s\n' "${SOURCES[@]}"; cat "$ROOT/cmake/toolchain-mingw64.cmake" "$HERE"/iconv.*;
             $TRIPLET-g++-posix --version | head -1;
             dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev libgcrypt-mingw-w64-dev mingw-w64-x86-64-dev 2>/dev/null || true; } \
           | sha256sum | cut -c1-16)
else
    SOURCES=("${TOOL_SOURCES[@]}")
    key=tools-$( { echo "tool recipes $TOOL_RECIPES"; printf '%s\n' "${SOURCES[@]}"; $TRIPLET-gcc-posix --version | head -1;
                   dpkg-query -W -f='${Version}\n' mingw-w64-x86-64-dev 2>/dev/null || true; } \
                 | sha256sum | cut -c1-16)
fi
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
SYSROOT=/usr/$TRIPLET
# Every compiler of the libraries built in parallel takes one of JOBS slots first.
SLOT="$HERE/compile-slot.sh"
export TF_DEPS_SLOTS="$JOBS" TF_DEPS_SLOT_DIR="$WORK/slots"
mkdir -p "$TF_DEPS_SLOT_DIR"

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
        -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_BINDIR=bin -DCMAKE_INSTALL_INCLUDEDIR=include \
        -DCMAKE_C_COMPILER_LAUNCHER="$SLOT" -DCMAKE_CXX_COMPILER_LAUNCHER="$SLOT" "$@"
    cmake --build "$WORK/build/$name" -j "$JOBS"
    cmake --install "$WORK/build/$name"
}

# The same for a library of which one target only is built; its files are copied by hand.
cmake_target() {
    local name="$1" srcdir="$2" target="$3"
    shift 3
    cmake -S "$srcdir" -B "$WORK/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DTF_WIN64_PREFIX="$STAGE" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$STAGE" \
        -DCMAKE_C_COMPILER_LAUNCHER="$SLOT" -DCMAKE_CXX_COMPILER_LAUNCHER="$SLOT" "$@"
    cmake --build "$WORK/build/$name" -j "$JOBS" --target "$target"
}

# A DLL built here carries the compiler's runtime and the static libraries it links, so it
# imports system DLLs only (and those named in ALLOWED, built here).
check_imports() {
    local dll="$1" allowed="${2:-}" imp imports
    imports=$($TRIPLET-objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p') || die "no DLL $dll"
    for imp in $imports; do
        case "${imp,,}" in
            api-ms-win-*|kernel32.dll|user32.dll|advapi32.dll|ws2_32.dll|crypt32.dll|bcrypt.dll|secur32.dll| \
            iphlpapi.dll|shell32.dll|ole32.dll|gdi32.dll|msvcrt.dll|normaliz.dll|wldap32.dll) ;;
            *) [[ " ${allowed,,} " == *" ${imp,,} "* ]] || die "$dll imports $imp" ;;
        esac
    done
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

# OpenSSL: libcrypto only, as a DLL (libcrypto-3-x64.dll); no tools or tests. Its engine
# interface is kept, for libssh calls it; it reads no configuration file by itself and loads
# no module or shared object: its built-in folders (this build's paths) would name a folder
# any Windows user can make.
build_openssl() {
    unpack openssl
    local src="$WORK/src/openssl"
    # The DLL's target alone: build_libs would compile every file a second time for the
    # static library, and libssl, neither of which is used.
    (cd "$src" && ./Configure mingw64 shared no-tests no-ui-console no-legacy \
        no-autoload-config no-module no-dso \
        --cross-compile-prefix=$TRIPLET- --prefix="$STAGE" --libdir=lib &&
        make -j "$JOBS" build_generated && make depend && make -j "$JOBS" libcrypto-3-x64.dll)
    cp "$src"/libcrypto-3-x64.dll "$STAGE/bin/"
    cp "$src"/libcrypto.dll.a "$STAGE/lib/"
    mkdir -p "$STAGE/include/openssl"
    cp "$src"/include/openssl/*.h "$STAGE/include/openssl/"
}

# GLFW: the window, its input and the OpenGL context (static; links gdi32).
build_glfw() {
    unpack glfw3
    cmake_build glfw "$WORK/src/glfw3" -DBUILD_SHARED_LIBS=OFF -DGLFW_BUILD_EXAMPLES=OFF \
        -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF -DGLFW_INSTALL=ON
}

# FreeType for TrueType/OpenType faces from memory or the fonts folder, with its outline
# stroker: no compressed fonts, no PNG bitmaps, no shaping (static).
build_freetype() {
    unpack freetype
    cmake_build freetype "$WORK/src/freetype" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON \
        -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_pugixml() {
    unpack pugixml
    cmake_build pugixml "$WORK/src/pugixml" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
}

# libjpeg (the turbo implementation without its assembly), static: the JPEG streams of PDF
# pages and JPEG-compressed TIFF images.
build_jpeg() {
    unpack libjpeg-turbo
    local b="$WORK/build/jpeg"
    cmake_target jpeg "$WORK/src/libjpeg-turbo" jpeg-static -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DWITH_ARITH_ENC=OFF
    cp "$b/libjpeg.a" "$STAGE/lib/"
    cp "$b/jconfig.h" "$WORK/src/libjpeg-turbo"/{jpeglib.h,jmorecfg.h,jerror.h} "$STAGE/include/"
}

# libcurl as a DLL for WebDAV: HTTP and HTTPS only, Windows' own TLS (Schannel, the system's
# trusted authorities) and authentication (SSPI), zlib inside. No default CA file or folder:
# a built-in path would name a folder any Windows user can make.
build_curl() {
    unpack curl
    cmake_build curl "$WORK/src/curl" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
        -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF -DHTTP_ONLY=ON \
        -DCURL_USE_SCHANNEL=ON -DCURL_WINDOWS_SSPI=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
        -DCURL_USE_LIBSSH=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DUSE_LIBIDN2=OFF \
        -DUSE_WIN32_IDN=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON \
        -DENABLE_UNICODE=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        -DCMAKE_SHARED_LINKER_FLAGS=-static \
        -DZLIB_LIBRARY=$SYSROOT/lib/libz.a -DZLIB_INCLUDE_DIR=$SYSROOT/include
    check_imports "$STAGE/bin/libcurl.dll"
}

# libssh as a DLL for SFTP: the client on the libcrypto built above (the Linux program's
# libssh uses OpenSSL too), zlib inside, no server, no GSSAPI, no examples. Not on
# libgcrypt: its entropy gathering asks Windows for the handle table of every process
# (NtQuerySystemInformation), and Wine 8's wineserver can crash answering that request
# while another program of the same prefix starts.
build_libssh() {
    unpack libssh
    cmake_build libssh "$WORK/src/libssh" -DBUILD_SHARED_LIBS=ON -DWITH_GCRYPT=OFF -DWITH_MBEDTLS=OFF \
        -DWITH_ZLIB=ON -DWITH_SFTP=ON -DWITH_SERVER=OFF -DWITH_GSSAPI=OFF -DWITH_EXAMPLES=OFF \
        -DWITH_PCAP=OFF -DWITH_NACL=OFF -DWITH_SYMBOL_VERSIONING=OFF -DWITH_DEBUG_CALLTRACE=OFF \
        -DUNIT_TESTING=OFF -DCLIENT_TESTING=OFF -DSERVER_TESTING=OFF \
        -DCMAKE_SHARED_LINKER_FLAGS=-static \
        -DOPENSSL_ROOT_DIR="$STAGE" -DOPENSSL_INCLUDE_DIR="$STAGE/include" \
        -DOPENSSL_CRYPTO_LIBRARY="$STAGE/lib/libcrypto.dll.a" \
        -DZLIB_LIBRARY=$SYSROOT/lib/libz.a -DZLIB_INCLUDE_DIR=$SYSROOT/include
    check_imports "$STAGE/bin/libssh.dll" libcrypto-3-x64.dll
}

# libtiff as a DLL: the built-in codecs, Deflate (zlib) and JPEG (libjpeg) inside; no tools,
# no C++ streams, none of the optional codecs' libraries.
build_tiff() {
    unpack tiff
    cmake_build tiff "$WORK/src/tiff" -DBUILD_SHARED_LIBS=ON -Dtiff-tools=OFF -Dtiff-tests=OFF \
        -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dtiff-deprecated=OFF -Dcxx=OFF -Dsphinx=OFF \
        -Dtiff-opengl=OFF -Dzlib=ON -Dlibdeflate=OFF -Djpeg=ON -Djpeg12=OFF -Djbig=OFF -Dlerc=OFF \
        -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -DCMAKE_SHARED_LINKER_FLAGS=-static \
        -DZLIB_LIBRARY=$SYSROOT/lib/libz.a -DZLIB_INCLUDE_DIR=$SYSROOT/include \
        -DJPEG_LIBRARY="$STAGE/lib/libjpeg.a" -DJPEG_LIBRARY_RELEASE="$STAGE/lib/libjpeg.a" \
        -DJPEG_INCLUDE_DIR="$STAGE/include"
    rm -rf "$STAGE/share/doc/tiff"*
    local dll
    for dll in "$STAGE"/bin/libtiff*.dll; do check_imports "$dll"; done
}

# libwebp's decoder only (libwebpdecoder.dll): still images into RGBA buffers.
build_webp() {
    unpack libwebp
    local src="$WORK/src/libwebp" b="$WORK/build/webp"
    cmake_target webp "$src" webpdecoder -DBUILD_SHARED_LIBS=ON -DWEBP_BUILD_ANIM_UTILS=OFF \
        -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
        -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF \
        -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DCMAKE_SHARED_LINKER_FLAGS=-static
    cp "$b/libwebpdecoder.dll" "$STAGE/bin/"
    cp "$b/libwebpdecoder.dll.a" "$STAGE/lib/"
    mkdir -p "$STAGE/include/webp"
    cp "$src/src/webp/decode.h" "$src/src/webp/types.h" "$STAGE/include/webp/"
    check_imports "$STAGE/bin/libwebpdecoder.dll"
}

# LibRaw as a DLL (libraw.dll), compiled from the library's own object list, in its
# thread-safe form (each decoder's state in its own object: thumbnails decode on several
# threads); no samples, no optional decoders' libraries.
build_libraw() {
    unpack libraw
    local src="$WORK/src/libraw" out="$WORK/build/libraw" objects
    mkdir -p "$out"
    objects=$(cd "$src" && printf 'include Makefile.mingw\ntf_objects:\n\t@echo $(LIB_OBJECTS)\n' |
        make -s -f - tf_objects)
    local o rule
    : >"$out/sources"
    for o in $objects; do
        rule=$(grep -m1 "^$o:" "$src/Makefile.mingw") || die "no rule for $o in LibRaw's Makefile.mingw"
        echo "${rule#*: }" | awk '{print $1}' >>"$out/sources"
    done
    (cd "$src" && xargs -P "$JOBS" -I{} sh -c \
        'f="{}"; o="'"$out"'/$(basename "${f%.cpp}").o"; "$0" '"$CXX"' -c -O2 -w -I. -DLIBRAW_BUILDLIB "$f" -o "$o"' \
        "$SLOT" <"$out/sources")
    # Its functions are exported by default (no export list on MinGW): not those of the
    # runtime libraries linked into it.
    $CXX -shared -static -o "$out/libraw.dll" "$out"/*.o -lws2_32 -Wl,--exclude-libs,ALL \
        -Wl,--out-implib,"$out/libraw.dll.a"
    cp "$out/libraw.dll" "$STAGE/bin/"
    cp "$out/libraw.dll.a" "$STAGE/lib/"
    mkdir -p "$STAGE/include/libraw"
    cp "$src"/libraw/*.h "$STAGE/include/libraw/"
    check_imports "$STAGE/bin/libraw.dll"
}

# poppler and poppler-cpp (static) for the PDF module's first-page render: the Splash
# renderer on FreeType, libjpeg for JPEG streams, Windows' fonts folder for fonts a PDF does
# not embed; no other image codec, colour management, network, signing, tools or bindings.
# poppler-cpp converts its texts with iconv, which has no mingw package: iconv.c here.
build_poppler() {
    unpack poppler
    local out="$WORK/build/iconv"
    mkdir -p "$out"
    "$SLOT" $CC -O2 -Wall -c "$HERE/iconv.c" -o "$out/iconv.o"
    $TRIPLET-gcc-ar-posix rcs "$STAGE/lib/libiconv.a" "$out/iconv.o"
    cp "$HERE/iconv.h" "$STAGE/include/"
    local static="-DPOPPLER_PRIVATE_STATIC_DEFINE -DPOPPLER_CPP_STATIC_DEFINE"
    cmake_build poppler "$WORK/src/poppler" -DBUILD_SHARED_LIBS=OFF -DENABLE_UTILS=OFF -DENABLE_CPP=ON \
        -DENABLE_GLIB=OFF -DENABLE_GOBJECT_INTROSPECTION=OFF -DENABLE_GTK_DOC=OFF -DENABLE_QT5=OFF \
        -DENABLE_QT6=OFF -DENABLE_BOOST=OFF -DENABLE_LIBCURL=OFF -DENABLE_ZLIB=OFF \
        -DENABLE_LIBOPENJPEG=none -DENABLE_CMS=none -DENABLE_DCTDECODER=libjpeg \
        -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF -DBUILD_CPP_TESTS=OFF \
        -DBUILD_MANUAL_TESTS=OFF -DRUN_GPERF_IF_PRESENT=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_NSS3=ON -DCMAKE_DISABLE_FIND_PACKAGE_Cairo=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON -DCMAKE_DISABLE_FIND_PACKAGE_ECM=ON \
        -DCMAKE_C_FLAGS="$static" -DCMAKE_CXX_FLAGS="$static" \
        -DJPEG_LIBRARY="$STAGE/lib/libjpeg.a" -DJPEG_LIBRARY_RELEASE="$STAGE/lib/libjpeg.a" \
        -DJPEG_INCLUDE_DIR="$STAGE/include" \
        -DICONV_INCLUDE_DIR="$STAGE/include" -DICONV_LIBRARIES="$STAGE/lib/libiconv.a"
}

# The tools' x264: the static library for ffmpeg's libx264 encoder, 8-bit samples in every
# chroma format, without its assembly (the tools encode small test clips only), installed
# into the work folder (the tools' folder holds the programs alone).
build_x264() {
    unpack x264
    local src="$WORK/src/x264"
    rm -rf "$WORK/x264"
    (cd "$src" && CC=$CC ./configure --host=$TRIPLET --cross-prefix=$TRIPLET- --prefix="$WORK/x264" \
        --enable-static --disable-cli --disable-asm --disable-opencl --disable-avs --disable-swscale \
        --disable-lavf --disable-ffms --disable-gpac --disable-lsmash --disable-bashcompletion --bit-depth=8 &&
        make -j "$JOBS" && make install-lib-static)
}

# ffmpeg.exe and ffprobe.exe, static (no DLL but the system's): files and pipes, the MP4/MOV
# and Matroska/WebM containers, the lavfi input with the color, testsrc and sine sources,
# H.264, MPEG-4 and AAC decoding, libx264 and AAC encoding, scaling and resampling. Nothing
# is detected on the host (no library, no hardware acceleration, no network); no assembly,
# no documentation.
build_ffmpeg() {
    unpack ffmpeg
    local b="$WORK/build/ffmpeg"
    rm -rf "$b"
    mkdir -p "$b"
    (cd "$b" && PKG_CONFIG_LIBDIR="$WORK/x264/lib/pkgconfig" PKG_CONFIG_PATH="" "$WORK/src/ffmpeg/configure" \
        --target-os=mingw32 --arch=x86_64 --enable-cross-compile --cross-prefix=$TRIPLET- \
        --cc=$CC --cxx=$CXX --pkg-config=pkg-config --pkg-config-flags=--static --extra-ldflags=-static \
        --disable-autodetect --enable-w32threads --disable-everything --disable-doc --disable-network \
        --disable-debug --disable-x86asm --disable-ffplay --disable-postproc --enable-gpl --enable-libx264 \
        --enable-protocol=file,pipe --enable-demuxer=mov,matroska --enable-muxer=mp4,mov,matroska,webm,null \
        --enable-indev=lavfi --enable-parser=h264,mpeg4video,aac \
        --enable-decoder=h264,mpeg4,aac,rawvideo,pcm_u8,pcm_s16le,pcm_s32le,pcm_f32le,pcm_f64le \
        --enable-encoder=libx264,aac,wrapped_avframe,pcm_s16le \
        --enable-filter=color,testsrc,sine,scale,format,aformat,aresample,null,anull,trim,atrim,setpts,asetpts &&
        make -j "$JOBS" ffmpeg.exe ffprobe.exe)
    local exe
    for exe in ffmpeg.exe ffprobe.exe; do
        check_imports "$b/$exe"
        cp "$b/$exe" "$STAGE/bin/"
    done
}

# Runs build_NAME in the background once each library it needs (the other arguments) has
# built, its output in logs/NAME.log. A library whose build failed, or one it needs, leaves
# the mark failed-NAME in the work folder.
declare -A PIDS=()
start() {
    local name="$1"
    shift
    if [ -f "$STAGE/.done-$name" ]; then
        true &
        PIDS[$name]=$!
        return
    fi
    (
        for dep in "$@"; do
            while [ ! -f "$STAGE/.done-$dep" ]; do
                if [ -f "$WORK/failed-$dep" ]; then
                    log "  $name not built: it needs $dep"
                    touch "$WORK/failed-$name"
                    exit 2
                fi
                sleep 1
            done
        done
        log "  $name..."
        t0=$(date +%s)
        # Run apart, so that the recipe stops at its first failing command (set -e does
        # not hold in a command whose status is tested).
        ("build_$name") >"$WORK/logs/$name.log" 2>&1 &
        if wait $!; then
            touch "$STAGE/.done-$name"
            log "  $name done in $(($(date +%s) - t0)) s"
        else
            touch "$WORK/failed-$name"
            exit 1
        fi
    ) &
    PIDS[$name]=$!
}
finish() {
    local name rc=0 st
    for name in "$@"; do
        st=0
        wait "${PIDS[$name]}" || st=$?
        if [ $st -eq 1 ]; then
            log "$name FAILED; the end of $WORK/logs/$name.log:"
            tail -n 30 "$WORK/logs/$name.log" >&2
        fi
        [ $st -eq 0 ] || rc=1
        unset "PIDS[$name]"
    done
    return $rc
}

# The longest first; each waits for the libraries it is built on.
rm -f "$WORK"/failed-*
if [ "$SET" = tools ]; then
    start x264
    start ffmpeg x264
else
    start icu
    start openssl
    start freetype
    start jpeg
    start poppler freetype jpeg
    start curl
    start zstd
    start xz
    start bzip2
    start libarchive zstd xz bzip2
    start libraw
    start libssh openssl
    start tiff jpeg
    start pcre2
    start fmt
    start googletest
    start glfw
    start webp
    start pugixml
    start json
fi
status=0
finish "${!PIDS[@]}" || status=1
[ $status -eq 0 ] || die "a library failed to build ($PREFIX is not made; the next run builds the failed ones only)"

printf '%s\n' "${SOURCES[@]}" >"$STAGE/versions.txt"
$CXX --version | head -1 >>"$STAGE/versions.txt"
rm -f "$STAGE"/.done-*
# The tools' folder holds their programs alone.
[ "$SET" = libraries ] || rmdir "$STAGE/include" "$STAGE/lib"
rm -rf "$PREFIX"
mv "$STAGE" "$PREFIX"
touch "$PREFIX/.complete"
rm -rf "$WORK"
log "built in $(($(date +%s) - started)) s: $PREFIX"
echo "$PREFIX"
