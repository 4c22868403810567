/* lumra's JPEG reading through libjpeg: decompression to RGB, at full size
 * or reduced by libjpeg's DCT scaling, and
 * CMYK files converted to RGB here (libjpeg converts only between its YCbCr,
 * RGB and grey spaces). */
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include "raster/rloadint.h"

namespace {

// Progressive files may hold any number of scans, each a pass over the
// whole image; past this many the file is taken as broken.
const int maxScans = 500;

#ifdef JCS_EXTENSIONS
// libjpeg-turbo's vector colour conversion writes four-byte pixels faster
// than triples, and four-byte pixels split into the planes with fewer
// shuffles; the samples are those it gives for JCS_RGB.
const J_COLOR_SPACE rgbSpace = JCS_EXT_RGBX;
const int rgbBytes = 4;
#else
const J_COLOR_SPACE rgbSpace = JCS_RGB;
const int rgbBytes = 3;
#endif

// Rows asked of libjpeg in one call: a whole row group of the upsampler,
// so that its colour conversion runs once per group, but at most this many
// so that the block stays in the first-level cache for the split.
const int maxBlockRows = 4;

struct ErrorManager {
    struct jpeg_error_mgr pub; // first: libjpeg hands back this pointer
    jmp_buf back;
    // Set by the progress monitor before it gives up on the file: the one
    // failure with no message of the library's.
    volatile bool tooManyScans;
};

void jpegError(j_common_ptr info)
{
    (*info->err->output_message)(info);
    longjmp(((ErrorManager *)info->err)->back, 1);
}

void jpegProgress(j_common_ptr info)
{
    if (info->is_decompressor && ((j_decompress_ptr)info)->input_scan_number > maxScans) {
        ErrorManager *err = (ErrorManager *)info->err;
        err->tooManyScans = true;
        longjmp(err->back, 1);
    }
}

// a * b / 255, rounded.
inline unsigned char product(unsigned a, unsigned b)
{
    unsigned x = a * b + 128;
    return (unsigned char)((x + (x >> 8)) >> 8);
}

// One row of CMYK quadruples as RGB. Files with the Adobe marker store the
// inverted amounts (255 is no ink), the others the amounts themselves.
void storeCMYK(const unsigned char *s, JDIMENSION width, bool inverted, unsigned char *r,
               unsigned char *g, unsigned char *b)
{
    const unsigned flip = inverted ? 0 : 255;
    for (JDIMENSION x = 0; x < width; x++, s += 4) {
        unsigned k = s[3] ^ flip;
        r[x] = product(s[0] ^ flip, k);
        g[x] = product(s[1] ^ flip, k);
        b[x] = product(s[2] ^ flip, k);
    }
}

// Picks the smallest scale of M/8 whose output, ceil(size * M / 8) as
// libjpeg computes it, is at least the requested size; full size when none
// is smaller or nothing is requested. Only 1/8, 2/8 and 4/8 are offered:
// libjpeg-turbo has fast inverse transforms for those and for the full
// size alone, and its plain ones for 3/8, 5/8, 6/8 and 7/8 decode slower
// than the full size does (6/8 of a 2560 x 1600 picture took 1.0 to 1.4
// times its full decode, 7/8 twice that).
void chooseScale(j_decompress_ptr info, unsigned width, unsigned height)
{
    info->scale_num = info->scale_denom = 1;
    if (width == 0 || height == 0)
        return;
    for (unsigned m = 1; m < 8; m *= 2) {
        unsigned long w = ((unsigned long)info->image_width * m + 7) / 8;
        unsigned long h = ((unsigned long)info->image_height * m + 7) / 8;
        if (w >= width && h >= height) {
            info->scale_num = m;
            info->scale_denom = 8;
            break;
        }
    }
    jpeg_calc_output_dimensions(info);
    // A library with fewer scales rounds up to one it has; one that gave
    // less than asked is not trusted with scaling at all.
    if (info->output_width < width || info->output_height < height)
        info->scale_num = info->scale_denom = 1;
}

} // namespace

RImage *RLoadJPEG(const char *file)
{
    return RLoadJPEGAtLeast(file, 0, 0);
}

