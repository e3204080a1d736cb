# The models' content step: herdhop-modelc checks every voxel model source in this folder (file:line
# errors fail the build) and bakes them into ${HERDHOP_PACKAGE_DIR}/Models/models.bin. Included from
# content/CMakeLists.txt.
include_guard(GLOBAL)

add_library(herd_modelc STATIC ${PROJECT_SOURCE_DIR}/apps/modelc/ModelCompiler.cpp)
target_include_directories(herd_modelc PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(herd_modelc PUBLIC engine_render glm::glm)
herdhop_warnings(herd_modelc)

add_executable(herdhop-modelc ${PROJECT_SOURCE_DIR}/apps/modelc/main.cpp)
target_link_libraries(herdhop-modelc PRIVATE herd_modelc herd_common CLI11::CLI11)
herdhop_warnings(herdhop-modelc)

file(GLOB_RECURSE model_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.model)
herdhop_content_step(NAME models
    OUTPUTS ${HERDHOP_PACKAGE_DIR}/Models/models.bin
    DEPENDS ${model_sources} herdhop-modelc
    COMMAND herdhop-modelc --out ${HERDHOP_PACKAGE_DIR} ${CMAKE_CURRENT_LIST_DIR}
    COMMENT "Baking the voxel models into ${HERDHOP_PACKAGE_DIR}/Models/models.bin")
