# The CTest tests of one Windows test program (tests/windows_tests.cmake), made when CTest
# starts from the program's own list of cases (--gtest_list_tests, run under wine): one
# test per suite, which runs the suite's cases in one program run, and one test per case for
# the suites named in CASE_BY_CASE (whose cases are long, so a run each costs little and
# lets them run side by side). A test is named <program>/<suite> or <program>/<suite>.<case>;
# the output of a failed run names its failed cases. A suite's run has SUITE_TIMEOUT
# seconds, a case's TIMEOUT. COSTS (name=seconds, the name without
# the program) gives the tests that take longest their cost, so CTest starts them first;
# any other test costs as many seconds as it has cases.
# Included by the CTest include file of each program (tf_windows_suite_tests), which calls
# tf_windows_suites_write when the program is newer than the tests it wrote.
cmake_policy(VERSION 3.25)

# The text of a CMake bracket argument holding `text`.
function(tf_bracket out text)
  set(eq "=")
  while(text MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

function(tf_windows_suites_write)
  cmake_parse_arguments(A "" "EXECUTABLE;FILTER;OUTPUT;PROGRAM;TIMEOUT;SUITE_TIMEOUT;WORKING_DIRECTORY;DISCOVERY_TIMEOUT"
    "EXECUTOR;CASE_BY_CASE;COSTS" ${ARGN})
  # An empty --gtest_filter matches no case: the option is given only with a filter.
  set(list_filter "")
  if(NOT "${A_FILTER}" STREQUAL "")
    set(list_filter "--gtest_filter=${A_FILTER}")
  endif()
  execute_process(COMMAND ${A_EXECUTOR} ${A_EXECUTABLE} --gtest_list_tests ${list_filter}
    WORKING_DIRECTORY "${A_WORKING_DIRECTORY}" TIMEOUT ${A_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${A_PROGRAM}: listing its cases failed (${rc}):\n${listing}\n${errors}")
  endif()

  # Suite lines end with '.', case lines are indented; both may carry a "# ..." comment (the
  # type or value of a parameterised case).
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line STREQUAL "" OR line MATCHES "gtest_main")
      continue()
    endif()
    if(line MATCHES "^  +(.+)$")
      if(suite STREQUAL "")
        continue()
      endif()
      string(STRIP "${CMAKE_MATCH_1}" case)
      list(APPEND cases_of_${suite_key} "${case}")
    elseif(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      string(MAKE_C_IDENTIFIER "${suite}" suite_key)
      list(APPEND suites "${suite}")
      set(name_of_${suite_key} "${suite}")
      set(cases_of_${suite_key} "")
    endif()
  endforeach()

  # A program that lists no case would pass by running nothing.
  if(NOT suites)
    message(FATAL_ERROR "${A_PROGRAM}: its list of cases is empty:\n${listing}\n${errors}")
  endif()

  set(costs "")
  foreach(pair IN LISTS A_COSTS)
    if(pair MATCHES "^(.+)=([0-9.]+)$")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" key)
      set(cost_of_${key} "${CMAKE_MATCH_2}")
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" suite_key)
    set(cases "${cases_of_${suite_key}}")
    list(LENGTH cases count)
    if(count EQUAL 0)
      continue()
    endif()
    set(runs "")
    if(suite IN_LIST A_CASE_BY_CASE)
      foreach(case IN LISTS cases)
        list(APPEND runs "${suite}.${case}")
      endforeach()
    else()
      list(APPEND runs "${suite}")
    endif()
    foreach(run IN LISTS runs)
      if(run STREQUAL suite)
        # The suite's cases less those the program leaves out (the filter's negative part).
        set(filter "${suite}.*")
        if(A_FILTER MATCHES "^-")
          string(APPEND filter "${A_FILTER}")
        endif()
        set(disabled TRUE)
        foreach(case IN LISTS cases)
          if(NOT case MATCHES "^DISABLED_")
            set(disabled FALSE)
          endif()
        endforeach()
        if(suite MATCHES "^DISABLED_")
          set(disabled TRUE)
        endif()
        set(cost ${count})
        set(timeout ${A_SUITE_TIMEOUT})
        set(extra "")
        if(disabled)
          set(extra "--gtest_also_run_disabled_tests")
        endif()
      else()
        set(filter "${run}")
        set(disabled FALSE)
        if(run MATCHES "(^|[./])DISABLED_")
          set(disabled TRUE)
        endif()
        set(cost 1)
        set(timeout ${A_TIMEOUT})
        set(extra "--gtest_also_run_disabled_tests")
      endif()
      string(MAKE_C_IDENTIFIER "${run}" run_key)
      if(DEFINED cost_of_${run_key})
        set(cost ${cost_of_${run_key}})
      endif()
      tf_bracket(name "${A_PROGRAM}/${run}")
      set(command "")
      foreach(word IN LISTS A_EXECUTOR A_EXECUTABLE)
        tf_bracket(quoted "${word}")
        string(APPEND command " ${quoted}")
      endforeach()
      tf_bracket(quoted "--gtest_filter=${filter}")
      string(APPEND script "add_test(${name}${command} ${quoted} ${extra})\n")
      tf_bracket(dir "${A_WORKING_DIRECTORY}")
      # The runner under Wine stops a run a minute before the limit, after showing the
      # stacks of its threads (scripts/wine-run.sh).
      math(EXPR run_limit "${timeout} - 60")
      string(APPEND script
        "set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} COST ${cost} WORKING_DIRECTORY ${dir} "
        "ENVIRONMENT TF_WINE_RUN_LIMIT=${run_limit})\n")
      if(disabled)
        string(APPEND script "set_tests_properties(${name} PROPERTIES DISABLED TRUE)\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE "${A_OUTPUT}" "${script}")
endfunction()

