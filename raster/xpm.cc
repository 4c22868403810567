/* lumra's XPM reading through libXpm: XPM files and XPM data compiled into
 * a program. The colour names are resolved in the context's colormap. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <X11/Xlib.h>
#include <X11/xpm.h>

#include "raster/rcontext.h"
#include "raster/rloadint.h"

namespace {

// libXpm allocates for the header's numbers before it looks at the pixels;
// these bounds keep a hostile header from asking for more than an image of
// the allowed size could need.
const unsigned long maxColors = 1UL << 18;
const unsigned long maxCharsPerPixel = 31;
// Files larger than this are not XPM images that lumra will make.
const long maxFileBytes = 256L << 20;

// The "*/" that closes a comment whose text starts at p, or null.
const char *commentEnd(const char *p, const char *end)
{
    for (const char *q = p; q + 1 < end; q++)
        if (q[0] == '*' && q[1] == '/')
            return q;
    return NULL;
}

// Skips blanks and C comments the way libXpm does between strings.
const char *skipComments(const char *p, const char *end)
{
    while (p < end) {
        if (p + 1 < end && p[0] == '/' && p[1] == '*') {
            const char *close = commentEnd(p + 2, end);
            // An unclosed comment is no comment to libXpm either: its
            // values line may follow, so the scan goes on past the "/*".
            p = close ? close + 2 : p + 2;
        } else if (*p == '"') {
            return p;
        } else {
            p++;
        }
    }
    return end;
}

enum HeaderCheck { HeaderFine, HeaderTooLarge };

// Looks at the values line "width height ncolors cpp" before libXpm does.
// Lines that cannot be read are left to libXpm to refuse.
HeaderCheck checkValues(const char *values, size_t length)
{
    char line[128];
    if (length >= sizeof(line))
        length = sizeof(line) - 1;
    memcpy(line, values, length);
    line[length] = 0;
    unsigned long width, height, colors, cpp;
    if (sscanf(line, "%lu %lu %lu %lu", &width, &height, &colors, &cpp) != 4)
        return HeaderFine;
    if (width == 0 || height == 0)
        return HeaderFine; // "Size too weird" after parsing
    if (!lumraSizeAllowed(width, height) || colors > maxColors || cpp > maxCharsPerPixel)
        return HeaderTooLarge;
    return HeaderFine;
}

HeaderCheck checkString(const char *p, const char *end)
{
    if (p >= end)
        return HeaderFine;
    // libXpm reads the numbers of an unterminated string too.
    const char *close = (const char *)memchr(p + 1, '"', (size_t)(end - p - 1));
    if (!close)
        close = end;
    return checkValues(p + 1, (size_t)(close - p - 1));
}

// libXpm's own idea of where comments are may differ from ours on broken
// files, so both candidates for the values line are checked: the first
// string after the comments, and the first string of all.
HeaderCheck checkBuffer(const char *buffer, size_t length)
{
    const char *end = buffer + length;
    const char *p = buffer;
    if (length >= 9 && memcmp(buffer, "/* XPM */", 9) == 0)
        p += 9;
    if (checkString(skipComments(p, end), end) == HeaderTooLarge)
        return HeaderTooLarge;
    const char *first = (const char *)memchr(buffer, '"', length);
    return first ? checkString(first, end) : HeaderFine;
}

// libXpm reads a buffer without looking for its end: a text that stops
// before the strings its values line promises, inside a comment between
// them, or without any string at all makes it read past the buffer. The
// strings are counted here the way libXpm finds them in a C-style XPM
// (between double quotes, with comments only between strings), and a text
// that does not hold all it promises is refused before libXpm sees it.
bool structureComplete(const char *p, const char *end)
{
    auto next = [&](const char **text, size_t *length) {
        while (p < end) {
            if (*p == '/' && p + 1 < end && p[1] == '*') {
                // Here an unclosed comment is refused: libXpm would read
                // past the end looking for its close.
                const char *close = commentEnd(p + 2, end);
                if (!close)
                    return false;
                p = close + 2;
            } else if (*p == '"') {
                const char *close = (const char *)memchr(p + 1, '"', (size_t)(end - p - 1));
                if (!close)
                    return false;
                *text = p + 1;
                *length = (size_t)(close - p - 1);
                p = close + 1;
                return true;
            } else {
                p++;
            }
        }
        return false;
    };
    const char *text;
    size_t length;
    if (!next(&text, &length))
        return false;
    char line[128];
    size_t keep = length < sizeof(line) ? length : sizeof(line) - 1;
    memcpy(line, text, keep);
    line[keep] = 0;
    unsigned long width, height, colors, cpp;
    if (sscanf(line, "%lu %lu %lu %lu", &width, &height, &colors, &cpp) != 4)
        return false;
    bool extensions = strstr(line, "XPMEXT") != NULL;
    // The header check has bounded these already.
    for (unsigned long i = 0; i < colors; i++)
        if (!next(&text, &length) || length < cpp)
            return false;
    const unsigned long long row = (unsigned long long)width * cpp;
    for (unsigned long y = 0; y < height; y++)
        if (!next(&text, &length) || length < row)
            return false;
    if (extensions) {
        for (;;) {
            if (!next(&text, &length))
                return false;
            if (length >= 9 && memcmp(text, "XPMENDEXT", 9) == 0)
                break;
        }
    }
    return true;
}

