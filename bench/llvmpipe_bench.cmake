# Mesa's llvmpipe is the yardstick: gl_yardstick draws the models of
# llvmpipe_bench with it, as render_bench --mesh draws them with ours. It is
# built only where EGL's and OpenGL's development files are found (Debian:
# libegl-dev, libopengl-dev, both installed by scripts/setup); elsewhere
# llvmpipe_bench times ours alone.
add_dependencies(${name} render_bench)
target_include_directories(${name} PRIVATE ${STB_INCLUDE_DIR})
target_compile_definitions(${name} PRIVATE ZV_RENDER_BENCH="$<TARGET_FILE:render_bench>")
find_package(OpenGL COMPONENTS OpenGL EGL)
if(OpenGL_OpenGL_FOUND AND OpenGL_EGL_FOUND)
  add_executable(gl_yardstick ${CMAKE_CURRENT_SOURCE_DIR}/gl_yardstick.cpp)
  target_link_libraries(gl_yardstick PRIVATE zv_options assimp::assimp OpenGL::OpenGL OpenGL::EGL)
  target_include_directories(gl_yardstick PRIVATE ${STB_INCLUDE_DIR})
  add_dependencies(${name} gl_yardstick)
  target_compile_definitions(${name} PRIVATE ZV_GL_YARDSTICK="$<TARGET_FILE:gl_yardstick>")
else()
  message(STATUS "gl_yardstick not built: no EGL or OpenGL development files (libegl-dev, libopengl-dev)")
endif()
