# The server's tests run the library in-process and the herdhop-server program itself (start-up
# errors, --help, SIGTERM, kill -9), read the packaged content, and check the user-data XML with a
# strict parser (libxml2).
find_package(LibXml2 REQUIRED)
herdhop_test(NAME test_server DIR tests/server DEPS herd_server PkgConfig::HTTPLIB LibXml2::LibXml2)
if(TARGET test_server)
    add_dependencies(test_server herdhop-server)
    if(TARGET herd_content)
        add_dependencies(test_server herd_content)
    endif()
    target_compile_definitions(test_server PRIVATE HERDHOP_SERVER_EXE="$<TARGET_FILE:herdhop-server>")
endif()
