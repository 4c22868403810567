# lumra: conversion of a screen-size image into 24-bit and dithered 16-bit
# pixmaps on private Xvfb servers.
add_executable(convert_bench ${CMAKE_CURRENT_LIST_DIR}/convert_bench.cc)
target_link_libraries(convert_bench PRIVATE lumra benchmark::benchmark)
