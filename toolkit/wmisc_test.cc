// The shared drawing: every relief's lines read back pixel by pixel, text
// broken into lines (blanks, cut words, newlines, UTF-8 characters) and
// aligned, and the paint of a view with text and an image in every
// position.
#include "testkit/screenshot.h"
#include "testkit/toolkit.h"

#include <locale.h>
#include <string.h>

#include <string>

using testkit::ToolkitTest;

namespace {

class DrawingTest : public ToolkitTest {
  protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        if (HasFatalFailure())
            return;
        font = KVCreateFontSet(screen, "fixed");
        ASSERT_NE(font, nullptr);
        red = KVCreateRGBColor(screen, 0xffff, 0, 0, false);
        ASSERT_NE(red, nullptr);
    }
    void TearDown() override
    {
        if (window)
            KVDestroyWidget(window);
        if (red)
            KVReleaseColor(red);
        if (font)
            KVReleaseFont(font);
        ToolkitTest::TearDown();
    }

    unsigned long pixel(Drawable d, int x, int y)
    {
        XImage *image = XGetImage(dpy, d, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return ~0ul;
        unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return value;
    }

    Pixmap filledPixmap(unsigned width, unsigned height, KVColor *color)
    {
        Pixmap pixmap =
            XCreatePixmap(dpy, DefaultRootWindow(dpy), width, height, (unsigned)screen->depth);
        KVPaintColorRectangle(color, pixmap, 0, 0, width, height);
        return pixmap;
    }

    // The columns (first, last) holding a pixel of colour ink in columns
    // [left, right) and rows [top, bottom) of d; (-1, -1) when there is none.
    std::pair<int, int> inkColumns(Drawable d, int left, int right, int top, int bottom,
                                   unsigned long ink)
    {
        std::pair<int, int> found{-1, -1};
        XImage *image = XGetImage(dpy, d, left, top, (unsigned)(right - left),
                                  (unsigned)(bottom - top), AllPlanes, ZPixmap);
        if (!image)
            return found;
        for (int x = 0; x < right - left; x++)
            for (int y = 0; y < bottom - top; y++)
                if (XGetPixel(image, x, y) == ink) {
                    if (found.first < 0)
                        found.first = left + x;
                    found.second = left + x;
                }
        XDestroyImage(image);
        return found;
    }
    std::pair<int, int> inkColumns(Drawable d, int width, int top, int bottom, unsigned long ink)
    {
        return inkColumns(d, 0, width, top, bottom, ink);
    }

    // The first and last rows holding ink in columns [left, right) of d.
    std::pair<int, int> inkRows(Drawable d, int left, int right, int height, unsigned long ink)
    {
        std::pair<int, int> found{-1, -1};
        for (int y = 0; y < height; y++)
            if (inkColumns(d, left, right, y, y + 1, ink).first >= 0) {
                if (found.first < 0)
                    found.first = y;
                found.second = y;
            }
        return found;
    }

    // The number of distinct bands of rows of d holding ink.
    int inkBands(Drawable d, int width, int height, unsigned long ink)
    {
        XImage *image =
            XGetImage(dpy, d, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        int bands = 0;
        bool inBand = false;
        for (int y = 0; y < height; y++) {
            bool any = false;
            for (int x = 0; x < width && !any; x++)
                any = XGetPixel(image, x, y) == ink;
            if (any && !inBand)
                bands++;
            inBand = any;
        }
        XDestroyImage(image);
        return bands;
    }

    // A mapped view of the given size in a new mapped window.
    KVView *mappedView(unsigned width, unsigned height)
    {
        window = KVCreateWindow(screen, "drawingTest");
        KVResizeWidget(window, width + 20, height + 20);
        KVView *view = W_CreateView(W_VIEW(window));
        W_ResizeView(view, width, height);
        W_MoveView(view, 10, 10);
        KVRealizeWidget(window);
        KVMapWidget(window);
        W_MapView(view);
        XSync(dpy, False);
        return view;
    }

    unsigned long white() { return KVColorPixel(screen->white); }
    unsigned long black() { return KVColorPixel(screen->black); }
    unsigned long gray() { return KVColorPixel(screen->gray); }
    unsigned long darkGray() { return KVColorPixel(screen->darkGray); }

    KVFont *font = nullptr;
    KVColor *red = nullptr;
    KVWindow *window = nullptr;
};

TEST_F(DrawingTest, EachReliefDrawsItsFourColours)
{
    const unsigned long R = KVColorPixel(red);
    struct Case {
        int relief;
        // outer top, inner top, outer bottom, inner bottom (the same on the
        // left and right sides respectively)
        unsigned long t1, t2, b1, b2;
    } cases[] = {
        {KVRFlat, R, R, R, R},
        {KVRSimple, black(), R, black(), R},
        {KVRRaised, white(), R, black(), darkGray()},
        {KVRSunken, darkGray(), black(), white(), gray()},
        {KVRGroove, darkGray(), white(), white(), darkGray()},
        {KVRRidge, white(), darkGray(), darkGray(), white()},
    };
    const int x = 3, y = 4, w = 20, h = 12;
    for (const Case &c : cases) {
        Pixmap pixmap = filledPixmap(30, 20, red);
        KVDrawRelief(screen, pixmap, x, y, w, h, c.relief);
        SCOPED_TRACE("relief " + std::to_string(c.relief));
        EXPECT_EQ(pixel(pixmap, x + w / 2, y), c.t1) << "top";
        EXPECT_EQ(pixel(pixmap, x, y + h / 2), c.t1) << "left";
        EXPECT_EQ(pixel(pixmap, x + w / 2, y + 1), c.t2) << "inner top";
        EXPECT_EQ(pixel(pixmap, x + 1, y + h / 2), c.t2) << "inner left";
        EXPECT_EQ(pixel(pixmap, x + w / 2, y + h - 1), c.b1) << "bottom";
        EXPECT_EQ(pixel(pixmap, x + w - 1, y + h / 2), c.b1) << "right";
        if (c.relief != KVRSimple) {
            EXPECT_EQ(pixel(pixmap, x + w / 2, y + h - 2), c.b2) << "inner bottom";
            EXPECT_EQ(pixel(pixmap, x + w - 2, y + h / 2), c.b2) << "inner right";
        }
        // The inside and the outside are left alone.
        EXPECT_EQ(pixel(pixmap, x + w / 2, y + h / 2), R);
        EXPECT_EQ(pixel(pixmap, x - 1, y - 1), R);
        EXPECT_EQ(pixel(pixmap, x + w, y + h), R);
        // Bottom and right are drawn last: they own the far corners.
        if (c.relief >= KVRRaised) {
            EXPECT_EQ(pixel(pixmap, x + w - 1, y), c.b1) << "top-right corner";
            EXPECT_EQ(pixel(pixmap, x, y + h - 1), c.b1) << "bottom-left corner";
        }
        XFreePixmap(dpy, pixmap);
    }
}

TEST_F(DrawingTest, ReliefOfTinyRectanglesStaysInside)
{
    for (int relief = KVRSimple; relief <= KVRRidge; relief++) {
        for (unsigned size : {1u, 2u, 3u}) {
            Pixmap pixmap = filledPixmap(10, 10, red);
            KVDrawRelief(screen, pixmap, 4, 4, size, size, relief);
            if (size > 1 || relief != KVRSimple) {
                EXPECT_NE(pixel(pixmap, 4, 4), KVColorPixel(red)) << relief << " " << size;
            }
            EXPECT_EQ(pixel(pixmap, 4 + (int)size, 4 + (int)size), KVColorPixel(red));
            EXPECT_EQ(pixel(pixmap, 3, 3), KVColorPixel(red));
            XFreePixmap(dpy, pixmap);
        }
    }
    Pixmap pixmap = filledPixmap(10, 10, red);
    KVDrawRelief(screen, pixmap, 4, 4, 0, 0, KVRRaised); // nothing to draw
    EXPECT_EQ(pixel(pixmap, 4, 4), KVColorPixel(red));
    XFreePixmap(dpy, pixmap);
}

TEST_F(DrawingTest, TextIsBrokenIntoLines)
{
    const int cw = KVWidthOfString(font, "m", 1); // "fixed" is a fixed-width font
    const int fh = (int)KVFontHeight(font);
    ASSERT_GT(cw, 0);
    struct Case {
        const char *text;
        int widthInChars;
        bool wrap;
        int lines;
    } cases[] = {
        {"", 10, true, 0},          {"a b", 10, true, 1}, // fits
        {"a b", 2, true, 2},                              // breaks after the blank
        {"abcdefgh", 3, true, 3},                         // a word wider than the width is cut
        {"abcdefgh", 3, false, 1},                        // without wrapping only newlines break
        {"ab\ncd", 10, false, 2},                         // the newline breaks and is eaten
        {"ab\n\ncd", 10, false, 3},                       // an empty line between
        {"ab\n", 10, true, 1},      {"one two three", 8, true, 2}, // "one two " and "three"
        {"x", 0, true, 1}, // a first character is taken even when too wide
    };
    for (const Case &c : cases)
        EXPECT_EQ(KVTextHeight(font, c.text, c.widthInChars * cw, c.wrap), c.lines * fh)
            << '"' << c.text << "\" in " << c.widthInChars << (c.wrap ? " wrapping" : "");
    EXPECT_EQ(KVTextHeight(font, nullptr, 10, true), 0);
}

TEST_F(DrawingTest, TextIsMeasuredAndBrokenByUtf8Characters)
{
    const char *old = setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    struct Font {
        const char *name;
        const char *locale; // the locale a font set is made in; null: a plain font
    } fonts[] = {
        {"-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso10646-1", "C.UTF-8"},
        {"-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso10646-1", nullptr},
        {"-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso8859-1", nullptr},
        // a font set of a locale without the characters: each shows as '?'
        {"-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso8859-1", "C"},
    };
    const char *e4 = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"; // four e-acute
    for (const Font &f : fonts) {
        SCOPED_TRACE(std::string(f.name) + " in " + (f.locale ? f.locale : "a plain font"));
        if (f.locale && (!setlocale(LC_CTYPE, f.locale) || !XSupportsLocale())) {
            setlocale(LC_CTYPE, saved.c_str());
            continue;
        }
        KVFont *u = f.locale ? KVCreateFontSet(screen, f.name) : KVCreateNormalFont(screen, f.name);
        ASSERT_NE(u, nullptr);
        const int cw = KVWidthOfString(u, "e", 1), fh = (int)KVFontHeight(u);
        // one character of two bytes is one glyph
        EXPECT_EQ(KVWidthOfString(u, "\xc3\xa9", 2), cw);
        EXPECT_EQ(KVWidthOfString(u, e4, 8), 4 * cw);
        EXPECT_EQ(KVTextHeight(u, e4, 3 * cw, true), 2 * fh);
        EXPECT_EQ(KVTextHeight(u, e4, 4 * cw, true), fh);
        // the first line holds whole characters: three of them
        Pixmap pixmap = filledPixmap((unsigned)(10 * cw), (unsigned)(3 * fh), screen->white);
        KVPaintText(screen->rootView, pixmap, u, 0, 0, 3 * cw, KVTALeft, screen->black, true, e4,
                    8);
        auto first = inkColumns(pixmap, 10 * cw, 0, fh, black());
        auto second = inkColumns(pixmap, 10 * cw, fh, 2 * fh, black());
        EXPECT_GT(first.second, 2 * cw);
        EXPECT_LT(first.second, 3 * cw);
        EXPECT_GE(second.first, 0);
        EXPECT_LT(second.second, cw);
        XFreePixmap(dpy, pixmap);
        // Bytes that are no UTF-8 are characters of their own (a plain font
        // shows each as '?'); a character cut by the end is one too.
        int stray = KVTextHeight(u, "\xff\xfe\xc3", cw, true);
        if (!f.locale || strcmp(f.locale, "C") == 0) {
            EXPECT_EQ(stray, 3 * fh);
            EXPECT_EQ(KVWidthOfString(u, "\xff\xfe\xc3", 3), KVWidthOfString(u, "???", 3));
        }
        KVReleaseFont(u);
        setlocale(LC_CTYPE, saved.c_str());
    }
}

TEST_F(DrawingTest, TextIsAlignedAndCutToItsWidth)
{
    const int cw = KVWidthOfString(font, "m", 1);
    const int fh = (int)KVFontHeight(font);
    const int x = 10, width = 12 * cw;
    KVView *view = screen->rootView; // pixmaps smaller than the root: nothing is cut
    struct Case {
        int alignment;
        int firstMin, firstMax; // where the ink of "mm" may start
    } cases[] = {
        {KVTALeft, x, x + cw / 2},
        {KVTARight, x + width - 2 * cw, x + width - 2 * cw + cw / 2},
        {KVTACenter, x + width / 2 - cw, x + width / 2 - cw + cw / 2},
        {KVTAJustified, x + width / 2 - cw, x + width / 2 - cw + cw / 2},
    };
    for (const Case &c : cases) {
        Pixmap pixmap = filledPixmap((unsigned)(width + 2 * x), (unsigned)fh * 3, screen->white);
        KVPaintText(view, pixmap, font, x, fh, width, c.alignment, screen->black, true, "mm", 2);
        auto ink = inkColumns(pixmap, width + 2 * x, 0, fh * 3, black());
        EXPECT_GE(ink.first, c.firstMin) << "alignment " << c.alignment;
        EXPECT_LE(ink.first, c.firstMax) << "alignment " << c.alignment;
        // nothing above the given y
        EXPECT_EQ(inkColumns(pixmap, width + 2 * x, 0, fh, black()).first, -1);
        XFreePixmap(dpy, pixmap);
    }

    // A long word wraps into lines that stay within the width; without
    // wrapping it runs on in one line.
    Pixmap pixmap = filledPixmap((unsigned)(40 * cw), (unsigned)fh * 6, screen->white);
    KVPaintText(view, pixmap, font, 0, 0, 4 * cw, KVTALeft, screen->black, true, "mmmmmmmmmm", 10);
    EXPECT_EQ(inkBands(pixmap, 40 * cw, fh * 6, black()), 3);
    EXPECT_LE(inkColumns(pixmap, 40 * cw, 0, fh * 6, black()).second, 4 * cw);
    XFreePixmap(dpy, pixmap);
    pixmap = filledPixmap((unsigned)(40 * cw), (unsigned)fh * 6, screen->white);
    KVPaintText(view, pixmap, font, 0, 0, 4 * cw, KVTALeft, screen->black, false, "mmmmmmmmmm", 10);
    EXPECT_EQ(inkBands(pixmap, 40 * cw, fh * 6, black()), 1);
    EXPECT_GT(inkColumns(pixmap, 40 * cw, 0, fh * 6, black()).second, 8 * cw);
    // The length given is what is drawn.
    XFreePixmap(dpy, pixmap);
    pixmap = filledPixmap((unsigned)(40 * cw), (unsigned)fh * 2, screen->white);
    KVPaintText(view, pixmap, font, 0, 0, 40 * cw, KVTALeft, screen->black, false, "mmmmmmmmmm", 2);
    EXPECT_LT(inkColumns(pixmap, 40 * cw, 0, fh * 2, black()).second, 2 * cw);
    XFreePixmap(dpy, pixmap);
}

TEST_F(DrawingTest, OnlyTheLinesInsideTheViewAreDrawn)
{
    const int fh = (int)KVFontHeight(font);
    KVView *view = mappedView(80, (unsigned)(2 * fh));
    Pixmap pixmap = filledPixmap(80, (unsigned)(8 * fh), screen->white);
    const char *text = "a\nb\nc\nd\ne\nf";
    // from one line above the top: "b" and "c" show, the rest is left out
    KVPaintText(view, pixmap, font, 0, -fh, 80, KVTALeft, screen->black, false, text,
                (int)strlen(text));
    EXPECT_EQ(inkBands(pixmap, 80, 8 * fh, black()), 2);
    EXPECT_EQ(inkColumns(pixmap, 80, 2 * fh, 8 * fh, black()).first, -1);
    XFreePixmap(dpy, pixmap);

    // A megabyte of text with control characters and bytes that are no
    // UTF-8, wrapped in a small label's view: painted, the rest measured.
    std::string huge;
    for (int i = 0; huge.size() < (1u << 20); i++)
        huge += i % 7 == 0 ? "\x01\x7f\xff\xc3 " : "word ";
    KVView *small = W_CreateView(W_VIEW(window));
    W_ResizeView(small, 60, 14);
    W_RealizeView(small);
    W_MapView(small);
    XSync(dpy, False);
    KVPaintTextAndImage(small, true, screen->black, font, KVRFlat, huge.c_str(), KVTALeft, nullptr,
                        KVIPNoImage, nullptr, 0);
    EXPECT_GT(KVTextHeight(font, huge.c_str(), 52, true), 1000 * fh);
    XSync(dpy, False);
}

TEST_F(DrawingTest, TextAndImageTakeTheirPlaces)
{
    const unsigned W = 120, H = 60;
    KVView *view = mappedView(W, H);
    Pixmap solid = filledPixmap(10, 10, red);
    KVPixmap *image =
        KVCreatePixmapFromXPixmaps(screen, solid, None, 10, 10, (unsigned)screen->depth);
    const int i = 2; // inset of a raised view
    struct Case {
        const char *name;
        int position;
        int imageX, imageY; // the image's top-left corner in the view
        // where the text's ink must lie, in view columns and rows
        int textLeft, textRight, textTop, textBottom;
    } cases[] = {
        {"none", KVIPNoImage, -1, -1, 0, (int)W, 0, (int)H},
        {"only", KVIPImageOnly, (int)(W - 10) / 2, (int)(H - 10) / 2, -1, -1, -1, -1},
        {"left", KVIPImageLeft, i, i + ((int)H - 2 * i - 10) / 2, i + 10 + 5, (int)W, 0, (int)H},
        {"right", KVIPImageRight, (int)W - 10 - i, i + ((int)H - 2 * i - 10) / 2, 0,
         (int)W - 10 - i, 0, (int)H},
        {"below", KVIPImageBelow, (int)(W - 10) / 2, (int)H - 2 * i - 10, 0, (int)W, 0,
         (int)H - 2 * i - 10},
        {"above", KVIPImageAbove, (int)(W - 10) / 2, i, 0, (int)W, i + 10, (int)H},
        {"overlaps", KVIPImageOverlaps, (int)(W - 10) / 2, (int)(H - 10) / 2, 0, (int)W, 0, (int)H},
    };
    for (int offset : {0, 1}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " offset " + std::to_string(offset));
            KVPaintTextAndImage(view, true, screen->black, font, KVRRaised, "Hi", KVTACenter, image,
                                c.position, screen->white, offset);
            XSync(dpy, False);
            Window win = view->window;
            // the raised relief and the background
            EXPECT_EQ(pixel(win, 0, 0), white());
            EXPECT_EQ(pixel(win, (int)W - 1, (int)H - 1), black());
            EXPECT_EQ(pixel(win, (int)W - 2, (int)H - 2), darkGray());
            EXPECT_EQ(pixel(win, 3, 3), white());
            if (c.position == KVIPImageOverlaps) {
                // the text lies over it
                auto redInk = inkColumns(win, (int)W, 0, (int)H, KVColorPixel(red));
                EXPECT_EQ(redInk.first, c.imageX + offset);
                EXPECT_EQ(redInk.second, c.imageX + offset + 9);
            } else if (c.imageX >= 0) {
                int ix = c.imageX + offset, iy = c.imageY + offset;
                EXPECT_EQ(pixel(win, ix, iy), KVColorPixel(red));
                // (the relief, drawn last, may cover the last column of a
                // pressed image at the right)
                EXPECT_EQ(pixel(win, ix + 8, iy + 8), KVColorPixel(red));
                EXPECT_NE(pixel(win, ix - 1, iy + 5), KVColorPixel(red));
                EXPECT_NE(pixel(win, ix + 10, iy + 5), KVColorPixel(red));
            } else {
                EXPECT_EQ(inkColumns(win, (int)W, 0, (int)H, KVColorPixel(red)).first, -1);
            }
            // the text, inside the relief
            auto ink = inkColumns(win, 3, (int)W - 3, 3, (int)H - 3, black());
            if (c.textLeft < 0) {
                EXPECT_EQ(ink.first, -1) << "no text with the image alone";
                continue;
            }
            ASSERT_GE(ink.first, 0) << "text drawn";
            EXPECT_GE(ink.first, c.textLeft);
            EXPECT_LE(ink.second, c.textRight);
            // the text is centred in its box, left and right
            int boxLeft = c.textLeft, boxRight = c.textRight;
            if (c.position == KVIPNoImage || c.position == KVIPImageBelow ||
                c.position == KVIPImageAbove || c.position == KVIPImageOverlaps)
                boxLeft = i, boxRight = (int)W - i;
            EXPECT_NEAR((ink.first + ink.second) / 2.0, (boxLeft + boxRight) / 2.0 + offset, 4.0);
            auto rows = inkRows(win, 3, (int)W - 3, (int)H - 3, black());
            EXPECT_GE(rows.first, c.textTop);
            EXPECT_LT(rows.second, c.textBottom);
            if (offset == 0)
                testkit::saveScreenshot(dpy, win, std::string("drawing-image-") + c.name);
        }
    }

