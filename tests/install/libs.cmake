# The installation and the Debian package, checked from outside: the tests run
# cmake --install and cpack on this build tree, and ask a separate small program
# (mime_probe) which types Qt's mime database names for sample files, since a
# process reads the database only once.
set(ZV_TEST_QT ON)
set(ZV_TEST_LIBS Qt6::Gui)
set(ZV_TEST_MAIN zv_qt_gtest_main)
add_executable(zv_mime_probe ${CMAKE_CURRENT_SOURCE_DIR}/install/mime_probe.cpp)
target_link_libraries(zv_mime_probe PRIVATE Qt6::Core zv_options)
set(ZV_TEST_EXTRA_DEFINITIONS ZV_MIME_PROBE="$<TARGET_FILE:zv_mime_probe>" ZV_CMAKE_COMMAND="${CMAKE_COMMAND}"
    ZV_CPACK_COMMAND="${CMAKE_CPACK_COMMAND}")
