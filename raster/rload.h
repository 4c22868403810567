/* lumra image files: loading an image file by its first bytes (XPM, PPM,
 * TIFF, PNG, JPEG, GIF), at full size, reduced while decoding or bounded by
 * the size its header states, the cache of recently loaded
 * files, images from XPM data compiled into a program, and the list of supported formats. */
#ifndef LUMRA_RLOAD_H
#define LUMRA_RLOAD_H

#include "raster/rimage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads image number `index` (0 is the first; only TIFF and GIF files hold
 * several) of `file`. The caller owns the result. Null with RErrorText set
 * when the file cannot be read; a few library failures leave it empty. */
RImage *RLoadImage(RContext *context, const char *file, int index);

/* RLoadImage for a picture that will be shown reduced to width x height: a
 * JPEG file is decoded at the smallest of the DCT scales 1/8, 1/4 and 1/2
 * (the ones faster than the full size) that still gives at least
 * width x height, else at full size, which spares most
 * of the decoding of a large photograph; JPEG files read this way go past
 * the image cache. Other formats, and a zero width or height, load at full
 * size as RLoadImage loads them. */
RImage *RLoadImageAtLeast(RContext *context, const char *file, int index, unsigned width,
                          unsigned height);

/* The width and height of image number `index` of `file` as the file's
 * header states them, read without decoding any pixel (XPM, PPM, TIFF,
 * PNG, JPEG and GIF alike). False with RErrorText set when the file cannot
 * be read or states no size. */
bool RGetImageFileSize(const char *file, int index, unsigned *width, unsigned *height);

/* RLoadImageAtLeast for images whose size is bounded by where they are
 * shown: the size is read from the header first (for a JPEG, the size it
 * will be decoded at, reduced towards width x height when those are not
 * zero), and an image of more than `maxPixels` pixels is not decoded at all:
 * null, *tooLarge set (when given) and RErrorText "image "FILE" is too
 * large: WxH pixels, more than N" with the file's own size. A file whose
 * size cannot be read is not decoded either. A zero maxPixels leaves only
 * the readers' own bound. */
RImage *RLoadImageWithin(RContext *context, const char *file, int index, unsigned width,
                         unsigned height, unsigned long maxPixels, bool *tooLarge);

/* An image with an alpha plane from XPM data (an array of text lines), or
 * null with RErrorText set. */
RImage *RCreateImageFromXPMData(RContext *context, char **data);

/* The format of `file` by its first bytes: "XPM", "TIFF", "PNG", "PPM",
 * "JPEG" or "GIF" (static texts), or null with RErrorText set to
 * "error opening file", "not a regular file" (a FIFO, directory or device,
 * which is never read) or "unknown image format". */
const char *RGetImageFileFormat(const char *file);

/* "XPM", "PPM", "TIFF", "PNG", "JPEG", "GIF": a null-terminated array of
 * newly allocated names, or null when out of memory. */
char **RSupportedFileFormats(void);

/* Frees a list from RSupportedFileFormats. */
void RFreeStringList(char **list);

/* Empties the image cache; the next RLoadImage reads RIMAGE_CACHE and
 * RIMAGE_CACHE_SIZE again. */
void RClearImageCache(void);

/* The largest image (width x height) that any reader will create (8192 x
 * 8192): files claiming more are refused with "image "FILE" is too large:
 * WxH pixels, more than 67108864". */
#define RMAX_LOAD_PIXELS (1UL << 26)

#ifdef __cplusplus
}
#endif

#endif
