# The program's embedded resources (src/resources/embedded.h): the Geist faces fetched into
# third_party/, the application icon and the About banner, drawn from their SVG documents on
# the build host with rsvg-convert. Sets TF_EMBED_SOURCES; needs THIRD_PARTY.
include(${CMAKE_CURRENT_LIST_DIR}/embed.cmake)
set(RES_DIR ${CMAKE_BINARY_DIR}/resources)
set(GEIST ${THIRD_PARTY}/npm/geist/dist/fonts)
add_custom_command(OUTPUT ${RES_DIR}/app_icon.png ${RES_DIR}/about_banner.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RES_DIR}
  COMMAND rsvg-convert -w 256 -h 256 -o ${RES_DIR}/app_icon.png ${CMAKE_SOURCE_DIR}/resources/app_icon.svg
  COMMAND rsvg-convert -w 600 -h 132 -o ${RES_DIR}/about_banner.png ${CMAKE_SOURCE_DIR}/resources/about_banner.svg
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/app_icon.svg ${CMAKE_SOURCE_DIR}/resources/about_banner.svg
  VERBATIM)
tf_embed(TF_EMBED_SOURCES
  font_geist_sans_regular ${GEIST}/geist-sans/Geist-Regular.ttf
  font_geist_sans_medium ${GEIST}/geist-sans/Geist-Medium.ttf
  font_geist_sans_semibold ${GEIST}/geist-sans/Geist-SemiBold.ttf
  font_geist_mono_regular ${GEIST}/geist-mono/GeistMono-Regular.ttf
  font_geist_mono_medium ${GEIST}/geist-mono/GeistMono-Medium.ttf
  app_icon_png ${RES_DIR}/app_icon.png
  about_banner_png ${RES_DIR}/about_banner.png)
