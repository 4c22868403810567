// Textures: every kind's specification parsed with its messages, the bevel
// colours of solid textures, rendering of each kind with its reliefs checked
// pixel by pixel, pixmaps and window bevels read back from the server, and
// the colours given back on release.
#include "testkit/capture.h"
#include "testkit/testkit.h"
#include "testkit/wmtest.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/preferences.h"
#include "config/texture.h"
#include "core/screen.h"
#include "raster/imagewriters.h"
#include "toolkit/util/wutil.h"

namespace {

// A ManagedScreen with just what textures use: the colormaps, the render
// context and its drawable, black and white.
class TextureTest : public testkit::XTest {
  protected:
    // The base class opens the display first. The render context is made on it, and the record is
    // filled from that context. A fatal check that fails in here ends the set-up early, yet the
    // test framework still runs TearDown.
    void SetUp() override
    {
        XTest::SetUp();
        ASSERT_NE(dpy, nullptr);
        int n = DefaultScreen(dpy);
        RContextAttributes attributes = {};
        attributes.flags = RC_RenderMode | RC_ColorsPerChannel;
        attributes.renderMode = RRenderBestMatch;
        attributes.colorsPerChannel = 4;
        context = RCreateContext(dpy, n, &attributes);
        ASSERT_NE(context, nullptr) << RErrorText;
        scr.screen_number = n;
        scr.root_win = RootWindow(dpy, n);
        scr.root_colormap = DefaultColormap(dpy, n);
        scr.rcontext = context;
        // Drawable, visual, depth and colormap come from the render context, not from the screen's
        // defaults as root_colormap does, so pixmaps made with them fit what the context renders.
        scr.w_win = context->drawable;
        scr.w_visual = context->visual;
        scr.w_depth = context->depth;
        scr.w_colormap = context->colormap;
        scr.black_pixel = context->blackPixel;
        scr.white_pixel = context->whitePixel;

        // wPreferences is global to the test program, so its path is put aside here and put back
        // in TearDown. pathDirs is a member because the preference keeps pointing at it for the
        // whole test.
        savedPath = wPreferences.pixmap_path;
        pathDirs[0] = const_cast<char *>(pixmaps.path().c_str());
        pathDirs[1] = nullptr;
        wPreferences.pixmap_path = pathDirs;
    }
    // The context is destroyed before the base class tears down, while the display it was made on
    // is still there. It is null when SetUp stopped before creating it, hence the check.
    void TearDown() override
    {
        wPreferences.pixmap_path = savedPath;
        if (context)
            RDestroyContext(context);
        XTest::TearDown();
    }

    // The caller owns the result and gives it to wReleaseTexture. Text that does not parse as a
    // property list leaves spec null, and that null is passed on to wParseTexture as it is.
    Texture *parse(const std::string &text)
    {
        proplist_t spec = PLGetProplistWithDescription(text.c_str());
        Texture *texture = wParseTexture(&scr, spec);
        // The specification goes before the texture is used, so a texture must hold for itself
        // whatever it needs from it.
        if (spec)
            PLRelease(spec);
        return texture;
    }

    // A binary PPM of w x h pixels given as 0xRRGGBB, row by row.
    std::string writePPM(const std::string &name, unsigned w, unsigned h,
                         const std::vector<unsigned long> &rgb)
    {
        // The header's maximum of 255 means one byte per channel, and the single newline after it
        // ends the header. The caller must supply exactly w * h colours, because the count is not
        // checked here.
        std::string text = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (unsigned long p : rgb) {
            // The bytes go out as red, green, blue: 0x102030 becomes 10 20 30 in hexadecimal.
            text += static_cast<char>((p >> 16) & 0xff);
            text += static_cast<char>((p >> 8) & 0xff);
            text += static_cast<char>(p & 0xff);
        }
        return pixmaps.write(name, text);
    }

