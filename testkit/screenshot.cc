/* Pictures of windows as PNG files below the build tree, read back from
 * the server pixel by pixel whatever its visual. */
#include "testkit/screenshot.h"

#include <gtest/gtest.h>

#include "raster/imagewriters.h"

#include <X11/Xutil.h>
#include <errno.h>
#include <sys/stat.h>

#include <vector>

#ifndef CORVANE_SCREENSHOT_DIR
#define CORVANE_SCREENSHOT_DIR "screenshots"
#endif

namespace testkit {

std::string screenshotDir()
{
    return CORVANE_SCREENSHOT_DIR;
}

namespace {

// Makes each prefix of path that ends before a '/' or at its end, so "a/b" makes "a" and then
// "a/b". Starting at 1 keeps the empty prefix of an absolute path from reaching mkdir. A part that
// exists already counts as made.
bool makeDirs(const std::string &path)
{
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/')
            continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Scales one colour field of a pixel to 0..255, rounding to nearest. With mask 0xf800 the shift is
// 11 and max is 31, so a field of 16 gives (16 * 255 + 15) / 31 = 132. An empty mask has to return
// early: __builtin_ctzl is undefined for 0 and max would be a zero divisor.
unsigned char channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long max = mask >> shift;
    return (unsigned char)((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

} // namespace

bool saveScreenshot(Display *dpy, Window window, const std::string &name)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, window, &attributes)) {
        ADD_FAILURE() << "screenshot " << name << ": no window " << window;
        return false;
    }
    unsigned width = (unsigned)attributes.width, height = (unsigned)attributes.height;
    XImage *image = XGetImage(dpy, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) {
        ADD_FAILURE() << "screenshot " << name << ": the window cannot be read (unmapped?)";
        return false;
    }

    Visual *visual = attributes.visual;
    std::vector<unsigned char> rgb((size_t)width * height * 3);
    // Filled only for visuals whose pixels are colormap indices: one entry per pixel in row order,
    // so that cells[i] belongs to the three bytes at rgb[i * 3].
    std::vector<XColor> cells;
    bool direct = visual->c_class == TrueColor || visual->c_class == DirectColor;
    for (unsigned y = 0; y < height; y++) {
        for (unsigned x = 0; x < width; x++) {
            unsigned long pixel = XGetPixel(image, (int)x, (int)y);
            unsigned char *out = &rgb[((size_t)y * width + x) * 3];
            if (direct) {
                out[0] = channel(pixel, visual->red_mask);
                out[1] = channel(pixel, visual->green_mask);
                out[2] = channel(pixel, visual->blue_mask);
                continue;
            }
            XColor color;
            color.pixel = pixel;
            cells.push_back(color);
        }
    }
    XDestroyImage(image);
    // All the pixels are looked up in one request, not one round trip each. The server answers
    // with 16-bit components, of which the high byte is kept: 0xffff becomes 255.
    if (!direct && !cells.empty()) {
        XQueryColors(dpy, attributes.colormap, cells.data(), (int)cells.size());
        for (size_t i = 0; i < cells.size(); i++) {
            rgb[i * 3] = (unsigned char)(cells[i].red >> 8);
            rgb[i * 3 + 1] = (unsigned char)(cells[i].green >> 8);
            rgb[i * 3 + 2] = (unsigned char)(cells[i].blue >> 8);
        }
    }

    // With its slashes replaced, the name adds no directory level below the one that makeDirs
    // prepares.
    std::string file = name;
    for (char &c : file)
        if (c == '/')
            c = '_';
    std::string dir = screenshotDir();
    if (!makeDirs(dir)) {
        ADD_FAILURE() << "screenshot " << name << ": cannot make " << dir;
        return false;
    }
    std::string path = dir + "/" + file + ".png";
    if (!imagewriters::writeSimplePNG(path, width, height, false, rgb)) {
        ADD_FAILURE() << "screenshot " << name << ": cannot write " << path;
        return false;
    }
    return true;
}

} // namespace testkit