// The whole file as one NUL-terminated buffer, or null; *refused as
// lumraOpenImageFile sets it.
char *readWhole(const char *file, bool *refused)
{
    FILE *f = lumraOpenImageFile(file, refused);
    if (!f)
        return NULL;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || st.st_size > maxFileBytes) {
        fclose(f);
        return NULL;
    }
    size_t size = (size_t)st.st_size;
    char *buffer = (char *)malloc(size + 1);
    if (!buffer) {
        fclose(f);
        return NULL;
    }
    size_t got = fread(buffer, 1, size, f);
    fclose(f);
    buffer[got] = 0;
    return buffer;
}

const char *visualValue(const XpmColor &entry)
{
    if (entry.c_color)
        return entry.c_color;
    if (entry.g_color)
        return entry.g_color;
    if (entry.g4_color)
        return entry.g4_color;
    return entry.m_color;
}

struct Messages {
    const char *load;   // the library refused the data
    const char *weird;  // a zero or oversized image
    const char *memory; // the colour tables
    const char *name;   // the file name, or null for data
};

void fail(const char *format, const char *name)
{
    if (name)
        lumraSetError(format, name);
    else
        lumraSetError("%s", format);
}

RImage *convert(RContext *context, XpmImage &xpm, const Messages &m)
{
    if (xpm.width == 0 || xpm.height == 0 || !lumraSizeAllowed(xpm.width, xpm.height)) {
        fail(m.weird, m.name);
        return NULL;
    }
    if (xpm.ncolors == 0 || !xpm.colorTable) {
        fail(m.load, m.name);
        return NULL;
    }

    RImage *image = RCreateImage(xpm.width, xpm.height, 1);
    if (!image) {
        lumraAppendError(":could not create RImage");
        return NULL;
    }

    unsigned char *tables = (unsigned char *)malloc((size_t)xpm.ncolors * 3);
    if (!tables) {
        RDestroyImage(image);
        fail(m.memory, m.name);
        return NULL;
    }
    unsigned char *red = tables, *green = tables + xpm.ncolors, *blue = tables + 2 * xpm.ncolors;

    long transparent = -1;
    for (unsigned i = 0; i < xpm.ncolors; i++) {
        const char *value = visualValue(xpm.colorTable[i]);
        unsigned char rgb[3] = {190, 190, 190};
        // libXpm takes the transparent colour's name in any case.
        if (value && strcasecmp(value, "None") == 0) {
            rgb[0] = rgb[1] = rgb[2] = 0;
            transparent = i;
        } else if (value && !lumraParseColor(context, value, rgb)) {
            rgb[0] = rgb[1] = rgb[2] = 190;
        }
        red[i] = rgb[0];
        green[i] = rgb[1];
        blue[i] = rgb[2];
    }

    const size_t count = (size_t)xpm.width * xpm.height;
    for (size_t p = 0; p < count; p++) {
        unsigned entry = xpm.data[p];
        if (entry >= xpm.ncolors) { // libXpm never yields these; stay inside the tables
            image->data[0][p] = image->data[1][p] = image->data[2][p] = 190;
            image->data[3][p] = 255;
            continue;
        }
        image->data[0][p] = red[entry];
        image->data[1][p] = green[entry];
        image->data[2][p] = blue[entry];
        image->data[3][p] = (long)entry == transparent ? 0 : 255;
    }
    free(tables);
    return image;
}

} // namespace

