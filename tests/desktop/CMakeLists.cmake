# Tests of the desktop client: the sound generator, the SDL audio backend, the GL renderer and
# the client under a virtual X display. Included by tests/CMakeLists.txt.
herdhop_test(NAME test_soundgen DIR tests/desktop/soundgen DEPS herd_soundgen)
if(TARGET engine_audio_sdl)
    herdhop_test(NAME test_desktop_audio DIR tests/desktop/audio DEPS engine_audio_sdl herd_soundgen SDL2::SDL2)
endif()
