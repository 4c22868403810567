// Fonts: the system font names built from the configured patterns, the
// fall-back to "fixed" and past it, missing character sets, and text
// measured and drawn from its top-left corner.
#include "testkit/capture.h"
#include "testkit/toolkit.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

using testkit::ToolkitTest;

namespace {

// Checks how configured patterns become font names, and how fonts are loaded, measured and drawn.
// The first two tests call W_MakeFontName directly and compare strings; the others use FontTest,
// which has a display and a toolkit screen. Tests that expect a warning open an output capture
// just before the call and finish it before searching the text. Some tests change state that
// outlives them, namely the configured system font, the server's font path or the locale, and put
// it back at their end.
TEST(FontName, PatternElementsGetTheSize)
{
    struct Case {
        std::string pattern;
        std::string expected;
    } cases[] = {
        {"-*-helvetica-medium-r-normal-*-%d-*-*-*-*-*-*-*",
         "-*-helvetica-medium-r-normal-*-12-*-*-*-*-*-*-*"},
        {"-a-%d-x,-b-%d-y", "-a-12-x,-b-12-y"},
        {"fixed", "fixed"},
        // Only "%d" is replaced, once per element; the text is no format.
        {"-%s-%d-%d-%n", "-%s-12-%d-%n"},
        {"", ""},
    };
    // One operand of the comparison is a std::string, so the characters are compared and not the
    // pointers. The name is heap memory that the caller frees.
    for (const Case &c : cases) {
        char *name = W_MakeFontName(c.pattern.c_str(), 12);
        EXPECT_EQ(name, c.expected) << c.pattern;
        free(name);
    }
}

TEST(FontName, OverlongElementIsLeftOutWithAWarning)
{
    // The comma belongs to the element: it is dropped with the element, which leaves a single
    // comma between "-a-9" and "-b-9", and it shows up in the quoted text of the warning.
    std::string longElement = "-" + std::string(300, 'x') + "-%d,";
    std::string pattern = "-a-%d," + longElement + "-b-%d";
    testkit::OutputCapture capture;
    char *name = W_MakeFontName(pattern.c_str(), 9);
    std::string err = capture.finish();
    EXPECT_STREQ(name, "-a-9,-b-9");
    free(name);
    EXPECT_NE(err.find(" warning: font description " + longElement + " is too large."),
              std::string::npos)
        << err;
}

// Adds a way to find where text really lands: it is drawn into an off-screen pixmap and the pixels
// are read back, so the result does not depend on a window being visible.
class FontTest : public ToolkitTest {
  protected:
    // The lowest row holding ink of text drawn at (0, y).
    int lowestInkRow(KVFont *font, const char *text, int y)
    {
        unsigned h = 40;
        Pixmap pixmap = XCreatePixmap(dpy, DefaultRootWindow(dpy), 60, h, (unsigned)screen->depth);
        // A new pixmap has undefined contents, so it is painted white before the black text is
        // looked for.
        KVPaintColorRectangle(screen->white, pixmap, 0, 0, 60, h);
        KVDrawString(screen, pixmap, screen->drawStringGC, font, 0, y, text, (int)strlen(text));
        XImage *image = XGetImage(dpy, pixmap, 0, 0, 60, h, AllPlanes, ZPixmap);
        // Stays -1 when no black pixel is found, which no expected row can equal by accident as
        // long as the ascent is at least 1.
        int lowest = -1;
        // Rows are scanned from the top down, so the last match is the lowest one.
        for (int row = 0; row < (int)h; row++)
            for (int x = 0; x < 60; x++)
                if (XGetPixel(image, x, row) == KVColorPixel(screen->black))
                    lowest = row;
        XDestroyImage(image);
        XFreePixmap(dpy, pixmap);
        return lowest;
    }
};

TEST_F(FontTest, ScreenHasTheSystemFontsAtSizeTwelveOnFirstUse)
{
    // A new screen has made no font set yet.
    EXPECT_EQ(screen->normalFont, nullptr);
    EXPECT_EQ(screen->boldFont, nullptr);
    // These calls make the fonts on demand; the null checks above must therefore come first.
    KVFont *normal = KVScreenNormalFont(screen), *bold = KVScreenBoldFont(screen);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(bold, nullptr);
    // Made once: later uses get the same fonts.
    EXPECT_EQ(KVScreenNormalFont(screen), normal);
    EXPECT_EQ(KVScreenBoldFont(screen), bold);
    // helvetica 12 is on the server: no fall-back was needed.
    EXPECT_GE(KVFontHeight(normal), 12u);
    EXPECT_LT(KVFontHeight(normal), 20u);
    EXPECT_GT(KVWidthOfString(bold, "Mm", 2), KVWidthOfString(normal, "i", 1));
}

TEST_F(FontTest, BaselineIsBelowTheTopByTheAscent)
{
    // The same server font is opened in two ways, as a plain font and as a font set, because
    // measuring and drawing have to agree for both.
    KVFont *plain = KVCreateNormalFont(screen, "fixed");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(KVFontHeight(plain), KVFontAscent(plain) + (unsigned)plain->font.normal->descent);
    KVFont *set = KVCreateFontSet(screen, "fixed");
    ASSERT_NE(set, nullptr);
    for (KVFont *font : {plain, set}) {
        // "H" sits on the baseline: its lowest row is the one above it.
        EXPECT_EQ(lowestInkRow(font, "H", 0), (int)KVFontAscent(font) - 1);
        EXPECT_EQ(lowestInkRow(font, "H", 7), (int)KVFontAscent(font) + 6);
    }
    // "fixed" gives each character the same width, so three letters are three times as wide as
    // one.
    EXPECT_EQ(KVWidthOfString(plain, "abc", 3), 3 * KVWidthOfString(plain, "a", 1));
    EXPECT_EQ(KVWidthOfString(set, "abc", 3), KVWidthOfString(plain, "abc", 3));
    // Creation gives one reference and this adds a second, so the plain font needs two releases
    // and the set one.
    KVRetainFont(plain);
    KVReleaseFont(plain);
    KVReleaseFont(plain);
    KVReleaseFont(set);
}

TEST_F(FontTest, UnknownPatternFallsBackToFixed)
{
    // The setting is a heap string: the old one is freed and the new one has to be a heap copy
    // too.
    free(KVConfiguration.systemFont);
    KVConfiguration.systemFont = wstrdup("-nosuch-font-%d-*");
    testkit::OutputCapture capture;
    KVFont *font = KVSystemFontOfSize(screen, 14);
    std::string err = capture.finish();
    ASSERT_NE(font, nullptr);
    EXPECT_NE(err.find(" warning: could not load font set -nosuch-font-14-*. Trying fixed."),
              std::string::npos)
        << err;
    KVFont *fixed = KVCreateFontSet(screen, "fixed");
    // Equal heights show that the font handed back is the one made from "fixed".
    EXPECT_EQ(KVFontHeight(font), KVFontHeight(fixed));
    KVReleaseFont(fixed);
    KVReleaseFont(font);
    // Reads the configuration again so that the made-up pattern does not stay in force for later
    // tests.
    W_ReadConfigurations();
}

TEST_F(FontTest, TwoPatternsMakeOneFontSetOfBoth)
{
    free(KVConfiguration.systemFont);
    KVConfiguration.systemFont =
        wstrdup("-nosuch-font-%d-*,-*-helvetica-medium-r-normal-*-%d-*-*-*-*-*-*-*");
    testkit::OutputCapture capture;
    KVFont *font = KVSystemFontOfSize(screen, 12);
    std::string err = capture.finish();
    ASSERT_NE(font, nullptr);
    // One pattern without a match is no reason to fall back while the other one finds a font.
    EXPECT_EQ(err.find("Trying fixed"), std::string::npos) << err;
    // The list belongs to the font set: it must not be freed, and it has to be read before the
    // font is released.
    char *base = XBaseFontNameListOfFontSet(font->font.set);
    EXPECT_STREQ(base, "-nosuch-font-12-*,-*-helvetica-medium-r-normal-*-12-*-*-*-*-*-*-*");
    KVReleaseFont(font);
    W_ReadConfigurations();
}

TEST_F(FontTest, WithoutFixedThereIsNoFont)
{
    // A font path of one empty font directory: not even "fixed" is left.
    testkit::TempDir fonts;
    // The first line of fonts.dir is the number of fonts listed, here none.
    fonts.write("fonts.dir", "0\n");
    int count = 0;
    // The font path is a setting of the X server and not of this client, so the old one is kept to
    // be put back.
    char **saved = XGetFontPath(dpy, &count);
    std::string dir = fonts.path() + "/";
    char *path[1] = {const_cast<char *>(dir.c_str())};
    XSetFontPath(dpy, path, 1);
    // Waits until the server has handled the new path, before a font is asked for.
    XSync(dpy, False);

    testkit::OutputCapture capture;
    KVFont *font = KVBoldSystemFontOfSize(screen, 12);
    std::string err = capture.finish();
    EXPECT_EQ(font, nullptr);
    EXPECT_NE(err.find(" warning: could not load font set "), std::string::npos) << err;
    EXPECT_NE(err.find(" warning: could not load fixed font!"), std::string::npos) << err;
    EXPECT_EQ(KVCreateNormalFont(screen, "fixed"), nullptr);

    // The checks above are EXPECT and not ASSERT, so a failing one still lets the test get here
    // and restore the path.
    XSetFontPath(dpy, saved, count);
    XFreeFontPath(saved);
}

TEST_F(FontTest, MissingCharacterSetsAreNamed)
{
    const char *old = setlocale(LC_CTYPE, nullptr);
    // A later setlocale call may overwrite the returned string, hence the copy.
    std::string saved = old ? old : "C";
    if (!setlocale(LC_CTYPE, "C.UTF-8") || !XSupportsLocale()) {
        // Skipping leaves the test at once, so the locale is restored first.
        setlocale(LC_CTYPE, saved.c_str());
        GTEST_SKIP() << "no UTF-8 locale for Xlib";
    }
    testkit::OutputCapture capture;
    // Names a single character set in full, so the font set cannot find the other sets that the
    // locale asks for.
    const char *name = "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1";
    KVFont *font = KVCreateFontSet(screen, name);
    std::string err = capture.finish();
    ASSERT_NE(font, nullptr);
    // The CJK sets of the UTF-8 locale have no iso8859-1 font: each missing
    // set is one warning line after the heading.
    EXPECT_NE(err.find(std::string(" warning: the following character sets are missing in ") +
                       name + ":\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" warning: GB2312.1980-0\n"), std::string::npos) << err;
    KVReleaseFont(font);
    setlocale(LC_CTYPE, saved.c_str());
}

} // namespace
