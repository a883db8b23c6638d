# Read by CTest when it starts (a test include file of the Windows build): registers one
# test per case of the driver of the Windows program under Wine (tests_wine_program, built by
# the Linux build), read from its --gtest_list_tests, each run alone with the program, the
# template Wine prefix and the tools' folder named in its environment. Cases named
# WindowsOnly_ are left out (Wine answers their calls otherwise). Set before inclusion:
# TF_WINE_DRIVER, TF_WINE_EXE, TF_WINE_PREFIX, TF_WINE_TOOLS, TF_WINE_TIMEOUT.
set(env "TF_WINE_PROGRAM=${TF_WINE_EXE}" "TF_WINE_PROGRAM_PREFIX=${TF_WINE_PREFIX}"
  "TF_WINE_PROGRAM_TOOLS=${TF_WINE_TOOLS}")
if(NOT EXISTS "${TF_WINE_DRIVER}")
  # A test that fails and says why, rather than no test at all.
  add_test(WineProgram.DriverIsBuilt "${TF_WINE_DRIVER}")
  return()
endif()
execute_process(COMMAND "${TF_WINE_DRIVER}" --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE rc
  TIMEOUT 120)
if(NOT rc EQUAL 0)
  add_test(WineProgram.DriverListsItsCases "${TF_WINE_DRIVER}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  # "Suite." (or "Prefix/Suite.") at the start of a line, then "  Case" lines, a
  # parameterised one followed by "  # GetParam() = ...".
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" name)
  if(name STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^ ")
    set(suite "${name}")
    continue()
  endif()
  set(test "${suite}${name}")
  if(test MATCHES "WindowsOnly_" OR test MATCHES "DISABLED_")
    continue()
  endif()
  add_test("${test}" "${TF_WINE_DRIVER}" "--gtest_filter=${test}")
  set_tests_properties("${test}" PROPERTIES TIMEOUT ${TF_WINE_TIMEOUT} ENVIRONMENT "${env}")
endforeach()
