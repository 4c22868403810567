# lumra's filtered scaling beside pixman's bilinear filter (and its box
# convolution for reductions) at screen size; built only where pixman is.
pkg_check_modules(PIXMAN QUIET IMPORTED_TARGET pixman-1)
if(PIXMAN_FOUND)
  add_executable(scale_bench ${CMAKE_CURRENT_LIST_DIR}/scale_bench.cc)
  target_link_libraries(scale_bench PRIVATE lumra benchmark::benchmark PkgConfig::PIXMAN)
else()
  message(STATUS "pixman-1 not found: scale_bench not built")
endif()
