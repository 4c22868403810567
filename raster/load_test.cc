/* Tests of the image file readers, format detection and the image cache,
 * on small files written by the test itself. */
#include "testkit/testkit.h"

#include <fcntl.h>
#include <math.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "raster/imagewriters.h"
#include "raster/rcontext.h"
#include "raster/rloadint.h"
#include "testkit/capture.h"

using namespace imagewriters;

namespace {

// Channels are kept as int so that an expected or returned alpha of -1 can stand for an image
// without a fourth plane, a value that no stored byte can have.
struct Pixel {
    int r, g, b, a;
};

// Reads one pixel from the separate colour planes, which hold the rows one after another without
// padding. Nothing checks x and y against the size, so callers must stay inside the image.
Pixel at(const RImage *image, unsigned x, unsigned y)
{
    // The cast comes before the product so that the offset is computed in size_t. In an image 3
    // pixels wide, pixel (2, 1) is at 1 * 3 + 2 = 5 in each plane.
    size_t o = (size_t)y * image->width + x;
    return {image->data[0][o], image->data[1][o], image->data[2][o],
            image->data[3] ? image->data[3][o] : -1};
}

// Compares the channels one by one without stopping, so a failure shows each channel that differs.
// The tolerance applies to alpha too: with a tolerance above 0, a wanted -1 does not by itself
// prove that the plane is missing, which takes a comparison of data[3] with nullptr.
void expectPixel(const RImage *image, unsigned x, unsigned y, Pixel want, int tolerance = 0)
{
    Pixel got = at(image, x, y);
    EXPECT_NEAR(got.r, want.r, tolerance) << "red at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, tolerance) << "green at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, tolerance) << "blue at " << x << "," << y;
    EXPECT_NEAR(got.a, want.a, tolerance) << "alpha at " << x << "," << y;
}

// Owns one loaded image and gives it back through RDestroyImage, also when an ASSERT leaves the
// test early. A raw pointer can be assigned again and again, so one variable serves several loads
// in a row.
struct ImagePtr {
    RImage *p = nullptr;
    ImagePtr(RImage *image = nullptr) : p(image) {}
    ~ImagePtr()
    {
        if (p)
            RDestroyImage(p);
    }
    // Two owners made by copying would destroy the same image twice.
    ImagePtr(const ImagePtr &) = delete;
    // Takes over the new image and destroys the one held before. The right-hand side has already
    // been evaluated, so both images exist for a moment. A failed load assigns null, which the
    // next ASSERT_TRUE then reports.
    ImagePtr &operator=(RImage *image)
    {
        if (p)
            RDestroyImage(p);
        p = image;
        return *this;
    }
    RImage *operator->() const { return p; }
    RImage *get() const { return p; }
    // Being explicit, this works in conditions, in ASSERT_TRUE and in EXPECT_FALSE, but does not
    // let an ImagePtr slip into arithmetic or comparisons as a number.
    explicit operator bool() const { return p != nullptr; }
};

// Every case starts with an empty cache that reads its settings anew.
class ImageFiles : public ::testing::Test {
  protected:
    void SetUp() override { RClearImageCache(); }
    // Clearing again at the end keeps images and settings of this test from reaching a later one
    // in the same process that does not use this fixture.
    void TearDown() override { RClearImageCache(); }
    // Writes the bytes under the test's own directory and returns the full path, so that a call
    // can stand directly inside a load. The contents travel as std::string and may hold zero
    // bytes.
    std::string file(const std::string &name, const std::string &bytes)
    {
        std::string path = dir.path() + "/" + name;
        // This has to be EXPECT: the ASSERT macros return without a value and so cannot be used in
        // a function that returns a string.
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }
    // Only builds the name and creates nothing, so it serves both for files that another writer
    // makes and for files that must be missing.
    std::string path(const std::string &name) { return dir.path() + "/" + name; }
    testkit::TempDir dir;
};

// Builds the error text expected from the readers, which put the file name in double quotes. With
// the prefix "bad index 3 for file " and the path /d/a.tif it gives: bad index 3 for file
// "/d/a.tif".
std::string quoted(const std::string &prefix, const std::string &path,
                   const std::string &suffix = "")
{
    return prefix + "\"" + path + "\"" + suffix;
}

// Sets the modification time of a file to the given second.
void setTime(const std::string &path, time_t seconds)
{
    // The first entry is the access time and the second the modification time. With zero
    // nanoseconds, two files given the same second have exactly equal times, which the cache tests
    // depend on.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failing ASSERT returns from this helper only. The calling test goes on, although it is
    // marked as failed.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Repeats one pixel count times. The length of the sample is the number of channels, so solid(2,
// {1, 2, 3}) gives 1, 2, 3, 1, 2, 3, and a count of 0 gives an empty vector.
std::vector<unsigned char> solid(unsigned count, std::vector<unsigned char> sample)
{
    std::vector<unsigned char> out;
    for (unsigned i = 0; i < count; i++)
        out.insert(out.end(), sample.begin(), sample.end());
    return out;
}

// ---- detection ----

TEST_F(ImageFiles, DetectsFormatsByTheirFirstBytes)
{
    // Heads that contain a zero byte are built with an explicit length, since a plain literal
    // would end at the zero. Several formats come with a near miss as well: a wrong byte after
    // "II*", a PNG signature two bytes short, "GI" without its F, and an XPM comment that is not
    // closed.
    struct Case {
        std::string head;
        RImageFormat want;
    } cases[] = {
        {"/* XPM */\nstatic", RImageFormatXPM},
        {std::string("II*\0rest", 8), RImageFormatTIFF},
        {std::string("MM\0*rest", 8), RImageFormatTIFF},
        {std::string("II*\1rest", 8), RImageFormatNone},
        {"\x89PNG\r\n\x1a\nIHDR", RImageFormatPNG},
        {"\x89PNG\r\n", RImageFormatNone},
        {"P5\n1 1\n255\n", RImageFormatPPM},
        {"P6", RImageFormatPPM},
        {"P3\n1 1\n255\n", RImageFormatNone},
        {"\xff\xd8\xff\xe0", RImageFormatJPEG},
        {"GIF89a", RImageFormatGIF},
        {"GI", RImageFormatNone},
        {"/* XPM *", RImageFormatNone},
        {"hello", RImageFormatNone},
    };
    // The detector gets the exact length of each head. The short entries thus check that it
    // answers from what is there: two bytes are enough for "P6", but not for "GI".
    for (const Case &c : cases)
        EXPECT_EQ(RIdentifyImageBytes((const unsigned char *)c.head.data(), c.head.size()), c.want)
            << c.head;

    // The names have no extension and the contents are no complete images, so the answer can come
    // only from the first bytes.
    EXPECT_STREQ(RGetImageFileFormat(file("a", "GIF89a").c_str()), "GIF");
    EXPECT_STREQ(RGetImageFileFormat(file("b", "P6 junk").c_str()), "PPM");
}

TEST_F(ImageFiles, UnreadableAndUnknownFiles)
{
    EXPECT_EQ(RLoadImage(nullptr, path("missing").c_str(), 0), nullptr);
    EXPECT_STREQ(RErrorText, "error opening file");
    // An empty file exists and can be opened, yet the loader reports it with the same text as a
    // missing one.
    EXPECT_EQ(RLoadImage(nullptr, file("empty", "").c_str(), 0), nullptr);
    EXPECT_STREQ(RErrorText, "error opening file");
    // Only regular files: a directory, a FIFO without a writer, a device.
    std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The fixture's directory itself serves as the example of a directory, so nothing more has to
    // be created for it.
    for (const std::string &p : {dir.path(), fifo, std::string("/dev/zero")}) {
        EXPECT_EQ(RLoadImage(nullptr, p.c_str(), 0), nullptr) << p;
        EXPECT_STREQ(RErrorText, "not a regular file") << p;
    }
    // This file passes the check for a regular file and fails only at detection, because P3, the
    // text form of PPM, is not among the known heads.
    EXPECT_EQ(RLoadImage(nullptr, file("p3", "P3\n1 1\n255\n0 0 0\n").c_str(), 0), nullptr);
    EXPECT_STREQ(RErrorText, "unknown image format");
    // The call that only names the format reports a missing file with the loader's own text.
    EXPECT_EQ(RGetImageFileFormat(path("missing").c_str()), nullptr);
    EXPECT_STREQ(RErrorText, "error opening file");
}

// Each way into the readers refuses what is not a regular file at once: in a
// child bounded in time, since a FIFO would block and /dev/zero never ends.
TEST_F(ImageFiles, EveryReaderRefusesWhatIsNotARegularFile)
{
    // The readers differ in their parameters. Lambdas without captures convert to plain function
    // pointers, so each reader fits the one signature, with small fixed values for the other
    // arguments.
    struct Entry {
        const char *name;
        RImage *(*load)(const char *file);
    };
    const Entry entries[] = {
        {"RLoadImage", [](const char *f) { return RLoadImage(nullptr, f, 0); }},
        {"RLoadImageAtLeast", [](const char *f) { return RLoadImageAtLeast(nullptr, f, 0, 4, 4); }},
        {"RLoadXPM", [](const char *f) { return RLoadXPM(nullptr, f); }},
        {"RLoadPPM", RLoadPPM},
        {"RLoadPNG", [](const char *f) { return RLoadPNG(nullptr, f); }},
        {"RLoadJPEG", RLoadJPEG},
        {"RLoadJPEGAtLeast", [](const char *f) { return RLoadJPEGAtLeast(f, 4, 4); }},
        {"RLoadTIFF", [](const char *f) { return RLoadTIFF(f, 0); }},
        {"RLoadGIF", [](const char *f) { return RLoadGIF(f, 0); }},
    };
    // The time limit ends a reader that blocks. The memory limit of 1 GiB ends one that keeps
    // collecting endless input, which could otherwise use up the machine before the ten seconds
    // are over.
    testkit::ChildOptions bounds;
    bounds.timeLimitSeconds = 10;
    bounds.memoryLimit = 1ull << 30;
    int n = 0;
    for (const testkit::HostileFile &h : testkit::hostileFiles()) {
        if (std::string(h.name) == "oversized file")
            continue; // a regular file: the readers judge its contents
        SCOPED_TRACE(h.name);
        // Each hostile file gets its own name, so one does not meet what the one before it left in
        // the directory.
        std::string where = path("hostile" + std::to_string(n++));
        ASSERT_TRUE(h.make(where, 1));
        for (const Entry &e : entries) {
            // The reader runs in a child process, so the RErrorText it sets does not reach this
            // one. The lambda therefore prints both the kind of result and the error text, and the
            // comparison is made on the captured output.
            testkit::ChildResult r = testkit::inChild(
                [&] {
                    // An unexpected image is not destroyed here, since the child ends right after
                    // printing.
                    RImage *image = e.load(where.c_str());
                    printf("%s: %s", image ? "image" : "null", RErrorText);
                },
                bounds);
            EXPECT_EQ(r.status, 0) << e.name;
            EXPECT_EQ(r.out, "null: not a regular file") << e.name;
        }
        // Detection by path opens the file too, so it gets the same treatment as the loaders, once
        // for each hostile file.
        testkit::ChildResult r = testkit::inChild(
            [&] {
                const char *format = RGetImageFileFormat(where.c_str());
                printf("%s: %s", format ? format : "null", RErrorText);
            },
            bounds);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "null: not a regular file");
    }
}

