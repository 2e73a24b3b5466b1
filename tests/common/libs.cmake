set(ZV_TEST_LIBS zv_common)
