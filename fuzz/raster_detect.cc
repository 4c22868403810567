/* Fuzz target: format detection on arbitrary first bytes, RLoadImage
 * (detection, the matching reader and the cache) on the same bytes as a file,
 * and the size read from the header alone with the load bounded by it. */
#include <string.h>

#include "fuzz/raster_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rasterfuzz::quietSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RImageFormat format = RIdentifyImageBytes(data, size);
    if (format != RImageFormatNone && size == 0)
        abort();
    const char *path = rasterfuzz::inputFile(data, size);
    const char *name = RGetImageFileFormat(path);
    if ((name == NULL) != (format == RImageFormatNone || size == 0))
        abort();
    // Every other input is loaded twice, the second time from the cache.
    rasterfuzz::destroy(RLoadImage(nullptr, path, 0));
    if (size % 2)
        rasterfuzz::destroy(RLoadImage(nullptr, path, 0));
    else
        RClearImageCache();
    unsigned width, height;
    RGetImageFileSize(path, size ? data[size - 1] % 3 : 0, &width, &height);
    bool tooLarge;
    rasterfuzz::destroy(RLoadImageWithin(nullptr, path, 0, 16, 16, 1 << 16, &tooLarge));
    return 0;
}