    // Zeroed first, so fields that SetUp leaves out, such as scr_width and scr_height, are 0 until
    // a test sets them.
    ManagedScreen scr = {};
    RContext *context = nullptr;
    testkit::TempDir pixmaps;
    char *pathDirs[2] = {};
    char **savedPath = nullptr;
};

unsigned long pixelAt(const RImage *image, unsigned x, unsigned y)
{
    // The image keeps its channels in separate planes, all indexed by row * width + column: (3, 1)
    // in an image 4 wide is index 7. The result has the 0xRRGGBB form that writePPM takes, and x
    // and y must lie inside the image.
    size_t i = static_cast<size_t>(y) * image->width + x;
    return static_cast<unsigned long>(image->data[0][i]) << 16 |
           static_cast<unsigned long>(image->data[1][i]) << 8 | image->data[2][i];
}

std::vector<int> redPlane(const RImage *image)
{
    // One plane is enough for the grey images compared with it, as their three channels are equal.
    // Integers are used so that a failed comparison prints numbers and not characters.
    return std::vector<int>(image->data[0], image->data[0] + image->width * image->height);
}

TEST_F(TextureTest, EveryKindParsesWithItsMessages)
{
    // f.ppm serves the cases that must load, also the one written with a suffix after a colon.
    // notimage.xpm exists but holds no image, so the lookup succeeds and the loading fails, unlike
    // missing.xpm, which fails at the lookup.
    writePPM("f.ppm", 1, 1, {0x102030});
    pixmaps.write("notimage.xpm", "this is no image\n");
    struct Case {
        const char *spec;
        int type;            // 0: no texture
        int mode;            // image mode of image textures
        std::string message; // the one warning expected, or empty for none
    } cases[] = {
        {"(solid, red)", WTEX_SOLID, 0, ""},
        {"(SoLiD, \"#00ff00\")", WTEX_SOLID, 0, ""},
        {"(solid)", 0, 0, ""},
        {"(solid, red, blue)", 0, 0, ""},
        {"(solid, nosuchcolour)", 0, 0, "\"nosuchcolour\" is not a valid color name"},
        {"(solid, (red))", 0, 0, ""},
        {"(hgradient, red, blue)", WTEX_HGRADIENT, 0, ""},
        {"(VGradient, red, blue)", WTEX_VGRADIENT, 0, ""},
        {"(dgradient, red, blue)", WTEX_DGRADIENT, 0, ""},
        {"(hgradient, red)", 0, 0, "bad number of arguments in gradient specification"},
        {"(dgradient, red, blue, green)", 0, 0,
         "bad number of arguments in gradient specification"},
        {"(hgradient, red, bogus)", 0, 0, "\"bogus\" is not a valid color name"},
        {"(mhgradient, red, green, blue)", WTEX_MHGRADIENT, 0, ""},
        {"(MVgradient, red, green)", WTEX_MVGRADIENT, 0, ""},
        {"(mdgradient, red, green, blue, white)", WTEX_MDGRADIENT, 0, ""},
        {"(mvgradient, red)", 0, 0, "too few arguments in multicolor gradient specification"},
        {"(mvgradient, red, nosuchcolour, blue)", 0, 0,
         "\"nosuchcolour\" is not a valid color name"},
        {"(spixmap, f.ppm, black)", WTEX_PIXMAP, WTP_SCALE, ""},
        {"(cpixmap, f.ppm, black)", WTEX_PIXMAP, WTP_CENTER, ""},
        {"(tpixmap, f.ppm, black)", WTEX_PIXMAP, WTP_TILE, ""},
        {"(TPixmap, \"f.ppm:3\", black)", WTEX_PIXMAP, WTP_TILE, ""},
        {"(spixmap, f.ppm)", 0, 0, ""},
        {"(spixmap, f.ppm, nosuchcolour)", 0, 0, "\"nosuchcolour\" is not a valid color name"},
        {"(tpixmap, missing.xpm, black)", 0, 0,
         "image file \"missing.xpm\" used as texture could not be found."},
        {"(cpixmap, notimage.xpm, black)", 0, 0,
         "could not load texture pixmap \"" + pixmaps.path() + "/notimage.xpm\":"},
        {"(marble, red)", 0, 0, ""},
        {"()", 0, 0, ""},
        {"((solid), red)", 0, 0, ""},
        {"solid", 0, 0, ""},
    };
    // An empty message demands silence, not just a missing check: a solid with a wrong argument
    // count, an unknown kind and a bare string fail without a word, since reporting the option is
    // left to the caller.
    for (const Case &c : cases) {
        testkit::OutputCapture capture;
        Texture *texture = parse(c.spec);
        std::vector<std::string> lines = capture.lines();
        if (c.type == 0) {
            EXPECT_EQ(texture, nullptr) << c.spec;
        } else {
            ASSERT_NE(texture, nullptr) << c.spec;
            EXPECT_EQ(texture->type, c.type) << c.spec;
            EXPECT_EQ(texture->image_mode, c.mode) << c.spec;
        }
        if (c.message.empty()) {
            EXPECT_TRUE(lines.empty()) << c.spec << ": " << (lines.empty() ? "" : lines[0]);
        } else {
            // Exactly one line may appear, but it is searched for the expected text and not
            // compared whole. The program's prefix and the loader's own reason after the final
            // colon can therefore vary.
            ASSERT_EQ(lines.size(), 1u) << c.spec;
            std::string expected = " warning: " + c.message;
            EXPECT_NE(lines[0].find(expected), std::string::npos) << c.spec << ": " << lines[0];
        }
        // Reached for failed cases too, where texture is null, which wReleaseTexture accepts.
        wReleaseTexture(&scr, texture);
    }
}

// The light colour has the value times 16 / 10, capped at 255, and the dim one half the value. For
// #204080 the value 128 gives 204 and 64; red 0x20 follows in proportion, 32 * 204 / 128 = 51,
// which is 0x33. Black needs a fixed pair because scaling 0 would leave all its bevel lines black.
TEST_F(TextureTest, SolidBevelColoursFollowTheValue)
{
    // Expected 8-bit light and dim colours; dark is always black. On the
    // 24-bit server a pixel is the colour itself.
    struct Case {
        const char *color;
        unsigned long light, dim;
    } cases[] = {
        {"black", 0xB6B6B6, 0x616161},   // fixed pair for black
        {"#808080", 0xCCCCCC, 0x404040}, // value 128: 204 and 64
        {"#ff0000", 0xFF0000, 0x7F0000}, // light is capped at 255
        {"#400000", 0x660000, 0x200000}, // 64 * 16 / 10 = 102
        {"#204080", 0x3366CC, 0x102040}, // hue and saturation kept
    };
    for (const Case &c : cases) {
        Texture *t = parse(std::string("(solid, \"") + c.color + "\")");
        ASSERT_NE(t, nullptr) << c.color;
        EXPECT_EQ(t->light.pixel, c.light) << c.color;
        EXPECT_EQ(t->dim.pixel, c.dim) << c.color;
        EXPECT_EQ(t->dark.pixel, 0ul) << c.color;
        EXPECT_NE(t->light_gc, nullptr);
        EXPECT_NE(t->dim_gc, nullptr);
        EXPECT_NE(t->dark_gc, nullptr);
        EXPECT_NE(t->gc, nullptr);
        wReleaseTexture(&scr, t);
    }
    Texture *t = parse("(solid, black)");
    ASSERT_NE(t, nullptr);
    // Only the high byte is compared, because XAllocColor writes back the channel values the
    // server really uses and their low byte depends on the hardware.
    EXPECT_EQ(t->light.red & 0xff00, 0xB600);
    EXPECT_EQ(t->dim.green & 0xff00, 0x6100);
    wReleaseTexture(&scr, t);
}

// Checks which colour a gradient's windows and contexts get, as opposed to what is drawn. Two
// colours give their mean: red (0xff00 + 0) / 2 = 0x7f80, shown as 0x7F, and blue the same, hence
// 0x7F007F.
TEST_F(TextureTest, GradientColoursAndTheirMean)
{
    Texture *t = parse("(hgradient, \"#ff0000\", \"#0000ff\")");
    ASSERT_NE(t, nullptr);
    // The end colours are not allocated, so they keep the parsed channels and are not rounded by
    // the server.
    EXPECT_EQ(t->from.red, 0xff00); // "#ff" is 0xff00 to the server
    EXPECT_EQ(t->from.blue, 0);
    EXPECT_EQ(t->to.blue, 0xff00);
    EXPECT_EQ(t->color.pixel, 0x7F007Ful);
    wReleaseTexture(&scr, t);

    // A multicolour texture's colour is its first colour, not drawn.
    t = parse("(mhgradient, \"#ff0000\", \"#00ff00\", \"#0000ff\")");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->color.pixel, 0xFF0000ul);
    // All three colours are stored, the undrawn first one included, and the null after them ends
    // the list.
    ASSERT_NE(t->colors[2], nullptr);
    EXPECT_EQ(t->colors[3], nullptr);
    RImage *image = wTextureRenderImage(t, 4, 2, WREL_FLAT);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixelAt(image, 0, 0), 0x00FF00ul);
    // From green to blue over 4 pixels, the last one is three quarters of the way: green 255 / 4 =
    // 63 (0x3F) and blue 255 * 3 / 4 = 191 (0xBF). Pure blue would come one pixel past the edge.
    EXPECT_EQ(pixelAt(image, 3, 1), 0x003FBFul);
    RDestroyImage(image);
    wReleaseTexture(&scr, t);

    // Of two colours only the second is drawn: flat.
    t = parse("(mvgradient, \"#ff0000\", \"#0000ff\")");
    ASSERT_NE(t, nullptr);
    image = wTextureRenderImage(t, 3, 5, WREL_FLAT);
    ASSERT_NE(image, nullptr);
    for (unsigned y = 0; y < 5; y++)
        for (unsigned x = 0; x < 3; x++)
            EXPECT_EQ(pixelAt(image, x, y), 0x0000FFul) << x << "," << y;
    RDestroyImage(image);
    wReleaseTexture(&scr, t);
}

