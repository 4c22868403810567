/* Fuzz target: lumra's PPM reader on arbitrary file contents. */
#include "fuzz/raster_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rasterfuzz::quietSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = rasterfuzz::inputFile(data, size);
    rasterfuzz::destroy(RLoadPPM(path));
    return 0;
}
