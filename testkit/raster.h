/* Test support for the rendering-context and conversion tests: servers of
 * a given depth and visual class, attribute records, seeded images and the
 * reading back of drawables. Header only: only the tests that link the
 * raster library include it. */
#ifndef CORVANE_TESTKIT_RASTER_H
#define CORVANE_TESTKIT_RASTER_H

#include "testkit/testkit.h"

#include "raster/rcontext.h"

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace testkit {

// A private server whose default visual has the given depth and class; an
// extra argument list can add screens or drop extensions.
template <int Depth, int Class> class On : public XTest {
  protected:
    XvfbOptions serverOptions() override
    {
        XvfbOptions o;
        o.width = 64;
        o.height = 64;
        o.depth = Depth;
        o.visualClass = Class;
        return o;
    }
    void TearDown() override
    {
        for (RContext *c : contexts)
            RDestroyContext(c);
        contexts.clear();
        XTest::TearDown();
    }
    // A context that the fixture destroys at the end of the test.
    RContext *context(const RContextAttributes *a, int screen = 0)
    {
        RContext *c = RCreateContext(dpy, screen, a);
        if (c)
            contexts.push_back(c);
        return c;
    }
    std::vector<RContext *> contexts;
};

struct ContextDeleter {
    void operator()(RContext *c) const { RDestroyContext(c); }
};
// A context released at the end of the scope (before the next one of a loop
// takes its colour cells).
using ContextPtr = std::unique_ptr<RContext, ContextDeleter>;

inline RContextAttributes attributes(int flags, int renderMode, int colorsPerChannel)
{
    RContextAttributes a = {};
    a.flags = flags | RC_RenderMode | RC_ColorsPerChannel;
    a.renderMode = renderMode;
    a.colorsPerChannel = colorsPerChannel;
    a.reserved = 1;
    return a;
}

// An image destroyed at the end of the scope.
struct Image {
    RImage *image = nullptr;
    explicit Image(RImage *i) : image(i) {}
    Image(unsigned w, unsigned h, bool alpha) : image(RCreateImage(w, h, alpha)) {}
    ~Image()
    {
        if (image)
            RDestroyImage(image);
    }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    RImage *operator->() const { return image; }
    operator RImage *() const { return image; }
    void set(unsigned x, unsigned y, RColor c)
    {
        size_t i = size_t(y) * image->width + x;
        image->data[0][i] = c.red;
        image->data[1][i] = c.green;
        image->data[2][i] = c.blue;
        if (image->data[3])
            image->data[3][i] = c.alpha;
    }
    RColor at(unsigned x, unsigned y) const
    {
        size_t i = size_t(y) * image->width + x;
        RColor c = {image->data[0][i], image->data[1][i], image->data[2][i],
                    (unsigned char)(image->data[3] ? image->data[3][i] : 255)};
        return c;
    }
};

inline RImage *randomImage(unsigned w, unsigned h, bool alpha, unsigned seed)
{
    RImage *img = RCreateImage(w, h, alpha);
    std::mt19937 gen(seed);
    for (int c = 0; c < (alpha ? 4 : 3); c++)
        for (size_t i = 0; i < size_t(w) * h; i++)
            img->data[c][i] = (unsigned char)(gen() & 0xff);
    return img;
}

// All pixel values of a drawable, row by row.
inline std::vector<unsigned long> readPixels(Display *dpy, Drawable d, unsigned w, unsigned h)
{
    std::vector<unsigned long> out;
    XImage *x = XGetImage(dpy, d, 0, 0, w, h, AllPlanes, ZPixmap);
    if (!x)
        return out;
    for (unsigned y = 0; y < h; y++)
        for (unsigned xx = 0; xx < w; xx++)
            out.push_back(XGetPixel(x, int(xx), int(y)));
    XDestroyImage(x);
    return out;
}

// Ignores X errors while alive (for requests that are meant to fail) and
// counts them.
struct IgnoreXErrors {
    static inline int count = 0;
    static int ignore(Display *, XErrorEvent *)
    {
        count++;
        return 0;
    }
    int (*old)(Display *, XErrorEvent *);
    Display *dpy;
    explicit IgnoreXErrors(Display *d) : dpy(d)
    {
        XSync(dpy, False);
        count = 0;
        old = XSetErrorHandler(ignore);
    }
    int errors()
    {
        XSync(dpy, False);
        return count;
    }
    ~IgnoreXErrors()
    {
        XSync(dpy, False);
        XSetErrorHandler(old);
    }
};

} // namespace testkit

#endif