TEST_F(ImageFiles, SupportedFormatsInOrder)
{
    char **list = RSupportedFileFormats();
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    // The list ends with a null pointer. The names are copied into strings before RFreeStringList
    // releases the originals.
    for (char **p = list; *p; p++)
        names.push_back(*p);
    RFreeStringList(list);
    // Comparing the vectors checks the order as well as the names, so a new format has to be
    // entered here at its place in the list.
    EXPECT_EQ(names, (std::vector<std::string>{"XPM", "PPM", "TIFF", "PNG", "JPEG", "GIF"}));
}

// ---- PPM ----

TEST_F(ImageFiles, PPMRawColourAndGrey)
{
    std::string p6 =
        file("c.ppm", ppmText(false, 2, 2, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252}));
    // The 12 samples are 2 * 2 pixels of three channels in row order. Pixel (1, 1) therefore
    // starts at sample 9 and is 250, 251, 252.
    ImagePtr image(RLoadImage(nullptr, p6.c_str(), 0));
    ASSERT_TRUE(image) << RErrorText;
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->data[3], nullptr);
    expectPixel(image.get(), 0, 0, {1, 2, 3, -1});
    expectPixel(image.get(), 1, 0, {4, 5, 6, -1});
    expectPixel(image.get(), 1, 1, {250, 251, 252, -1});

    // Values are taken as they are, whatever the maximum says.
    std::string p5 = file("g.pgm", ppmText(true, 3, 1, 15, {10, 20, 200}));
    image = RLoadImage(nullptr, p5.c_str(), 0);
    ASSERT_TRUE(image) << RErrorText;
    // A grey file has one sample for each pixel, and the loader must repeat it in all three colour
    // planes. The 3 bytes compared are the whole single row.
    EXPECT_EQ(memcmp(image->data[0], image->data[1], 3), 0);
    EXPECT_EQ(memcmp(image->data[0], image->data[2], 3), 0);
    expectPixel(image.get(), 2, 0, {200, 200, 200, -1});

    // Comments before the size line are skipped; sixteen-bit samples keep
    // their high byte.
    std::string wide = file("w.ppm", std::string("P6\n# made by hand\n#\n1 1\n65535\n") +
                                         std::string("\x12\x34\xab\xcd\xff\x00", 6));
    image = RLoadImage(nullptr, wide.c_str(), 0);
    ASSERT_TRUE(image) << RErrorText;
    // The six bytes are three samples with the high byte first: 0x1234 gives 0x12, 0xabcd gives
    // 0xab and 0xff00 gives 0xff.
    expectPixel(image.get(), 0, 0, {0x12, 0xab, 0xff, -1});
}

TEST_F(ImageFiles, PPMBadHeadersAndData)
{
    // The texts tell two kinds of damage apart. "Truncated" means that the file ends before the
    // header or the samples are complete; "corrupted" means that a line is there but does not hold
    // usable numbers. A comment after the size line counts as the latter, because the maximum is
    // expected there. The size limit of 67108864 is 8192 * 8192, so 8193 x 8192 is just one column
    // too wide.
    struct Case {
        std::string text;
        std::string message; // %s stands for the file name
    } cases[] = {
        {"P6\n", "PPM file %s seems to be truncated"},
        {"P6\n# only a comment\n", "PPM file %s seems to be truncated"},
        {"P6\n2 2\n", "PPM file %s seems to be truncated"},
        {"P6\n2\n255\n", "PPM file %s seems to be corrupted"},
        {"P6\n2 2\n# comment\n255\n", "PPM file %s seems to be corrupted"},
        {"P6\n2 2\n0\n", "PPM file %s seems to be corrupted"},
        {"P6\n2 2\nmax\n", "PPM file %s seems to be corrupted"},
        {"P6\n0 2\n255\n", "PPM file %s seems to be corrupted"},
        {"P6\n-3 2\n255\n", "PPM file %s seems to be corrupted"},
        {"P6\n2 2\n255\nabc", "PPM file %s seems to be truncated"},
        {"P5\n2 2\n255\nabc", "PPM file %s seems to be truncated"},
        {"P6\n100000 100000\n255\n",
         "image %s is too large: 100000x100000 pixels, more than 67108864"},
        {"P5\n8193 8192\n255\n", "image %s is too large: 8193x8192 pixels, more than 67108864"},
        {"P6\n99999999999999999999 1\n255\n", "PPM file %s seems to be corrupted"},
        {"P6\n0x10 010\n255\n", "PPM file %s seems to be truncated"}, // 16 x 8 read as %i does
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string name = "bad" + std::to_string(n++) + ".ppm";
        std::string p = file(name, c.text);
        EXPECT_EQ(RLoadImage(nullptr, p.c_str(), 0), nullptr) << c.text;
        std::string want = c.message;
        size_t at = want.find("%s");
        // The check lets a case have a message without a file name, which would otherwise make
        // replace throw.
        if (at != std::string::npos)
            want.replace(at, 2, "\"" + p + "\"");
        EXPECT_EQ(RErrorText, want) << c.text;
    }
    // Called directly, the reader opens the file itself and reports a failure in its own words,
    // not with the "error opening file" of RLoadImage.
    EXPECT_EQ(RLoadPPM(path("missing").c_str()), nullptr);
    EXPECT_EQ(RErrorText, quoted("could not open PPM file ", path("missing")));
    // RLoadImage would not get this far, because detection turns away heads other than P5 and P6.
    // Only a direct call reaches the reader's own check of the format.
    EXPECT_EQ(RLoadPPM(file("p2", "P2\n1 1\n255\n0\n").c_str()), nullptr);
    EXPECT_EQ(RErrorText, quoted("unknown PPM format in ", path("p2")));
}

// ---- PNG ----

TEST_F(ImageFiles, PNGColourTypes)
{
    // RGB, exact at the ends of the range (gamma keeps 0 and 255).
    std::string rgb = path("rgb.png");
    ASSERT_TRUE(writeSimplePNG(rgb, 2, 1, false, {255, 0, 0, 0, 255, 255}));
    ImagePtr image(RLoadImage(nullptr, rgb.c_str(), 0));
    ASSERT_TRUE(image) << RErrorText;
    EXPECT_EQ(image->data[3], nullptr);
    expectPixel(image.get(), 0, 0, {255, 0, 0, -1});
    expectPixel(image.get(), 1, 0, {0, 255, 255, -1});

    // A palette with a transparency chunk gets an alpha plane.
    PngSpec pal;
    // The transparency list has one entry for a palette of three. It applies to palette entry 0,
    // and the entries without a value count as opaque, so the alphas are 0, 255, 255.
    pal.width = 3;
    pal.colorType = PNG_COLOR_TYPE_PALETTE;
    pal.palette = {{255, 255, 255}, {0, 0, 255}, {255, 0, 0}};
    pal.paletteAlpha = {0};
    pal.pixels = {0, 1, 2};
    ASSERT_TRUE(writePNG(path("pal.png"), pal));
    image = RLoadImage(nullptr, path("pal.png").c_str(), 0);
    ASSERT_TRUE(image) << RErrorText;
    ASSERT_NE(image->data[3], nullptr);
    expectPixel(image.get(), 0, 0, {255, 255, 255, 0});
    expectPixel(image.get(), 1, 0, {0, 0, 255, 255});
    expectPixel(image.get(), 2, 0, {255, 0, 0, 255});

    // Two-bit grey is expanded and turned into RGB.
    PngSpec grey;
    grey.width = 4;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    grey.bitDepth = 2;
    // In binary the byte is 00 01 10 11, with the leftmost pixel in the highest bits. Expanded to
    // eight bits, the value 3 becomes 255.
    grey.pixels = {0x1b}; // 0, 1, 2, 3
    ASSERT_TRUE(writePNG(path("grey.png"), grey));
    image = RLoadImage(nullptr, path("grey.png").c_str(), 0);
    ASSERT_TRUE(image) << RErrorText;
    expectPixel(image.get(), 0, 0, {0, 0, 0, -1});
    expectPixel(image.get(), 3, 0, {255, 255, 255, -1});
    // The middle greys pass through gamma correction, so this line only asks that pixel 1 has the
    // same value in red and blue and leaves the value itself open.
    EXPECT_EQ(image->data[0][1], image->data[2][1]);

    // Sixteen-bit RGBA keeps the high bytes.
    PngSpec deep;
    deep.colorType = PNG_COLOR_TYPE_RGBA;
    deep.bitDepth = 16;
    // The bytes are pairs with the low byte first, so the last sample is 0x80ff and its high byte
    // is the alpha of 0x80. The colours are at the ends of the range, where gamma changes nothing.
    deep.pixels = {0xff, 0xff, 0x00, 0x00, 0xff, 0xff, 0xff, 0x80}; // little-endian samples
    ASSERT_TRUE(writePNG(path("deep.png"), deep));
    image = RLoadImage(nullptr, path("deep.png").c_str(), 0);
    ASSERT_TRUE(image) << RErrorText;
    expectPixel(image.get(), 0, 0, {255, 0, 255, 0x80});

    // Interlaced files come out in row order.
    PngSpec inter;
    // Nine rows and columns are one more than the 8 x 8 pattern of PNG interlacing, so the passes
    // also have to handle an incomplete second block.
    inter.width = 9;
    inter.height = 9;
    inter.colorType = PNG_COLOR_TYPE_GRAY;
    inter.interlaced = true;
    // In a chequerboard each pixel differs from its direct neighbours, so a row or column put in
    // the wrong place shows at once. The values 0 and 255 are not changed by gamma.
    for (unsigned y = 0; y < 9; y++)
        for (unsigned x = 0; x < 9; x++)
            inter.pixels.push_back((x + y) % 2 ? 255 : 0);
    ASSERT_TRUE(writePNG(path("inter.png"), inter));
    image = RLoadImage(nullptr, path("inter.png").c_str(), 0);
    ASSERT_TRUE(image) << RErrorText;
    for (unsigned y = 0; y < 9; y++)
        for (unsigned x = 0; x < 9; x++)
            ASSERT_EQ(image->data[1][y * 9 + x], (x + y) % 2 ? 255 : 0) << x << "," << y;
}

