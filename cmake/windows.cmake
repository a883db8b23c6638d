# The libraries of the Windows build (cross-compiled with cmake/toolchain-mingw64.cmake
# into its own build folder), under the names the target graph of the top CMakeLists.txt
# links (TF_LIBS_*), and the DLLs the program opens when first used (TF_LAZY_*), copied
# beside the programs. Included by the top CMakeLists.txt in place of cmake/linux.cmake;
# TF_WIN64_PREFIX is the folder scripts/windows-deps.sh printed.
if(NOT TF_WIN64_PREFIX OR NOT EXISTS ${TF_WIN64_PREFIX}/.complete)
  message(FATAL_ERROR "TF_WIN64_PREFIX must name the folder scripts/windows-deps.sh built")
endif()
set(TF_WIN64_SYSROOT /usr/${TF_MINGW_TRIPLET})
# ffmpeg.exe and ffprobe.exe for the test programs that run the real tools: TF_WIN64_TOOLS is
# the folder `scripts/windows-deps.sh tools` printed. They are copied into the build
# folder's TF_WIN64_TOOLS_FOLDER, never beside the program nor into dist/.
if(NOT TF_WIN64_TOOLS OR NOT EXISTS ${TF_WIN64_TOOLS}/.complete)
  message(FATAL_ERROR "TF_WIN64_TOOLS must name the folder `scripts/windows-deps.sh tools` built")
endif()
set(TF_WIN64_TOOLS_FOLDER tools)
file(COPY ${TF_WIN64_TOOLS}/bin/ffmpeg.exe ${TF_WIN64_TOOLS}/bin/ffprobe.exe
  DESTINATION ${CMAKE_BINARY_DIR}/${TF_WIN64_TOOLS_FOLDER})

find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(GTest REQUIRED)

# Libraries linked statically, by file (their CMake or pkg-config files name shared forms).
# LINKS: the system libraries the static ones call; INCLUDES: folders of their headers
# beside the prefix's include/.
function(tf_static_library name)
  cmake_parse_arguments(A "" "" "FILES;DEFINES;INCLUDES;LINKS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED)
  set(paths "")
  foreach(f ${A_FILES})
    find_library(${name}_${f} NAMES ${f} PATHS ${TF_WIN64_PREFIX}/lib ${TF_WIN64_SYSROOT}/lib NO_DEFAULT_PATH REQUIRED)
    list(APPEND paths ${${name}_${f}})
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${paths};${A_LINKS}"
    INTERFACE_INCLUDE_DIRECTORIES "${TF_WIN64_PREFIX}/include;${A_INCLUDES}"
    INTERFACE_COMPILE_DEFINITIONS "${A_DEFINES}")
endfunction()
tf_static_library(tf_icu_uc FILES libsicuuc.a libsicudt.a)
tf_static_library(tf_pcre2 FILES libpcre2-8.a DEFINES PCRE2_STATIC)
tf_static_library(tf_zlib FILES libz.a)
# The window (GLFW on Win32 and WGL), its fonts and its OpenGL 3 drawing.
tf_static_library(tf_glfw FILES libglfw3.a LINKS gdi32)
tf_static_library(tf_freetype FILES libfreetype.a INCLUDES ${TF_WIN64_PREFIX}/include/freetype2)
# FreeType's gzip reader carries its own inflate code, whose helpers keep zlib's names as
# global symbols: the program, which links zlib itself, links a copy of the library where
# every symbol of that reader but FreeType's own (FT_...) is local to it.
find_program(TF_MINGW_NM ${TF_MINGW_TRIPLET}-nm REQUIRED)
find_program(TF_MINGW_OBJCOPY ${TF_MINGW_TRIPLET}-objcopy REQUIRED)
execute_process(COMMAND ${TF_MINGW_NM} -g --defined-only ${tf_freetype_libfreetype.a}
  OUTPUT_VARIABLE freetype_symbols RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TF_MINGW_NM} could not read ${tf_freetype_libfreetype.a}")
