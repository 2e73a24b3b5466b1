# giflib is the yardstick: giflib_pipeline (plain C) runs over the same frames
# as zvtool encode-gif, each as a whole process.
add_executable(giflib_pipeline ${CMAKE_CURRENT_SOURCE_DIR}/giflib_pipeline.c)
target_link_libraries(giflib_pipeline PRIVATE zv_options gif)
target_link_libraries(${name} PRIVATE zv_export)
add_dependencies(${name} zvtool giflib_pipeline)
target_compile_definitions(${name} PRIVATE ZV_ZVTOOL="$<TARGET_FILE:zvtool>"
                                           ZV_GIFLIB_PIPELINE="$<TARGET_FILE:giflib_pipeline>")
add_executable(run_measured ${CMAKE_CURRENT_SOURCE_DIR}/run_measured.c)
target_link_libraries(run_measured PRIVATE zv_options)
add_dependencies(${name} run_measured)
target_compile_definitions(${name} PRIVATE ZV_RUN_MEASURED="$<TARGET_FILE:run_measured>")
