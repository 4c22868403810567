# Managing many windows, and taking over those already mapped at start-up,
# under Corvane and under other window managers, side by side: run
# bench/wm-compare/wm-compare.sh with a Release build.
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/wm-compare ${CMAKE_CURRENT_BINARY_DIR}/wm-compare)
