/* lumra's GIF reading through giflib: image number `index` of the file, its
 * local colour map or else the global one; transparency is not used. */
#include <stdlib.h>
#include <string.h>

#include <gif_lib.h>

#include "raster/rloadint.h"

namespace {

// Closes the file on whichever return ends the function. It is created only after the open has
// succeeded, so gif is not null here.
struct GifCloser {
    GifFileType *gif;
    ~GifCloser() { DGifCloseFile(gif, NULL); }
};

// Reads an extension's data blocks up to the null block that marks the end; stopping earlier would
// leave the next record read in the middle of them. The blocks belong to giflib and are not freed
// here.
bool skipExtension(GifFileType *gif)
{
    int code;
    GifByteType *block;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK)
        return false;
    while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK)
            return false;
    return true;
}

// Passes over one image as compressed blocks, without decoding it. It has to follow
// DGifGetImageDesc for that image.
bool skipImage(GifFileType *gif)
{
    int codeSize;
    GifByteType *block;
    if (DGifGetCode(gif, &codeSize, &block) != GIF_OK)
        return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) != GIF_OK)
            return false;
    return true;
}

// Lets RLoadGIF choose the message that fits the failure; readImage leaves that to its caller.
enum Outcome { ReadOk, ReadError, NoMemory, TooLarge };

// Decodes the image whose descriptor was just read. *result is written only with ReadOk, and the
// caller then owns the image.
Outcome readImage(GifFileType *gif, RImage **result)
{
    const GifImageDesc &desc = gif->Image;
    ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    // Tested before the casts below, which would turn a negative size into a huge unsigned one.
    if (desc.Width <= 0 || desc.Height <= 0 || !map || !map->Colors)
        return ReadError;
    const unsigned width = (unsigned)desc.Width, height = (unsigned)desc.Height;
    // The limit comes before both allocations, since their sizes are taken from the file.
    if (!lumraSizeAllowed(width, height))
        return TooLarge;

    GifPixelType *line = (GifPixelType *)malloc(width);
    RImage *image = line ? RCreateImage(width, height, 0) : NULL;
    // Either allocation may have failed; free accepts null, so one exit serves both.
    if (!image) {
        free(line);
        return NoMemory;
    }

    // Interlaced rows arrive in four passes. At height 10 they are 0 and 8, then 4, then 2 and 6,
    // then 1, 3, 5, 7 and 9, so each row is written exactly once.
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; pass++) {
        unsigned first = desc.Interlace ? start[pass] : 0, by = desc.Interlace ? step[pass] : 1;
        for (unsigned y = first; y < height; y += by) {
            if (DGifGetLine(gif, line, (int)width) != GIF_OK) {
                free(line);
                RDestroyImage(image);
                return ReadError;
            }
            size_t offset = (size_t)y * width;
            for (unsigned x = 0; x < width; x++, offset++) {
                // Indices past the map's end come only from damaged files: black.
                GifColorType c = {0, 0, 0};
                if (line[x] < map->ColorCount)
                    c = map->Colors[line[x]];
                image->data[0][offset] = c.Red;
                image->data[1][offset] = c.Green;
                image->data[2][offset] = c.Blue;
            }
        }
    }
    free(line);
    *result = image;
    return ReadOk;
}

} // namespace

RImage *RLoadGIF(const char *file, int index)
{
    if (index < 0)
        index = 0;
    // Stands as the message when the terminator comes before the image asked for; a read or memory
    // failure replaces it.
    lumraSetError("file does not contain image of index %i", index);

    int error = 0;
    bool refused;
    int fd = lumraOpenImageFd(file, &refused);
    if (fd < 0) {
        // When the open was refused, the message already in place is kept.
        if (!refused)
            lumraSetError("could not load gif file");
        return NULL;
    }
    // giflib closes the descriptor, on failure as well.
    GifFileType *gif = DGifOpenFileHandle(fd, &error);
    if (!gif) {
        lumraSetError("could not load gif file");
        return NULL;
    }
    GifCloser closer{gif};

    int seen = 0;
    GifRecordType record;
    do {
        if (DGifGetRecordType(gif, &record) != GIF_OK)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            if (!skipExtension(gif))
                break;
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK)
                break;
            // Counts the images met so far: with index 2, seen is 0 and 1 for the two skipped
            // images and 2 for the one that is read.
            if (seen++ < index) {
                if (!skipImage(gif))
                    break;
                continue;
            }
            RImage *image = NULL;
            switch (readImage(gif, &image)) {
            case ReadOk:
                return image;
            case NoMemory:
                lumraSetError("out of memory while loading gif");
                return NULL;
            // gif->Image still holds the refused size here, because closer runs only once the
            // return is under way.
            case TooLarge:
                lumraSetTooLarge(file, (unsigned long)gif->Image.Width,
                                 (unsigned long)gif->Image.Height);
                return NULL;
            case ReadError:
                // Leaves only the switch; the break after it leaves the loop and so reaches the
                // general error message.
                break;
            }
            break;
        } else if (record == TERMINATE_RECORD_TYPE) {
            return NULL;
        } else {
            break;
        }
    } while (true);

    lumraSetError("error while loading gif");
    return NULL;
}

// Makes the same walk as RLoadGIF but stops at the descriptor. Neither the size limit nor the
// colour map is checked, so a true result does not promise that the image will load. The outputs
// are written only when it returns true.
bool lumraGIFSize(const char *file, int index, unsigned long *width, unsigned long *height)
{
    if (index < 0)
        index = 0;
    int error = 0;
    bool refused;
    int fd = lumraOpenImageFd(file, &refused);
    if (fd < 0) {
        if (!refused)
            lumraSetError("could not load gif file");
        return false;
    }
    GifFileType *gif = DGifOpenFileHandle(fd, &error);
    if (!gif) {
        lumraSetError("could not load gif file");
        return false;
    }
    GifCloser closer{gif};
    // The images before the one asked for are passed over as compressed
    // blocks; none is decoded.
    int seen = 0;
    GifRecordType record;
    while (DGifGetRecordType(gif, &record) == GIF_OK) {
        if (record == EXTENSION_RECORD_TYPE) {
            if (!skipExtension(gif))
                break;
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK)
                break;
            if (seen++ < index) {
                if (!skipImage(gif))
                    break;
                continue;
            }
            *width = gif->Image.Width > 0 ? (unsigned long)gif->Image.Width : 0;
            *height = gif->Image.Height > 0 ? (unsigned long)gif->Image.Height : 0;
            return true;
        } else if (record == TERMINATE_RECORD_TYPE) {
            lumraSetError("file does not contain image of index %i", index);
            return false;
        } else {
            break;
        }
    }
    // Reached when a record type cannot be read or is not one handled above, and when a descriptor
    // or skip fails.
    lumraSetError("error while loading gif");
    return false;
}
