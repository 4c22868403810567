# Readers of what clients publish for their applications: the application
# menu property.
corvane_fuzzer(icons_appmenu SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/icons_appmenu.cc LIBS corvane_wm)
