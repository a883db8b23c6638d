# Dear ImGui from third_party/imgui (Debian's source package), the same sources and options
# on both systems: 32-bit characters, FreeType's rasteriser, the GLFW and OpenGL 3 back ends.
# tf_imgui_library(NAME LINKS ...): LINKS are FreeType, GLFW and OpenGL as the system has them.
function(tf_imgui_library name)
  cmake_parse_arguments(A "" "" "LINKS" ${ARGN})
  set(dir ${THIRD_PARTY}/imgui)
  add_library(${name} STATIC
    ${dir}/imgui.cpp ${dir}/imgui_draw.cpp ${dir}/imgui_tables.cpp
    ${dir}/imgui_widgets.cpp ${dir}/imgui_demo.cpp
    ${dir}/misc/freetype/imgui_freetype.cpp
    ${dir}/backends/imgui_impl_glfw.cpp ${dir}/backends/imgui_impl_opengl3.cpp)
  target_include_directories(${name} SYSTEM PUBLIC ${dir} ${dir}/backends ${dir}/misc/freetype)
  target_compile_definitions(${name} PUBLIC IMGUI_USE_WCHAR32 IMGUI_ENABLE_FREETYPE
    IMGUI_DISABLE_OBSOLETE_FUNCTIONS IMGUI_DISABLE_OBSOLETE_KEYIO)
  target_link_libraries(${name} PUBLIC ${A_LINKS})
  target_compile_options(${name} PRIVATE -w)
endfunction()
