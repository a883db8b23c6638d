# The Windows build, cross-compiled with cmake/toolchain-mingw64.cmake into its own build
# folder: the libraries of the engine and the models (no window, no toolkit) and their test
# programs, which CTest runs under wine. Included by the top CMakeLists.txt in place of the
# Linux build; TF_WIN64_PREFIX is the folder scripts/windows-deps.sh printed.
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

# Line tables only (file, line and function of each address): a full -g costs about 40%
# more compiler time and four times the object size, for variables nobody reads under wine.
add_compile_options(-g1)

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

# The libraries of the Windows build by folder. Those named in TF_WINDOWS_READY
# (tests/windows_tests.cmake) are built by default; the others are defined and can be built
# by name while their sources are being ported.
include(tests/windows_tests.cmake)
function(tf_windows_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  if(NOT name IN_LIST TF_WINDOWS_READY)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_library(tf_${name} STATIC ${exclude} ${A_SOURCES})
  target_include_directories(tf_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tf_${name} PUBLIC ${A_LINKS})
  target_compile_options(tf_${name} PRIVATE ${TF_WARNINGS})
endfunction()

# The C runtime's thread-safe forms (localtime_r, gmtime_r) and the Win32 headers' wide
# character names, for every file of the build.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0A00)

# --- util ---
file(GLOB_RECURSE TF_UTIL_SOURCES CONFIGURE_DEPENDS src/util/*.cpp)
if(TF_WINDOWS_UNPORTED_SOURCES)
  list(FILTER TF_UTIL_SOURCES EXCLUDE REGEX "${TF_WINDOWS_UNPORTED_SOURCES}")
endif()
tf_windows_library(util SOURCES ${TF_UTIL_SOURCES} LINKS fmt::fmt Threads::Threads tf_icu_uc tf_pcre2)

# --- platform: the shared files and the Win32 ones, never linux/ ---
file(GLOB TF_PLATFORM_SHARED CONFIGURE_DEPENDS src/platform/*.cpp)
file(GLOB_RECURSE TF_PLATFORM_WIN32 CONFIGURE_DEPENDS src/platform/win32/*.cpp)
# An empty library still needs a source while no platform file is there.
set(TF_PLATFORM_EMPTY ${CMAKE_BINARY_DIR}/platform_empty.cpp)
file(CONFIGURE OUTPUT ${TF_PLATFORM_EMPTY} CONTENT "")
tf_windows_library(platform SOURCES ${TF_PLATFORM_SHARED} ${TF_PLATFORM_WIN32} ${TF_PLATFORM_EMPTY}
  LINKS tf_util tf_freetype ${TF_WIN32_SYSTEM_LIBS})

# The libraries the program opens when first used are DLLs beside the programs; their
# headers only are used at build time.
set(TF_LAZY_DLLS
  CRYPTO libcrypto-3-x64.dll LIBARCHIVE libarchive.dll ZSTD libzstd.dll LZMA liblzma.dll BZIP2 libbz2-1.dll
  CURL libcurl.dll LIBSSH libssh.dll TIFF libtiff.dll WEBP libwebpdecoder.dll LIBRAW libraw.dll)
# The *_loader.cpp files define the functions of those libraries themselves (each forwards to
# the DLL once opened): their headers must declare plain functions, not DLL imports.
set(TF_LAZY_HEADER_DEFINES LIBARCHIVE_STATIC CURL_STATICLIB LIBSSH_STATIC LIBRAW_NODLL)
set(TF_LAZY_DEFINES "")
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
  list(APPEND TF_LAZY_DEFINES TF_${what}_SONAME="${dll}")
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

# --- the engine and the models: their files that open no window, one library each, each
# linking the folders it includes ---
set(TF_MODEL_FOLDERS zembops pane journal archive editor search compare disk_usage video remote thumbnails)
set(TF_MODEL_DEPS_zembops "")
set(TF_MODEL_DEPS_pane zembops)
set(TF_MODEL_DEPS_journal zembops)
set(TF_MODEL_DEPS_archive pane zembops)
set(TF_MODEL_DEPS_editor "")
set(TF_MODEL_DEPS_search zembops)
set(TF_MODEL_DEPS_compare zembops)
set(TF_MODEL_DEPS_disk_usage zembops)
set(TF_MODEL_DEPS_video "")
set(TF_MODEL_DEPS_remote pane zembops)
set(TF_MODEL_DEPS_thumbnails pane)
# Libraries a model links besides the folders it includes.
set(TF_MODEL_LINKS_remote tf_pugixml)
# The image readers take stb's header from tf_stb's folder (each format compiles its own copy).
set(TF_MODEL_LINKS_thumbnails tf_stb)
# Files of a model that use a platform facility only Linux has: saved passwords are sealed
# under a key file of the account there (password_protect.cpp, platform/private_key.h) and
# by the system's data-protection service here (password_protect_system.cpp).
set(TF_MODEL_LINUX_SOURCES_remote password_protect.cpp)
# Pictures of videos and office documents come from the desktop's thumbnail cache, ffmpeg and
# the documents themselves there (shell_thumbnail.cpp), from the shell's thumbnail handlers
# here (shell_thumbnail_system.cpp, through platform/shell_pictures.h).
set(TF_MODEL_LINUX_SOURCES_thumbnails shell_thumbnail.cpp)
foreach(folder ${TF_MODEL_FOLDERS})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS src/${folder}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "(_window|_dialog|_dialogs)\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "/src/thumbnails/pdf_module/")  # the PDF module's own source
  foreach(f ${TF_MODEL_LINUX_SOURCES_${folder}})
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/src/${folder}/${f})
  endforeach()
  set(deps "")
  foreach(d ${TF_MODEL_DEPS_${folder}})
    list(APPEND deps tf_${d})
  endforeach()
  tf_windows_library(${folder} SOURCES ${srcs} LINKS ${deps} ${TF_MODEL_LINKS_${folder}} tf_platform tf_zlib
    nlohmann_json::nlohmann_json)
  target_include_directories(tf_${folder} SYSTEM PUBLIC ${TF_WIN64_PREFIX}/include)
  target_compile_definitions(tf_${folder} PRIVATE ${TF_LAZY_DEFINES} ${TF_LAZY_HEADER_DEFINES})
endforeach()
# The PDF module is opened from the program's own folder: the build names no other.
target_compile_definitions(tf_thumbnails PRIVATE TF_PDF_MODULE_DIR="" TF_PDF_MODULE_FILE="$<TARGET_FILE_NAME:tf_pdf_module>")

# --- the program: the window host, the widget kit, the shell, the views, the app with its
# actions, the dialogs and every subsystem's window in one library (tf_program), the
# program itself and the PDF module ---
set(THIRD_PARTY ${CMAKE_SOURCE_DIR}/third_party)
if(NOT EXISTS ${THIRD_PARTY}/imgui/imgui.h)
  message(FATAL_ERROR "third_party/ is missing: run scripts/setup.sh (make build does it)")
endif()
include(cmake/imgui.cmake)
tf_imgui_library(tf_imgui LINKS tf_freetype tf_glfw OpenGL::GL)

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

include(cmake/resources.cmake)
add_library(tf_resources STATIC ${TF_EMBED_SOURCES})
include(src/ui/icon_set.cmake)  # LUCIDE_SOURCES

file(GLOB_RECURSE TF_PROGRAM_SOURCES CONFIGURE_DEPENDS src/ui/*.cpp src/gui/*.cpp src/shell/*.cpp src/views/*.cpp
  src/app/*.cpp src/dialogs/*.cpp)
file(GLOB TF_WINDOW_SOURCES CONFIGURE_DEPENDS src/*/*_window.cpp src/*/*_dialog.cpp src/*/*_dialogs.cpp)
list(APPEND TF_PROGRAM_SOURCES ${TF_WINDOW_SOURCES} ${LUCIDE_SOURCES})
list(REMOVE_DUPLICATES TF_PROGRAM_SOURCES)
set(TF_PROGRAM_LINKS "")
foreach(folder ${TF_MODEL_FOLDERS})
  list(APPEND TF_PROGRAM_LINKS tf_${folder})
endforeach()
tf_windows_library(program SOURCES ${TF_PROGRAM_SOURCES}
  LINKS ${TF_PROGRAM_LINKS} tf_imgui tf_stb tf_resources nlohmann_json::nlohmann_json)
target_include_directories(tf_program SYSTEM PUBLIC ${TF_WIN64_PREFIX}/include)
target_compile_definitions(tf_program PRIVATE ${TF_LAZY_HEADER_DEFINES})

# tarnwickfiler.exe: a program of the window subsystem (no console), the compiler's runtime
# inside, the embedded application icon also as the file's icon.
find_program(TF_PYTHON3 python3 REQUIRED)
set(TF_APP_ICO ${CMAKE_BINARY_DIR}/resources/app_icon.ico)
add_custom_command(OUTPUT ${TF_APP_ICO}
  COMMAND ${TF_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/png_to_ico.py ${CMAKE_BINARY_DIR}/resources/app_icon.png ${TF_APP_ICO}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/png_to_ico.py ${CMAKE_BINARY_DIR}/resources/app_icon.png VERBATIM)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tarnwickfiler.rc CONTENT "1 ICON \"${TF_APP_ICO}\"\n")
set_source_files_properties(${CMAKE_BINARY_DIR}/tarnwickfiler.rc PROPERTIES OBJECT_DEPENDS ${TF_APP_ICO})
if("program" IN_LIST TF_WINDOWS_READY)
  set(exclude "")
else()
  set(exclude EXCLUDE_FROM_ALL)
endif()
add_executable(tarnwickfiler WIN32 ${exclude} src/main.cpp ${CMAKE_BINARY_DIR}/tarnwickfiler.rc)
set_target_properties(tarnwickfiler PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(tarnwickfiler PRIVATE tf_program)
target_compile_options(tarnwickfiler PRIVATE ${TF_WARNINGS})

# The PDF module: the one piece linked with poppler, a DLL the program opens from its own
# folder when the first PDF page is drawn. It exports its entry alone.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tarnwickfiler_pdf.def CONTENT "EXPORTS\n    tf_pdf_draw_page_v1\n")
add_library(tf_pdf_module MODULE ${exclude} src/thumbnails/pdf_module/pdf_poppler_module.cpp
  ${CMAKE_BINARY_DIR}/tarnwickfiler_pdf.def)
set_target_properties(tf_pdf_module PROPERTIES PREFIX "" OUTPUT_NAME tarnwickfiler_pdf
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(tf_pdf_module PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tf_pdf_module PRIVATE tf_poppler_cpp)
# poppler's threads: the posix thread library inside the module, as in the program.
target_link_options(tf_pdf_module PRIVATE -static)
target_compile_options(tf_pdf_module PRIVATE ${TF_WARNINGS})

# What `make windows` puts in dist/win64 (the install component "program"): the program, its
# PDF module and the DLLs it opens when first used, each from the build folder, where the
# program runs as it will on Windows.
install(TARGETS tarnwickfiler tf_pdf_module RUNTIME DESTINATION . COMPONENT program LIBRARY DESTINATION . COMPONENT program)
set(TF_LAZY_DLL_NAMES "")
set(TF_LAZY_DLL_FILES "")
set(i 1)
while(i LESS n)
  list(GET TF_LAZY_DLLS ${i} dll)
  list(APPEND TF_LAZY_DLL_NAMES ${dll})
  list(APPEND TF_LAZY_DLL_FILES ${CMAKE_BINARY_DIR}/${dll})
  math(EXPR i "${i} + 2")
endwhile()
install(FILES ${TF_LAZY_DLL_FILES} DESTINATION . COMPONENT program)

enable_testing()
tf_windows_test_programs()
tf_windows_deps_test_program()
tf_windows_program_imports_test(FILES tarnwickfiler.exe tarnwickfiler_pdf.dll ${TF_LAZY_DLL_NAMES})
