# QtTest drives real key presses through Qt's shortcut map.
find_package(Qt6 REQUIRED COMPONENTS Test)
set(ZV_TEST_QT ON)
set(ZV_TEST_LIBS zenvu_lib gif Qt6::Test)
set(ZV_TEST_MAIN zv_qt_gtest_main)