// Steps are the colour difference divided by the size, truncated, so the end colour is not
// reached: 255 / 4 gives 0, 63, 127, 191. In the 3 x 2 diagonal a column adds 51 and the second
// row starts at 102, leaving 204 in the far corner. The multicolour case skips its first white and
// runs black, white, black in two stretches of 5 pixels, 51 a pixel.
TEST_F(TextureTest, GradientsRenderInTheirDirection)
{
    struct Case {
        const char *spec;
        int width, height;
        std::vector<int> red; // the red plane, row by row
    } cases[] = {
        {"(hgradient, black, white)", 4, 1, {0, 63, 127, 191}},
        {"(vgradient, black, white)", 1, 2, {0, 127}},
        {"(dgradient, black, white)", 3, 2, {0, 51, 102, 102, 153, 204}},
        {"(solid, \"#646464\")", 2, 2, {100, 100, 100, 100}},
        {"(mhgradient, white, black, white, black)",
         10,
         1,
         {0, 51, 102, 153, 204, 255, 204, 153, 102, 51}},
    };
    for (const Case &c : cases) {
        Texture *t = parse(c.spec);
        ASSERT_NE(t, nullptr) << c.spec;
        RImage *image = wTextureRenderImage(t, c.width, c.height, WREL_FLAT);
        ASSERT_NE(image, nullptr) << c.spec;
        EXPECT_EQ(image->width, static_cast<unsigned>(c.width));
        EXPECT_EQ(image->height, static_cast<unsigned>(c.height));
        // None of these kinds yields an alpha plane.
        EXPECT_EQ(image->data[3], nullptr) << c.spec;
        EXPECT_EQ(redPlane(image), c.red) << c.spec;
        RDestroyImage(image);
        wReleaseTexture(&scr, t);
    }
}

