# The window manager itself: one library made of its subsystem folders, the
# tests beside each module, the command-line tools and the program.
set(WM_DIRS config core client icons menus state panels)
set(_wm_src "")
foreach(d ${WM_DIRS})
  file(GLOB _s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cc)
  list(FILTER _s EXCLUDE REGEX "(_test|/tool_[^/]*|/main)\\.cc$")
  list(APPEND _wm_src ${_s})
endforeach()

add_library(corvane_wm ${CORVANE_LIBRARY_KIND} ${_wm_src})
# Only the project root is on the include path: every include line names
# the folder of the header it uses.
target_include_directories(corvane_wm PUBLIC ${PROJECT_SOURCE_DIR})
find_library(XCB_SHAPE_LIBRARY xcb-shape REQUIRED)
target_link_libraries(corvane_wm PUBLIC ostrel lumra kvutil corvane_proplist corvane_pathroot X11::X11 X11::xcb)
corvane_link_deps(corvane_wm
  SHARED X11::Xext X11::Xrandr X11::Xinerama X11::XRes X11::X11_xcb ${XCB_SHAPE_LIBRARY}
  STATIC Xrandr Xrender Xinerama XRes Xext X11-xcb xcb-shape X11 xcb)

foreach(d ${WM_DIRS})
  file(GLOB _tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*_test.cc)
  foreach(t ${_tests})
    get_filename_component(n ${t} NAME_WE)
    corvane_test(${d}_${n} SOURCES ${t} LIBS corvane_wm testkit_wm testkit)
  endforeach()
endforeach()

if(EXISTS ${PROJECT_SOURCE_DIR}/config/tool_corvane_defaults.cc)
  add_executable(corvane-defaults config/tool_corvane_defaults.cc)
  target_link_libraries(corvane-defaults PRIVATE corvane_wm)
  set_target_properties(corvane-defaults PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/config)
  install(TARGETS corvane-defaults RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

add_executable(corvane-desktop-menu menus/tool_desktop_menu.cc)
target_link_libraries(corvane-desktop-menu PRIVATE corvane_wm)
set_target_properties(corvane-desktop-menu PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/menus)
install(TARGETS corvane-desktop-menu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(EXISTS ${PROJECT_SOURCE_DIR}/core/main.cc)
  add_executable(corvane core/main.cc)
  target_link_libraries(corvane PRIVATE corvane_wm)
  set_target_properties(corvane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/core)
  # The window manager starts while the display waits for it: fewer shared
  # libraries to load (see corvane_link_deps), and none recorded that
  # nothing uses.
  if(CORVANE_STATIC_DEPS)
    set_target_properties(corvane PROPERTIES CORVANE_STATIC_DEPS ON)
    target_link_options(corvane PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)
  endif()
  install(TARGETS corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# With the layers built as shared libraries (the sanitizer build) the
# programs carry them along in a folder of their own.
if(CORVANE_LIBRARY_KIND STREQUAL "SHARED")
  install(TARGETS corvane_wm ostrel lumra kvutil corvane_proplist corvane_pathroot
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/corvane)
  foreach(p corvane corvane-defaults corvane-desktop-menu drapix)
    if(TARGET ${p})
      set_target_properties(${p} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/corvane")
    endif()
  endforeach()
endif()
