# The target graph: one static library per folder of src/ (tf_<folder>), each linking the
# libraries of the folders it may include. A library sees the headers of its own folders and
# of the libraries it links, and no others: each library's include folder holds links to its
# own folders only (<build>/layers/<target>/<folder> -> src/<folder>), so an include that
# crosses a layer the graph does not declare fails to compile, on both systems.
#
# Sources are picked by one rule on both systems: a file under a linux/ or win32/ folder, or
# named *_linux.cpp or *_win32.cpp, builds for that system only (TF_OS, TF_OTHER_OS).

# The files of a library compiled as one unit (tf_unit_groups).
set(TF_SOURCE_GROUP_SIZE 8 CACHE STRING "source files of a library compiled as one unit (1: each alone)")

# A shared work tree: a developer's build may leave out sources another is editing
# (a regular expression; empty by default).
set(TF_CORE_EXCLUDE_REGEX "" CACHE STRING "sources of src/ left out of this build")

# The regular expression of the paths that belong to the other system.
set(TF_OTHER_OS_REGEX "/${TF_OTHER_OS}/|_${TF_OTHER_OS}(_test)?\\.cpp$")
# The drawing files of a model folder: its windows and dialogs, built into the program's
# library (tf_drawing_sources). The engine and the layers below it draw nothing (their
# file_dialogs.cpp is the platform's pickers).
set(TF_DRAWING_REGEX "(_window|_dialog|_dialogs)\\.cpp$")
set(TF_UNDRAWN_FOLDERS util platform zembops)