// On images a bevel shifts the existing grey: light adds 80, dark takes 40, and the outer lines
// are black. Where both lines cross, both count: 100 + 80 - 40 = 140. The inner corner of the
// double relief is lightened twice, and 100 + 80 + 80 is capped at 255. The entry relief keeps its
// top and left lines whole and has 60, not black, down the right side.
TEST_F(TextureTest, ReliefsOnRenderedImages)
{
    // A 5 x 4 solid of grey 100; the red plane after each relief.
    const std::vector<int> flat(20, 100);
    struct Case {
        int relief;
        std::vector<int> red;
    } cases[] = {
        {WREL_RAISED, {180, 180, 180, 140, 0, //
                       180, 100, 100, 60,  0, //
                       140, 60,  60,  60,  0, //
                       0,   0,   0,   0,   0}},
        {WREL_DOUBLE_RAISED, {180, 180, 180, 140, 0, //
                              180, 255, 180, 60,  0, //
                              140, 140, 60,  60,  0, //
                              0,   0,   0,   0,   0}},
        {WREL_ENTRY, {180, 180, 180, 180, 60, //
                      180, 100, 100, 100, 60, //
                      180, 60,  60,  60,  60, //
                      0,   0,   0,   0,   0}},
        {WREL_SUNKEN, flat},
        {WREL_FLAT, flat},
        {3, flat},
        {5, flat},
        {-1, flat},
    };
    // One texture serves all reliefs: a rendering must return a new image and leave the texture
    // unchanged, or a bevel would show up in the cases after it.
    Texture *t = parse("(solid, \"#646464\")");
    ASSERT_NE(t, nullptr);
    for (const Case &c : cases) {
        RImage *image = wTextureRenderImage(t, 5, 4, c.relief);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(redPlane(image), c.red) << "relief " << c.relief;
        RDestroyImage(image);
    }
    // Reliefs on images too small for them draw what fits and never fail.
    for (int relief : {WREL_RAISED, WREL_DOUBLE_RAISED, WREL_ENTRY}) {
        // The dark line lies at width - 2, which is -1 for an image one pixel wide, so the lines
        // must be clipped. Just the creation of an image is checked here, not its pixels.
        for (auto [w, h] : {std::pair{1, 1}, {1, 5}, {5, 1}, {2, 2}}) {
            RImage *image = wTextureRenderImage(t, w, h, relief);
            ASSERT_NE(image, nullptr) << relief << " " << w << "x" << h;
            RDestroyImage(image);
        }
    }
    wReleaseTexture(&scr, t);
}

// The three modes are told apart by probing pixels whose source is known. The four colours of the
// small picture all differ, so a shift by one pixel or swapped axes would show.
TEST_F(TextureTest, ImageModesTileScaleAndCentre)
{
    // 2 x 2: A B / C D
    const unsigned long A = 0x102030, B = 0x405060, C = 0x708090, D = 0xA0B0C0;
    writePPM("small.ppm", 2, 2, {A, B, C, D});
    // 6 x 6 with a distinct centre 2 x 2 at (2, 2)
    std::vector<unsigned long> big(36, 0x111111);
    // Index is row * 6 + column, so this is the pixel at column 2, row 2.
    big[2 * 6 + 2] = A;
    big[2 * 6 + 3] = B;
    big[3 * 6 + 2] = C;
    big[3 * 6 + 3] = D;
    writePPM("big.ppm", 6, 6, big);

    Texture *t = parse("(tpixmap, small.ppm, black)");
    ASSERT_NE(t, nullptr);
    RImage *image = wTextureRenderImage(t, 5, 3, WREL_FLAT);
    ASSERT_NE(image, nullptr);
    // Tiling starts at the top left and takes coordinates modulo 2: (3, 0) shows source (1, 0),
    // and (4, 2) comes back to (0, 0).
    EXPECT_EQ(pixelAt(image, 0, 0), A);
    EXPECT_EQ(pixelAt(image, 3, 0), B);
    EXPECT_EQ(pixelAt(image, 4, 2), A);
    EXPECT_EQ(pixelAt(image, 1, 1), D);
    RDestroyImage(image);
    wReleaseTexture(&scr, t);

    t = parse("(spixmap, small.ppm, black)");
    ASSERT_NE(t, nullptr);
    image = wTextureRenderImage(t, 4, 4, WREL_FLAT);
    ASSERT_NE(image, nullptr);
    // Doubled in size, a source pixel covers a 2 x 2 block, so (1, 1) still shows A and (2, 0) is
    // the first of B, unblended.
    EXPECT_EQ(pixelAt(image, 1, 1), A);
    EXPECT_EQ(pixelAt(image, 2, 0), B);
    EXPECT_EQ(pixelAt(image, 3, 3), D);
    RDestroyImage(image);
    wReleaseTexture(&scr, t);

    // Smaller than the area: centred on the texture's colour.
    t = parse("(cpixmap, small.ppm, \"#ff00ff\")");
    ASSERT_NE(t, nullptr);
    image = wTextureRenderImage(t, 6, 5, WREL_FLAT);
    ASSERT_NE(image, nullptr);
    // The picture starts at ((6 - 2) / 2, (5 - 2) / 2), which is (2, 1) with the odd row left over
    // at the bottom. The probes at (1, 1) and (4, 3) touch its corners diagonally from outside.
    EXPECT_EQ(pixelAt(image, 0, 0), 0xFF00FFul);
    EXPECT_EQ(pixelAt(image, 1, 1), 0xFF00FFul);
    EXPECT_EQ(pixelAt(image, 2, 1), A);
    EXPECT_EQ(pixelAt(image, 3, 2), D);
    EXPECT_EQ(pixelAt(image, 4, 3), 0xFF00FFul);
    EXPECT_EQ(pixelAt(image, 5, 4), 0xFF00FFul);
    RDestroyImage(image);
    wReleaseTexture(&scr, t);

    // Larger than the area: cut around its centre.
    t = parse("(cpixmap, big.ppm, black)");
    ASSERT_NE(t, nullptr);
    image = wTextureRenderImage(t, 2, 2, WREL_FLAT);
    ASSERT_NE(image, nullptr);
    // The cut starts at (6 - 2) / 2 = 2 in both directions, exactly where the distinct block was
    // placed.
    EXPECT_EQ(pixelAt(image, 0, 0), A);
    EXPECT_EQ(pixelAt(image, 1, 0), B);
    EXPECT_EQ(pixelAt(image, 0, 1), C);
    EXPECT_EQ(pixelAt(image, 1, 1), D);
    RDestroyImage(image);
    // Wider than the area only: cut across, centred down.
    image = wTextureRenderImage(t, 2, 8, WREL_FLAT);
    ASSERT_NE(image, nullptr);
    // Across, columns 2 and 3 are cut out; down, the picture starts at (8 - 6) / 2 = 1 and fills
    // rows 1 to 6. Rows 0 and 7 show the black background, and source row 2 with A lands on row 3.
    EXPECT_EQ(pixelAt(image, 0, 0), 0ul);
    EXPECT_EQ(pixelAt(image, 0, 1), 0x111111ul);
    EXPECT_EQ(pixelAt(image, 0, 3), A);
    EXPECT_EQ(pixelAt(image, 1, 4), D);
    EXPECT_EQ(pixelAt(image, 1, 7), 0ul);
    RDestroyImage(image);
    wReleaseTexture(&scr, t);
}

