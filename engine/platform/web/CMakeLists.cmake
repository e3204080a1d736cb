# The browser platform layer: fetch for HTTP, Web Audio for sound (the software mixer of the
# desktop feeding a script processor), the canvas with WebGL 2 and its touch, mouse and key
# events, IndexedDB for the data folder; and the GL renderer compiled for WebGL 2 with text from
# stb_truetype (FreeType has no Emscripten build here). Included by cmake/Web.cmake.
file(GLOB engine_platform_web_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(engine_platform_web STATIC ${engine_platform_web_sources}
    ${PROJECT_SOURCE_DIR}/engine/audio/sdl/AudioMixer.cpp
    ${PROJECT_SOURCE_DIR}/engine/audio/sdl/WavFile.cpp)
target_include_directories(engine_platform_web PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(engine_platform_web PUBLIC herd_engine herd_web_headers)
herdhop_warnings(engine_platform_web)

# The same GL backend as the desktop's (its shaders are GLSL ES 3.00 there too), less the FreeType
# font and the PNG writer; the font comes from engine/platform/web/gl.
file(GLOB engine_render_gl_web_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/render/gl/*.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gl/*.cpp)
list(FILTER engine_render_gl_web_sources EXCLUDE REGEX "/engine/render/gl/(Font|Png)\\.cpp$")
add_library(engine_render_gl STATIC ${engine_render_gl_web_sources})
target_include_directories(engine_render_gl PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(engine_render_gl PUBLIC engine_render engine_ui engine_core herd_web_headers)
herdhop_warnings(engine_render_gl)
