# The Lucide icon set, embedded at build time.
#
# The names come from src/ui/icon_names.h (one source of the set). Each document is read
# from the Lucide static SVG files that scripts/setup.sh fetched into third_party/npm,
# every `currentColor` is turned into white "#FFFFFF", and the documents are written as a
# generated C++ table (read-only data) into the build folder. Sets LUCIDE_SOURCES.
set(_lucide_dir ${CMAKE_CURRENT_LIST_DIR})
set(_lucide_main ${THIRD_PARTY}/npm/lucide/icons)    # release 0.451.0
set(_lucide_extra ${THIRD_PARTY}/npm/lucide-extra/icons)  # release 1.41.0
set(_lucide_out ${CMAKE_BINARY_DIR}/lucide)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_lucide_dir}/icon_names.h)

file(STRINGS ${_lucide_dir}/icon_names.h _lucide_lines REGEX "^    \"[a-z0-9-]+\",$")
set(_lucide_manifest "")
set(_lucide_files "")
foreach(_line ${_lucide_lines})
  string(REGEX REPLACE "^    \"([a-z0-9-]+)\",$" "\\1" _name "${_line}")
  if(_name STREQUAL "history" OR _name STREQUAL "shield-x" OR _name STREQUAL "undo-2")
    set(_file ${_lucide_extra}/${_name}.svg)
  elseif(_name STREQUAL "unlock")
    set(_file ${_lucide_main}/lock-open.svg)  # 0.451.0 has no unlock.svg
  else()
    set(_file ${_lucide_main}/${_name}.svg)
  endif()
  if(NOT EXISTS ${_file})
    message(FATAL_ERROR "Lucide icon '${_name}' missing: ${_file} (run scripts/setup.sh)")
  endif()
  string(APPEND _lucide_manifest "${_name}|${_file}\n")
  list(APPEND _lucide_files ${_file})
endforeach()
list(LENGTH _lucide_files _lucide_count)
if(NOT _lucide_count EQUAL 88)
  message(FATAL_ERROR "src/ui/icon_names.h lists ${_lucide_count} icons, expected 88")
endif()
file(MAKE_DIRECTORY ${_lucide_out})
file(CONFIGURE OUTPUT ${_lucide_out}/manifest.txt CONTENT "${_lucide_manifest}")

set(LUCIDE_SOURCES ${_lucide_out}/lucide_icons.cpp)
add_custom_command(OUTPUT ${_lucide_out}/lucide_icons.cpp
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${_lucide_out}/manifest.txt
          -DOUT=${_lucide_out}/lucide_icons.cpp -P ${_lucide_dir}/gen_icon_set.cmake
  DEPENDS ${_lucide_dir}/gen_icon_set.cmake ${_lucide_out}/manifest.txt ${_lucide_files}
  COMMENT "Embedding the Lucide icons"
  VERBATIM)
