# The browser build (the `web` preset, with Emscripten's toolchain): the same game library compiled
# to WebAssembly, the browser platform layer (engine/platform/web) and the page
# (apps/herdhop/web), written to ${PROJECT_BINARY_DIR}/web. Included from the top CMakeLists.txt
# instead of the native build, whose dependencies (SQLite, libcurl, SDL2, FreeType...) do not exist
# for Emscripten. The content tools run natively: a host build in ${PROJECT_BINARY_DIR}/host makes
# the package that the page preloads into its file system.
include(Modules)
include(ExternalProject)

set(HERDHOP_BUILD_TESTS OFF)
set(HERDHOP_BUILD_BENCH OFF)

# C++ exceptions are caught (JSON and content errors are reported, not fatal).
add_compile_options(-fexceptions)
# The coroutine names come from std::experimental in this C++ library (see compat/coroutine).
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)

# Header-only Debian libraries, reached through a folder of links of their own so that nothing
# else of /usr/include (glibc's headers) mixes with Emscripten's C library.
set(HERDHOP_WEB_INCLUDE ${PROJECT_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${HERDHOP_WEB_INCLUDE}/GL)
foreach(entry nlohmann glm boost stb GL/glcorearb.h)
    if(NOT EXISTS /usr/include/${entry})
        message(FATAL_ERROR "The browser build needs /usr/include/${entry}: run scripts/deps.sh "
                            "(nlohmann-json3-dev, libglm-dev, libboost-dev, libstb-dev, libgl-dev)")
    endif()
    file(CREATE_LINK /usr/include/${entry} ${HERDHOP_WEB_INCLUDE}/${entry} SYMBOLIC)
endforeach()

add_library(herd_web_headers INTERFACE)
target_include_directories(herd_web_headers SYSTEM INTERFACE ${HERDHOP_WEB_INCLUDE})
# Standard headers this Emscripten's C++ library lacks (<coroutine>), for every target.
include_directories(SYSTEM ${PROJECT_SOURCE_DIR}/engine/platform/web/compat)
foreach(name nlohmann_json::nlohmann_json glm::glm)
    add_library(${name} ALIAS herd_web_headers)
endforeach()
# No libcurl and no threads in the page: fetch carries HTTP, and everything runs on the main thread.
add_library(herd_web_none INTERFACE)
add_library(CURL::libcurl ALIAS herd_web_none)
add_library(Threads::Threads ALIAS herd_web_none)

# The XML reader: pugixml's interface over the rapidxml parser that Boost ships header-only.
add_library(herd_web_xml STATIC ${PROJECT_SOURCE_DIR}/engine/platform/web/xml/PugiRapid.cpp)
target_include_directories(herd_web_xml PUBLIC ${PROJECT_SOURCE_DIR}/engine/platform/web/xml)
target_link_libraries(herd_web_xml PUBLIC herd_web_headers)
herdhop_warnings(herd_web_xml)
add_library(pugixml::pugixml ALIAS herd_web_xml)

# The packaged content, made by the native tools.
set(HERDHOP_HOST_DIR ${PROJECT_BINARY_DIR}/host)
set(HERDHOP_PACKAGE_DIR ${HERDHOP_HOST_DIR}/package CACHE INTERNAL "packaged resources")
ExternalProject_Add(herd_host_content
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${HERDHOP_HOST_DIR}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DHERDHOP_BUILD_TESTS=OFF -DHERDHOP_BUILD_BENCH=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${HERDHOP_HOST_DIR} --target herd_content
    INSTALL_COMMAND ""
    # Named so that a clean tree knows which step makes the file the link depends on.
    BUILD_BYPRODUCTS ${HERDHOP_PACKAGE_DIR}/XML/Tables
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)

add_subdirectory(common)
add_subdirectory(engine)
add_subdirectory(game)

# The desktop's HTTP transport is libcurl's; the browser's is fetch (engine/platform/web).
get_target_property(engine_platform_sources engine_platform SOURCES)
list(FILTER engine_platform_sources EXCLUDE REGEX "/engine/platform/CurlHttpTransport.cpp$")
set_property(TARGET engine_platform PROPERTY SOURCES ${engine_platform_sources})

include(${PROJECT_SOURCE_DIR}/engine/platform/web/CMakeLists.cmake)
include(${PROJECT_SOURCE_DIR}/apps/herdhop/web/CMakeLists.cmake)
