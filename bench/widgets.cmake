# Ostrel widgets: a list of 100,000 entries scrolled end to end and a text
# field of 10,000 characters edited at its start, on a private Xvfb.
add_executable(widgets_bench ${CMAKE_CURRENT_LIST_DIR}/widgets_bench.cc)
target_link_libraries(widgets_bench PRIVATE ostrel benchmark::benchmark)
