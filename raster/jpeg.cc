/* lumra's JPEG reading through libjpeg: decompression to RGB triples. */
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

struct ErrorManager {
    struct jpeg_error_mgr pub; // first: libjpeg hands back this pointer
    jmp_buf back;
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
        longjmp(err->back, 1);
    }
}

} // namespace

RImage *RLoadJPEG(const char *file)
{
    FILE *f = fopen(file, "rb");
    if (!f) {
        lumraSetError("could not open JPEG file \"%s\"", file);
        return NULL;
    }

    struct jpeg_decompress_struct info;
    ErrorManager err;
    struct jpeg_progress_mgr progress;
    memset(&info, 0, sizeof(info));
    memset(&progress, 0, sizeof(progress));
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegError;
    progress.progress_monitor = jpegProgress;

    // Set only through these while decoding, so that the error path sees them.
    RImage *volatile image = NULL;
    unsigned char *volatile line = NULL;

    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&info);
        fclose(f);
        free(line);
        if (image)
            RDestroyImage(image);
        // The library has printed its own message.
        RErrorText[0] = 0;
        return NULL;
    }

    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    if (!lumraSizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        fclose(f);
        lumraSetError("out of memory");
        return NULL;
    }

    image = RCreateImage(info.image_width, info.image_height, 0);
    if (!image) {
        jpeg_destroy_decompress(&info);
        fclose(f);
        lumraSetError("out of memory");
        return NULL;
    }

    info.out_color_space = JCS_RGB;
    info.quantize_colors = FALSE;
    info.scale_num = info.scale_denom = 1;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width != image->width ||
        info.output_height != image->height)
        longjmp(err.back, 1);

    line = (unsigned char *)malloc((size_t)info.output_width * 3);
    if (!line) {
        jpeg_destroy_decompress(&info);
        fclose(f);
        RDestroyImage(image);
        lumraSetError("out of memory");
        return NULL;
    }
    while (info.output_scanline < info.output_height) {
        size_t offset = (size_t)info.output_scanline * info.output_width;
        JSAMPROW row = line;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            longjmp(err.back, 1); // a stdio source never suspends
        const unsigned char *s = line;
        for (JDIMENSION x = 0; x < info.output_width; x++, s += 3, offset++) {
            image->data[0][offset] = s[0];
            image->data[1][offset] = s[1];
            image->data[2][offset] = s[2];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(f);
    free(line);
    return image;
}
