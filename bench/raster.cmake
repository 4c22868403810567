# lumra: gradients, scaling and tiling at screen size.
add_executable(raster_bench ${CMAKE_CURRENT_LIST_DIR}/raster_bench.cc)
target_link_libraries(raster_bench PRIVATE lumra benchmark::benchmark)
