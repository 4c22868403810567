/* Tests of drapix on a private X server: the root window's pixels after
 * each mode, the published pixmap properties, the freeing of the previous
 * run's pixmap, and the failures that leave the background alone. */
#include "testkit/testkit.h"

#include <X11/Xatom.h>

#include <cstring>
#include <string>
#include <vector>

#include "raster/imagewriters.h"

using namespace imagewriters;

namespace {

// The positions the tests probe are worked out from these. The screen has 76800 pixels, so
// drapix's limit of four screens is 307200 here, and the vertical midline falls between columns
// 159 and 160.
const unsigned W = 320, H = 240;

// Fixture that runs the built program as a child process and then judges it from outside: the root
// window's pixels and properties are read through the test's own connection, dpy.
class Drapix : public testkit::XTest {
  protected:
    testkit::XvfbOptions serverOptions() override
    {
        testkit::XvfbOptions o;
        o.width = W;
        o.height = H;
        return o;
    }
    // The program finds its server through DISPLAY, because it opens the display with a null name.
    // The result carries the exit status and both output streams, which the tests match against.
    testkit::RunResult drapix(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {DRAPIX_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return testkit::run(argv, {{"DISPLAY", server.display()}});
    }
    // Gives the colour as 0xRRGGBB, also on the colour-mapped screen, so expectations are written
    // the same way for both fixtures.
    unsigned long pixel(int x, int y)
    {
        return testkit::readPixelRGB(dpy, DefaultRootWindow(dpy), x, y);
    }
    // Returns None when the property is absent or doesn't hold exactly one item. A wrong type or
    // format fails the test but doesn't stop it.
    Pixmap published(const char *name)
    {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        if (!testkit::getProperty(dpy, DefaultRootWindow(dpy), name, type, format, bytes))
            return None;
        EXPECT_EQ(type, XA_PIXMAP);
        EXPECT_EQ(format, 32);
        // Xlib hands out format 32 items as C longs, so one pixmap id takes sizeof(long) bytes, 8
        // where long is 64 bits, and not 4.
        if (bytes.size() != sizeof(long))
            return None;
        return (Pixmap) * (const long *)bytes.data();
    }
    // Asks the server for the drawable's geometry; for a freed id that request raises an X error
    // and returns zero.
    bool pixmapExists(Pixmap p)
    {
        // Errors of earlier requests are brought in while the old handler is still in place, so
        // the silent one below can't swallow them.
        XSync(dpy, False);
        // Xlib's default handler would end the test process on the error that a missing pixmap
        // causes.
        auto old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        Window rootReturn;
        int x, y;
        unsigned w, h, b, d;
        Status ok = XGetGeometry(dpy, p, &rootReturn, &x, &y, &w, &h, &b, &d);
        XSync(dpy, False);
        XSetErrorHandler(old);
        return ok != 0;
    }
    // A 2 x 2 image: red, green / blue, white.
    std::string quadrants()
    {
        // A second call in the same test writes the same bytes to the same path, so calling it
        // repeatedly is harmless.
        std::string p = dir.path() + "/q.png";
        EXPECT_TRUE(
            writeSimplePNG(p, 2, 2, false, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
        return p;
    }
    testkit::TempDir dir;
};

TEST_F(Drapix, ScalesToTheScreenAndPublishesThePixmap)
{
    testkit::RunResult r = drapix({"-s", "-c", "4", quadrants()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each source pixel covers 160 x 120 screen pixels, with the first centre near (80, 60). The
    // probes lie between the outer centres and the screen's corners, where there is no neighbour
    // to blend with, so the colours are exact.
    EXPECT_EQ(pixel(5, 5), 0xff0000u);
    EXPECT_EQ(pixel(W - 5, 5), 0x00ff00u);
    EXPECT_EQ(pixel(5, H - 5), 0x0000ffu);
    EXPECT_EQ(pixel(W - 5, H - 5), 0xffffffu);

    Pixmap p = published("_XROOTPMAP_ID");
    ASSERT_NE(p, None);
    // Both names must agree: a later run frees the old pixmap only if the two properties hold the
    // same id.
    EXPECT_EQ(published("ESETROOT_PMAP_ID"), p);
    // The pixmap outlives the program.
    EXPECT_TRUE(pixmapExists(p));
}

TEST_F(Drapix, ScalesALargeJPEGDown)
{
    // Four times the screen in each direction, so that the picture is
    // decoded reduced before it is scaled: red, green / blue, white.
    const unsigned w = W * 4, h = H * 4;
    std::vector<unsigned char> rgb;
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++) {
            // Index of the quadrant, row half times two plus column half: x = 1000, y = 100 gives
            // 0 + 1, green.
            int q = (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1);
            static const unsigned char colours[4][3] = {
                {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            rgb.insert(rgb.end(), colours[q], colours[q] + 3);
        }
    std::string p = dir.path() + "/large.jpg";
    ASSERT_TRUE(writeJPEG(p, w, h, rgb));
    testkit::RunResult r = drapix({"-s", "-c", "4", p});
    ASSERT_EQ(r.status, 0) << r.err;
    // The middles of the quadrants, such as (80, 60) and (240, 60), far from the edges where JPEG
    // compression and scaling mix colours. The tolerance of 12 per channel below is for the lossy
    // format.
    const struct {
        int x, y;
        unsigned long rgb;
    } spots[] = {{W / 4, H / 4, 0xff0000},
                 {W * 3 / 4, H / 4, 0x00ff00},
                 {W / 4, H * 3 / 4, 0x0000ff},
                 {W * 3 / 4, H * 3 / 4, 0xffffff}};
    for (const auto &s : spots) {
        unsigned long got = pixel(s.x, s.y);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR((int)((got >> shift) & 0xff), (int)((s.rgb >> shift) & 0xff), 12)
                << std::hex << got << " at " << std::dec << s.x << "," << s.y;
    }
}

// Scaling filters: between the red and the green quadrant the colours
// blend instead of jumping from one to the other.
TEST_F(Drapix, ScalingBlendsNeighbouringPixels)
{
    testkit::RunResult r = drapix({"-s", "-c", "4", quadrants()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The two columns beside the midline. Column 159 has its centre at 159.5, which is 79.5 of the
    // 160 pixels from the red centre to the green one, so green is about 127 and red about 128;
    // column 160 mirrors this.
    for (int x : {(int)W / 2 - 1, (int)W / 2}) {
        unsigned long p = pixel(x, 5);
        unsigned red = (p >> 16) & 0xff, green = (p >> 8) & 0xff;
        EXPECT_NEAR(red, 128, 2) << std::hex << p;
        EXPECT_NEAR(green, 127, 2) << std::hex << p;
        // The filter's weights add up to one, so what red loses green gains.
        EXPECT_EQ(red + green, 255u) << std::hex << p;
    }
    // A quarter of the way from the red centre to the green one.
    unsigned long q = pixel(W / 2 - 40, 5);
    EXPECT_NEAR((q >> 8) & 0xff, 64, 2) << std::hex << q;
}

// The server keeps what drapix made after it exits, but not the shared
// segment of its conversion: none stays mapped in the server.
TEST_F(Drapix, LeavesNoSharedSegmentBehind)
{
    std::string big = dir.path() + "/big.ppm";
    ASSERT_TRUE(writeBytes(big, ppmText(false, 1, 1, 255, {10, 20, 30})));
    testkit::RunResult r = drapix({"-s", "-c", "4", big});
    ASSERT_EQ(r.status, 0) << r.err;
    // Shows that the conversion really ran; without this, finding no segment below would prove
    // nothing.
    EXPECT_EQ(pixel(W / 2, H / 2), 0x0a141eu);
    // System V segments show in the server's address map as /SYSV<key>.
    std::string maps = "/proc/" + std::to_string(server.pid()) + "/maps";
    FILE *f = fopen(maps.c_str(), "r");
    // The address map is read from /proc, so the check is skipped on systems without it.
    if (!f)
        GTEST_SKIP() << "no " << maps;
    char line[1024];
    int held = 0;
    while (fgets(line, sizeof line, f))
        if (strstr(line, "/SYSV"))
            held++;
    fclose(f);
    EXPECT_EQ(held, 0);
}

TEST_F(Drapix, HelpPrintsTheUsageAndSucceeds)
{
    // The last case lacks -c and a file, yet succeeds, because parsing stops at the help option.
    // The first element spells out its type since bare braces give the loop nothing to deduce it
    // from.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"-s", "--help"}}) {
        testkit::RunResult r = drapix(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_NE(r.out.find("usage:"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("-s"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // Nothing was set.
    EXPECT_EQ(published("_XROOTPMAP_ID"), (Pixmap)None);
}

TEST_F(Drapix, TilesAndCentres)
{
    // A 3 x 2 image with every pixel different in red.
    std::vector<unsigned char> rgb;
    // Reds 20, 60, 100 and so on up to 220, row by row, so a pixel's colour tells which source
    // pixel it came from.
    for (int i = 0; i < 6; i++)
        rgb.insert(rgb.end(), {(unsigned char)(40 * i + 20), 0, 0});
    std::string p = dir.path() + "/t.ppm";
    ASSERT_TRUE(writeBytes(p, ppmText(false, 3, 2, 255, rgb)));

    testkit::RunResult r = drapix({"-t", "-c", "4", p});
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected red repeats every 3 columns and 2 rows from the top left corner: (4, 7) maps to
    // source pixel 1 * 3 + 1 = 4, red 180.
    for (int y : {0, 1, 7, 100})
        for (int x : {0, 2, 4, 200})
            EXPECT_EQ(pixel(x, y), (unsigned long)(40 * ((y % 2) * 3 + x % 3) + 20) << 16)
                << x << "," << y;

    // Centred on black; an alpha pixel is composited over black.
    std::string c = dir.path() + "/c.png";
    ASSERT_TRUE(writeSimplePNG(c, 2, 2, true,
                               {255, 255, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 0}));
    r = drapix({"-e", "-c", "4", c});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pixel(0, 0), 0x000000u);
    // The 2 x 2 image starts at ((320 - 2) / 2, (240 - 2) / 2) = (159, 119), so this pixel is just
    // left of it and must be background.
    EXPECT_EQ(pixel(W / 2 - 2, H / 2 - 1), 0x000000u);
    EXPECT_EQ(pixel(W / 2 - 1, H / 2 - 1), 0xffffffu);
    EXPECT_EQ(pixel(W / 2, H / 2 - 1), 0x0000ffu);
    EXPECT_EQ(pixel(W / 2 - 1, H / 2), 0x00ff00u);
    EXPECT_EQ(pixel(W / 2, H / 2), 0x000000u); // transparent red
}

TEST_F(Drapix, FreesThePixmapOfTheRunBefore)
{
    ASSERT_EQ(drapix({"-s", "-c", "4", quadrants()}).status, 0);
    Pixmap first = published("_XROOTPMAP_ID");
    ASSERT_TRUE(pixmapExists(first));

    testkit::RunResult r = drapix({"-e", "-c", "4", quadrants()});
    ASSERT_EQ(r.status, 0) << r.err;
    Pixmap second = published("_XROOTPMAP_ID");
    // The second pixmap is created while the first still exists, so the ids can't coincide.
    EXPECT_NE(second, first);
    EXPECT_TRUE(pixmapExists(second));
    EXPECT_FALSE(pixmapExists(first));
    // The scaled image had red in this corner, so black shows that the second run's background is
    // on screen.
    EXPECT_EQ(pixel(0, 0), 0x000000u);
}

TEST_F(Drapix, FailuresLeaveTheBackgroundAlone)
{
    // A successful run first, so that there is a pixmap and a picture which the failing runs could
    // damage.
    ASSERT_EQ(drapix({"-s", "-c", "4", quadrants()}).status, 0);
    Pixmap before = published("_XROOTPMAP_ID");
    std::string text = dir.path() + "/notes.txt";
    ASSERT_TRUE(writeBytes(text, "not an image"));

    // The first two cases get through argument parsing and fail when the image is loaded; the
    // usage cases end before the display is opened.
    struct Case {
        std::vector<std::string> args;
        std::string err; // part of the message
    } cases[] = {
        {{"-s", "-c", "4", dir.path() + "/missing.png"}, "error opening file"},
        {{"-s", "-c", "4", text}, "unknown image format"},
        {{"-s", "-c", "4"}, "usage:"},
        {{"-s", quadrants()}, "usage:"},
        {{"-x", "-c", "4", quadrants()}, "usage:"},
        {{"-s", "-t", "-c", "4", quadrants()}, "usage:"},
        {{"-s", "-c", "many", quadrants()}, "usage:"},
        {{"-s", "-c", "0", quadrants()}, "usage:"},
        {{"-s", "-c", "4", quadrants(), "extra"}, "usage:"},
        {{}, "usage:"},
    };
    for (const Case &c : cases) {
        testkit::RunResult r = drapix(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_EQ(published("_XROOTPMAP_ID"), before);
    EXPECT_TRUE(pixmapExists(before));
    EXPECT_EQ(pixel(5, 5), 0xff0000u);

    // No display.
    testkit::RunResult r =
        testkit::run({DRAPIX_PROGRAM, "-s", "-c", "4", quadrants()}, {{"DISPLAY", ":9999"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("could not open display"), std::string::npos) << r.err;
}

TEST_F(Drapix, RefusesPicturesFarLargerThanTheScreenFromTheirHeader)
{
    // One colour in a palette PNG: a small file of 8192 x 8192 pixels.
    PngSpec spec;
    spec.width = spec.height = 8192;
    spec.colorType = PNG_COLOR_TYPE_PALETTE;
    spec.bitDepth = 1;
    spec.palette = {{0, 200, 0}, {0, 0, 0}};
    // One bit per pixel makes 1024 bytes a row; all bits zero select the first palette entry.
    spec.pixels.assign(8192 / 8 * 8192, 0);
    const std::string huge = dir.path() + "/huge.png";
    ASSERT_TRUE(writePNG(huge, spec));
    // Sixteen screens of pixels; scaled, it is decoded at a quarter.
    const std::string photo = dir.path() + "/photo.jpg";
    ASSERT_TRUE(writeJPEG(photo, 4 * W, 4 * H, std::vector<unsigned char>(16 * W * H * 3, 200)));
    ASSERT_EQ(drapix({"-s", "-c", "4", quadrants()}).status, 0);
    const Pixmap before = published("_XROOTPMAP_ID");

    const std::string bound = std::to_string(4 * W * H);
    // With -t and -e the photo isn't reduced, and its 1228800 pixels exceed 307200. With -s a
    // quarter in each direction gives 320 x 240, which fits.
    const struct {
        const char *mode;
        std::string file;
        const char *size; // null: the picture is set
    } cases[] = {
        {"-s", huge, "8192x8192"}, {"-t", huge, "8192x8192"}, {"-e", huge, "8192x8192"},
        {"-t", photo, "1280x960"}, {"-e", photo, "1280x960"}, {"-s", photo, nullptr},
    };
    // The case that succeeds has to stay last: it replaces the published pixmap, and the refusals
    // compare against the one from before the loop.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.file);
        testkit::RunResult r = drapix({c.mode, "-c", "4", c.file});
        if (!c.size) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(published("_XROOTPMAP_ID"), before);
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("image \"" + c.file + "\" is too large: " + c.size +
                             " pixels, more than " + bound),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(published("_XROOTPMAP_ID"), before);
    }
}

// The same fixture on an 8-bit colour-mapped screen, where the -c value decides which colours
// there are.
class DrapixPseudoColor : public Drapix {
  protected:
    testkit::XvfbOptions serverOptions() override
    {
        // Starts from the base options so that W and H still describe the screen.
        testkit::XvfbOptions o = Drapix::serverOptions();
        o.depth = 8;
        o.visualClass = 3;
        return o;
    }
};

TEST_F(DrapixPseudoColor, ConvertsWithTheGivenColours)
{
    testkit::RunResult r = drapix({"-s", "-c", "4", quadrants()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Four levels per channel make 64 colours, which fit in a map of 256. The probed colours have
    // channels of 0 or 255 and so come out exact.
    EXPECT_EQ(pixel(5, 5), 0xff0000u);
    EXPECT_EQ(pixel(W - 5, H - 5), 0xffffffu);
    EXPECT_NE(published("_XROOTPMAP_ID"), (Pixmap)None);

    // Two levels per channel: mid grey becomes black or white, dithered.
    std::string grey = dir.path() + "/grey.ppm";
    ASSERT_TRUE(writeBytes(grey, ppmText(false, 1, 1, 255, {128, 128, 128})));
    r = drapix({"-s", "-c", "2", grey});
    ASSERT_EQ(r.status, 0) << r.err;
    // Dithering may send neighbouring pixels to different levels, so each is checked alone and
    // either result is accepted.
    unsigned long a = pixel(10, 10), b = pixel(11, 10);
    EXPECT_TRUE(a == 0 || a == 0xffffff) << std::hex << a;
    EXPECT_TRUE(b == 0 || b == 0xffffff) << std::hex << b;
}

} // namespace
