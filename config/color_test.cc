// Option colours: parsed and allocated in the default colormap, refused
// with their messages when the server does not know them or has no cell
// left, and given back except for the screen's black and white.
#include "testkit/capture.h"
#include "testkit/testkit.h"

#include <string>
#include <vector>

#include "config/color.h"
#include "core/screen.h"

namespace {

class ColorTest : public testkit::XTest {
  protected:
    void SetUp() override
    {
        XTest::SetUp();
        ASSERT_NE(dpy, nullptr);
        int n = DefaultScreen(dpy);
        context = RCreateContext(dpy, n, nullptr);
        ASSERT_NE(context, nullptr) << RErrorText;
        scr.screen_number = n;
        scr.root_win = RootWindow(dpy, n);
        scr.root_colormap = DefaultColormap(dpy, n);
        scr.rcontext = context;
        scr.black_pixel = context->blackPixel;
        scr.white_pixel = context->whitePixel;
    }
    void TearDown() override
    {
        if (context)
            RDestroyContext(context);
        XTest::TearDown();
    }

    ManagedScreen scr = {};
    RContext *context = nullptr;
};

XColor sentinel()
{
    XColor c = {};
    c.pixel = 4242;
    c.red = 1;
    c.green = 2;
    c.blue = 3;
    return c;
}

void expectUntouched(const XColor &c)
{
    EXPECT_EQ(c.pixel, 4242ul);
    EXPECT_EQ(c.red, 1);
    EXPECT_EQ(c.green, 2);
    EXPECT_EQ(c.blue, 3);
}

TEST_F(ColorTest, SpecificationsTheServerParses)
{
    struct Case {
        const char *spec;
        unsigned long pixel; // on the 24-bit server
    } cases[] = {
        {"white", 0xFFFFFF},        {"black", 0},
        {"#123456", 0x123456},      {"#454045", 0x454045},
        {"rgb:12/34/56", 0x123456}, {"Gray", 0xBEBEBE},
    };
    for (const Case &c : cases) {
        XColor color = sentinel();
        testkit::OutputCapture capture;
        EXPECT_EQ(wGetColor(&scr, c.spec, &color), 1) << c.spec;
        EXPECT_EQ(capture.finish(), "") << c.spec;
        EXPECT_EQ(color.pixel, c.pixel) << c.spec;
        EXPECT_EQ(color.red >> 8, static_cast<int>(c.pixel >> 16)) << c.spec;
        wFreeColor(&scr, color.pixel);
    }
}

TEST_F(ColorTest, UnknownSpecificationsAreRefused)
{
    // The diagnostic line is cut at its buffer's size; the start is checked.
    const std::string specs[] = {"nosuchcolour", "", "#12345", "#gggggg", std::string(5000, 'r')};
    for (const std::string &spec : specs) {
        XColor color = sentinel();
        testkit::OutputCapture capture;
        EXPECT_EQ(wGetColor(&scr, spec.c_str(), &color), 0) << spec;
        std::vector<std::string> lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u) << spec;
        EXPECT_NE(
            lines[0].find((" warning: could not parse color \"" + spec + "\"").substr(0, 200)),
            std::string::npos)
            << lines[0];
        expectUntouched(color);
    }
}

// ---- colormapped server ----

class ColorPseudoColorTest : public ColorTest {
  protected:
    testkit::XvfbOptions serverOptions() override
    {
        testkit::XvfbOptions options;
        options.depth = 8;
        options.visualClass = 3; // PseudoColor
        return options;
    }
};

TEST_F(ColorPseudoColorTest, FullColormapRefusesTheAllocation)
{
    ASSERT_EQ(DefaultVisual(dpy, scr.screen_number)->c_class, PseudoColor);
    std::vector<unsigned long> cells = testkit::takeAllColorCells(dpy, scr.root_colormap);
    ASSERT_FALSE(cells.empty());

    XColor color = sentinel();
    testkit::OutputCapture capture;
    EXPECT_EQ(wGetColor(&scr, "#123456", &color), 0);
    std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" warning: could not allocate color \"#123456\""), std::string::npos)
        << lines[0];
    expectUntouched(color);

    // Parsing comes first: an unknown name is still a parse failure.
    testkit::OutputCapture again;
    EXPECT_EQ(wGetColor(&scr, "nosuchcolour", &color), 0);
    EXPECT_NE(again.finish().find(" warning: could not parse color \"nosuchcolour\""),
              std::string::npos);

    // One cell given back is enough.
    XFreeColors(dpy, scr.root_colormap, &cells.back(), 1, 0);
    cells.pop_back();
    EXPECT_EQ(wGetColor(&scr, "#123456", &color), 1);
    wFreeColor(&scr, color.pixel);
    XFreeColors(dpy, scr.root_colormap, cells.data(), static_cast<int>(cells.size()), 0);
}

TEST_F(ColorPseudoColorTest, BlackAndWhiteAreNeverFreed)
{
    // Any other pixel is freed once: two allocations, one free, one left.
    XColor other = {};
    ASSERT_EQ(wGetColor(&scr, "#405060", &other), 1);
    ASSERT_EQ(wGetColor(&scr, "#405060", &other), 1);
    wFreeColor(&scr, other.pixel);
    EXPECT_TRUE(testkit::freeColorOnce(dpy, scr.root_colormap, other.pixel));
    EXPECT_FALSE(testkit::freeColorOnce(dpy, scr.root_colormap, other.pixel));

    // The screen's black and white made our own cells, so that a free of
    // them would show.
    XColor black = {}, white = {};
    ASSERT_EQ(wGetColor(&scr, "#010203", &black), 1);
    ASSERT_EQ(wGetColor(&scr, "#fdfefd", &white), 1);
    scr.black_pixel = black.pixel;
    scr.white_pixel = white.pixel;
    wFreeColor(&scr, black.pixel);
    wFreeColor(&scr, white.pixel);
    EXPECT_TRUE(testkit::freeColorOnce(dpy, scr.root_colormap, black.pixel));
    EXPECT_TRUE(testkit::freeColorOnce(dpy, scr.root_colormap, white.pixel));
}

} // namespace