endif()
string(REGEX MATCH "\nftgzip[^:\n]*:\n([^\n]+\n)+" gzip_symbols "${freetype_symbols}")
string(REGEX MATCHALL " [A-Za-z] [A-Za-z_][A-Za-z0-9_]*" gzip_symbols "${gzip_symbols}")
set(localize "")
foreach(entry ${gzip_symbols})
  string(SUBSTRING "${entry}" 3 -1 symbol)
  if(NOT symbol MATCHES "^FT_")
    list(APPEND localize --localize-symbol=${symbol})
  endif()
endforeach()
set(TF_FREETYPE_LOCAL_ZLIB ${CMAKE_BINARY_DIR}/libfreetype_local_zlib.a)
execute_process(COMMAND ${TF_MINGW_OBJCOPY} --enable-deterministic-archives ${localize}
  ${tf_freetype_libfreetype.a} ${TF_FREETYPE_LOCAL_ZLIB}.new RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TF_MINGW_OBJCOPY} could not copy ${tf_freetype_libfreetype.a}")
endif()
# Replaced only when it changed: what links it is not linked again at every configure.
file(COPY_FILE ${TF_FREETYPE_LOCAL_ZLIB}.new ${TF_FREETYPE_LOCAL_ZLIB} ONLY_IF_DIFFERENT)
file(REMOVE ${TF_FREETYPE_LOCAL_ZLIB}.new)
set_target_properties(tf_freetype PROPERTIES INTERFACE_LINK_LIBRARIES ${TF_FREETYPE_LOCAL_ZLIB})
find_package(OpenGL REQUIRED)
# WebDAV replies.
tf_static_library(tf_pugixml FILES libpugixml.a)
# poppler's C++ interface with the part of poppler it draws with, for the PDF module only.
tf_static_library(tf_poppler_cpp FILES libpoppler-cpp.a libpoppler.a libfreetype.a libjpeg.a libiconv.a
  DEFINES POPPLER_CPP_STATIC_DEFINE INCLUDES ${TF_WIN64_PREFIX}/include/poppler/cpp LINKS gdi32 advapi32 shell32)

# The Win32 libraries the platform layer calls.
set(TF_WIN32_SYSTEM_LIBS shell32 ole32 oleaut32 uuid shlwapi propsys advapi32 userenv crypt32 bcrypt
  ws2_32 iphlpapi mpr netapi32 user32 gdi32 windowscodecs kernel32)

# The libraries the program opens when first used are DLLs beside the programs; their
# headers only are used at build time.
set(TF_LAZY_DLLS
  CRYPTO libcrypto-3-x64.dll LIBARCHIVE libarchive.dll ZSTD libzstd.dll LZMA liblzma.dll BZIP2 libbz2-1.dll
  CURL libcurl.dll LIBSSH libssh.dll TIFF libtiff.dll WEBP libwebpdecoder.dll LIBRAW libraw.dll)
# The *_loader.cpp files define the functions of those libraries themselves (each forwards to
# the DLL once opened): their headers must declare plain functions, not DLL imports.
set(TF_LAZY_HEADER_DEFINES LIBARCHIVE_STATIC CURL_STATICLIB LIBSSH_STATIC LIBRAW_NODLL)
set(TF_LAZY_DLL_NAMES "")
set(i 0)
list(LENGTH TF_LAZY_DLLS n)
while(i LESS n)
  list(GET TF_LAZY_DLLS ${i} what)
  math(EXPR j "${i} + 1")
  list(GET TF_LAZY_DLLS ${j} dll)
  if(NOT EXISTS ${TF_WIN64_PREFIX}/bin/${dll})
    message(FATAL_ERROR "${dll} is missing from ${TF_WIN64_PREFIX}/bin")
  endif()
  file(COPY ${TF_WIN64_PREFIX}/bin/${dll} DESTINATION ${CMAKE_BINARY_DIR})
  set(TF_LAZY_${what}_FILE ${dll})
  set(TF_LAZY_${what}_INCLUDES ${TF_WIN64_PREFIX}/include)
  list(APPEND TF_LAZY_DLL_NAMES ${dll})
  math(EXPR i "${i} + 2")
endwhile()