TEST_F(ImageFiles, PNGGammaAndBackground)
{
    // Without a gamma chunk and without display settings the file counts as
    // 0.45 and the display as 2.0: mid grey gets darker.
    testkit::ScopedEnv noGamma("DISPLAY_GAMMA", nullptr);
    PngSpec s;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.pixels = {128};
    ASSERT_TRUE(writePNG(path("mid.png"), s));
    ImagePtr image(RLoadPNG(nullptr, path("mid.png").c_str()));
    ASSERT_TRUE(image) << RErrorText;
    // The exponent is 1 / (0.45 * 2.0), about 1.11, which takes 128 down to about 119.
    EXPECT_NEAR(image->data[0][0], 255 * pow(128 / 255.0, 1 / 0.9), 1.0);

    {
        // A display gamma that undoes the file's leaves the value alone.
        testkit::ScopedEnv g("DISPLAY_GAMMA", "2.2222");
        image = RLoadPNG(nullptr, path("mid.png").c_str());
        ASSERT_TRUE(image) << RErrorText;
        // 0.45 * 2.2222 is almost exactly 1, so the exponent is 1 and 128 stays 128.
        EXPECT_NEAR(image->data[0][0], 128, 1);
    }
    {
        // Zero counts as 1.0.
        testkit::ScopedEnv g("DISPLAY_GAMMA", "0");
        image = RLoadPNG(nullptr, path("mid.png").c_str());
        ASSERT_TRUE(image) << RErrorText;
        // With a display gamma of 1.0 the exponent is 1 / 0.45, about 2.22, and 128 falls to about
        // 55. That is far enough from the 119 of the default to tell the two apart.
        EXPECT_NEAR(image->data[0][0], 255 * pow(128 / 255.0, 1 / 0.45), 1.0);
    }

    // The file's own gamma: 0.5 on a 2.0 display is no correction.
    s.gamma = 0.5;
    // The inner DISPLAY_GAMMA settings have gone out of scope by now, so the default of 2.0
    // applies again. A grey background is a single value that must appear in red and blue alike.
    s.background = true;
    s.backgroundColor.gray = 200;
    ASSERT_TRUE(writePNG(path("g5.png"), s));
    image = RLoadPNG(nullptr, path("g5.png").c_str());
    ASSERT_TRUE(image) << RErrorText;
    EXPECT_NEAR(image->data[0][0], 128, 1);
    EXPECT_EQ(image->background.red, 200);
    EXPECT_EQ(image->background.blue, 200);

    PngSpec c;
    c.bitDepth = 16;
    // Six bytes are one pixel of three sixteen-bit samples. Only the background colour matters in
    // this file.
    c.pixels = {0, 0, 0, 0, 0, 0};
    c.background = true;
    c.backgroundColor.red = 0x1234;
    c.backgroundColor.green = 0xff00;
    c.backgroundColor.blue = 0x0080;
    ASSERT_TRUE(writePNG(path("bg16.png"), c));
    image = RLoadPNG(nullptr, path("bg16.png").c_str());
    ASSERT_TRUE(image) << RErrorText;
    // The background keeps the high byte of each sample without rounding, so 0x0080 becomes 0. It
    // is also left out of gamma correction: that would have lowered 0x12, since this file has no
    // gamma of its own and the display counts as 2.0.
    EXPECT_EQ(image->background.red, 0x12);
    EXPECT_EQ(image->background.green, 0xff);
    EXPECT_EQ(image->background.blue, 0x00);
}

