# The world's content step: herdhop-worldc checks the sources in this folder against the animal table
# (a piece without "Start", a pattern index outside its band, a tag nothing reacts to, an animal number
# missing from NPCList... fail the build with the file and line) and copies them into
# ${HERDHOP_PACKAGE_DIR}/World/. Included from content/CMakeLists.txt.
include_guard(GLOBAL)

set(HERDHOP_WORLD_CONTENT_DIR ${CMAKE_CURRENT_LIST_DIR})

add_executable(herdhop-worldc
    ${PROJECT_SOURCE_DIR}/apps/worldc/main.cpp
    ${PROJECT_SOURCE_DIR}/game/world/WorldContent.cpp)
target_include_directories(herdhop-worldc PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(herdhop-worldc PRIVATE herd_common CLI11::CLI11)
herdhop_warnings(herdhop-worldc)

set(world_names Animals.xml Groups.xml
    Theme_1.xml Theme_2.xml Theme_3.xml Theme_4.xml
    Stage_1.xml Stage_2.xml Stage_3.xml Stage_4.xml)
set(world_sources "")
set(world_outputs "")
foreach(name IN LISTS world_names)
    list(APPEND world_sources ${HERDHOP_WORLD_CONTENT_DIR}/${name})
    list(APPEND world_outputs ${HERDHOP_PACKAGE_DIR}/World/${name})
endforeach()
set(world_npc_list ${PROJECT_SOURCE_DIR}/content/sheets/NPCList.tsv)

herdhop_content_step(NAME world
    OUTPUTS ${world_outputs}
    DEPENDS ${world_sources} ${world_npc_list} herdhop-worldc
    COMMAND herdhop-worldc --npc-list ${world_npc_list} --out ${HERDHOP_PACKAGE_DIR} ${HERDHOP_WORLD_CONTENT_DIR}
    COMMENT "Checking and packaging the world content into ${HERDHOP_PACKAGE_DIR}/World")
