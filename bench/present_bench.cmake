# The render window of the editor and the screensaver, over Qt.
target_link_libraries(${name} PRIVATE zv_ui zv_scene)
target_compile_definitions(${name} PRIVATE ZV_DEMO_SCENE="${ZV_SOURCE_ROOT}/examples/demo/demo.zvw")