// Computes the check sum that PNG puts at the end of each chunk, bit by bit and without a table.
// The register starts with all bits set and is inverted at the end.
uint32_t crc32(const std::string &bytes)
{
    uint32_t crc = 0xffffffffu;
    // Taking the bytes as unsigned char matters: a negative char would be widened with ones and
    // disturb the upper bits of the register.
    for (unsigned char b : bytes) {
        crc ^= b;
        // The expression 0u - (crc & 1) is all ones when the lowest bit is set and zero otherwise,
        // so the polynomial is applied only when a one is shifted out.
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string be32(uint32_t v)
{
    // PNG stores numbers with the highest byte first, so 100000 becomes 00 01 86 a0. The brace
    // list keeps the zero bytes that a C string would end at.
    return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

std::string chunk(const std::string &type, const std::string &data)
{
    // The length counts the data alone, while the check sum covers the type and the data but not
    // the length.
    return be32((uint32_t)data.size()) + type + data + be32(crc32(type + data));
}

TEST_F(ImageFiles, PNGDamagedAndHugeFiles)
{
    std::string good = path("good.png");
    ASSERT_TRUE(writeSimplePNG(good, 16, 16, true, solid(256, {10, 20, 30, 40})));
    std::string bytes = readBytes(good);

    std::string truncated = file("t.png", bytes.substr(0, bytes.size() / 2));
    // Half of the file still has a complete signature and header, so detection succeeds and it is
    // the PNG reader that has to notice the missing rest.
    EXPECT_EQ(RLoadImage(nullptr, truncated.c_str(), 0), nullptr);
    EXPECT_EQ(RErrorText, quoted("error loading PNG file ", truncated));

    std::string flipped = bytes;
    // The header data begins at 16, after 8 bytes of signature, 4 of length and 4 of type. The
    // width fills 16 to 19, so byte 20 is the highest byte of the height. The height becomes
    // enormous, yet the damage must be reported as a loading error and not as a size.
    flipped[20] ^= 0x40; // inside the header chunk: its check sum fails
    std::string bad = file("f.png", flipped);
    EXPECT_EQ(RLoadImage(nullptr, bad.c_str(), 0), nullptr);
    EXPECT_EQ(RErrorText, quoted("error loading PNG file ", bad));

    // A header claiming 100000 x 100000 pixels.
    std::string ihdr = be32(100000) + be32(100000) + std::string("\x08\x02\x00\x00\x00", 5);
    // The chunks have correct check sums, so the reader accepts the header and gets as far as the
    // size check. The image data does not match the claimed size, and need not, because the
    // refusal comes before any row is read.
    std::string huge =
        file("huge.png", std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
                             chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
                             chunk("IEND", ""));
    EXPECT_EQ(RLoadImage(nullptr, huge.c_str(), 0), nullptr);
    EXPECT_EQ(RErrorText,
              quoted("image ", huge, " is too large: 100000x100000 pixels, more than 67108864"));

    EXPECT_EQ(RLoadPNG(nullptr, path("missing").c_str()), nullptr);
    EXPECT_EQ(RErrorText, quoted("could not open file ", path("missing")));
}

// This test works on memory alone, so it uses neither the fixture's directory nor the cache.
TEST(ReaderRows, SplitIntoPlanesAtEveryLength)
{
    // Triples, quadruples, and quadruples whose fourth byte is padding.
    const struct {
        // The stride is the number of bytes a pixel takes in the input, and planes is how many of
        // them are written out. The two layouts with a stride of 4 differ only in whether the
        // fourth byte is kept.
        size_t stride, planes;
    } layouts[] = {{3, 3}, {4, 4}, {4, 3}};
    // Lengths around the sixteen and thirty-two pixels that the vector steps
    // take, and their remainders.
    for (size_t count : {0, 1, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 95, 96, 100}) {
        SCOPED_TRACE(count);
        for (const auto &layout : layouts) {
            const size_t channels = layout.stride;
            std::vector<unsigned char> samples(count * channels);
            // The values go up by 7 modulo 256 and repeat only after 256 bytes, so swapped
            // channels or a shift by a few pixels cannot go unnoticed.
            for (size_t i = 0; i < samples.size(); i++)
                samples[i] = (unsigned char)(i * 7 + 3);
            // One guard byte past each plane must stay untouched.
            std::vector<unsigned char> planes[4];
            // The guard has the same value as the initial fill. A plane is thus known to hold 0xa5
            // wherever nothing was written, and with a count of 0 the guard is all there is.
            for (auto &plane : planes)
                plane.assign(count + 1, 0xa5);
            if (channels == 3)
                lumraSplitRGB(samples.data(), count, planes[0].data(), planes[1].data(),
                              planes[2].data());
            else if (layout.planes == 4)
                lumraSplitRGBA(samples.data(), count, planes[0].data(), planes[1].data(),
                               planes[2].data(), planes[3].data());
            else
                lumraSplitRGBX(samples.data(), count, planes[0].data(), planes[1].data(),
                               planes[2].data());
            // All four planes are visited, but the inner loop runs only for those the layout
            // fills.
            for (size_t c = 0; c < 4; c++) {
                for (size_t x = 0; x < count && c < layout.planes; x++)
                    ASSERT_EQ(planes[c][x], samples[x * channels + c])
                        << channels << " bytes a pixel, plane " << c << " pixel " << x;
                // For a filled plane this looks at the guard just behind the last pixel. For a
                // plane outside the layout it looks at the first byte, which must still have its
                // initial value.
                EXPECT_EQ(planes[c][c < layout.planes ? count : 0], 0xa5) << "plane " << c;
            }
        }
    }
}

// ---- JPEG ----

TEST_F(ImageFiles, JPEGPixelsAndFailures)
{
    std::vector<unsigned char> rgb;
    for (unsigned y = 0; y < 16; y++)
        for (unsigned x = 0; x < 16; x++) {
            // The colours meet at x = 8. Compression blurs them around that edge, so the checks
            // are made at x = 2 and x = 13 and allow a difference of 12.
            bool left = x < 8;
            rgb.insert(rgb.end(),
                       {(unsigned char)(left ? 250 : 0), 0, (unsigned char)(left ? 0 : 250)});
        }
    std::string jpg = path("a.jpg");
    ASSERT_TRUE(writeJPEG(jpg, 16, 16, rgb));
    ImagePtr image(RLoadImage(nullptr, jpg.c_str(), 0));
    ASSERT_TRUE(image) << RErrorText;
    EXPECT_EQ(image->width, 16u);
    EXPECT_EQ(image->data[3], nullptr);
    expectPixel(image.get(), 2, 2, {250, 0, 0, -1}, 12);
    expectPixel(image.get(), 13, 13, {0, 0, 250, -1}, 12);

    ASSERT_TRUE(writeJPEG(path("p.jpg"), 16, 16, rgb, 90, true));
    image = RLoadImage(nullptr, path("p.jpg").c_str(), 0);
    ASSERT_TRUE(image) << RErrorText;
    expectPixel(image.get(), 2, 2, {250, 0, 0, -1}, 12);

    // Decoding errors leave the message to the library and RErrorText empty.
    std::string bytes = readBytes(jpg);
    std::string cut = file("cut.jpg", bytes.substr(0, 40));
    // Forty bytes are enough to be recognised as JPEG but hold no picture, so the failure comes
    // from the decoder and not from detection.
    EXPECT_EQ(RLoadImage(nullptr, cut.c_str(), 0), nullptr);
    EXPECT_STREQ(RErrorText, "");

    // A frame header claiming 60000 x 60000 pixels.
    size_t sof = bytes.find("\xff\xc0");
    // Without the marker the offsets below would change unrelated bytes, so the test stops here if
    // it is not found.
    ASSERT_NE(sof, std::string::npos);
    std::string big = bytes;
    // Two bytes of marker, two of length and one of precision come before the height at sof + 5,
    // and the width follows at sof + 7. Both become 0xea60, which is 60000.
    big[sof + 5] = big[sof + 7] = (char)0xea;
    big[sof + 6] = big[sof + 8] = (char)0x60;
    std::string huge = file("huge.jpg", big);
    EXPECT_EQ(RLoadImage(nullptr, huge.c_str(), 0), nullptr);
    EXPECT_EQ(RErrorText,
              quoted("image ", huge, " is too large: 60000x60000 pixels, more than 67108864"));

    EXPECT_EQ(RLoadJPEG(path("missing").c_str()), nullptr);
    EXPECT_EQ(RErrorText, quoted("could not open JPEG file ", path("missing")));
}

// A progressive grey JPEG whose scan script refines each of the 63 AC
// coefficients bit by bit: 1 + 63 * 11 = 694 scans, all valid.
bool writeManyScanJPEG(const std::string &path)
{
    const unsigned size = 8;
    std::vector<unsigned char> grey(size * size);
    for (size_t i = 0; i < grey.size(); i++)
        grey[i] = (unsigned char)(i * 37);
    std::vector<jpeg_scan_info> scans;
    // The first scan carries the DC coefficient, here with all its bits at once. The last four
    // numbers of an entry are the first and last coefficient and the bit positions before and
    // after the scan.
    scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
    for (int k = 1; k <= 63; k++) {
        // A coefficient's first scan sends only what lies above its lowest ten bits. Each scan in
        // the loop below adds one bit, and its earlier position must be the one where the previous
        // scan stopped, or the library rejects the script.
        scans.push_back({1, {0, 0, 0, 0}, k, k, 0, 10});
        for (int bit = 10; bit > 0; bit--)
            scans.push_back({1, {0, 0, 0, 0}, k, k, bit, bit - 1});
    }
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr err;
    // The standard error handler ends the process when encoding fails. False is therefore returned
    // only when the file cannot be opened or closed properly.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = c.image_height = size;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    // This has to follow jpeg_set_defaults, which resets the scan script. The library keeps only
    // the pointer, so the vector must live until compression is finished.
    c.scan_info = scans.data();
    c.num_scans = (int)scans.size();
    jpeg_start_compress(&c, TRUE);
    // The library advances next_scanline itself with each row written, so the loop needs no
    // counter of its own.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = grey.data() + (size_t)c.next_scanline * size;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Buffered bytes may be written only at this point, so a full disk can first show up in the
    // result of fclose.
    return fclose(f) == 0;
}

TEST_F(ImageFiles, JPEGWithTooManyScansSaysSo)
{
    std::string many = path("many.jpg");
    ASSERT_TRUE(writeManyScanJPEG(many));
    // The file is valid but has 694 scans, more than the 500 allowed. Unlike other decoding
    // failures, which leave RErrorText empty, this one must give a reason.
    EXPECT_EQ(RLoadImage(nullptr, many.c_str(), 0), nullptr);
    EXPECT_EQ(RErrorText, quoted("JPEG file ", many, " has more than 500 scans"));
    // The reduced load has to keep the same limit, although it asks for only 2 x 2 pixels.
    EXPECT_EQ(RLoadJPEGAtLeast(many.c_str(), 2, 2), nullptr);
    EXPECT_EQ(RErrorText, quoted("JPEG file ", many, " has more than 500 scans"));
}

TEST_F(ImageFiles, JPEGFromCMYK)
{
    // Quadrants of 8 x 8 pixels: no ink, full cyan, magenta and yellow
    // (red), half black.
    const unsigned char inks[4][4] = {
        {0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 255, 0}, {0, 0, 0, 128}};
    // Each ink takes away its opposite colour and black darkens all three: full cyan leaves red at
    // 0, and black of 128 alone leaves 255 - 128 = 127 in each channel.
    const Pixel want[4] = {
        {255, 255, 255, -1}, {0, 255, 255, -1}, {255, 0, 0, -1}, {127, 127, 127, -1}};
    std::vector<unsigned char> cmyk;
    for (unsigned y = 0; y < 16; y++)
        for (unsigned x = 0; x < 16; x++) {
            // The quadrants are numbered by rows, so pixel (12, 3) is in quadrant 0 * 2 + 1 = 1,
            // the cyan one.
            const unsigned char *ink = inks[(y / 8) * 2 + x / 8];
            cmyk.insert(cmyk.end(), ink, ink + 4);
        }
    // Both files must give the same colours. The reader therefore has to recognise the Adobe
    // marker and undo the inversion in that file only.
    for (bool adobe : {false, true}) {
        SCOPED_TRACE(adobe ? "Adobe marker, inverted" : "plain");
        std::string jpg = path(adobe ? "adobe.jpg" : "plain.jpg");
        ASSERT_TRUE(writeCMYKJPEG(jpg, 16, 16, cmyk, adobe));
        ImagePtr image(RLoadImage(nullptr, jpg.c_str(), 0));
        // The quotes make an empty error text visible, which is what a decoding error leaves
        // behind.
        ASSERT_TRUE(image) << "error text \"" << RErrorText << "\"";
        EXPECT_EQ(image->width, 16u);
        EXPECT_EQ(image->height, 16u);
        EXPECT_EQ(image->data[3], nullptr);
        // Each quadrant is checked at its middle, away from the blurred borders. Quadrant 3, for
        // example, is read at (12, 12).
        for (unsigned q = 0; q < 4; q++)
            expectPixel(image.get(), (q % 2) * 8 + 4, (q / 2) * 8 + 4, want[q], 12);
    }
}

TEST_F(ImageFiles, JPEGReducedWhileDecoding)
{
    // 200 x 100: red on the left half, blue on the right.
    std::vector<unsigned char> rgb;
    for (unsigned y = 0; y < 100; y++)
        for (unsigned x = 0; x < 200; x++)
            rgb.insert(rgb.end(),
                       {(unsigned char)(x < 100 ? 250 : 0), 0, (unsigned char)(x < 100 ? 0 : 250)});
    std::string jpg = path("wide.jpg");
    ASSERT_TRUE(writeJPEG(jpg, 200, 100, rgb));
    // The loader takes the smallest of the scales 1/8, 2/8, 4/8 and full size at which both sides
    // reach the request. Sizes are rounded up: at 1/8 the picture has 25 columns and 100 / 8 =
    // 12.5, so 13, rows. A zero on either side counts as no request.
    const struct {
        unsigned askWidth, askHeight, width, height;
    } cases[] = {
        {25, 10, 25, 13},     // 1/8: the smallest scale, sizes rounded up
        {26, 10, 50, 25},     // 1/8 gives 25 columns, one short: 2/8
        {50, 25, 50, 25},     // exactly 2/8
        {51, 1, 100, 50},     // 3/8 would do, but only 1/8, 2/8 and 4/8 are used
        {100, 50, 100, 50},   // exactly 4/8
        {1, 60, 200, 100},    // the height decides: 5/8 would do, so full size
        {199, 99, 200, 100},  // only the full size is large enough
        {300, 300, 200, 100}, // larger than the picture: full size, never enlarged
        {0, 0, 200, 100},     // no request
        {0, 10, 200, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.askWidth) + " x " + std::to_string(c.askHeight));
        ImagePtr image(RLoadImageAtLeast(nullptr, jpg.c_str(), 0, c.askWidth, c.askHeight));
        ASSERT_TRUE(image) << RErrorText;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        // A quarter and three quarters of the width are the middles of the two halves at any
        // scale. For 25 columns these are columns 6 and 18, well away from the edge at 12.
        expectPixel(image.get(), image->width / 4, image->height / 2, {250, 0, 0, -1}, 12);
        expectPixel(image.get(), image->width * 3 / 4, image->height / 2, {0, 0, 250, -1}, 12);
    }

    // A reduced load leaves nothing in the cache for a plain load to find.
    ImagePtr reduced(RLoadImageAtLeast(nullptr, jpg.c_str(), 0, 25, 10));
    // If the reduced image had been cached under the file's name, this load would return 25
    // columns instead of 200.
    ImagePtr full(RLoadImage(nullptr, jpg.c_str(), 0));
    ASSERT_TRUE(full) << RErrorText;
    EXPECT_EQ(full->width, 200u);

    // CMYK files are reduced as well.
    std::vector<unsigned char> cmyk;
    for (unsigned i = 0; i < 64 * 32; i++)
        cmyk.insert(cmyk.end(), {0, 255, 255, 0});
    ASSERT_TRUE(writeCMYKJPEG(path("cmyk.jpg"), 64, 32, cmyk, true));
    // 16 x 8 is exactly 2/8 of 64 x 32, so the result has the size that was asked for.
    ImagePtr red(RLoadImageAtLeast(nullptr, path("cmyk.jpg").c_str(), 0, 16, 8));
    ASSERT_TRUE(red) << RErrorText;
    EXPECT_EQ(red->width, 16u);
    EXPECT_EQ(red->height, 8u);
    expectPixel(red.get(), 8, 4, {255, 0, 0, -1}, 12);

    // Other formats load at full size; failures read as RLoadImage's.
    std::vector<unsigned char> samples(40 * 20 * 3, 128);
    ASSERT_TRUE(writeSimplePNG(path("p.png"), 40, 20, false, samples));
    // The request is far below 40 x 20, yet the PNG must come back whole: for formats other than
    // JPEG, "at least" is met by the full size.
    ImagePtr png(RLoadImageAtLeast(nullptr, path("p.png").c_str(), 0, 5, 3));
    ASSERT_TRUE(png) << RErrorText;
    EXPECT_EQ(png->width, 40u);
    EXPECT_EQ(png->height, 20u);
    EXPECT_EQ(RLoadImageAtLeast(nullptr, path("missing").c_str(), 0, 5, 3), nullptr);
    EXPECT_STREQ(RErrorText, "error opening file");
}

// A JPEG of grey or RGB samples, optionally progressive, and for RGB
// either with the chroma halved both ways (the usual 2 x 2) or kept whole.
bool writeSampledJPEG(const std::string &path, unsigned width, unsigned height, int components,
                      const std::vector<unsigned char> &samples, bool progressive, bool fullChroma)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr err;
    // As in writeManyScanJPEG, an encoding error ends the process, so a return of false is about
    // the file alone.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    // The defaults sample luma twice in each direction for one chroma sample. Lowering the luma
    // factors to 1 makes all components equal, so no chroma is lost. It must come after
    // jpeg_set_defaults, which would set the factors back.
    if (fullChroma && components == 3)
        c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    // The script is built from the number of components and the colour space, so both must be
    // settled before this call.
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // The cast only removes const, because the library's row type is not const; compression
        // just reads the samples. Rows follow each other without padding.
        JSAMPROW row = (JSAMPROW)samples.data() + (size_t)c.next_scanline * width * components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return fclose(f) == 0;
}

// The library's own RGB triples for a file at scale m / 8, as a program
// calling it directly gets them: what lumra's planes must hold.
bool decodeWithLibrary(const std::string &path, unsigned m, unsigned *width, unsigned *height,
                       std::vector<unsigned char> &rgb)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    struct jpeg_decompress_struct d;
    struct jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    // These fields are set between reading the header, which fills in defaults, and starting,
    // which puts them to use. Asking for RGB makes a grey file come out as triples with three
    // equal values, like the three planes of a loaded grey image.
    d.out_color_space = JCS_RGB;
    d.scale_num = m;
    d.scale_denom = 8;
    jpeg_start_decompress(&d);
    *width = d.output_width;
    *height = d.output_height;
    // The scaled size is known only once decompression has started, so the buffer cannot be sized
    // earlier.
    rgb.resize((size_t)d.output_width * d.output_height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = rgb.data() + (size_t)d.output_scanline * d.output_width * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    fclose(f);
    return true;
}

TEST_F(ImageFiles, JPEGPlanesHoldExactlyWhatTheLibraryDecodes)
{
    // Seeded noise over a slope, at a size that is a multiple of neither the
    // blocks nor the vector steps, so that edges and remainders are decoded.
    const unsigned width = 333, height = 77;
    std::vector<unsigned char> rgb, grey;
    unsigned seed = 12345;
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++) {
            // Unsigned arithmetic wraps in a defined way, so the sequence is the same on each run
            // and a mismatch can be repeated.
            seed = seed * 1103515245u + 12345u;
            // Takes six of the upper bits, giving noise from 0 to 63.
            unsigned noise = (seed >> 16) & 63;
            rgb.insert(rgb.end(),
                       {(unsigned char)((x + noise) & 255), (unsigned char)((y * 3 + noise) & 255),
                        (unsigned char)((x + y + noise * 2) & 255)});
            grey.push_back((unsigned char)((x * 2 + y + noise) & 255));
        }
    const struct {
        const char *name;
        int components;
        bool progressive, fullChroma;
    } files[] = {
        {"rgb.jpg", 3, false, false},        {"rgb444.jpg", 3, false, true},
        {"progressive.jpg", 3, true, false}, {"grey.jpg", 1, false, false},
        {"greyprog.jpg", 1, true, false},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        std::string jpg = path(file.name);
        ASSERT_TRUE(writeSampledJPEG(jpg, width, height, file.components,
                                     file.components == 1 ? grey : rgb, file.progressive,
                                     file.fullChroma));
        // These are all the scales the loader uses: full size, 4/8, 2/8 and 1/8.
        for (unsigned m : {8u, 4u, 2u, 1u}) {
            SCOPED_TRACE("scale " + std::to_string(m) + "/8");
            unsigned w = 0, h = 0;
            std::vector<unsigned char> want;
            ASSERT_TRUE(decodeWithLibrary(jpg, m, &w, &h, want));
            // The size the library gave is used as the request, which makes the loader choose the
            // same scale. At 2/8, 333 x 77 becomes 84 x 20, and 1/8 with its 42 x 10 would be too
            // small.
            ImagePtr image(m == 8 ? RLoadImage(nullptr, jpg.c_str(), 0)
                                  : RLoadImageAtLeast(nullptr, jpg.c_str(), 0, w, h));
            ASSERT_TRUE(image) << RErrorText;
            ASSERT_EQ(image->width, w);
            ASSERT_EQ(image->height, h);
            EXPECT_EQ(image->data[3], nullptr);
            // The comparison is exact, without the tolerance used elsewhere for JPEG, because both
            // sides decode the same file. It stops at the first difference so as not to report
            // thousands of pixels.
            for (size_t i = 0; i < (size_t)w * h; i++)
                for (int c = 0; c < 3; c++)
                    ASSERT_EQ(image->data[c][i], want[i * 3 + c])
                        << "plane " << c << " at " << i % w << "," << i / w;
            RClearImageCache();
        }
    }
}

