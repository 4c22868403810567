# The property-list library reader.
corvane_fuzzer(proplist_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/proplist_reader.cc LIBS corvane_proplist)
