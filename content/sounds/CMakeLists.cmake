# The generated sounds: herdhop-soundgen synthesises every clip from the recipes here into
# ${HERDHOP_PACKAGE_DIR}/Sounds/<name>.wav (with Sounds/index.tsv). Included by content/CMakeLists.txt.
add_library(herd_soundgen STATIC
    ${PROJECT_SOURCE_DIR}/apps/soundgen/Recipe.cpp
    ${PROJECT_SOURCE_DIR}/apps/soundgen/Synth.cpp)
target_include_directories(herd_soundgen PUBLIC ${PROJECT_SOURCE_DIR})
herdhop_warnings(herd_soundgen)

add_executable(herdhop-soundgen ${PROJECT_SOURCE_DIR}/apps/soundgen/main.cpp)
target_link_libraries(herdhop-soundgen PRIVATE herd_soundgen herd_common CLI11::CLI11)
herdhop_warnings(herdhop-soundgen)

file(GLOB HERDHOP_SOUND_RECIPES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.sounds)
list(SORT HERDHOP_SOUND_RECIPES)
set(HERDHOP_SOUND_LIST ${CMAKE_CURRENT_LIST_DIR}/clips.list)
file(STRINGS ${HERDHOP_SOUND_LIST} sound_names REGEX "^[A-Za-z0-9_]+$")
set(sound_outputs ${HERDHOP_PACKAGE_DIR}/Sounds/index.tsv)
foreach(name IN LISTS sound_names)
    list(APPEND sound_outputs ${HERDHOP_PACKAGE_DIR}/Sounds/${name}.wav)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HERDHOP_SOUND_LIST})
herdhop_content_step(NAME sounds
    OUTPUTS ${sound_outputs}
    DEPENDS ${HERDHOP_SOUND_RECIPES} ${HERDHOP_SOUND_LIST} herdhop-soundgen
    COMMAND herdhop-soundgen --out ${HERDHOP_PACKAGE_DIR} --expect ${HERDHOP_SOUND_LIST} ${HERDHOP_SOUND_RECIPES}
    COMMENT "Synthesising the game's sounds into ${HERDHOP_PACKAGE_DIR}/Sounds")