// ---- TIFF ----

TEST_F(ImageFiles, TIFFPagesAlphaAndOrder)
{
    TiffPage first;
    first.width = 2;
    first.height = 2;
    // The two rows are given from the top down, and the four pixels all differ, so an image loaded
    // upside down or mirrored would fail the checks below.
    first.pixels = {255, 0, 0, 0, 255, 0, /* row 1 */ 0, 0, 255, 9, 9, 9};
    TiffPage assoc;
    assoc.samples = 4;
    assoc.extraSample = EXTRASAMPLE_ASSOCALPHA;
    assoc.pixels = {100, 50, 25, 128};
    TiffPage unassoc;
    unassoc.samples = 4;
    unassoc.extraSample = EXTRASAMPLE_UNASSALPHA;
    unassoc.pixels = {200, 100, 50, 128};
    std::string tif = path("a.tif");
    ASSERT_TRUE(writeTIFF(tif, {first, assoc, unassoc}));

    ImagePtr image(RLoadImage(nullptr, tif.c_str(), 0));
    ASSERT_TRUE(image) << RErrorText;
    EXPECT_EQ(image->data[3], nullptr);
    expectPixel(image.get(), 0, 0, {255, 0, 0, -1});
    expectPixel(image.get(), 1, 0, {0, 255, 0, -1});
    expectPixel(image.get(), 0, 1, {0, 0, 255, -1});

    // Premultiplied colours are divided by their alpha.
    image = RLoadImage(nullptr, tif.c_str(), 1);
    ASSERT_TRUE(image) << RErrorText;
    // The expected red is 100 * 255 / 128 = 199, with 99 for green and 49 for blue in whole
    // numbers. The tolerance of 1 leaves room for rounding up instead of down.
    expectPixel(image.get(), 0, 0, {100 * 255 / 128, 50 * 255 / 128, 25 * 255 / 128, 128}, 1);

    // Unassociated alpha keeps the colours of the file.
    image = RLoadImage(nullptr, tif.c_str(), 2);
    ASSERT_TRUE(image) << RErrorText;
    expectPixel(image.get(), 0, 0, {200, 100, 50, 128}, 2);

    // The file has three pages, so 3 is the first index past the end.
    EXPECT_EQ(RLoadImage(nullptr, tif.c_str(), 3), nullptr);
    EXPECT_EQ(RErrorText, quoted("bad index 3 for file ", tif));
}

TEST_F(ImageFiles, TIFFDamagedFiles)
{
    TiffPage page;
    page.width = 8;
    page.height = 8;
    page.pixels = solid(64, {1, 2, 3});
    std::string tif = path("a.tif");
    ASSERT_TRUE(writeTIFF(tif, {page}));
    std::string bytes = readBytes(tif);

    // A header alone: libtiff cannot read a directory and the open fails.
    std::string head = file("head.tif", bytes.substr(0, 8));
    // Eight bytes are a complete TIFF header, so detection still says TIFF and the failure comes
    // from libtiff.
    EXPECT_EQ(RLoadImage(nullptr, head.c_str(), 0), nullptr);
    EXPECT_STREQ(RErrorText, "");

    // The strip offset moved past the end of the file: the read fails.
    auto le16 = [&](size_t o) {
        // Joins two bytes with the lower one first, which is the order of a file that begins with
        // "II". The casts to unsigned char keep bytes from 0x80 up from turning negative.
        return (unsigned)(unsigned char)bytes[o] | (unsigned)(unsigned char)bytes[o + 1] << 8;
    };
    // Bytes 4 to 7 of the header give the position of the first directory.
    size_t ifd = le16(4) | (size_t)le16(6) << 16;
    std::string moved = bytes;
    // A directory is a count of two bytes followed by entries of twelve: tag, type, number of
    // values, and the value or its offset. The value is thus 8 bytes into an entry.
    for (unsigned e = 0; e < le16(ifd); e++) {
        size_t entry = ifd + 2 + 12 * e;
        if (le16(entry) == TIFFTAG_STRIPOFFSETS)
            moved.replace(entry + 8, 4, std::string("\x00\xff\xff\x7f", 4));
    }
    // Makes sure that the tag was found. Otherwise the undamaged file would be loaded and the
    // failure below would point in the wrong direction.
    ASSERT_NE(moved, bytes);
    std::string noStrip = file("nostrip.tif", moved);
    EXPECT_EQ(RLoadImage(nullptr, noStrip.c_str(), 0), nullptr);
    EXPECT_EQ(RErrorText, quoted("error reading file ", noStrip));

    // A zero width.
    std::string narrow = bytes;
    for (unsigned e = 0; e < le16(ifd); e++) {
        size_t entry = ifd + 2 + 12 * e;
        if (le16(entry) == TIFFTAG_IMAGEWIDTH)
            narrow.replace(entry + 8, 4, std::string("\0\0\0\0", 4));
    }
    std::string zero = file("zero.tif", narrow);
    // Only the refusal is required here; the error text is left open.
    EXPECT_EQ(RLoadImage(nullptr, zero.c_str(), 0), nullptr);

    // A directory claiming 100000 x 100000 pixels.
    std::string large = bytes;
    for (unsigned e = 0; e < le16(ifd); e++) {
        size_t entry = ifd + 2 + 12 * e;
        // The replacement starts at the type, not at the value. A width stored as a sixteen-bit
        // number could not hold 100000, so the type becomes a 32-bit one with a single value of
        // 0x186a0.
        if (le16(entry) == TIFFTAG_IMAGEWIDTH || le16(entry) == TIFFTAG_IMAGELENGTH)
            large.replace(entry + 2, 10, std::string("\x04\0\x01\0\0\0\xa0\x86\x01\0", 10));
    }
    std::string huge = file("huge.tif", large);
    EXPECT_EQ(RLoadImage(nullptr, huge.c_str(), 0), nullptr);
    EXPECT_EQ(RErrorText,
              quoted("image ", huge, " is too large: 100000x100000 pixels, more than 67108864"));

    EXPECT_EQ(RLoadTIFF(path("missing").c_str(), 0), nullptr);
}

