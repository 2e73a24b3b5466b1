# The tests run the built zvtool; zlib makes their hand-built packages, the
# export library the files encode-gif must match.
set(ZV_TEST_LIBS ZLIB::ZLIB zv_export)