RImage *RLoadXPM(RContext *context, const char *file)
{
    const Messages m = {"error loading XPM file \"%s\"",
                        "can't load XPM file \"%s\". Size too weird",
                        "out of memory while loading file \"%s\"", file};
    // The file is read here and handed to libXpm as a buffer, so that libXpm
    // never starts a decompressor because of the file's name.
    bool refused;
    char *buffer = readWhole(file, &refused);
    if (!buffer) {
        if (!refused)
            fail(m.load, file);
        return NULL;
    }
    size_t length = strlen(buffer);
    if (checkBuffer(buffer, length) == HeaderTooLarge) {
        free(buffer);
        fail(m.weird, file);
        return NULL;
    }
    if (!structureComplete(buffer, buffer + length)) {
        free(buffer);
        fail(m.load, file);
        return NULL;
    }
    XpmImage xpm;
    memset(&xpm, 0, sizeof(xpm));
    int status = XpmCreateXpmImageFromBuffer(buffer, &xpm, NULL);
    free(buffer);
    if (status != XpmSuccess) {
        fail(m.load, file);
        return NULL;
    }
    RImage *image = convert(context, xpm, m);
    XpmFreeXpmImage(&xpm);
    return image;
}

RImage *RCreateImageFromXPMData(RContext *context, char **data)
{
    const Messages m = {"error converting XPM data", "can't convert XPM data. Size too weird",
                        "out of memory while converting XPM data", NULL};
    RErrorText[0] = 0;
    if (!data || !data[0]) {
        fail(m.load, NULL);
        return NULL;
    }
    if (checkValues(data[0], strlen(data[0])) == HeaderTooLarge) {
        fail(m.weird, NULL);
        return NULL;
    }
    XpmImage xpm;
    memset(&xpm, 0, sizeof(xpm));
    if (XpmCreateXpmImageFromData(data, &xpm, NULL) != XpmSuccess) {
        fail(m.load, NULL);
        return NULL;
    }
    RImage *image = convert(context, xpm, m);
    XpmFreeXpmImage(&xpm);
    return image;
}

// ---- colours of the context ----

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "#RGB", "#RRGGBB", "#RRRGGGBBB", "#RRRRGGGGBBBB" as Xlib reads them.
bool parseNumeric(const char *spec, unsigned char rgb[3])
{
    if (spec[0] != '#')
        return false;
    size_t n = strlen(spec + 1);
    if (n == 0 || n % 3 != 0 || n > 12)
        return false;
    size_t digits = n / 3;
    for (int c = 0; c < 3; c++) {
        unsigned value = 0;
        for (size_t d = 0; d < digits; d++) {
            int h = hexDigit(spec[1 + c * digits + d]);
            if (h < 0)
                return false;
            value = value << 4 | (unsigned)h;
        }
        // Xlib puts the digits in the high bits of a 16-bit value.
        value <<= 4 * (4 - digits);
        rgb[c] = (unsigned char)(value >> 8);
    }
    return true;
}

} // namespace

bool lumraParseColor(RContext *context, const char *spec, unsigned char rgb[3])
{
    if (!context || !context->display)
        return parseNumeric(spec, rgb);
    XColor color;
    if (!XParseColor(context->display, context->colormap, spec, &color))
        return false;
    rgb[0] = (unsigned char)(color.red >> 8);
    rgb[1] = (unsigned char)(color.green >> 8);
    rgb[2] = (unsigned char)(color.blue >> 8);
    return true;
}

bool lumraXPMSize(const char *file, unsigned long *width, unsigned long *height)
{
    bool refused;
    FILE *f = lumraOpenImageFile(file, &refused);
    if (!f) {
        if (!refused)
            lumraSetError("error loading XPM file \"%s\"", file);
        return false;
    }
    // The values line comes before the colours and the pixels; a file
    // whose first strings lie beyond this much comment is no icon.
    const size_t headBytes = 64 * 1024;
    char *head = (char *)malloc(headBytes + 1);
    if (!head) {
        fclose(f);
        lumraSetError("out of memory");
        return false;
    }
    size_t length = fread(head, 1, headBytes, f);
    fclose(f);
    head[length] = 0;
    const char *end = head + length;
    const char *p = head;
    if (length >= 9 && memcmp(head, "/* XPM */", 9) == 0)
        p += 9;
    p = skipComments(p, end);
    bool found = false;
    if (p < end) {
        char line[128];
        const char *close = (const char *)memchr(p + 1, '"', (size_t)(end - p - 1));
        size_t keep = close ? (size_t)(close - p - 1) : (size_t)(end - p - 1);
        if (keep >= sizeof(line))
            keep = sizeof(line) - 1;
        memcpy(line, p + 1, keep);
        line[keep] = 0;
        found = sscanf(line, "%lu %lu", width, height) == 2;
    }
    free(head);
    if (!found) {
        lumraSetError("error loading XPM file \"%s\"", file);
        return false;
    }
    return true;
}