// ---- GIF ----

TEST_F(ImageFiles, GIFImagesMapsAndInterlace)
{
    std::vector<GifColorType> global = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    GifFrame plain;
    plain.width = 2;
    plain.height = 2;
    // The pixels are indexes into the map: 1, 2, 3, 0 are red, green, blue and black.
    plain.pixels = {1, 2, 3, 0};
    GifFrame interlaced;
    interlaced.width = 1;
    // Eleven rows give each of the four interlace passes something to do: rows 0 and 8, then 4,
    // then 2, 6 and 10, then the odd ones.
    interlaced.height = 11;
    interlaced.interlaced = true;
    std::vector<GifColorType> ramp;
    for (int i = 0; i < 11; i++) {
        ramp.push_back({(GifByteType)(i * 20), 0, 0});
        interlaced.pixels.push_back((unsigned char)i);
    }
    interlaced.localMap = ramp;
    std::string gif = path("a.gif");
    ASSERT_TRUE(writeGIF(gif, 2, 11, global, {plain, interlaced}));

    ImagePtr image(RLoadImage(nullptr, gif.c_str(), 0));
    ASSERT_TRUE(image) << RErrorText;
    EXPECT_EQ(image->data[3], nullptr);
    expectPixel(image.get(), 0, 0, {255, 0, 0, -1});
    expectPixel(image.get(), 1, 0, {0, 255, 0, -1});
    expectPixel(image.get(), 0, 1, {0, 0, 255, -1});

    // The second image, with its own map, read in four passes.
    image = RLoadImage(nullptr, gif.c_str(), 1);
    ASSERT_TRUE(image) << RErrorText;
    ASSERT_EQ(image->height, 11u);
    // Each row's red is 20 times its own number, so a row from the wrong place can be identified:
    // a red of 100 belongs in row 5. The image is one pixel wide, so y is also the offset in the
    // plane.
    for (unsigned y = 0; y < 11; y++)
        EXPECT_EQ(image->data[0][y], y * 20) << "row " << y;

    // A negative index is taken as the first image and is not an error.
    image = RLoadImage(nullptr, gif.c_str(), -4);
    ASSERT_TRUE(image) << RErrorText;
    expectPixel(image.get(), 0, 0, {255, 0, 0, -1});

    EXPECT_EQ(RLoadImage(nullptr, gif.c_str(), 2), nullptr);
    EXPECT_STREQ(RErrorText, "file does not contain image of index 2");

    std::string bytes = readBytes(gif);
    std::string cut = file("cut.gif", bytes.substr(0, bytes.size() - 12));
    // The cut is at the end of the file, behind the first image, so the second one is asked for in
    // order to run into it.
    EXPECT_EQ(RLoadImage(nullptr, cut.c_str(), 1), nullptr);
    EXPECT_STREQ(RErrorText, "error while loading gif");

    std::string header = file("header.gif", "GIF89a\x01");
    // The head is enough for detection, but the screen description behind it is incomplete. The
    // failure therefore comes when the file is opened, with a text different from that for damaged
    // image data.
    EXPECT_EQ(RLoadImage(nullptr, header.c_str(), 0), nullptr);
    EXPECT_STREQ(RErrorText, "could not load gif file");
}

// The file with its global map cut to 2^(exponent + 1) entries, or removed
// when exponent is negative; the image data stays as it was.
std::string cutGlobalMap(const std::string &bytes, int exponent)
{
    std::string out = bytes;
    // The signature and the screen description take 13 bytes. Byte 10 has the flag for a global
    // map in its highest bit and the size of that map in its lowest three.
    unsigned char packed = (unsigned char)out[10];
    // A size field of n means 2^(n + 1) entries of three bytes. The file must have a global map at
    // least as large as the one asked for, or the difference taken below would wrap around.
    size_t had = 3u << ((packed & 7) + 1);
    size_t keep = exponent < 0 ? 0 : 3u << (exponent + 1);
    packed =
        exponent < 0 ? (unsigned char)(packed & ~0x87) : (unsigned char)((packed & ~7) | exponent);
    out[10] = (char)packed;
    // For a map of four entries cut to two, had is 12 and keep is 6, so the six bytes from offset
    // 19 on are removed.
    out.erase(13 + keep, had - keep);
    return out;
}

TEST_F(ImageFiles, GIFDamagedColourMaps)
{
    GifFrame f;
    f.width = 4;
    f.pixels = {0, 1, 2, 3};
    std::string gif = path("b.gif");
    ASSERT_TRUE(writeGIF(gif, 4, 1, {{10, 20, 30}, {40, 50, 60}, {1, 1, 1}, {2, 2, 2}}, {f}));
    std::string bytes = readBytes(gif);

    // Two map entries and pixels that name entries 0 to 3: past the map is black.
    std::string small = file("small.gif", cutGlobalMap(bytes, 0));
    ImagePtr image(RLoadImage(nullptr, small.c_str(), 0));
    ASSERT_TRUE(image) << RErrorText;
    expectPixel(image.get(), 1, 0, {40, 50, 60, -1});
    expectPixel(image.get(), 2, 0, {0, 0, 0, -1});
    expectPixel(image.get(), 3, 0, {0, 0, 0, -1});

    // A frame claiming 65535 x 65535 pixels.
    std::string large = bytes;
    // The header takes 13 bytes and the map of four colours 12. The check for the comma on the
    // next line confirms that the frame begins right there.
    size_t desc = 13 + 12;
    ASSERT_EQ(large[desc], ',');
    // The separator and the position, two bytes each for left and top, come first, so the width is
    // at desc + 5 and the height at desc + 7.
    large.replace(desc + 5, 4, "\xff\xff\xff\xff");
    std::string huge = file("huge.gif", large);
    EXPECT_EQ(RLoadImage(nullptr, huge.c_str(), 0), nullptr);
    EXPECT_EQ(RErrorText,
              quoted("image ", huge, " is too large: 65535x65535 pixels, more than 67108864"));

    // No colour map at all.
    std::string none = file("none.gif", cutGlobalMap(bytes, -1));
    EXPECT_EQ(RLoadImage(nullptr, none.c_str(), 0), nullptr);
    EXPECT_STREQ(RErrorText, "error while loading gif");
}

// ---- XPM ----

const char *const xpmIcon = "/* XPM */\n"
                            "static char *icon[] = {\n"
                            "/* a comment with a \"quote\" */\n"
                            "\"3 2 3 1\",\n"
                            "\"  c None\",\n"
                            "\". c #ff0000\",\n"
                            "\"x c #0000FF\",\n"
                            "\" .x\",\n"
                            "\"x. \"};\n";

TEST_F(ImageFiles, XPMFileColoursAndTransparency)
{
    std::string xpm = file("i.xpm", xpmIcon);
    // The comment in the file contains a quoted word before the first real string, so the reader
    // must skip comments and not just look for the next quote.
    ImagePtr image(RLoadImage(nullptr, xpm.c_str(), 0));
    ASSERT_TRUE(image) << RErrorText;
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    // A transparent pixel has all its channels at zero, not only alpha.
    expectPixel(image.get(), 0, 0, {0, 0, 0, 0});
    expectPixel(image.get(), 1, 0, {255, 0, 0, 255});
    expectPixel(image.get(), 2, 0, {0, 0, 255, 255});
    expectPixel(image.get(), 2, 1, {0, 0, 0, 0});

    // Without a display only numeric colours are known; names give grey.
    std::string named = file("n.xpm", "/* XPM */\nstatic char *n[] = {\"2 1 2 1\", \"a c red\", "
                                      "\"b m white\", \"ab\"};\n");
    image = RLoadImage(nullptr, named.c_str(), 0);
    ASSERT_TRUE(image) << RErrorText;
    // Grey 190 is what the loader uses for a colour it cannot resolve. The pixel is still opaque,
    // and the load succeeds.
    expectPixel(image.get(), 0, 0, {190, 190, 190, 255});
    expectPixel(image.get(), 1, 0, {190, 190, 190, 255});
}

TEST_F(ImageFiles, XPMTransparentInAnyCase)
{
    for (const char *none : {"None", "none", "NONE", "nOnE"}) {
        SCOPED_TRACE(none);
        // Here a space is the transparent character, so the row " ." has one transparent and one
        // red pixel.
        std::string text = std::string("/* XPM */\nstatic char *t[] = {\"2 1 2 1\", \"  c ") +
                           none + "\", \". c #ff0000\", \" .\"};\n";
        ImagePtr image(RLoadImage(nullptr, file(std::string(none) + ".xpm", text).c_str(), 0));
        ASSERT_TRUE(image) << RErrorText;
        expectPixel(image.get(), 0, 0, {0, 0, 0, 0});
        expectPixel(image.get(), 1, 0, {255, 0, 0, 255});
    }
    // The same rule is checked for XPM data in memory, which does not pass through the file
    // reader. The array ends with a null pointer.
    const char *data[] = {"2 1 2 1", "# c none", "o c #00ff00", "#o", nullptr};
    ImagePtr image(RCreateImageFromXPMData(nullptr, (char **)data));
    ASSERT_TRUE(image) << RErrorText;
    expectPixel(image.get(), 0, 0, {0, 0, 0, 0});
    expectPixel(image.get(), 1, 0, {0, 255, 0, 255});
}

