# Included right after project() (cmake -DCMAKE_PROJECT_INCLUDE=fuzz/AddFuzz.cmake) by fuzz/run.sh when
# the top-level list does not add the fuzz folder itself. The folder names the game's targets only in
# ways that are resolved when the build is generated, so reading it before them is fine.
add_subdirectory(${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_BINARY_DIR}/fuzz)