    // Without a background colour the view's own background shows, and a
    // flat view has no relief.
    KVPaintTextAndImage(view, false, screen->black, font, KVRFlat, "Hi", KVTALeft, nullptr,
                        KVIPNoImage, nullptr, 0);
    XSync(dpy, False);
    EXPECT_EQ(pixel(view->window, 0, 0), gray());
    EXPECT_EQ(pixel(view->window, (int)W - 1, (int)H - 1), gray());
    auto ink = inkColumns(view->window, (int)W, 0, (int)H, black());
    EXPECT_GE(ink.first, 4); // 4 pixels in from the left
    EXPECT_LE(ink.first, 5);
    KVReleasePixmap(image);
}

TEST_F(DrawingTest, ImagesAreDrawnThroughTheirMaskAndBitmapsInTheTextColour)
{
    const unsigned W = 40, H = 20;
    KVView *view = mappedView(W, H);
    // left half set, right half clear
    static const char halfBits[8] = {0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f};
    KVColor *blue = KVCreateRGBColor(screen, 0, 0, 0xffff, false);
    struct Case {
        const char *name;
        bool bitmap; // a one-bit image, else a blue image with the half as its mask
        unsigned long left;
    } cases[] = {
        {"bitmap", true, KVColorPixel(red)},
        {"masked", false, KVColorPixel(blue)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pixmap half = XCreateBitmapFromData(dpy, DefaultRootWindow(dpy), halfBits, 8, 8);
        KVPixmap *image;
        if (c.bitmap) {
            image = KVCreatePixmapFromXPixmaps(screen, half, None, 8, 8, 1);
        } else {
            Pixmap solid = filledPixmap(8, 8, blue);
            image = KVCreatePixmapFromXPixmaps(screen, solid, half, 8, 8, (unsigned)screen->depth);
        }
        KVPaintTextAndImage(view, false, red, font, KVRFlat, nullptr, KVTALeft, image,
                            KVIPImageOnly, screen->white, 0);
        XSync(dpy, False);
        int ix = (int)(W - 8) / 2, iy = (int)(H - 8) / 2;
        EXPECT_EQ(pixel(view->window, ix, iy), c.left);
        EXPECT_EQ(pixel(view->window, ix + 3, iy + 7), c.left);
        EXPECT_EQ(pixel(view->window, ix + 4, iy), white())
            << "the clear half lets the background show";
        EXPECT_EQ(pixel(view->window, ix + 7, iy + 7), white());
        KVReleasePixmap(image);
    }
    // the clip masks are taken off again: a later fill covers everything
    KVPaintTextAndImage(view, false, red, font, KVRFlat, nullptr, KVTALeft, nullptr, KVIPNoImage,
                        red, 0);
    XSync(dpy, False);
    EXPECT_EQ(pixel(view->window, (int)W - 1, (int)H - 1), KVColorPixel(red));
    KVReleaseColor(blue);
}

TEST_F(DrawingTest, ScreenshotsAreWrittenBelowTheBuildTree)
{
    KVView *view = mappedView(40, 30);
    KVPaintTextAndImage(view, true, screen->black, font, KVRGroove, "ok", KVTACenter, nullptr,
                        KVIPNoImage, nullptr, 0);
    XSync(dpy, False);
    std::string path = testkit::screenshotDir() + "/drawing-groove.png";
    unlink(path.c_str());
    ASSERT_TRUE(testkit::saveScreenshot(dpy, view->window, "drawing-groove"));
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    unsigned char signature[8] = {};
    EXPECT_EQ(fread(signature, 1, 8, f), 8u);
    fclose(f);
    EXPECT_EQ(memcmp(signature, "\x89PNG\r\n\x1a\n", 8), 0);
}

} // namespace
