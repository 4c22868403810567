# Configuration readers.
corvane_fuzzer(config_plreader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/config_plreader.cc LIBS corvane_wm)
