/* lumra's PNG reading through libpng, with gamma correction for the
 * display and the file's background colour. */
#include <errno.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <png.h>

#include "raster/rcontext.h"
#include "raster/rloadint.h"

// Kept out of line: inlined into RLoadPNG its locals would live across the setjmp.
__attribute__((noinline)) double lumraDisplayGamma(RContext *context)
{
    if (context && context->attributes && (context->attributes->flags & RC_GammaCorrection) &&
        context->depth != 8) {
        const RContextAttributes *a = context->attributes;
        double gamma = (a->redGamma + a->greenGamma + a->blueGamma) / 3.0;
        if (gamma > 0)
            return gamma;
    }
    const char *value = getenv("DISPLAY_GAMMA");
    if (value) {
        double gamma = atof(value);
        // Zero, and values libpng cannot correct with, count as no correction.
        return gamma > 0 ? gamma : 1.0;
    }
    return 2.0;
}

namespace {

// Errors go back to the setjmp in RLoadPNG; the library's texts are not
// shown, the caller gets one message for every decoding failure.
void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// A background sample of the file's bit depth scaled to 8 bits.
unsigned char scaleSample(unsigned value, int depth)
{
    if (depth >= 16)
        return (unsigned char)(value >> 8);
    if (depth == 8)
        return (unsigned char)value;
    unsigned maximum = (1u << depth) - 1;
    return (unsigned char)((value & maximum) * 255 / maximum);
}

void takeBackground(png_structp png, png_infop info, RImage *image)
{
    png_color_16p background;
    if (!png_get_bKGD(png, info, &background))
        return;
    int type = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    RColor &bg = image->background;
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette;
        int count;
        if (png_get_PLTE(png, info, &palette, &count) && background->index < count) {
            bg.red = palette[background->index].red;
            bg.green = palette[background->index].green;
            bg.blue = palette[background->index].blue;
        }
    } else if (!(type & PNG_COLOR_MASK_COLOR)) {
        bg.red = bg.green = bg.blue = scaleSample(background->gray, depth);
    } else {
        bg.red = scaleSample(background->red, depth);
        bg.green = scaleSample(background->green, depth);
        bg.blue = scaleSample(background->blue, depth);
    }
}

} // namespace

RImage *RLoadPNG(RContext *context, const char *file)
{
    bool refused;
    FILE *f = lumraOpenImageFile(file, &refused);
    if (!f) {
        if (!refused)
            lumraSetError("could not open file \"%s\"", file);
        return NULL;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (!info) {
        png_destroy_read_struct(&png, NULL, NULL);
        fclose(f);
        lumraSetError("error loading PNG file \"%s\"", file);
        return NULL;
    }
    const double displayGamma = lumraDisplayGamma(context);

    // What the error path frees. Each is set once, before the rows are read;
    // the decoding itself works on plain copies.
    RImage *volatile image = NULL;
    unsigned char *volatile pixels = NULL;
    png_bytep *volatile rows = NULL;
    volatile bool noImage = false;
    volatile bool tooLarge = false;
    volatile png_uint_32 claimedWidth = 0, claimedHeight = 0;

    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, NULL);
        fclose(f);
        free(rows);
        free(pixels);
        if (image)
            RDestroyImage(image);
        if (tooLarge)
            lumraSetTooLarge(file, claimedWidth, claimedHeight);
        else if (noImage)
            lumraSetError("could not create RImage");
        else
            lumraSetError("error loading PNG file \"%s\"", file);
        return NULL;
    }

    png_init_io(png, f);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (!lumraSizeAllowed(width, height)) {
        tooLarge = true;
        claimedWidth = width;
        claimedHeight = height;
        png_error(png, "image too large");
    }
    int type = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    bool alpha = transparency || (type & PNG_COLOR_MASK_ALPHA);

    RImage *const out = RCreateImage(width, height, alpha);
    if (!out) {
        noImage = true;
        png_error(png, "no image");
    }
    image = out;

    if (type == PNG_COLOR_TYPE_PALETTE || (type == PNG_COLOR_TYPE_GRAY && depth < 8) ||
        transparency)
        png_set_expand(png);
    if (depth == 16)
        png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);

    double fileGamma;
    if (!png_get_gAMA(png, info, &fileGamma))
        fileGamma = 0.45;
    png_set_gamma(png, displayGamma, fileGamma);

    takeBackground(png, info, out);

    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const size_t channels = alpha ? 4 : 3;
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (png_get_channels(png, info) != channels || png_get_bit_depth(png, info) != 8 ||
        rowBytes < width * channels)
        png_error(png, "unexpected layout");

    // A plain file is read a row at a time straight into the planes. The
    // passes of an interlaced one each fill in pixels of rows that earlier
    // passes began, so those rows are kept whole until the last pass.
    const png_uint_32 kept = passes > 1 ? height : 1;
    unsigned char *const buffer = (unsigned char *)malloc(rowBytes * kept);
    if (!buffer)
        png_error(png, "out of memory");
    pixels = buffer;

    unsigned char *r = out->data[0], *g = out->data[1], *b = out->data[2], *a = out->data[3];
    if (passes > 1) {
        png_bytep *const rowList = (png_bytep *)malloc(sizeof(png_bytep) * height);
        if (!rowList)
            png_error(png, "out of memory");
        rows = rowList;
        for (png_uint_32 y = 0; y < height; y++)
            rowList[y] = buffer + y * rowBytes;
        png_read_image(png, rowList);
    }
    for (png_uint_32 y = 0; y < height; y++) {
        const unsigned char *row = buffer;
        if (passes > 1)
            row += y * rowBytes;
        else
            png_read_row(png, buffer, NULL);
        if (alpha)
            lumraSplitRGBA(row, width, r, g, b, a);
        else
            lumraSplitRGB(row, width, r, g, b);
        r += width;
        g += width;
        b += width;
        if (alpha)
            a += width;
    }

    png_destroy_read_struct(&png, &info, NULL);
    fclose(f);
    free(rows);
    free(buffer);
    return out;
}

bool lumraPNGSize(const char *file, unsigned long *width, unsigned long *height)
{
    bool refused;
    int fd = lumraOpenImageFd(file, &refused);
    if (fd < 0) {
        if (!refused)
            lumraSetError("could not open file \"%s\"", file);
        return false;
    }
    // The signature, then the IHDR chunk, which the format puts first:
    // its length, its name, and the width and height most significant
    // byte first.
    unsigned char head[24];
    size_t have = 0;
    while (have < sizeof(head)) {
        ssize_t got = read(fd, head + have, sizeof(head) - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        have += (size_t)got;
    }
    close(fd);
    if (have < sizeof(head) || memcmp(head + 12, "IHDR", 4) != 0) {
        lumraSetError("error loading PNG file \"%s\"", file);
        return false;
    }
    auto word = [&](int at) {
        return (unsigned long)head[at] << 24 | (unsigned long)head[at + 1] << 16 |
               (unsigned long)head[at + 2] << 8 | head[at + 3];
    };
    *width = word(16);
    *height = word(20);
    return true;
}
