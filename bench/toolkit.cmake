# The toolkit's idle loop cost: a plain program, run by hand.
add_executable(idle_loop ${CMAKE_CURRENT_SOURCE_DIR}/idle_loop.cc)
target_link_libraries(idle_loop PRIVATE ostrel)