// Both limits are hit separately. 40000 x 1 has a small area but a side above 32767, while 9000 x
// 9000 has allowed sides and 81000000 pixels, above 2^26 = 67108864. The area of 100000 x 100000
// does not even fit 32 bits.
TEST_F(TextureTest, AbsurdSizesAndUnknownKindsFailWithAWarning)
{
    Texture *t = parse("(dgradient, red, blue)");
    ASSERT_NE(t, nullptr);
    struct Size {
        int width, height;
    } sizes[] = {{0, 10}, {10, 0}, {-5, 3}, {100000, 100000}, {40000, 1}, {9000, 9000}};
    for (const Size &s : sizes) {
        testkit::OutputCapture capture;
        EXPECT_EQ(wTextureRenderImage(t, s.width, s.height, WREL_RAISED), nullptr);
        std::string err = capture.finish();
        EXPECT_NE(err.find(" warning: could not render texture: image size " +
                           std::to_string(s.width) + "x" + std::to_string(s.height)),
                  std::string::npos)
            << err;
    }
    wReleaseTexture(&scr, t);

    // A colour list longer than any screen can show is refused.
    std::string spec = "(mhgradient";
    // White and black alternate, 5000 colours in all, so the count named in the warning includes
    // the first one, which would not be drawn.
    for (int i = 0; i < 5000; i++)
        spec += i % 2 ? ", \"#000000\"" : ", \"#ffffff\"";
    spec += ")";
    {
        testkit::OutputCapture capture;
        EXPECT_EQ(parse(spec), nullptr);
        EXPECT_NE(capture.finish().find(" warning: too many colors (5000) in multicolor gradient"),
                  std::string::npos);
    }
    // As many as the limit are fine.
    spec = "(mhgradient";
    for (int i = 0; i < WTEX_MAX_GRADIENT_COLORS; i++)
        spec += i % 2 ? ", \"#000000\"" : ", \"#ffffff\"";
    spec += ")";
    t = parse(spec);
    ASSERT_NE(t, nullptr);
    // The 1023 drawn colours make 1022 stretches, a little under 3 pixels each at this width.
    RImage *image = wTextureRenderImage(t, 3000, 2, WREL_FLAT);
    ASSERT_NE(image, nullptr);
    RDestroyImage(image);
    wReleaseTexture(&scr, t);

    // A record of no known kind renders nothing and says so on stdout.
    Texture odd = {};
    // This bit belongs to none of the WTEX_* kinds. The record is zeroed and lives on the stack,
    // so it has nothing to be released.
    odd.type = 0x200;
    // Two captures run together because the two messages go to different streams: the one on
    // stdout is compared whole, so the warning must not end up there.
    testkit::OutputCapture out(STDOUT_FILENO);
    testkit::OutputCapture capture;
    EXPECT_EQ(wTextureRenderImage(&odd, 4, 4, WREL_FLAT), nullptr);
    EXPECT_EQ(out.finish(), "ERROR in wTextureRenderImage()\n");
    EXPECT_NE(capture.finish().find(" warning: could not render texture: "), std::string::npos);
}

// A one-colour palette PNG of any size: a small file, quick to write.
bool writeLargePNG(const std::string &path, unsigned w, unsigned h)
{
    imagewriters::PngSpec spec;
    spec.width = w;
    spec.height = h;
    spec.colorType = PNG_COLOR_TYPE_PALETTE;
    spec.bitDepth = 1;
    spec.palette = {{200, 40, 40}, {0, 0, 0}};
    // One bit per pixel, with rows rounded up to whole bytes: 201 pixels take 26 bytes. Zero bits
    // select the first palette entry. At 8192 x 8192 the buffer is 8 MiB, against 192 MiB for the
    // same picture at three bytes a pixel.
    spec.pixels.assign(static_cast<size_t>((w + 7) / 8) * h, 0);
    return imagewriters::writePNG(path, spec);
}

