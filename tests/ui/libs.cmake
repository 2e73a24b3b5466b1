set(ZV_TEST_LIBS zv_ui zv_platform Qt6::Widgets)
set(ZV_TEST_QT ON)
set(ZV_TEST_MAIN zv_qt_gtest_main)
