# The SDL audio backend: a software mixer and a device that plays it, plus the WAV reader that
# loads the generated sounds. Only with SDL2; without it the game keeps the recording backend.
# Included at the end of engine/CMakeLists.txt.
file(GLOB engine_audio_sdl_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
# engine_audio gathers every .cpp under engine/audio; these belong to this library only.
get_target_property(engine_audio_sources engine_audio SOURCES)
list(FILTER engine_audio_sources EXCLUDE REGEX "/engine/audio/sdl/")
set_property(TARGET engine_audio PROPERTY SOURCES ${engine_audio_sources})

if(TARGET SDL2::SDL2)
    add_library(engine_audio_sdl STATIC ${engine_audio_sdl_sources})
    target_include_directories(engine_audio_sdl PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(engine_audio_sdl PUBLIC engine_audio engine_core PRIVATE SDL2::SDL2)
    herdhop_warnings(engine_audio_sdl)
endif()
