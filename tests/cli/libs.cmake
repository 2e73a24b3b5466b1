# The tests run the built zvtool; zlib makes their hand-built packages, the
# export library the files encode-gif must match, the scene core the scene
# files they render, giflib and stb_image read back what zvtool wrote.
set(ZV_TEST_LIBS ZLIB::ZLIB zv_export zv_scene gif)
set(ZV_TEST_EXTRA_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cli/stb_image_for_tests.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/cli/stb_image_for_tests.cpp
                            PROPERTIES INCLUDE_DIRECTORIES ${STB_INCLUDE_DIR})
