# Tests of the desktop client: the sound generator, the SDL audio backend, the renderer's parts,
# the GL renderer and the client itself under a virtual X display. Included by tests/CMakeLists.txt.
herdhop_test(NAME test_soundgen DIR tests/desktop/soundgen DEPS herd_soundgen)
if(TARGET engine_audio_sdl)
    herdhop_test(NAME test_desktop_audio DIR tests/desktop/audio DEPS engine_audio_sdl herd_soundgen SDL2::SDL2)
endif()
if(TARGET engine_render_gl)
    herdhop_test(NAME test_desktop_render DIR tests/desktop/render DEPS engine_render_gl ZLIB::ZLIB)

    # Tests that open a window run under xvfb-run (skipped when it is missing), one at a time so
    # that two virtual displays never race for the same number.
    set(HERDHOP_XVFB_RUN ${CMAKE_CURRENT_LIST_DIR}/xvfb-run.sh)
    add_executable(test_desktop_gl ${CMAKE_CURRENT_LIST_DIR}/gl/GlRendererTest.cpp)
    target_link_libraries(test_desktop_gl PRIVATE engine_render_gl SDL2::SDL2 GTest::gtest)
    herdhop_warnings(test_desktop_gl)
    add_test(NAME desktop.gl_renderer COMMAND ${HERDHOP_XVFB_RUN} $<TARGET_FILE:test_desktop_gl>)
    set_tests_properties(desktop.gl_renderer PROPERTIES SKIP_RETURN_CODE 77 RESOURCE_LOCK xvfb TIMEOUT 300)
    add_test(NAME desktop.gl_renderer_es COMMAND ${HERDHOP_XVFB_RUN} $<TARGET_FILE:test_desktop_gl>)
    set_tests_properties(desktop.gl_renderer_es PROPERTIES SKIP_RETURN_CODE 77 RESOURCE_LOCK xvfb TIMEOUT 300
                         ENVIRONMENT HERDHOP_TEST_GLES=1)
endif()

if(TARGET herd_desktop)
    add_executable(test_desktop_client ${CMAKE_CURRENT_LIST_DIR}/client/ClientTest.cpp)
    target_link_libraries(test_desktop_client PRIVATE GTest::gtest GTest::gtest_main ZLIB::ZLIB nlohmann_json::nlohmann_json)
    target_compile_definitions(test_desktop_client PRIVATE HERDHOP_BINARY_DIR="${PROJECT_BINARY_DIR}")
    herdhop_warnings(test_desktop_client)
    add_dependencies(test_desktop_client herdhop)
    add_test(NAME desktop.client COMMAND ${HERDHOP_XVFB_RUN} $<TARGET_FILE:test_desktop_client>)
    set_tests_properties(desktop.client PROPERTIES SKIP_RETURN_CODE 77 RESOURCE_LOCK xvfb TIMEOUT 600)
endif()
if(TARGET herd_desktop)
    herdhop_test(NAME test_desktop_looks DIR tests/desktop/looks DEPS herd_desktop)
    # Reminders on a private D-Bus session (dbus-daemon), with a notification service of the test's own.
    pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
    herdhop_test(NAME test_desktop_services DIR tests/desktop/services DEPS herd_desktop PkgConfig::GIO)

    # The keyboard, clipboard and input method's events through SDL under a virtual display.
    add_executable(test_desktop_keys ${CMAKE_CURRENT_LIST_DIR}/input/KeyInputTest.cpp)
    target_link_libraries(test_desktop_keys PRIVATE herd_desktop SDL2::SDL2 GTest::gtest GTest::gtest_main)
    herdhop_warnings(test_desktop_keys)
    add_test(NAME desktop.keys COMMAND ${HERDHOP_XVFB_RUN} $<TARGET_FILE:test_desktop_keys>)
    set_tests_properties(desktop.keys PROPERTIES SKIP_RETURN_CODE 77 RESOURCE_LOCK xvfb TIMEOUT 120)
endif()
