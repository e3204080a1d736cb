# The storage contract suite runs as one process (one ctest entry), so that one throwaway PostgreSQL
# cluster serves all its tests instead of one cluster per test.
file(GLOB storage_contract_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/server/storage/*.cpp)
add_executable(test_storage_contract ${storage_contract_srcs} ${PROJECT_SOURCE_DIR}/tests/server/ServerFixture.cpp)
target_link_libraries(test_storage_contract PRIVATE herd_server PkgConfig::HTTPLIB PkgConfig::LIBPQ GTest::gtest
                                                    GTest::gtest_main)
target_include_directories(test_storage_contract PRIVATE ${PROJECT_SOURCE_DIR})
herdhop_warnings(test_storage_contract)
add_test(NAME storage_contract COMMAND test_storage_contract)
set_tests_properties(storage_contract PROPERTIES TIMEOUT 300 LABELS storage)
# The program tests start herdhop-server on a PostgreSQL address.
add_dependencies(test_storage_contract herdhop-server)
target_compile_definitions(test_storage_contract PRIVATE HERDHOP_SERVER_EXE="$<TARGET_FILE:herdhop-server>")
