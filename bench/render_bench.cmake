target_link_libraries(${name} PRIVATE zv_engine)
target_include_directories(${name} PRIVATE ${STB_INCLUDE_DIR})