TEST_F(ImageFiles, XPMFailures)
{
    // The array holds a zero byte in the middle. Its size minus one keeps that byte and what
    // follows, and drops only the terminator added by the compiler.
    static const char zeroInside[] = "/* XPM */BBBB\x18"
                                     "BBBB/* XP\0p\n] = {\"2 /* X 2 2\" \"aa c #123\"";
    // "Size too weird" is for a values line whose numbers cannot be accepted: a zero or huge size,
    // too many colours or characters per pixel. "Error loading" is for texts whose strings are
    // missing, too short or not closed.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"/* XPM */\nstatic char *x[] = {\"2 1 1 1\", \"a c #fff\"", "error loading XPM file %s"},
        {"/* XPM */\nnothing here", "error loading XPM file %s"},
        {"/* XPM */\n{\"0 0 1 1\", \"a c #fff\"};", "can't load XPM file %s. Size too weird"},
        {"/* XPM */\n{\"100000 100000 1 1\", \"a c #fff\"};",
         "can't load XPM file %s. Size too weird"},
        {"/* XPM */\n/* \"1 1 1 1\" */ {\"100000 100000 1 1\", \"a c #fff\"};",
         "can't load XPM file %s. Size too weird"},
        {"/* XPM */\n{\"1 1 100000000 1\", \"a c #fff\"};",
         "can't load XPM file %s. Size too weird"},
        // Found by fuzzing: an unclosed comment before a values line whose
        // characters per pixel libXpm would read far past the colours.
        {"/* XPM */\n/* XPM [] = {\"2 2 2 56789\",\"aabb\",\"bbaa\",\"XPMEXT ext "
         "line\",\"XPMENDEXT\"};\n",
         "can't load XPM file %s. Size too weird"},
        // Found by fuzzing: the values line inside what we take for a
        // comment, closed only by a later string.
        {"/* XPM */\n/* XPM [] = {\"2 2 2 56789\"<\"aabb\",\"bbaa\",\"/* XPM */\nst * x[] = {\"0 2 "
         "2 2 0 0 XPMEXT\",\"aa c #123\"};\n",
         "can't load XPM file %s. Size too weird"},
        // Found by fuzzing: the values line cut off by the end of the text.
        {"/* XPM */\n{\"1 2 2 56789\f", "can't load XPM file %s. Size too weird"},
        // Found by fuzzing: no string at all before a zero byte, so that
        // libXpm went on reading past the end for the values.
        {std::string(zeroInside, sizeof zeroInside - 1), "error loading XPM file %s"},
        // Strings missing, short or left open at the end: a colour shorter
        // than the characters per pixel, a row shorter than the width, an
        // extension list without its end, a comment never closed.
        {"/* XPM */\n{\"2 1 1 9\", \"a c\", \"aaaaaaaaaaaaaaaaaa\"};", "error loading XPM file %s"},
        {"/* XPM */\n{\"2 1 1 1\", \"a c #fff\", \"a\"};", "error loading XPM file %s"},
        {"/* XPM */\n{\"1 1 1 1 XPMEXT\", \"a c #fff\", \"a\", \"XPMEXT x\"};",
         "error loading XPM file %s"},
        {"/* XPM */\n{\"1 1 1 1\", \"a c #fff\", /* the pixels \"a\"};",
         "error loading XPM file %s"},
        // Found by fuzzing: a colour line cut off inside its value.
        {"/* XPM */\nstatic char * x[] = {\"2 2 2 2 0 0 XPMEXT\",\"aa c #123\",\"bb s sym g #;\n",
         "error loading XPM file %s"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string p = file("bad" + std::to_string(n++) + ".xpm", c.text);
        EXPECT_EQ(RLoadImage(nullptr, p.c_str(), 0), nullptr) << c.text;
        std::string want = c.message;
        // Each message in this table names the file, and replace depends on it: without a %s, find
        // would give npos and replace would throw.
        want.replace(want.find("%s"), 2, "\"" + p + "\"");
        EXPECT_EQ(RErrorText, want) << c.text;
    }
}

TEST_F(ImageFiles, XPMData)
{
    const char *icon[] = {"2 2 2 1", "# c None", "o c #00ff00", "#o", "o#", nullptr};
    ImagePtr image(RCreateImageFromXPMData(nullptr, (char **)icon));
    ASSERT_TRUE(image) << RErrorText;
    expectPixel(image.get(), 0, 0, {0, 0, 0, 0});
    expectPixel(image.get(), 1, 0, {0, 255, 0, 255});

    // The values line can be read but gives a size of zero, while the next array has no numbers at
    // all. The two failures have different texts, and neither names a file.
    const char *flat[] = {"0 0 1 1", "a c #fff", nullptr};
    EXPECT_EQ(RCreateImageFromXPMData(nullptr, (char **)flat), nullptr);
    EXPECT_STREQ(RErrorText, "can't convert XPM data. Size too weird");
    const char *broken[] = {"two by two", nullptr};
    EXPECT_EQ(RCreateImageFromXPMData(nullptr, (char **)broken), nullptr);
    EXPECT_STREQ(RErrorText, "error converting XPM data");
}

// ---- the cache ----

// Writes a one-pixel PPM of the given red value, keeping the given time.
std::string redIcon(const ImageFiles *, const std::string &path, int red, time_t when,
                    unsigned side = 1)
{
    std::vector<unsigned char> s = solid(side * side, {(unsigned char)red, 0, 0});
    EXPECT_TRUE(writeBytes(path, ppmText(false, side, side, 255, s)));
    // The time must be set after writing, because writing the file gives it the current time.
    setTime(path, when);
    return path;
}

// Loads an image, returns its first red sample and destroys it again. A value that comes back
// after the file was rewritten can therefore come only from the cache's own copy. A failed load
// gives -1, which no sample can be.
int redOf(const std::string &path, int index = 0)
{
    RImage *image = RLoadImage(nullptr, path.c_str(), index);
    if (!image)
        return -1;
    int red = image->data[0][0];
    RDestroyImage(image);
    return red;
}

TEST_F(ImageFiles, CacheKeepsCopiesUntilTheFileChanges)
{
    // Taking both variables out of the environment makes the test run with the default settings,
    // whatever the caller's shell has set.
    testkit::ScopedEnv slots("RIMAGE_CACHE", nullptr);
    testkit::ScopedEnv size("RIMAGE_CACHE_SIZE", nullptr);
    std::string a = redIcon(this, path("a.ppm"), 10, 1000000);

    RImage *first = RLoadImage(nullptr, a.c_str(), 0);
    ASSERT_NE(first, nullptr);
    first->data[0][0] = 99; // callers own their copies
    RImage *second = RLoadImage(nullptr, a.c_str(), 0);
    ASSERT_NE(second, nullptr);
    // Both images are still alive here, so different addresses prove two separate copies.
    EXPECT_NE(first, second);
    EXPECT_EQ(second->data[0][0], 10);
    RDestroyImage(first);
    RDestroyImage(second);

    // Same time, new contents: still the cached copy.
    redIcon(this, a, 20, 1000000);
    // The file on disk holds 20 by now, so a 10 shows that the contents were not read again.
    EXPECT_EQ(redOf(a), 10);
    // A new time: read again.
    setTime(a, 1000001);
    // The contents have not changed since the last check; the later time alone makes the loader
    // read them.
    EXPECT_EQ(redOf(a), 20);

    // A file that went away is not served from the cache.
    ASSERT_EQ(unlink(a.c_str()), 0);
    // The cache still holds a copy under this path, but the file is looked at before each answer,
    // so the load must fail.
    EXPECT_EQ(redOf(a), -1);
    EXPECT_STREQ(RErrorText, "error opening file");
}

TEST_F(ImageFiles, CacheOfOneSlotRereadsAfterAnotherFile)
{
    testkit::ScopedEnv slots("RIMAGE_CACHE", "1");
    std::string a = redIcon(this, path("a.ppm"), 10, 1000000);
    std::string b = redIcon(this, path("b.ppm"), 30, 1000000);
    EXPECT_EQ(redOf(a), 10);
    redIcon(this, a, 11, 1000000); // only a read from disk sees 11
    // The old value proves that the first load filled the slot; loading b then has something to
    // push out.
    EXPECT_EQ(redOf(a), 10);
    EXPECT_EQ(redOf(b), 30);
    EXPECT_EQ(redOf(a), 11);
}

TEST_F(ImageFiles, CacheSettings)
{
    struct Case {
        // A null pointer means that the variable is not set. An image is kept when its pixel count
        // does not exceed the limit, so with a limit of octal 010, which is 8, 2 x 2 fits and 3 x
        // 3 does not.
        const char *slots, *size;
        unsigned side; // square PPM of side x side
        bool cached;
    } cases[] = {
        {nullptr, nullptr, 64, true},                                // 4096 pixels: at the limit
        {nullptr, nullptr, 65, false},                               // 4225 pixels
        {nullptr, "0", 65, true},                                    // no limit
        {nullptr, "0x1000", 65, false},                              // hexadecimal 4096
        {nullptr, "010", 3, false},                                  // octal 8
        {nullptr, "010", 2, true},      {nullptr, "big", 65, false}, // unreadable: the default
        {"0", nullptr, 1, false},                                    // off
        {"-5", nullptr, 1, false},                                   // negative: off
        {"many", nullptr, 1, true},                                  // unreadable: 8 slots
    };
    int n = 0;
    for (const Case &c : cases) {
        // The settings are read anew after a clear. The clear and both variables must therefore be
        // in place before the first load of the case.
        RClearImageCache();
        testkit::ScopedEnv slots("RIMAGE_CACHE", c.slots);
        testkit::ScopedEnv size("RIMAGE_CACHE_SIZE", c.size);
        std::string p = redIcon(this, path("c" + std::to_string(n++) + ".ppm"), 1, 1000000, c.side);
        EXPECT_EQ(redOf(p), 1);
        // Rewriting the file with the same time makes the two outcomes visible: a cached image
        // still gives 1, and one read from disk gives 2.
        redIcon(this, p, 2, 1000000, c.side);
        EXPECT_EQ(redOf(p), c.cached ? 1 : 2)
            << (c.slots ? c.slots : "-") << " " << (c.size ? c.size : "-") << " " << c.side;
    }
}

TEST_F(ImageFiles, CacheReplacesTheLeastRecentlyUsedSlot)
{
    // Two slots for three files: the third load has to replace one of the first two.
    testkit::ScopedEnv slots("RIMAGE_CACHE", "2");
    std::string a = redIcon(this, path("a.ppm"), 1, 1000000);
    std::string b = redIcon(this, path("b.ppm"), 2, 1000000);
    std::string c = redIcon(this, path("c.ppm"), 3, 1000000);
    EXPECT_EQ(redOf(a), 1);
    EXPECT_EQ(redOf(b), 2);
    // Every slot used within this second: slot 0 (a) goes.
    EXPECT_EQ(redOf(c), 3);
    redIcon(this, a, 11, 1000000);
    redIcon(this, b, 12, 1000000);
    // The order of these two checks matters. Reading a again needs a slot and could push out b, so
    // b is looked at first.
    EXPECT_EQ(redOf(b), 2);  // still cached
    EXPECT_EQ(redOf(a), 11); // was replaced
}

TEST_F(ImageFiles, CacheKeepsImagesOfOneFileApart)
{
    std::vector<GifColorType> map = {{1, 0, 0}, {2, 0, 0}};
    GifFrame f0, f1;
    f0.pixels = {0};
    f1.pixels = {1};
    std::string gif = path("two.gif");
    ASSERT_TRUE(writeGIF(gif, 1, 1, map, {f0, f1}));
    // The two images differ only in their index within one file. The third load repeats the first,
    // so it would return 2 if the path alone were the key.
    EXPECT_EQ(redOf(gif, 0), 1);
    EXPECT_EQ(redOf(gif, 1), 2);
    EXPECT_EQ(redOf(gif, 0), 1);
}

// ---- sizes from headers, and loads bounded by them ----

