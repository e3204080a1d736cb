# Helpers that keep the per-folder CMakeLists short: a module is a static library made of every
# .cpp under its folder; a test suite is one executable per folder, registered with CTest.

function(herdhop_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
            -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wshadow=local)
        endif()
        if(HERDHOP_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()

# herdhop_module(NAME <target> DIR <folder relative to the source root> [DEPS ...]
#                [EXCLUDE <subfolder>...])  subfolders left to libraries of their own
function(herdhop_module)
    cmake_parse_arguments(M "" "NAME;DIR" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${M_DIR}/*.cpp)
    foreach(sub ${M_EXCLUDE})
        list(FILTER srcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${M_DIR}/${sub}/")
    endforeach()
    if(srcs)
        add_library(${M_NAME} STATIC ${srcs})
        target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})
        herdhop_warnings(${M_NAME})
    else()
        add_library(${M_NAME} INTERFACE)
        target_include_directories(${M_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${M_NAME} INTERFACE ${M_DEPS})
    endif()
endfunction()

# herdhop_test(NAME <target> DIR <folder> [DEPS ...])
function(herdhop_test)
    cmake_parse_arguments(T "" "NAME;DIR" "DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${T_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${T_NAME} ${srcs})
    target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${T_NAME} PRIVATE
        HERDHOP_SOURCE_DIR="${PROJECT_SOURCE_DIR}" HERDHOP_BINARY_DIR="${PROJECT_BINARY_DIR}")
    herdhop_warnings(${T_NAME})
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
endfunction()