# The drawing files of the model folders.
function(tf_drawing_sources out)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*/*.cpp)
  list(FILTER files INCLUDE REGEX "${TF_DRAWING_REGEX}")
  list(JOIN TF_UNDRAWN_FOLDERS "|" undrawn)
  list(FILTER files EXCLUDE REGEX "/src/(${undrawn})/")
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Makes src/<folder> visible to `target` (and, PUBLIC by default, to what links it).
function(tf_expose_folders target)
  set(scope PUBLIC)
  set(folders ${ARGN})
  if("PRIVATE" IN_LIST folders)
    set(scope PRIVATE)
    list(REMOVE_ITEM folders PRIVATE)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${dir})
  foreach(folder ${folders})
    if(NOT EXISTS ${dir}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${dir}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${dir})
endfunction()

# Keeps the paths of `list_var` that build for this system.
function(tf_this_os_sources list_var)
  set(files ${${list_var}})
  list(FILTER files EXCLUDE REGEX "${TF_OTHER_OS_REGEX}")
  if(TF_CORE_EXCLUDE_REGEX)
    list(FILTER files EXCLUDE REGEX "${TF_CORE_EXCLUDE_REGEX}")
  endif()
  set(${list_var} ${files} PARENT_SCOPE)
endfunction()

# tf_unit_groups(OUT TARGET SIZE source...): the C++ files among the sources compiled SIZE at
# a time, each group as one unit that includes its files in the order of their paths (most of
# a file's compiler time goes to the headers and templates it shares with the others); the
# other sources as they are. The files of a group share one scope: a name a file keeps to
# itself (static, or in an unnamed namespace) must not be another's of its group. A group's
# unit names its files relative to itself, so that it holds no path of the checkout and the
# compiler cache serves every clone. SIZE 1 compiles each file alone.
function(tf_unit_groups out target size)
  set(sources "")
  set(others "")
  foreach(source ${ARGN})
    # Compiled alone: a loader of a library opened when first used (it defines the same names
    # for its own library as the other loaders), a file that defines a macro (it may be one
    # its headers read, which a group would have included before it, or one the files after
    # it would see), and a source the build makes (a group would not wait for it).
    string(FIND "${source}" "${CMAKE_BINARY_DIR}/" in_build)
    set(defines "")
    if(in_build EQUAL -1)
      file(STRINGS ${source} defines REGEX "^#[ \t]*(define|undef)" LIMIT_COUNT 1)
    endif()
    if(source MATCHES "\\.cpp$" AND NOT source MATCHES "_loader\\.cpp$" AND in_build EQUAL -1 AND NOT defines)
      list(APPEND sources ${source})
    else()
      list(APPEND others ${source})
    endif()
  endforeach()
  list(SORT sources)
  list(LENGTH sources count)
  if(size LESS_EQUAL 1 OR count LESS_EQUAL 1)
    set(${out} ${sources} ${others} PARENT_SCOPE)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/groups/${target})
  set(units "")
  set(content "")
  set(in_group 0)
  set(index 0)
  foreach(source ${sources})
    file(RELATIVE_PATH rel ${dir} ${source})
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR in_group "${in_group} + 1")
    if(in_group EQUAL size)
      # Written only when its content changes (a new build of the group otherwise).
      file(CONFIGURE OUTPUT ${dir}/group_${index}.cpp CONTENT "${content}" @ONLY)
      list(APPEND units ${dir}/group_${index}.cpp)
      set(content "")
      set(in_group 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  if(in_group GREATER 0)
    file(CONFIGURE OUTPUT ${dir}/group_${index}.cpp CONTENT "${content}" @ONLY)
    list(APPEND units ${dir}/group_${index}.cpp)
    math(EXPR index "${index} + 1")
  endif()
  # A group left from a larger program, or a larger size, is removed (a glob would build it).
  file(GLOB stale ${dir}/group_*.cpp)
  list(REMOVE_ITEM stale ${units})
  if(stale)
    file(REMOVE ${stale})
  endif()
  set(${out} ${units} ${others} PARENT_SCOPE)
endfunction()

# tf_folder_library(NAME [FOLDERS folder...] [SOURCES file...] [DEPS name...] [LINKS lib...]
#                   [LAZY KEY...])
# The library tf_NAME of src/NAME (or of the FOLDERS given, every file of theirs; a model
# folder's drawing files go to the program's library instead), with the extra SOURCES,
# linking tf_<dep> for each of DEPS and the LINKS. LAZY names the libraries its loaders open
# when first used (TF_LAZY_<KEY>_FILE is the file each opens, TF_LAZY_<KEY>_INCLUDES the
# folders of its headers). The global property TF_CLOSURE_tf_NAME lists tf_NAME and every
# library it links, at any depth.
function(tf_folder_library name)
  cmake_parse_arguments(A "" "" "FOLDERS;SOURCES;DEPS;LINKS;LAZY" ${ARGN})
  set(whole_folders TRUE)
  if(NOT A_FOLDERS)
    set(A_FOLDERS ${name})
    set(whole_folders FALSE)
  endif()
  set(sources "")
  foreach(folder ${A_FOLDERS})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
    if(NOT whole_folders AND NOT folder IN_LIST TF_UNDRAWN_FOLDERS)
      list(FILTER srcs EXCLUDE REGEX "${TF_DRAWING_REGEX}")
    endif()
    list(APPEND sources ${srcs})
  endforeach()
  list(APPEND sources ${A_SOURCES})
  list(REMOVE_DUPLICATES sources)
  # The PDF module's own source (the module is a target of its own).
  list(FILTER sources EXCLUDE REGEX "/src/thumbnails/pdf_module/")
  tf_this_os_sources(sources)
  tf_unit_groups(sources tf_${name} ${TF_SOURCE_GROUP_SIZE} ${sources})
  add_library(tf_${name} STATIC ${sources})
  tf_expose_folders(tf_${name} ${A_FOLDERS})
  set(closure tf_${name})
  foreach(dep ${A_DEPS})
    target_link_libraries(tf_${name} PUBLIC tf_${dep})
    get_property(dep_closure GLOBAL PROPERTY TF_CLOSURE_tf_${dep})
    list(APPEND closure ${dep_closure})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set_property(GLOBAL PROPERTY TF_CLOSURE_tf_${name} ${closure})
  target_link_libraries(tf_${name} PUBLIC ${A_LINKS})
  foreach(key ${A_LAZY})
    target_compile_definitions(tf_${name} PRIVATE TF_${key}_SONAME="${TF_LAZY_${key}_FILE}")
    target_include_directories(tf_${name} SYSTEM PUBLIC ${TF_LAZY_${key}_INCLUDES})
  endforeach()
  if(A_LAZY AND TF_LAZY_HEADER_DEFINES)
    target_compile_definitions(tf_${name} PUBLIC ${TF_LAZY_HEADER_DEFINES})
  endif()
  target_compile_options(tf_${name} PRIVATE ${TF_WARNINGS})
endfunction()

# The closure of the libraries `targets` link (the global properties tf_folder_library sets).
function(tf_graph_closure out)
  set(closure "")
  foreach(t ${ARGN})
    get_property(c GLOBAL PROPERTY TF_CLOSURE_${t})
    list(APPEND closure ${t} ${c})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set(${out} ${closure} PARENT_SCOPE)
endfunction()
