set(ZV_TEST_QT ON)
set(ZV_TEST_LIBS zvsaver_lib)
set(ZV_TEST_MAIN zv_qt_gtest_main)
# A window of "another program" for the end-to-end tests to draw into.
if(NOT TARGET saver_host_window)
  add_executable(saver_host_window ${CMAKE_CURRENT_LIST_DIR}/host_window.cpp)
  target_link_libraries(saver_host_window PRIVATE Qt6::Widgets zv_options)
endif()
