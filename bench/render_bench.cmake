target_link_libraries(${name} PRIVATE zv_engine)
target_include_directories(${name} PRIVATE ${STB_INCLUDE_DIR})
# Loading meshes lives in the library only once the mesh loader is in; until
# then the benchmark is built on request only.
if(NOT EXISTS ${ZV_SOURCE_ROOT}/scene/engine/mesh_load.cpp)
  set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
