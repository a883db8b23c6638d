# The archive fixtures (tests/data/archive/make_fixtures.py: python's zipfile, the zip tool,
# 7zz, zstd and bsdtar of the host) are made by the build into <build>/archive_fixtures,
# once for every test program that reads them, and again when the script changes.
# tf_archive_fixtures(TARGETS target...) makes each target depend on them and tells it where
# they are, in TF_ARCHIVE_FIXTURES_DIR: the folder relative to the build's (a compile
# command naming no path of the checkout is served by a fresh clone's compiler cache).
function(tf_archive_fixtures)
  cmake_parse_arguments(A "" "" "TARGETS" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/archive_fixtures)
  set(script ${CMAKE_SOURCE_DIR}/tests/data/archive/make_fixtures.py)
  if(NOT TARGET tf_archive_fixtures)
    find_program(TF_PYTHON3 python3 REQUIRED)
    add_custom_command(OUTPUT ${dir}/.made
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}
      COMMAND ${TF_PYTHON3} ${script} ${dir}
      COMMAND ${CMAKE_COMMAND} -E touch ${dir}/.made
      DEPENDS ${script}
      COMMENT "Making the archive fixtures"
      VERBATIM)
    add_custom_target(tf_archive_fixtures DEPENDS ${dir}/.made)
  endif()
  file(RELATIVE_PATH seen ${CMAKE_BINARY_DIR} ${dir})
  foreach(t ${A_TARGETS})
    add_dependencies(${t} tf_archive_fixtures)
    target_compile_definitions(${t} PRIVATE TF_ARCHIVE_FIXTURES_DIR="${seen}")
  endforeach()
endfunction()
