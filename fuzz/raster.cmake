# lumra: format detection and every image file reader.
foreach(_r detect ppm png jpeg tiff gif xpm)
  corvane_fuzzer(raster_${_r} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/raster_${_r}.cc LIBS lumra)
endforeach()
