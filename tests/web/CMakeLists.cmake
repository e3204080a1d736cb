# The browser tests: node drives the system's headless chromium (playwright-core, installed by
# scripts/deps.sh) against herdhop-server serving the web preset's build (build/web/web, made by
# ./test.sh before ctest). Each test exits 77 with the reason when something it needs is missing,
# which ctest reports as skipped. Included by tests/CMakeLists.txt.
find_program(HERDHOP_NODE node)
set(HERDHOP_WEB_BUILD ${PROJECT_SOURCE_DIR}/build/web/web)
if(HERDHOP_NODE AND TARGET herdhop-server)
    add_test(NAME web_browser
        COMMAND ${HERDHOP_NODE} ${CMAKE_CURRENT_LIST_DIR}/browser_test.mjs
            --server $<TARGET_FILE:herdhop-server> --web ${HERDHOP_WEB_BUILD}
            --out ${CMAKE_BINARY_DIR}/web-test/screenshots)
    set_tests_properties(web_browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 LABELS browser RUN_SERIAL ON)
    if(TARGET herdhop)
        add_test(NAME web_determinism
            COMMAND ${HERDHOP_NODE} ${CMAKE_CURRENT_LIST_DIR}/determinism_test.mjs
                --server $<TARGET_FILE:herdhop-server> --web ${HERDHOP_WEB_BUILD}
                --client $<TARGET_FILE:herdhop>
                --out ${CMAKE_BINARY_DIR}/web-test)
        set_tests_properties(web_determinism PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 LABELS browser RUN_SERIAL ON)
    endif()
else()
    message(STATUS "The browser tests need node and herdhop-server: not registered")
endif()
