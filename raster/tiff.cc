/* lumra's TIFF reading through libtiff: any directory of the file, read as
 * 32-bit RGBA, with premultiplied alpha taken back out. */
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <tiffio.h>

#include "raster/rloadint.h"

namespace {

struct TiffCloser {
    TIFF *tif;
    ~TiffCloser() { TIFFClose(tif); }
};

TIFF *openTiff(const char *file)
{
    bool refused;
    int fd = lumraOpenImageFd(file, &refused);
    if (fd < 0)
        return NULL;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) {
        close(fd);
        return NULL;
    }
    // libtiff's own buffers (strips, tiles, tables) stay within what an image
    // of the allowed size can need at 16 bits for four samples.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, (tmsize_t)(RLoadPixelLimit * 8 + (16 << 20)));
    TIFF *tif = TIFFFdOpenExt(fd, file, "r", options);
    TIFFOpenOptionsFree(options);
    // A TIFF handle closes its descriptor; one that failed to open did not.
    if (!tif)
        close(fd);
    return tif;
}

} // namespace

RImage *RLoadTIFF(const char *file, int index)
{
    TIFF *tif = openTiff(file);
    if (!tif)
        return NULL;
    TiffCloser closer{tif};

    for (int i = 0; i < index; i++) {
        if (!TIFFReadDirectory(tif)) {
            lumraSetError("bad index %i for file \"%s\"", index, file);
            return NULL;
        }
    }

    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0) {
        lumraSetError("bad data in file \"%s\"", file);
        return NULL;
    }

    uint16_t extraCount = 0;
    uint16_t *extraTypes = NULL;
    bool alpha = false, associated = false;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount == 1) {
        associated = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
        alpha = associated || extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
    }

    if (!lumraSizeAllowed(width, height)) {
        lumraSetTooLarge(file, width, height);
        return NULL;
    }
    const size_t count = (size_t)width * height;
    uint32_t *raster = (uint32_t *)malloc(count * sizeof(uint32_t));
    if (!raster) {
        lumraSetError("out of memory");
        return NULL;
    }
    if (!TIFFReadRGBAImage(tif, width, height, raster, 0)) {
        free(raster);
        lumraSetError("error reading file \"%s\"", file);
        return NULL;
    }

    RImage *image = RCreateImage(width, height, alpha);
    if (!image) {
        free(raster);
        lumraSetError("out of memory");
        return NULL;
    }

    // libtiff hands out premultiplied colours for both kinds of alpha; the
    // image keeps them as the file meant them.
    size_t offset = 0;
    for (uint32_t y = 0; y < height; y++) {
        const uint32_t *row = raster + (size_t)(height - 1 - y) * width;
        for (uint32_t x = 0; x < width; x++, offset++) {
            uint32_t pixel = row[x];
            unsigned r = TIFFGetR(pixel), g = TIFFGetG(pixel), b = TIFFGetB(pixel);
            if (alpha) {
                unsigned a = TIFFGetA(pixel);
                if (a > 0 && a < 255) {
                    r = r * 255 / a;
                    g = g * 255 / a;
                    b = b * 255 / a;
                    // Damaged files may hold colours above their alpha.
                    r = r > 255 ? 255 : r;
                    g = g > 255 ? 255 : g;
                    b = b > 255 ? 255 : b;
                }
                image->data[3][offset] = (unsigned char)a;
            }
            image->data[0][offset] = (unsigned char)r;
            image->data[1][offset] = (unsigned char)g;
            image->data[2][offset] = (unsigned char)b;
        }
    }
    free(raster);
    return image;
}

bool lumraTIFFSize(const char *file, int index, unsigned long *width, unsigned long *height)
{
    // libtiff reads the directories (the tags), not the strips.
    TIFF *tif = openTiff(file);
    if (!tif) {
        if (!RErrorText[0])
            lumraSetError("could not open TIFF file \"%s\"", file);
        return false;
    }
    TiffCloser closer{tif};
    for (int i = 0; i < index; i++) {
        if (!TIFFReadDirectory(tif)) {
            lumraSetError("bad index %i for file \"%s\"", index, file);
            return false;
        }
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    *width = w;
    *height = h;
    return true;
}
