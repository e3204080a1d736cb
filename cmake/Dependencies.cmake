# Every dependency is a Debian package (see scripts/deps.sh); nothing is downloaded at build time.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(pugixml REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(glm REQUIRED)
find_package(CLI11 REQUIRED)
find_package(fmt REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# Asio and Beast (header-only) carry the server's HTTP layer.
find_package(Boost 1.74 REQUIRED)

find_package(SDL2 QUIET)

if(HERDHOP_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(HERDHOP_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