// The bound is four times the screen's area, 4 * 100 * 50 = 20000 pixels. 200 x 100 meets it
// exactly and is accepted; 201 x 100 = 20100 is refused in every mode. The JPEG has 80000 pixels
// and passes just when scaled, reduced to 100 x 50.
TEST_F(TextureTest, ImagesBeyondFourScreensAreRefusedFromTheirHeader)
{
    // The fixture leaves the screen size at 0, so it must be set before the first texture is
    // parsed.
    scr.scr_width = 100;
    scr.scr_height = 50;
    ASSERT_TRUE(writeLargePNG(pixmaps.path() + "/four.png", 200, 100));
    ASSERT_TRUE(writeLargePNG(pixmaps.path() + "/more.png", 201, 100));
    ASSERT_TRUE(imagewriters::writeJPEG(pixmaps.path() + "/photo.jpg", 400, 200,
                                        std::vector<unsigned char>(400 * 200 * 3, 120)));
    const struct {
        const char *spec;
        const char *file;
        bool made;
        unsigned width, height; // of the texture's image
        const char *size;       // as the warning names it
    } cases[] = {
        {"(tpixmap, four.png, black)", "four.png", true, 200, 100, ""},
        {"(spixmap, four.png, black)", "four.png", true, 200, 100, ""},
        {"(cpixmap, four.png, black)", "four.png", true, 200, 100, ""},
        {"(tpixmap, more.png, black)", "more.png", false, 0, 0, "201x100"},
        {"(spixmap, more.png, black)", "more.png", false, 0, 0, "201x100"},
        {"(cpixmap, more.png, black)", "more.png", false, 0, 0, "201x100"},
        // A scaled texture never shows more than the screen: the JPEG is
        // decoded at a quarter, within the bound.
        {"(spixmap, photo.jpg, black)", "photo.jpg", true, 100, 50, ""},
        // Tiled or centred it would show at its size.
        {"(tpixmap, photo.jpg, black)", "photo.jpg", false, 0, 0, "400x200"},
        {"(cpixmap, photo.jpg, black)", "photo.jpg", false, 0, 0, "400x200"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spec);
        testkit::OutputCapture capture;
        Texture *t = parse(c.spec);
        std::string err = capture.finish();
        if (c.made) {
            ASSERT_NE(t, nullptr) << err;
            // Fatal on purpose: the image member read next belongs to image textures and is null
            // in others.
            ASSERT_EQ(t->type, WTEX_PIXMAP);
            EXPECT_EQ(t->image->width, c.width);
            EXPECT_EQ(t->image->height, c.height);
            wReleaseTexture(&scr, t);
            continue;
        }
        EXPECT_EQ(t, nullptr);
        const std::string path = pixmaps.path() + "/" + c.file;
        // The loader's reason follows the colon without a space and names the full path again, so
        // the path appears twice.
        EXPECT_NE(err.find(" warning: could not load texture pixmap \"" + path + "\":image \"" +
                           path + "\" is too large: " + c.size + " pixels, more than 20000"),
                  std::string::npos)
            << err;
    }
}

// Raised on grey 128, the light edge is 128 + 80 = 208 (0xD0) and the dark one 128 - 40 = 88
// (0x58). These are shifts of the image's pixels, not the light and dim colours that window bevels
// are drawn with, where the light is 0xCC.
TEST_F(TextureTest, PixmapsOfRenderedTextures)
{
    Texture *t = parse("(solid, \"#808080\")");
    ASSERT_NE(t, nullptr);
    Pixmap pixmap = wRenderTexturePixmap(&scr, 6, 4, t, WREL_RAISED);
    ASSERT_NE(pixmap, None);
    // Bevel kind 2 on grey 128: light edge +80, dark -40, black outer edge.
    EXPECT_EQ(testkit::readPixelRGB(dpy, pixmap, 0, 0), 0xD0D0D0ul);
    EXPECT_EQ(testkit::readPixelRGB(dpy, pixmap, 2, 1), 0x808080ul);
    EXPECT_EQ(testkit::readPixelRGB(dpy, pixmap, 4, 1), 0x585858ul);
    EXPECT_EQ(testkit::readPixelRGB(dpy, pixmap, 5, 3), 0x000000ul);

    // A pixmap already in place is kept; without a texture nothing is made.
    Pixmap place = pixmap;
    // Another relief is asked for here, yet the old pixmap stays. To get a new rendering, a caller
    // has to free the pixmap and set the place to None first.
    wEnsureTexturePixmap(&scr, t, &place, 6, 4, WREL_FLAT);
    EXPECT_EQ(place, pixmap);
    Pixmap empty = None;
    wEnsureTexturePixmap(&scr, nullptr, &empty, 6, 4, WREL_FLAT);
    EXPECT_EQ(empty, static_cast<Pixmap>(None));
    wEnsureTexturePixmap(&scr, t, &empty, 3, 3, WREL_FLAT);
    ASSERT_NE(empty, static_cast<Pixmap>(None));
    EXPECT_EQ(testkit::readPixelRGB(dpy, empty, 0, 0), 0x808080ul);
    // Pixmaps belong to the caller. place is merely a second name for pixmap, so two frees cover
    // all three variables.
    XFreePixmap(dpy, empty);
    XFreePixmap(dpy, pixmap);

    testkit::OutputCapture capture;
    EXPECT_EQ(wRenderTexturePixmap(&scr, 0, 4, t, WREL_FLAT), static_cast<Pixmap>(None));
    EXPECT_NE(capture.finish().find(" warning: could not render texture: "), std::string::npos);
    wReleaseTexture(&scr, t);
}

