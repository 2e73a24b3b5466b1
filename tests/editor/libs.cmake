set(ZV_TEST_QT ON)
set(ZV_TEST_LIBS zenvu_lib gif)
set(ZV_TEST_MAIN zv_qt_gtest_main)
