set(ZV_TEST_LIBS zv_scene ZLIB::ZLIB)