# The same DLLs linked at load time through their import libraries (the test programs of
# the libraries themselves, and tests_app, whose fixtures write zip and 7z files with
# libarchive's writer, which the program does not use).
tf_static_library(tf_libarchive_dll FILES libarchive.dll.a)
tf_static_library(tf_curl_dll FILES libcurl.dll.a)
tf_static_library(tf_libssh_dll FILES libssh.dll.a)
tf_static_library(tf_tiff_dll FILES libtiff.dll.a)
tf_static_library(tf_webp_dll FILES libwebpdecoder.dll.a)
tf_static_library(tf_libraw_dll FILES libraw.dll.a)

# stb's image reader and PNG writer from Debian's headers (the Linux build links Debian's
# libstb): a folder holding them alone, never the host's other headers, and one file that
# compiles them, file names taken as UTF-8.
find_path(TF_STB_HOST_INCLUDE stb/stb_image.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(TF_STB_HEADERS ${CMAKE_BINARY_DIR}/stb_headers)
file(MAKE_DIRECTORY ${TF_STB_HEADERS})
file(CREATE_LINK ${TF_STB_HOST_INCLUDE}/stb ${TF_STB_HEADERS}/stb SYMBOLIC)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/stb_impl.c CONTENT
"#define STB_IMAGE_IMPLEMENTATION
#define STBI_WINDOWS_UTF8
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include <stb/stb_image_write.h>
")
add_library(tf_stb STATIC ${CMAKE_BINARY_DIR}/stb_impl.c)
target_include_directories(tf_stb SYSTEM PUBLIC ${TF_STB_HEADERS})
target_compile_options(tf_stb PRIVATE -w)

set(TF_LIBS_UTIL fmt::fmt Threads::Threads tf_icu_uc tf_pcre2)
set(TF_LIBS_PLATFORM tf_freetype tf_stb ${TF_WIN32_SYSTEM_LIBS})
set(TF_LIBS_STB tf_stb)
set(TF_LIBS_ZLIB tf_zlib)
# The library the shared-library tests open by its file name, beside the test programs.
set(TF_ZLIB_FILE zlib1.dll)
file(COPY ${TF_WIN64_SYSROOT}/lib/zlib1.dll DESTINATION ${CMAKE_BINARY_DIR})
set(TF_LIBS_PUGIXML tf_pugixml)
set(TF_LIBS_IMGUI tf_freetype tf_glfw OpenGL::GL)
set(TF_LIBS_PDF tf_poppler_cpp)
# The image fixtures write TIFF files with libtiff itself, and the interaction cases of the
# App make zip and 7z files with libarchive's writer (the program opens both when first
# used).
set(TF_LIBS_TEST_FIXTURES tf_tiff_dll tf_libarchive_dll)

# The C runtime's thread-safe forms (localtime_r, gmtime_r) and the Win32 headers' wide
# character names, for every file of the build.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0A00)

# tarnwickfiler.exe: a program of the window subsystem (no console), the compiler's runtime
# inside, the embedded application icon also as the file's icon (TF_PROGRAM_RC).
find_program(TF_PYTHON3 python3 REQUIRED)
set(TF_APP_ICO ${CMAKE_BINARY_DIR}/resources/app_icon.ico)
add_custom_command(OUTPUT ${TF_APP_ICO}
  COMMAND ${TF_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/png_to_ico.py ${CMAKE_BINARY_DIR}/resources/app_icon.png ${TF_APP_ICO}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/png_to_ico.py ${CMAKE_BINARY_DIR}/resources/app_icon.png VERBATIM)
set(TF_PROGRAM_RC ${CMAKE_BINARY_DIR}/tarnwickfiler.rc)
file(CONFIGURE OUTPUT ${TF_PROGRAM_RC} CONTENT "1 ICON \"${TF_APP_ICO}\"\n")
set_source_files_properties(${TF_PROGRAM_RC} PROPERTIES OBJECT_DEPENDS ${TF_APP_ICO})
# The PDF module exports its entry alone (TF_PDF_MODULE_DEF).
set(TF_PDF_MODULE_DEF ${CMAKE_BINARY_DIR}/tarnwickfiler_pdf.def)
file(CONFIGURE OUTPUT ${TF_PDF_MODULE_DEF} CONTENT "EXPORTS\n    tf_pdf_draw_page_v1\n")
