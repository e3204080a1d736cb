# The browser build of the client: herdhop.js + herdhop.wasm + herdhop.data (the package and a
# font, preloaded into the page's file system) beside our own page, manifest and icons, in
# ${PROJECT_BINARY_DIR}/web, each with a gzip copy that the game server sends to browsers that
# accept it. Included by cmake/Web.cmake.
set(HERDHOP_WEB_DIR ${PROJECT_BINARY_DIR}/web)
set(HERDHOP_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
if(NOT EXISTS ${HERDHOP_WEB_FONT})
    message(FATAL_ERROR "The browser build needs ${HERDHOP_WEB_FONT}: run scripts/deps.sh (fonts-dejavu-core)")
endif()
find_program(HERDHOP_RSVG rsvg-convert REQUIRED)
find_program(HERDHOP_GZIP gzip REQUIRED)

add_executable(herdhop ${CMAKE_CURRENT_LIST_DIR}/main.cpp
    ${PROJECT_SOURCE_DIR}/apps/herdhop/desktop/ShapeModels.cpp
    ${PROJECT_SOURCE_DIR}/apps/herdhop/desktop/Themes.cpp)
target_link_libraries(herdhop PRIVATE herd_game engine_platform_web engine_render_gl)
herdhop_warnings(herdhop)
add_dependencies(herdhop herd_host_content)
set_target_properties(herdhop PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HERDHOP_WEB_DIR} SUFFIX ".js")
target_link_options(herdhop PRIVATE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sFETCH=1 -lidbfs.js -sFORCE_FILESYSTEM=1
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB
    -sENVIRONMENT=web --profiling-funcs
    "-sEXPORTED_RUNTIME_METHODS=[ccall,UTF8ToString]"
    "SHELL:--preload-file ${HERDHOP_PACKAGE_DIR}@/package"
    "SHELL:--preload-file ${HERDHOP_WEB_FONT}@/fonts/DejaVuSans.ttf")
set_property(TARGET herdhop APPEND PROPERTY LINK_DEPENDS ${HERDHOP_PACKAGE_DIR}/XML/Tables)

# The page, its manifest and icons.
set(page_outputs ${HERDHOP_WEB_DIR}/index.html ${HERDHOP_WEB_DIR}/manifest.webmanifest
    ${HERDHOP_WEB_DIR}/icon-192.png ${HERDHOP_WEB_DIR}/icon-512.png)
set(page_dir ${CMAKE_CURRENT_LIST_DIR})
add_custom_command(OUTPUT ${page_outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${HERDHOP_WEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${page_dir}/index.html ${page_dir}/manifest.webmanifest ${HERDHOP_WEB_DIR}
    COMMAND ${HERDHOP_RSVG} -w 192 -h 192 -o ${HERDHOP_WEB_DIR}/icon-192.png ${page_dir}/icon.svg
    COMMAND ${HERDHOP_RSVG} -w 512 -h 512 -o ${HERDHOP_WEB_DIR}/icon-512.png ${page_dir}/icon.svg
    DEPENDS ${page_dir}/index.html ${page_dir}/manifest.webmanifest ${page_dir}/icon.svg
    COMMENT "Writing the page, manifest and icons into ${HERDHOP_WEB_DIR}"
    VERBATIM)
add_custom_target(herd_web_page ALL DEPENDS ${page_outputs})

# Gzip copies (-n: no name or time inside, so the same input gives the same bytes).
add_custom_command(TARGET herdhop POST_BUILD
    COMMAND ${HERDHOP_GZIP} -9 -n -k -f herdhop.js herdhop.wasm herdhop.data
    WORKING_DIRECTORY ${HERDHOP_WEB_DIR}
    COMMENT "Compressing the browser build"
    VERBATIM)
add_custom_command(TARGET herd_web_page POST_BUILD
    COMMAND ${HERDHOP_GZIP} -9 -n -k -f index.html manifest.webmanifest
    WORKING_DIRECTORY ${HERDHOP_WEB_DIR}
    VERBATIM)