// Probes sit at line ends and just inside them, where the bevels differ. At (w - 2, 1) a raised
// window is dim but a double raised one light, as its second highlight runs one pixel further.
// Sunken swaps the outer edges: dark at the top and left, light at the bottom and right, with
// nothing inside.
TEST_F(TextureTest, WindowBevels)
{
    const int w = 10, h = 8;
    const unsigned long grey = 0x808080, light = 0xCCCCCC, dim = 0x404040, dark = 0;
    Texture *t = parse("(solid, \"#808080\")");
    ASSERT_NE(t, nullptr);
    struct Probe {
        int x, y;
        unsigned long rgb;
    };
    struct Case {
        int relief;
        std::vector<Probe> probes;
    } cases[] = {
        {WREL_RAISED,
         {{0, 0, light},
          {w - 2, 0, light},
          {0, h - 2, light},
          {w - 1, 0, dark},
          {0, h - 1, dark},
          {w - 1, h - 1, dark},
          {w - 2, h - 2, dim},
          {w - 2, 1, dim},
          {1, h - 2, dim},
          {1, 1, grey}}},
        {WREL_ENTRY, {{0, 0, light}, {w - 1, 0, dark}, {w - 2, h - 2, dim}, {1, 1, grey}}},
        {WREL_DOUBLE_RAISED,
         {{0, 0, light},
          {1, 1, light},
          {w - 3, 1, light},
          {1, h - 3, light},
          {2, 2, grey},
          {w - 2, 1, light},
          {w - 2, 2, dim},
          {w - 1, h - 1, dark}}},
        {WREL_SUNKEN,
         {{0, 0, dark},
          {w - 1, 0, dark},
          {0, h - 2, dark},
          {0, h - 1, light},
          {w - 1, h - 1, light},
          {w - 1, 1, light},
          {1, 1, grey},
          {w - 2, h - 2, grey}}},
        {WREL_FLAT, {{0, 0, grey}, {w - 1, h - 1, grey}}},
        {3, {{0, 0, grey}, {w - 1, h - 1, grey}}},
    };
    for (const Case &c : cases) {
        // A pixmap stands in for the window, as it can be read back without being mapped. A new
        // one is made per case, and it must be filled first because X leaves the contents of a new
        // pixmap undefined.
        Pixmap p = XCreatePixmap(dpy, scr.w_win, w, h, scr.w_depth);
        XFillRectangle(dpy, p, t->gc, 0, 0, w, h);
        wDrawWindowBevel(dpy, p, w, h, t, c.relief);
        for (const Probe &probe : c.probes)
            EXPECT_EQ(testkit::readPixelRGB(dpy, p, probe.x, probe.y), probe.rgb)
                << "relief " << c.relief << " at " << probe.x << "," << probe.y;
        XFreePixmap(dpy, p);
    }
    wReleaseTexture(&scr, t);

    // Textures without bevel contexts draw nothing.
    t = parse("(hgradient, red, blue)");
    ASSERT_NE(t, nullptr);
    Pixmap p = XCreatePixmap(dpy, scr.w_win, w, h, scr.w_depth);
    XFillRectangle(dpy, p, t->gc, 0, 0, w, h);
    wDrawWindowBevel(dpy, p, w, h, t, WREL_RAISED);
    // The fill is the mean of red and blue, and it must still be there at the corner where a
    // raised bevel would start.
    EXPECT_EQ(testkit::readPixelRGB(dpy, p, 0, 0), 0x7F007Ful);
    XFreePixmap(dpy, p);
    wReleaseTexture(&scr, t);
}

// The mean of #000000 and #808080 is value 64 (0x40), and the new texture's bevel is worked out
// from that: 64 * 16 / 10 = 102, which is 0x66.
TEST_F(TextureTest, DerivedSolidTextureTakesTheColour)
{
    Texture *title = parse("(vgradient, \"#000000\", \"#808080\")");
    ASSERT_NE(title, nullptr);
    Texture *bar = wCreateDerivedSolidTexture(&scr, title);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->type, WTEX_SOLID);
    EXPECT_EQ(bar->color.pixel, title->color.pixel);
    EXPECT_EQ(bar->color.pixel, 0x404040ul);
    EXPECT_EQ(bar->light.pixel, 0x666666ul);
    wReleaseTexture(&scr, bar);
    wReleaseTexture(&scr, title);
    wReleaseTexture(&scr, nullptr);
}

// ---- colormapped server: cells really allocated and given back ----

class TexturePseudoColorTest : public TextureTest {
  protected:
    // A PseudoColor server of depth 8 has 256 cells whose allocations are counted per client, so a
    // missing or surplus free can be noticed, and the map can be filled up.
    testkit::XvfbOptions serverOptions() override
    {
        testkit::XvfbOptions options;
        options.depth = 8;
        options.visualClass = 3; // PseudoColor
        return options;
    }
};

