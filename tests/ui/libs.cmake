set(ZV_TEST_LIBS zv_ui zv_platform Qt6::Widgets)
set(ZV_TEST_QT ON)
set(ZV_TEST_MAIN zv_qt_gtest_main)
# The program the presenting end-to-end test runs on its own X display.
if(NOT TARGET render_window_probe)
  add_executable(render_window_probe ${CMAKE_CURRENT_LIST_DIR}/render_window_probe.cpp)
  target_link_libraries(render_window_probe PRIVATE zv_ui zv_scene Qt6::Widgets ${ZV_XCB_LIBRARY} zv_options)
  target_compile_definitions(render_window_probe PRIVATE ZV_SOURCE_DIR="${ZV_SOURCE_ROOT}")
endif()
