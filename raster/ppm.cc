/* lumra's own reader of raw PPM (P6) and PGM (P5) files. */
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "raster/rloadint.h"

namespace {

// One integer as "%i" reads it: optional blanks, sign, base prefix.
bool readInt(const char *&p, long &value)
{
    // strtol changes errno only on failure, so it is cleared first to tell overflow from a stale
    // error. On failure p and value stay as they were; on success p stops just past the number, so
    // "640 480" yields 640 and the next call 480.
    char *end;
    errno = 0;
    long n = strtol(p, &end, 0);
    if (end == p || errno == ERANGE)
        return false;
    p = end;
    value = n;
    return true;
}

// Closes the stream on every return path. fclose needs a real stream, so it is set up only after
// the open has been checked.
struct FileCloser {
    FILE *f;
    ~FileCloser() { fclose(f); }
};

enum Header { HeaderOk, HeaderTruncated, HeaderCorrupted, HeaderUnknown };

// Expects the type, the size and the maximum value on separate lines and leaves the stream at the
// first sample byte, where RLoadPPM goes on reading. Width and height may come back zero or
// negative; callers must reject that.
Header readHeader(FILE *f, bool &grey, long &width, long &height, long &maxValue)
{
    char line[255];
    if (!fgets(line, sizeof(line), f))
        return HeaderTruncated;
    if (line[0] != 'P' || (line[1] != '5' && line[1] != '6'))
        return HeaderUnknown;
    grey = line[1] == '5';

    // Ends with the first line that is not a comment in the buffer, which must hold both width and
    // height.
    do {
        if (!fgets(line, sizeof(line), f))
            return HeaderTruncated;
    } while (line[0] == '#');
    const char *p = line;
    if (!readInt(p, width) || !readInt(p, height))
        return HeaderCorrupted;

    if (!fgets(line, sizeof(line), f))
        return HeaderTruncated;
    p = line;
    if (!readInt(p, maxValue) || maxValue < 1)
        return HeaderCorrupted;
    return HeaderOk;
}

} // namespace

RImage *RLoadPPM(const char *file)
{
    bool refused;
    FILE *f = lumraOpenImageFile(file, &refused);
    if (!f) {
        if (!refused)
            lumraSetError("could not open PPM file \"%s\"", file);
        return NULL;
    }
    FileCloser closer{f};

    bool grey = false;
    long width = 0, height = 0, maxValue = 0;
    switch (readHeader(f, grey, width, height, maxValue)) {
    case HeaderOk:
        break;
    case HeaderTruncated:
        lumraSetError("PPM file \"%s\" seems to be truncated", file);
        return NULL;
    case HeaderCorrupted:
        lumraSetError("PPM file \"%s\" seems to be corrupted", file);
        return NULL;
    case HeaderUnknown:
        lumraSetError("unknown PPM format in \"%s\"", file);
        return NULL;
    }
    // The signs are checked before the casts below, which would turn -1 into a huge unsigned size.
    // 65535 is the most a two-byte sample can hold.
    if (width <= 0 || height <= 0 || maxValue > 65535) {
        lumraSetError("PPM file \"%s\" seems to be corrupted", file);
        return NULL;
    }
    if (!lumraSizeAllowed((unsigned long)width, (unsigned long)height)) {
        lumraSetTooLarge(file, (unsigned long)width, (unsigned long)height);
        return NULL;
    }

    RImage *image = RCreateImage((unsigned)width, (unsigned)height, 0);
    if (!image) {
        lumraSetError("out of memory");
        return NULL;
    }

    // Samples above 255 come in two bytes, most significant first; the
    // image keeps the high byte.
    const size_t sampleBytes = maxValue > 255 ? 2 : 1;
    const size_t channels = grey ? 1 : 3;
    // For example, a colour row 100 pixels wide with a maximum of 65535 takes 100 * 3 * 2 = 600
    // bytes.
    const size_t rowBytes = (size_t)width * channels * sampleBytes;
    unsigned char *row = (unsigned char *)malloc(rowBytes);
    if (!row) {
        RDestroyImage(image);
        lumraSetError("out of memory");
        return NULL;
    }

    // The planes have no padding between rows, so one offset runs on through the whole image.
    size_t offset = 0;
    for (long y = 0; y < height; y++) {
        if (fread(row, 1, rowBytes, f) != rowBytes) {
            free(row);
            RDestroyImage(image);
            lumraSetError("PPM file \"%s\" seems to be truncated", file);
            return NULL;
        }
        const unsigned char *s = row;
        // A two-byte sample 0x12 0x34 stores 0x12 and moves s on by two.
        for (long x = 0; x < width; x++, offset++) {
            for (size_t c = 0; c < channels; c++, s += sampleBytes)
                image->data[c][offset] = *s;
        }
    }
    free(row);

    // Only the first plane was filled; copying it makes red, green and blue equal.
    if (grey) {
        const size_t plane = (size_t)width * (size_t)height;
        memcpy(image->data[1], image->data[0], plane);
        memcpy(image->data[2], image->data[0], plane);
    }
    return image;
}

// Reads only the header, and sets width and height only on success.
bool lumraPPMSize(const char *file, unsigned long *width, unsigned long *height)
{
    bool refused;
    FILE *f = lumraOpenImageFile(file, &refused);
    if (!f) {
        if (!refused)
            lumraSetError("could not open PPM file \"%s\"", file);
        return false;
    }
    FileCloser closer{f};
    bool grey = false;
    long w = 0, h = 0, maxValue = 0;
    if (readHeader(f, grey, w, h, maxValue) != HeaderOk || w <= 0 || h <= 0) {
        lumraSetError("PPM file \"%s\" seems to be corrupted", file);
        return false;
    }
    *width = (unsigned long)w;
    *height = (unsigned long)h;
    return true;
}
