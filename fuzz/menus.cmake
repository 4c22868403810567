# Readers of the root menu: the menu file lines, the property-list menus;
# the command word splitter they share with the dock and the session; and
# the desktop entries of the installed applications.
corvane_fuzzer(menus_lines SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/menus_lines.cc LIBS corvane_wm)
corvane_fuzzer(menus_proplist SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/menus_proplist.cc LIBS corvane_wm)
corvane_fuzzer(core_words SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core_words.cc LIBS corvane_wm)
corvane_fuzzer(menus_desktopentry SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/menus_desktopentry.cc LIBS corvane_wm)