RImage *RLoadJPEGAtLeast(const char *file, unsigned width, unsigned height)
{
    bool refused;
    FILE *f = lumraOpenImageFile(file, &refused);
    if (!f) {
        if (!refused)
            lumraSetError("could not open JPEG file \"%s\"", file);
        return NULL;
    }

    struct jpeg_decompress_struct info;
    ErrorManager err;
    struct jpeg_progress_mgr progress;
    memset(&info, 0, sizeof(info));
    memset(&progress, 0, sizeof(progress));
    info.err = jpeg_std_error(&err.pub);
    err.tooManyScans = false;
    err.pub.error_exit = jpegError;
    progress.progress_monitor = jpegProgress;

    // What the error path frees. Set once before decoding starts; the
    // decoding loop works on plain copies.
    RImage *volatile image = NULL;
    unsigned char *volatile line = NULL;

    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&info);
        fclose(f);
        free(line);
        if (image)
            RDestroyImage(image);
        if (err.tooManyScans)
            lumraSetError("JPEG file \"%s\" has more than %d scans", file, maxScans);
        else
            RErrorText[0] = 0; // the library has printed its own message

        return NULL;
    }

    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    if (!lumraSizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        fclose(f);
        lumraSetTooLarge(file, info.image_width, info.image_height);
        return NULL;
    }

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    const bool inverted = cmyk && info.saw_Adobe_marker;
    const int components = cmyk ? 4 : rgbBytes;
    info.out_color_space = cmyk ? JCS_CMYK : rgbSpace;
    info.quantize_colors = FALSE;
    chooseScale(&info, width, height);
    jpeg_calc_output_dimensions(&info);

    RImage *const out = RCreateImage(info.output_width, info.output_height, 0);
    if (!out) {
        jpeg_destroy_decompress(&info);
        fclose(f);
        lumraSetError("out of memory");
        return NULL;
    }
    image = out;
    int blockRows = info.rec_outbuf_height > info.max_v_samp_factor ? info.rec_outbuf_height
                                                                    : info.max_v_samp_factor;
    if (blockRows < 1)
        blockRows = 1;
    if (blockRows > maxBlockRows)
        blockRows = maxBlockRows;
    const size_t rowBytes = (size_t)info.output_width * components;
    unsigned char *const row = (unsigned char *)malloc(rowBytes * blockRows);
    if (!row) {
        jpeg_destroy_decompress(&info);
        fclose(f);
        RDestroyImage(out);
        lumraSetError("out of memory");
        return NULL;
    }
    line = row;

    jpeg_start_decompress(&info);
    if (info.output_components != components || info.output_width != out->width ||
        info.output_height != out->height)
        longjmp(err.back, 1);

    const JDIMENSION columns = info.output_width;
    JSAMPROW rows[maxBlockRows];
    for (int i = 0; i < blockRows; i++)
        rows[i] = row + rowBytes * i;
    unsigned char *r = out->data[0], *g = out->data[1], *b = out->data[2];
    while (info.output_scanline < info.output_height) {
        JDIMENSION got = jpeg_read_scanlines(&info, rows, (JDIMENSION)blockRows);
        if (got == 0)
            longjmp(err.back, 1); // a stdio source never suspends
        for (JDIMENSION i = 0; i < got; i++) {
            if (cmyk)
                storeCMYK(rows[i], columns, inverted, r, g, b);
            else if (rgbBytes == 4)
                lumraSplitRGBX(rows[i], columns, r, g, b);
            else
                lumraSplitRGB(rows[i], columns, r, g, b);
            r += columns;
            g += columns;
            b += columns;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(f);
    free(row);
    return out;
}

bool lumraJPEGSize(const char *file, unsigned width, unsigned height, unsigned long *fileWidth,
                   unsigned long *fileHeight, unsigned long *outWidth, unsigned long *outHeight)
{
    bool refused;
    FILE *f = lumraOpenImageFile(file, &refused);
    if (!f) {
        if (!refused)
            lumraSetError("could not open JPEG file \"%s\"", file);
        return false;
    }
    struct jpeg_decompress_struct info;
    ErrorManager err;
    memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&err.pub);
    err.tooManyScans = false;
    err.pub.error_exit = jpegError;
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&info);
        fclose(f);
        lumraSetError("JPEG file \"%s\" has no readable header", file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    // Reads the markers up to the first scan; no pixel is decoded.
    jpeg_read_header(&info, TRUE);
    *fileWidth = info.image_width;
    *fileHeight = info.image_height;
    *outWidth = info.image_width;
    *outHeight = info.image_height;
    if (lumraSizeAllowed(info.image_width, info.image_height)) {
        const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        info.out_color_space = cmyk ? JCS_CMYK : rgbSpace;
        chooseScale(&info, width, height);
        jpeg_calc_output_dimensions(&info);
        *outWidth = info.output_width;
        *outHeight = info.output_height;
    }
    jpeg_destroy_decompress(&info);
    fclose(f);
    return true;
}
