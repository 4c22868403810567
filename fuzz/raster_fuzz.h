/* Shared by the lumra fuzz targets: the input as a file that the readers can
 * open, and settings that keep each run small. */
#ifndef CORVANE_FUZZ_RASTER_FUZZ_H
#define CORVANE_FUZZ_RASTER_FUZZ_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <tiffio.h>

#include "raster/rloadint.h"

namespace rasterfuzz {

// One temporary file per process, rewritten for every input.
inline const char *inputFile(const uint8_t *data, size_t size)
{
    static char path[64];
    static int fd = -1;
    if (fd < 0) {
        snprintf(path, sizeof(path), "/tmp/lumra-fuzz-XXXXXX");
        fd = mkstemp(path);
        if (fd < 0)
            abort();
        // The name goes when the process ends; the open descriptor keeps it writable.
        static struct Remover {
            ~Remover() { unlink(path); }
        } remover;
    }
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
        abort();
    return path;
}

inline void quietSetUp()
{
    // Images of up to a million pixels: large enough for every code path,
    // small enough that each input decodes in milliseconds.
    RLoadPixelLimit = 1UL << 20;
    TIFFSetErrorHandler(NULL);
    TIFFSetWarningHandler(NULL);
}

inline void destroy(RImage *image)
{
    if (image)
        RDestroyImage(image);
}

} // namespace rasterfuzz

// libXpm 3.5.12 loses a few blocks on some malformed files; that is the
// library's and not the reader's, so it does not count as a finding.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libXpm.so\n";
}

#endif
