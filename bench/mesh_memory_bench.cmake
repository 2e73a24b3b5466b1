target_link_libraries(${name} PRIVATE zv_engine ZLIB::ZLIB)
target_compile_definitions(${name} PRIVATE ZV_SOURCE_DIR="${ZV_SOURCE_ROOT}")
