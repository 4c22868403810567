# Opening the root menu of a 300-entry menu file in the real corvane: cold
# (the file changed: read through cpp and built) and warm (built), beside
# cpp alone on the same file. A plain program, run by hand.
add_executable(rootmenu_open ${CMAKE_CURRENT_SOURCE_DIR}/rootmenu_open.cc)
target_link_libraries(rootmenu_open PRIVATE X11::X11 X11::Xtst)
target_compile_definitions(rootmenu_open PRIVATE CORVANE_PROGRAM="$<TARGET_FILE:corvane>")
add_dependencies(rootmenu_open corvane)
