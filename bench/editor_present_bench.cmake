# The real editor, animating the demo scene full screen.
target_link_libraries(${name} PRIVATE zenvu_lib)
target_compile_definitions(${name} PRIVATE ZV_DEMO_FOLDER="${ZV_SOURCE_ROOT}/examples/demo")
