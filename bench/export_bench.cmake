# giflib is the yardstick: its quantizer and encoder run over the same frames.
target_link_libraries(${name} PRIVATE zv_export gif)
