# The UI skin's content step: herdhop-uiatlasc rasterises every SVG in this folder with librsvg into
# ${HERDHOP_PACKAGE_DIR}/UI/skin.bin (the atlas) and UI/skin.tsv (its index with nine-slice
# margins). Included from content/CMakeLists.txt; needs librsvg2-dev.
include_guard(GLOBAL)

pkg_check_modules(RSVG QUIET IMPORTED_TARGET librsvg-2.0)
find_package(ZLIB QUIET)
if(NOT RSVG_FOUND OR NOT ZLIB_FOUND)
    message(STATUS "The UI skin needs librsvg (librsvg2-dev) and zlib: the renderer falls back to drawn shapes")
    return()
endif()
add_executable(herdhop-uiatlasc ${PROJECT_SOURCE_DIR}/apps/uiatlasc/main.cpp)
target_include_directories(herdhop-uiatlasc PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(herdhop-uiatlasc PRIVATE herd_common PkgConfig::RSVG ZLIB::ZLIB CLI11::CLI11)
herdhop_warnings(herdhop-uiatlasc)

file(GLOB ui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.svg)
herdhop_content_step(NAME ui
    OUTPUTS ${HERDHOP_PACKAGE_DIR}/UI/skin.bin ${HERDHOP_PACKAGE_DIR}/UI/skin.tsv
    DEPENDS ${ui_sources} herdhop-uiatlasc
    COMMAND herdhop-uiatlasc --out ${HERDHOP_PACKAGE_DIR} ${CMAKE_CURRENT_LIST_DIR}
    COMMENT "Rasterising the UI skin into ${HERDHOP_PACKAGE_DIR}/UI")
