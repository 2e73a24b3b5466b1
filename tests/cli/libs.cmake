# The tests run the built zvtool; zlib makes their hand-built packages.
set(ZV_TEST_LIBS ZLIB::ZLIB)
