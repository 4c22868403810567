# lumra image files: loading an icon with and without the image cache, and
# decoding pictures beside libpng and libjpeg called directly.
add_executable(load_bench ${CMAKE_CURRENT_SOURCE_DIR}/load_bench.cc)
target_link_libraries(load_bench PRIVATE lumra benchmark::benchmark)
