set(ZV_TEST_LIBS zv_view Qt6::Widgets)
set(ZV_TEST_QT ON)
set(ZV_TEST_MAIN "")
set(ZV_TEST_EXTRA_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui/qt_main.cpp)
