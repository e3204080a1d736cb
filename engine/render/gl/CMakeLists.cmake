# The OpenGL backend of the renderer (GL 3.3 core or OpenGL ES 3.0, functions loaded at run time),
# with FreeType text and PNG capture. Only when SDL2 is there to make a window for it; the
# headless game keeps the null backend. Included at the end of engine/CMakeLists.txt.
file(GLOB engine_render_gl_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
# engine_render gathers every .cpp under engine/render; these belong to this library only.
get_target_property(engine_render_sources engine_render SOURCES)
list(FILTER engine_render_sources EXCLUDE REGEX "/engine/render/gl/")
set_property(TARGET engine_render PROPERTY SOURCES ${engine_render_sources})

find_package(Freetype QUIET GLOBAL)
find_package(ZLIB QUIET GLOBAL)
if(TARGET SDL2::SDL2 AND TARGET Freetype::Freetype AND TARGET ZLIB::ZLIB)
    add_library(engine_render_gl STATIC ${engine_render_gl_sources})
    target_include_directories(engine_render_gl PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(engine_render_gl PUBLIC engine_render engine_ui engine_core PRIVATE Freetype::Freetype ZLIB::ZLIB)
    herdhop_warnings(engine_render_gl)
elseif(TARGET SDL2::SDL2)
    message(STATUS "The desktop window needs FreeType (libfreetype-dev) and zlib (zlib1g-dev): not built")
endif()