TEST_F(TexturePseudoColorTest, ReleaseGivesBackAllButBlackAndWhite)
{
    ASSERT_EQ(context->visualClass, PseudoColor);
    Texture *t = parse("(solid, \"#123456\")");
    ASSERT_NE(t, nullptr);
    // Copied out because the record no longer exists after the release.
    unsigned long color = t->color.pixel, dim = t->dim.pixel;
    // Black is the fallback when allocation fails, and it is not freed on release, so with a black
    // pixel the checks below would say nothing about giving colours back.
    ASSERT_NE(color, scr.black_pixel);
    wReleaseTexture(&scr, t);
    // Both were freed: a further free is refused.
    EXPECT_FALSE(testkit::freeColorOnce(dpy, scr.rcontext->colormap, color));
    EXPECT_FALSE(testkit::freeColorOnce(dpy, scr.rcontext->colormap, dim));

    // A texture whose colour is the screen's white leaves that cell alone.
    XColor mine = {};
    // This is the mean of the gradient parsed below: blue is (0x40 + 0x80) / 2 = 0x60. The server
    // then hands out the same shared cell twice, once to the test and once to the texture.
    mine.red = 0x2000;
    mine.green = 0x4000;
    mine.blue = 0x6000;
    ASSERT_TRUE(XAllocColor(dpy, scr.rcontext->colormap, &mine));
    scr.white_pixel = mine.pixel;
    t = parse("(hgradient, \"#204040\", \"#204080\")");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->color.pixel, mine.pixel);
    // Since the cell now counts as the screen's white, the texture's reference has to survive. Two
    // references remain, so two frees succeed and the third is refused.
    wReleaseTexture(&scr, t);
    EXPECT_TRUE(
        testkit::freeColorOnce(dpy, scr.rcontext->colormap, mine.pixel)); // the texture's reference
    EXPECT_TRUE(testkit::freeColorOnce(dpy, scr.rcontext->colormap, mine.pixel)); // ours
    EXPECT_FALSE(testkit::freeColorOnce(dpy, scr.rcontext->colormap, mine.pixel));
}

TEST_F(TexturePseudoColorTest, FullColormapStillGivesATexture)
{
    // Taken after SetUp made the render context, so the context has its colours already and just
    // the texture's allocations fail.
    std::vector<unsigned long> cells = testkit::takeAllColorCells(dpy, scr.rcontext->colormap);
    Texture *t = parse("(solid, \"#123456\")");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->color.pixel, scr.black_pixel);
    EXPECT_EQ(t->light.pixel, scr.black_pixel);
    RImage *image = wTextureRenderImage(t, 2, 2, WREL_FLAT);
    ASSERT_NE(image, nullptr);
    // Rendering works from the parsed channels and not from the allocated pixel, so the image
    // keeps the requested colour although the contexts draw in black.
    EXPECT_EQ(pixelAt(image, 0, 0), 0x123456ul);
    RDestroyImage(image);
    wReleaseTexture(&scr, t);
    XFreeColors(dpy, scr.rcontext->colormap, cells.data(), static_cast<int>(cells.size()), 0);
}

// The running manager with an 8192 x 8192 title texture: it starts, says
// why the image is not used, and its memory stays that of a plain start.
class TextureInTheProgram : public testkit::WmTest {};

// The peak resident memory of a process so far, in KiB (0 when unknown).
long peakResidentKiB(pid_t pid)
{
    // VmHWM is the high-water mark, so a picture decoded and freed again would still show in it.
    // The 6 skips the label "VmHWM:"; atol passes over the blanks and stops at the unit.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return atol(line.c_str() + 6);
    return 0;
}

TEST_F(TextureInTheProgram, AHugeTitleImageIsRefusedBeforeItIsDecoded)
{
    // The pixmap path is absolute, so it is looked up below X11ROOT too: the
    // picture is in both places.
    const std::string dir = home->home() + "/pix";
    for (const std::string &d : {dir, home->x11root() + dir}) {
        ASSERT_EQ(system(("mkdir -p '" + d + "'").c_str()), 0);
        ASSERT_TRUE(writeLargePNG(d + "/huge.png", 8192, 8192));
    }
    const struct {
        const char *option;
        const char *mode;
    } cases[] = {
        {"FTitleBack", "spixmap"},
        {"UTitleBack", "tpixmap"},
    };
    // The options are written as one property list, with the path first and then an entry per
    // case, for example FTitleBack = (spixmap, huge.png, black);. It has to be in place before the
    // manager starts.
    std::string text = "{ PixmapPath = (\"" + dir + "\");";
    for (const auto &c : cases)
        text += std::string(" ") + c.option + " = (" + c.mode + ", huge.png, black);";
    text += " }";
    writeUserDefaults("Corvane", text);
    ASSERT_TRUE(startWm({}, {}, 20000)) << wm.err();

    // A framed window shows both title textures (focused, then not).
    testkit::ClientSpec spec;
    testkit::TestClient first(dpy, spec), second(dpy, spec);
    first.map();
    ASSERT_TRUE(first.waitForReparent());
    second.map();
    ASSERT_TRUE(second.waitForReparent());
    // Waiting until the manager is idle makes the peak cover the drawing of both title bars.
    ASSERT_TRUE(testkit::waitWmIdle(dpy));

    const long peak = peakResidentKiB(wm.pid());
    // 0 stands for an unreadable value and would pass the upper limit below unnoticed.
    ASSERT_GT(peak, 0);
    // Two pictures decoded at three bytes a pixel would take 384 MiB, far above this limit of 200
    // MiB.
    EXPECT_LT(peak, 200L * 1024) << "peak resident memory " << peak << " KiB";
    const std::string err = wm.err();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        // The text starts at the file name because the picture may be found in either directory.
        // The bound is 4 * 1024 * 768 = 3145728 pixels, and the picture has 67108864.
        const std::string refusal = "/huge.png\" is too large: 8192x8192 pixels, more than " +
                                    std::to_string(4 * 1024 * 768) + "\n";
        EXPECT_NE(err.find(" warning: could not load texture pixmap \""), std::string::npos) << err;
        EXPECT_NE(err.find(refusal), std::string::npos) << err;
        // Besides the reason, the option itself must be named, and that message comes from the
        // caller of the texture parser.
        EXPECT_NE(err.find(std::string("Error in texture specification for key \"") + c.option),
                  std::string::npos)
            << err;
    }
}

} // namespace
