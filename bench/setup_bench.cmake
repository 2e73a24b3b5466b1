target_link_libraries(${name} PRIVATE zv_engine)
