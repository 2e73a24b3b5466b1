# giflib is the yardstick: its quantizer and encoder run over the same frames.
# The scene core renders the example scene.
target_link_libraries(${name} PRIVATE zv_export zv_scene gif)
target_compile_definitions(${name} PRIVATE ZV_EXAMPLES_DIR="${ZV_SOURCE_ROOT}/examples/demo")
