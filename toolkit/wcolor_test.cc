// Colours: the screen's shared colours and their reference counts, the
// exact, closest and black fall-backs of colour creation on a colormapped
// server whose colormap is full,.
#include "testkit/toolkit.h"

#include <vector>

using testkit::ToolkitTest;

namespace {

using ColorTest = ToolkitTest;

// Exercises colour creation and release against a live X server and judges the results by
// reference counts, pixel values and pixels read back after painting. The plain fixture covers the
// shared colours and a newly made one. A second fixture starts an 8-bit server, where colormap
// cells are scarce. There the tests use up the shareable cells, either through a second connection
// or with a private colormap, and check which colour creation returns instead. Colours obtained in
// a test are released in it, so the counts return to where they began.
TEST_F(ColorTest, SharedGreyOutlivesOneHolder)
{
    KVColor *first = KVGrayColor(screen);
    KVColor *second = KVGrayColor(screen);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, screen->gray);
    KVReleaseColor(first);

    Pixmap pixmap = XCreatePixmap(dpy, DefaultRootWindow(dpy), 4, 4, (unsigned)screen->depth);
    KVPaintColorRectangle(second, pixmap, 0, 0, 4, 4);
    // Painting after the first release shows that the second holder's reference still keeps the
    // colour and its GC usable.
    EXPECT_EQ(testkit::readPixelRGB(dpy, pixmap, 2, 2), 0xAEAAAEu);
    KVReleaseColor(second);
    EXPECT_EQ(screen->gray->refCount, 1); // the screen's own reference

    struct Case {
        KVColor *(*get)(KVScreen *);
        unsigned long rgb;
    } cases[] = {{KVWhiteColor, 0xFFFFFF}, {KVBlackColor, 0x000000}, {KVDarkGrayColor, 0x515551}};
    for (const Case &c : cases) {
        KVColor *color = c.get(screen);
        KVPaintColorRectangle(color, pixmap, 0, 0, 4, 4);
        EXPECT_EQ(testkit::readPixelRGB(dpy, pixmap, 1, 1), c.rgb);
        KVReleaseColor(color);
    }
    XFreePixmap(dpy, pixmap);
}

TEST_F(ColorTest, NewColourHasItsOwnCellAndGC)
{
    KVColor *color = KVCreateRGBColor(screen, 0x1200, 0x3400, 0x5600, true);
    EXPECT_EQ(color->refCount, 1);
    EXPECT_TRUE(color->flags.allocated);
    // The pixel is made of the high bytes of the 16-bit channels: 0x1200, 0x3400 and 0x5600 give
    // 0x12, 0x34 and 0x56.
    EXPECT_EQ(KVColorPixel(color), 0x123456u);
    GC gc = XCreateGC(dpy, DefaultRootWindow(dpy), 0, nullptr);
    KVSetColorInGC(color, gc);
    XGCValues values;
    XGetGCValues(dpy, gc, GCForeground, &values);
    EXPECT_EQ(values.foreground, 0x123456u);
    XFreeGC(dpy, gc);
    KVReleaseColor(color);
}

// An 8-bit PseudoColor server.
class PseudoColorTest : public ToolkitTest {
  protected:
    testkit::XvfbOptions serverOptions() override
    {
        testkit::XvfbOptions options;
        options.depth = 8;
        options.visualClass = PseudoColor;
        return options;
    }

    // Another client takes every free cell of the default colormap and
    // paints them all one mid grey.
    void fillColormap()
    {
        other = server.open();
        // A failed assertion returns from this helper alone. The count of taken cells then stays
        // 0, and the caller's own assertion ends the test.
        ASSERT_NE(other, nullptr);
        Colormap cmap = DefaultColormap(other, DefaultScreen(other));
        unsigned long pixel;
        unsigned long planes;
        // One cell and no planes are requested per call, so the loop ends when not even a single
        // cell is left.
        while (XAllocColorCells(other, cmap, False, &planes, 0, &pixel, 1)) {
            XColor cell;
            cell.pixel = pixel;
            cell.red = cell.green = cell.blue = 0x8000;
            cell.flags = DoRed | DoGreen | DoBlue;
            XStoreColor(other, cmap, &cell);
            taken++;
        }
        XSync(other, False);
    }

    void TearDown() override
    {
        if (other)
            XCloseDisplay(other);
        ToolkitTest::TearDown();
    }

    Display *other = nullptr;
    int taken = 0;
};

TEST_F(PseudoColorTest, FullColormapFallsBackToTheClosestCubeColour)
{
    ASSERT_EQ(context->visualClass, PseudoColor);
    fillColormap();
    ASSERT_GT(taken, 0);

    KVColor *color = KVCreateRGBColor(screen, 0x1234, 0x5678, 0x9abc, true);
    ASSERT_NE(color, nullptr);
    EXPECT_NE(color, screen->black);
    // RColor has 8-bit channels, so the wanted colour keeps just the high bytes: 0x1234 becomes
    // 0x12.
    RColor wanted = {0x12, 0x56, 0x9a, 0xff};
    XColor closest;
    ASSERT_TRUE(RMatchXColor(context, &wanted, &closest));
    EXPECT_EQ(KVColorPixel(color), closest.pixel);
    EXPECT_EQ(color->color.red, closest.red);
    KVReleaseColor(color);
}

TEST_F(PseudoColorTest, NothingAllocatableGivesBlack)
{
    // A colormap whose every cell is private: no colour can be shared.
    Colormap saved = screen->colormap;
    screen->colormap = XCreateColormap(dpy, DefaultRootWindow(dpy), screen->visual, AllocAll);
    // The screen holds a reference of its own, so the test compares against the count found here.
    int before = screen->black->refCount;
    for (bool exact : {false, true}) {
        KVColor *color = KVCreateRGBColor(screen, 0x8000, 0x4000, 0x2000, exact);
        EXPECT_EQ(color, screen->black) << "exact " << exact;
        EXPECT_EQ(screen->black->refCount, before + 1);
        KVReleaseColor(color);
    }
    XFreeColormap(dpy, screen->colormap);
    // The saved colormap must be back before tear-down, because the temporary one has just been
    // freed.
    screen->colormap = saved;
}

} // namespace