// A PNG that is only its signature and a header chunk claiming w x h: a
// reader that decoded it would fail, so a size read from it was read
// without decoding.
std::string pngHeaderOnly(unsigned w, unsigned h)
{
    std::string s("\x89PNG\r\n\x1a\n", 8);
    // The header chunk announces 13 bytes of data: four for each side and the five added below.
    // Its check sum is left out.
    s += std::string("\0\0\0\x0d", 4) + "IHDR";
    // Writes both numbers with the highest byte first, as PNG requires.
    for (unsigned v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8)
            s += static_cast<char>((v >> shift) & 0xff);
    s += std::string("\x08\x02\0\0\0", 5);
    return s;
}

TEST_F(ImageFiles, SizesReadFromHeadersOfEveryFormat)
{
    file("p.ppm", ppmText(false, 7, 5, 255, std::vector<unsigned char>(7 * 5 * 3, 9)));
    file("g.pgm", "P5\n# made by hand\n3 11\n255\n" + std::string(33, 'x'));
    ASSERT_TRUE(writeSimplePNG(path("p.png"), 9, 4, true, std::vector<unsigned char>(9 * 4 * 4)));
    // 100000 x 70000 is far above what a load accepts, but asking for the size has no such limit.
    file("huge.png", pngHeaderOnly(100000, 70000));
    ASSERT_TRUE(writeJPEG(path("p.jpg"), 33, 17, std::vector<unsigned char>(33 * 17 * 3, 77)));
    TiffPage first, second;
    first.width = 3;
    first.height = 2;
    first.pixels.assign(3 * 2 * 3, 1);
    second.width = 5;
    second.height = 4;
    second.pixels.assign(5 * 4 * 3, 2);
    ASSERT_TRUE(writeTIFF(path("p.tif"), {first, second}));
    GifFrame one, two;
    one.width = 2;
    one.height = 3;
    one.pixels.assign(6, 0);
    two.width = 4;
    two.height = 1;
    two.pixels.assign(4, 1);
    // The screen is 8 x 8 while the frames are 2 x 3 and 4 x 1. The size reported must be that of
    // the frame asked for.
    ASSERT_TRUE(writeGIF(path("p.gif"), 8, 8, {{0, 0, 0}, {255, 255, 255}}, {one, two}));
    file("p.xpm", "/* XPM */\nstatic char *p[] = {\n/* width height colours cpp */\n"
                  "\"6 2 1 1\",\n\"a c #ff0000\",\n\"aaaaaa\",\n\"aaaaaa\"};\n");
    file("text.txt", "no image here");
    // The signature is complete, so the file is recognised as PNG, but it ends inside the header
    // chunk.
    file("short.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));

    const struct {
        const char *name;
        int index;
        bool ok;
        unsigned width, height;
        const char *error; // "" for no check; "%s" stands for the path
    } cases[] = {
        {"p.ppm", 0, true, 7, 5, ""},
        {"g.pgm", 0, true, 3, 11, ""},
        {"p.png", 0, true, 9, 4, ""},
        {"huge.png", 0, true, 100000, 70000, ""},
        {"p.jpg", 0, true, 33, 17, ""},
        {"p.tif", 0, true, 3, 2, ""},
        {"p.tif", 1, true, 5, 4, ""},
        {"p.tif", 2, false, 0, 0, "bad index 2 for file \"%s\""},
        {"p.gif", 0, true, 2, 3, ""},
        {"p.gif", 1, true, 4, 1, ""},
        {"p.gif", 2, false, 0, 0, "file does not contain image of index 2"},
        {"p.xpm", 0, true, 6, 2, ""},
        {"missing.png", 0, false, 0, 0, "error opening file"},
        {"text.txt", 0, false, 0, 0, "unknown image format"},
        {"short.png", 0, false, 0, 0, "error loading PNG file \"%s\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(c.index));
        unsigned w = 0, h = 0;
        bool ok = RGetImageFileSize(path(c.name).c_str(), c.index, &w, &h);
        // The error text is printed with a mismatch, because it tells why a file that should have
        // worked was refused.
        ASSERT_EQ(ok, c.ok) << RErrorText;
        if (ok) {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
            continue;
        }
        std::string want = c.error;
        size_t at = want.find("%s");
        // The table's texts already contain the quotes, so only the bare path is put in.
        if (at != std::string::npos)
            want.replace(at, 2, path(c.name));
        EXPECT_EQ(std::string(RErrorText), want);
    }
}

TEST_F(ImageFiles, LoadsWithinABoundRefuseFromTheHeader)
{
    ASSERT_TRUE(
        writeSimplePNG(path("p.png"), 64, 64, false, std::vector<unsigned char>(64 * 64 * 3, 200)));
    ASSERT_TRUE(writeJPEG(path("p.jpg"), 200, 100, std::vector<unsigned char>(200 * 100 * 3, 90)));
    file("huge.png", pngHeaderOnly(100000, 70000));

    // The bound counts pixels and includes its own value: 64 * 64 = 4096 passes at 4096 and fails
    // at 4095. A reduced JPEG is judged by its decoded 25 * 13 = 325 pixels, although the refusal
    // names the full 200x100.
    const struct {
        const char *name;
        unsigned askWidth, askHeight;
        unsigned long bound;
        bool loads;
        unsigned width, height; // of the image loaded
        const char *size;       // as the refusal names it
    } cases[] = {
        {"p.png", 0, 0, 4096, true, 64, 64, ""},
        {"p.png", 0, 0, 4095, false, 0, 0, "64x64"},
        {"p.png", 8, 8, 4095, false, 0, 0, "64x64"}, // a PNG is never reduced
        {"p.png", 0, 0, 0, true, 64, 64, ""},        // no bound of the caller's
        {"p.jpg", 0, 0, 20000, true, 200, 100, ""},
        {"p.jpg", 0, 0, 19999, false, 0, 0, "200x100"},
        // Decoded at 1/8 (25 x 13): what counts is what is decoded.
        {"p.jpg", 25, 10, 325, true, 25, 13, ""},
        {"p.jpg", 25, 10, 324, false, 0, 0, "200x100"},
        {"huge.png", 0, 0, 1UL << 20, false, 0, 0, "100000x70000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.bound));
        // The flag starts with the opposite of the expected value, so the test passes only if the
        // call really sets it in both directions.
        bool tooLarge = !c.loads;
        ImagePtr image(RLoadImageWithin(nullptr, path(c.name).c_str(), 0, c.askWidth, c.askHeight,
                                        c.bound, &tooLarge));
        EXPECT_EQ(tooLarge, !c.loads);
        if (c.loads) {
            ASSERT_TRUE(image) << RErrorText;
            EXPECT_EQ(image->width, c.width);
            EXPECT_EQ(image->height, c.height);
        } else {
            EXPECT_FALSE(image);
            EXPECT_EQ(std::string(RErrorText), quoted("image ", path(c.name)) +
                                                   " is too large: " + c.size +
                                                   " pixels, more than " + std::to_string(c.bound));
        }
    }

    // Files that cannot be read are failures of their own, not refusals.
    bool tooLarge = true;
    // The flag was true before the call, so the check below shows that a failure of another kind
    // resets it.
    EXPECT_EQ(RLoadImageWithin(nullptr, path("missing").c_str(), 0, 0, 0, 100, &tooLarge), nullptr);
    EXPECT_FALSE(tooLarge);
    EXPECT_STREQ(RErrorText, "error opening file");
    // The flag is optional: a caller that does not need it may pass a null pointer.
    EXPECT_EQ(RLoadImageWithin(nullptr, path("missing").c_str(), 0, 0, 0, 100, nullptr), nullptr);
}

// ---- with a display: colour names through the context's colormap ----

class ImageFilesOnDisplay : public testkit::XTest {
  protected:
    void SetUp() override
    {
        // The base class goes first because the context is made on the display it provides.
        testkit::XTest::SetUp();
        RClearImageCache();
        context = RCreateContext(dpy, DefaultScreen(dpy), nullptr);
        ASSERT_NE(context, nullptr) << RErrorText;
    }
    void TearDown() override
    {
        // The context is released while the display is still there, so this comes before the base
        // class's TearDown. The check is needed because TearDown also runs when SetUp failed to
        // make a context.
        if (context)
            RDestroyContext(context);
        RClearImageCache();
        testkit::XTest::TearDown();
    }
    RContext *context = nullptr;
    testkit::TempDir dir;
};

TEST_F(ImageFilesOnDisplay, XPMColourNames)
{
    std::string p = dir.path() + "/names.xpm";
    ASSERT_TRUE(writeBytes(
        p, "/* XPM */\nstatic char *n[] = {\"4 1 4 1\", \"a c red\", \"b c NoSuchColour\", "
           "\"c c None\", \"d c #123456\", \"abcd\"};\n"));
    ImagePtr image(RLoadImage(context, p.c_str(), 0));
    ASSERT_TRUE(image) << RErrorText;
    expectPixel(image.get(), 0, 0, {255, 0, 0, 255});
    // An unknown name gives the same grey as a load without a display, while "red" is now resolved
    // by the X server's colour names.
    expectPixel(image.get(), 1, 0, {190, 190, 190, 255});
    expectPixel(image.get(), 2, 0, {0, 0, 0, 0});
    expectPixel(image.get(), 3, 0, {0x12, 0x34, 0x56, 255});

    const char *data[] = {"1 1 1 1", "z c blue", "z", nullptr};
    image = RCreateImageFromXPMData(context, (char **)data);
    ASSERT_TRUE(image) << RErrorText;
    expectPixel(image.get(), 0, 0, {0, 0, 255, 255});
}

TEST_F(ImageFilesOnDisplay, PNGGammaFromTheContext)
{
    // The context's gammas (not used at depth 8) replace DISPLAY_GAMMA.
    testkit::ScopedEnv env("DISPLAY_GAMMA", "7");
    PngSpec s;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.pixels = {128};
    std::string p = dir.path() + "/mid.png";
    ASSERT_TRUE(writePNG(p, s));
    // The flag is set on the context's attributes after its creation, together with three gammas
    // whose mean is (2.0 + 2.5 + 2.166666) / 3 = 2.2222.
    context->attributes->flags |= RC_GammaCorrection;
    context->attributes->redGamma = 2.0f;
    context->attributes->greenGamma = 2.5f;
    context->attributes->blueGamma = 2.166666f;
    ImagePtr image(RLoadImage(context, p.c_str(), 0));
    ASSERT_TRUE(image) << RErrorText;
    ASSERT_NE(context->depth, 8);
    // With the mean of 2.2222 the exponent is almost 1 and 128 stays as it is. Had the 7 from the
    // environment been used, the result would be about 205.
    EXPECT_NEAR(image->data[0][0], 255 * pow(128 / 255.0, 1 / (0.45 * 2.2222)), 1.0);
}

} // namespace
