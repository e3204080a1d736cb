# The desktop front end (window, GL renderer, SDL sound) of the herdhop client. Built when SDL2
# and the GL backend are available; the client then defines HERDHOP_HAVE_DESKTOP and opens a
# window unless --headless is given. Included by apps/CMakeLists.txt.
if(TARGET engine_render_gl AND TARGET engine_audio_sdl)
    file(GLOB herd_desktop_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
    add_library(herd_desktop STATIC ${herd_desktop_sources})
    target_include_directories(herd_desktop PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(herd_desktop PUBLIC herd_game engine_render_gl engine_audio_sdl PRIVATE SDL2::SDL2)
    # Desktop notifications for the reminders (the freedesktop service on D-Bus).
    pkg_check_modules(LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)
    target_link_libraries(herd_desktop PRIVATE PkgConfig::LIBNOTIFY)
    target_compile_definitions(herd_desktop INTERFACE HERDHOP_HAVE_DESKTOP=1)
    herdhop_warnings(herd_desktop)
endif()
