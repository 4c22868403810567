/* lumra image files, inside the library: format detection on bytes, the
 * readers behind RLoadImage, and the shared error and size helpers. The
 * fuzz targets and tests reach the readers directly through this header. */
#ifndef LUMRA_RLOADINT_H
#define LUMRA_RLOADINT_H

#include <stddef.h>
#include <stdio.h>

#include "raster/rload.h"
#include "raster/rprivate.h"

enum RImageFormat {
    RImageFormatNone = 0,
    RImageFormatXPM,
    RImageFormatTIFF,
    RImageFormatPNG,
    RImageFormatPPM,
    RImageFormatJPEG,
    RImageFormatGIF,
};

/* The format that the first `length` bytes of a file announce. */
RImageFormat RIdentifyImageBytes(const unsigned char *head, size_t length);

/* Opens an image file for reading, as a descriptor or a stdio stream, or
 * gives -1 / null with RErrorText set: only a regular file (after links) is
 * opened, so that a FIFO, a directory or a device fails at once instead of
 * blocking or being read without end. *refused tells a file that opened but
 * is not a regular one ("not a regular file") from one that could not be
 * opened, which a reader may describe in its own words. Every reader opens
 * its file here. */
int lumraOpenImageFd(const char *file, bool *refused);
FILE *lumraOpenImageFile(const char *file, bool *refused);

/* The readers; each sets RErrorText on failure as RLoadImage documents. */
RImage *RLoadXPM(RContext *context, const char *file);
RImage *RLoadPPM(const char *file);
RImage *RLoadPNG(RContext *context, const char *file);
RImage *RLoadJPEG(const char *file);
/* A JPEG decoded at the smallest of the scales RLoadImageAtLeast names that
 * is at least width x height (full size when width or height is zero). */
RImage *RLoadJPEGAtLeast(const char *file, unsigned width, unsigned height);
RImage *RLoadTIFF(const char *file, int index);
RImage *RLoadGIF(const char *file, int index);

/* The size of one image of a file from its header, without decoding: true,
 * or false with RErrorText set. lumraJPEGSize also gives the size that
 * RLoadJPEGAtLeast would decode the file at for width x height. */
bool lumraPNGSize(const char *file, unsigned long *width, unsigned long *height);
bool lumraPPMSize(const char *file, unsigned long *width, unsigned long *height);
bool lumraXPMSize(const char *file, unsigned long *width, unsigned long *height);
bool lumraTIFFSize(const char *file, int index, unsigned long *width, unsigned long *height);
bool lumraGIFSize(const char *file, int index, unsigned long *width, unsigned long *height);
bool lumraJPEGSize(const char *file, unsigned width, unsigned height, unsigned long *fileWidth,
                   unsigned long *fileHeight, unsigned long *outWidth, unsigned long *outHeight);

/* The pixel count above which readers refuse an image; RMAX_LOAD_PIXELS
 * unless lowered (the fuzz targets lower it to keep runs short). */
extern unsigned long RLoadPixelLimit;

/* True when a width x height image may be made: both nonzero and the
 * product within RLoadPixelLimit, computed without overflow. */
bool lumraSizeAllowed(unsigned long width, unsigned long height);

/* Sets RErrorText for a file whose image lumraSizeAllowed refused, with the
 * size it claims and the bound. */
void lumraSetTooLarge(const char *file, unsigned long width, unsigned long height);

/* Parses an X colour specification for the context's colormap into 8-bit
 * components; without a context only the numeric "#..." forms are read. */
bool lumraParseColor(RContext *context, const char *spec, unsigned char rgb[3]);

/* Spreads `count` interleaved RGB triples, or RGBA quadruples, over the
 * planes of an image; the readers' rows go through these. */
void lumraSplitRGB(const unsigned char *samples, size_t count, unsigned char *red,
                   unsigned char *green, unsigned char *blue);
void lumraSplitRGBA(const unsigned char *samples, size_t count, unsigned char *red,
                    unsigned char *green, unsigned char *blue, unsigned char *alpha);
/* The same for quadruples whose fourth byte is padding, as decoders that
 * write four-byte pixels faster than three-byte ones leave them. */
void lumraSplitRGBX(const unsigned char *samples, size_t count, unsigned char *red,
                    unsigned char *green, unsigned char *blue);

/* The gamma of the display the context renders to, for PNG correction. */
double lumraDisplayGamma(RContext *context);

#endif
