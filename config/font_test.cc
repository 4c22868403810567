// Fonts: font sets with their line metrics, the "fixed" fall-back and what
// happens past it, the report of character sets a font list misses, and the
// sharing of one font set by every load of its name.
#include "testkit/capture.h"
#include "testkit/testkit.h"

#include <locale.h>

#include <string>
#include <vector>

#include "config/font.h"
#include "toolkit/util/wutil.h"

namespace {

class FontTest : public testkit::XTest {
  protected:
    void SetUp() override
    {
        XTest::SetUp();
        ASSERT_NE(dpy, nullptr);
        const char *old = setlocale(LC_CTYPE, nullptr);
        savedLocale = old ? old : "C";
    }
    void TearDown() override
    {
        setlocale(LC_CTYPE, savedLocale.c_str());
        XTest::TearDown();
    }

    // The metrics that a font set of this name has, made directly.
    bool metricsOf(const char *name, int &height, int &y)
    {
        char **missing = nullptr;
        int count = 0;
        char *def = nullptr;
        XFontSet set = XCreateFontSet(dpy, name, &missing, &count, &def);
        if (missing)
            XFreeStringList(missing);
        if (!set)
            return false;
        XFontSetExtents *e = XExtentsOfFontSet(set);
        height = e->max_logical_extent.height;
        y = -e->max_logical_extent.y;
        XFreeFontSet(dpy, set);
        return true;
    }

    std::string savedLocale;
};

TEST_F(FontTest, FontSetsWithTheirLineMetrics)
{
    for (const char *name : {"fixed", "-*-*-medium-r-normal--14-*", "-*-*-medium-r-normal--10-*",
                             "-nosuch-font-*,fixed"}) {
        int height = 0, y = 0;
        ASSERT_TRUE(metricsOf(name, height, y)) << name;
        testkit::OutputCapture capture;
        ManagedFont *font = wLoadFont(dpy, name);
        std::string err = capture.finish();
        ASSERT_NE(font, nullptr) << name;
        EXPECT_EQ(err, "") << name;
        EXPECT_NE(font->font_set, nullptr);
        EXPECT_EQ(font->height, height) << name;
        EXPECT_EQ(font->y, y) << name;
        EXPECT_GT(font->y, 0) << name;
        EXPECT_LE(font->y, font->height) << name;
        wFreeFont(dpy, font);
    }
    wFreeFont(dpy, nullptr);
}

TEST_F(FontTest, UnknownFontsFallBackToFixed)
{
    int height = 0, y = 0;
    ASSERT_TRUE(metricsOf("fixed", height, y));
    // A hostile configuration may name anything, at any length.
    // Blank lists are among them: Xlib would free memory it does not own.
    const std::string names[] = {"-nosuch-font-medium-r-normal--14-*", "", " \t ",
                                 "-" + std::string(20000, 'x') + "-*", "-nosuch-a-*,,-nosuch-b-*"};
    for (const std::string &name : names) {
        testkit::OutputCapture capture;
        ManagedFont *font = wLoadFont(dpy, name.c_str());
        std::vector<std::string> lines = capture.lines();
        ASSERT_NE(font, nullptr) << name.substr(0, 40);
        ASSERT_EQ(lines.size(), 1u) << name.substr(0, 40);
        // Diagnostic lines are cut at their buffer's size: a long name
        // shows its start.
        std::string expected = " warning: could not create font set " + name + ". Trying fixed";
        EXPECT_NE(lines[0].find(expected.substr(0, 200)), std::string::npos)
            << lines[0].substr(0, 200);
        EXPECT_EQ(font->height, height);
        EXPECT_EQ(font->y, y);
        wFreeFont(dpy, font);
    }
}

TEST_F(FontTest, WithoutFixedThereIsNoFont)
{
    // A font path of one empty font directory: not even "fixed" is left.
    testkit::TempDir fonts;
    fonts.write("fonts.dir", "0\n");
    int count = 0;
    char **saved = XGetFontPath(dpy, &count);
    std::string dir = fonts.path() + "/";
    char *path[1] = {const_cast<char *>(dir.c_str())};
    XSetFontPath(dpy, path, 1);
    XSync(dpy, False);

    testkit::OutputCapture capture;
    ManagedFont *font = wLoadFont(dpy, "-*-*-medium-r-normal--14-*");
    std::vector<std::string> lines = capture.lines();
    EXPECT_EQ(font, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" warning: could not create font set -*-*-medium-r-normal--14-*. "
                            "Trying fixed"),
              std::string::npos)
        << lines[0];

    XSetFontPath(dpy, saved, count);
    XFreeFontPath(saved);
}

TEST_F(FontTest, MissingCharacterSetsAreReported)
{
    if (!setlocale(LC_CTYPE, "C.UTF-8") || !XSupportsLocale())
        GTEST_SKIP() << "no UTF-8 locale for Xlib";
    // The UTF-8 locale asks for CJK sets that no iso8859-1 font covers.
    const char *name = "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1";
    char **missing = nullptr;
    int count = 0;
    char *def = nullptr;
    XFontSet set = XCreateFontSet(dpy, name, &missing, &count, &def);
    ASSERT_NE(set, nullptr);
    ASSERT_GT(count, 0);
    std::vector<std::string> expectedSets(missing, missing + count);
    std::string defaultString = def ? def : "";
    XFreeStringList(missing);
    XFreeFontSet(dpy, set);

    testkit::OutputCapture capture;
    ManagedFont *font = wLoadFont(dpy, name);
    std::vector<std::string> lines = capture.lines();
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(lines.size(), expectedSets.size() + 3);
    EXPECT_NE(lines[0].find(std::string(" warning: The following character sets are missing in ") +
                            name + ":"),
              std::string::npos)
        << lines[0];
    for (size_t i = 0; i < expectedSets.size(); i++) {
        const std::string &line = lines[1 + i];
        std::string tail = " warning: " + expectedSets[i];
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    }
    EXPECT_NE(lines[count + 1].find(" warning: The string \"" + defaultString +
                                    "\" will be used in place"),
              std::string::npos)
        << lines[count + 1];
    EXPECT_NE(lines[count + 2].find(" warning: of any characters from those sets."),
              std::string::npos)
        << lines[count + 2];
    // The font is used: no fall-back.
    EXPECT_GT(font->height, 0);
    wFreeFont(dpy, font);
}

TEST_F(FontTest, OneFontSetPerNameAndLocale)
{
    if (!setlocale(LC_CTYPE, "C.UTF-8") || !XSupportsLocale())
        GTEST_SKIP() << "no UTF-8 locale for Xlib";
    // The UTF-8 locale misses sets in this font: each font set made says so.
    const char *name = "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1";
    testkit::OutputCapture first;
    ManagedFont *font = wLoadFont(dpy, name);
    std::vector<std::string> made = first.lines();
    ASSERT_NE(font, nullptr);
    ASSERT_GT(made.size(), 0u);

    testkit::OutputCapture again;
    ManagedFont *same = wLoadFont(dpy, name);
    EXPECT_EQ(same, font);
    EXPECT_EQ(again.finish(), "") << "the font set was made twice";
    ManagedFont *other = wLoadFont(dpy, "fixed");
    EXPECT_NE(other, font);

    // Each load is freed once; the font set lives until the last.
    wFreeFont(dpy, same);
    EXPECT_GT(XmbTextEscapement(font->font_set, "abc", 3), 0);
    wFreeFont(dpy, font);
    wFreeFont(dpy, other);
    testkit::OutputCapture anew;
    font = wLoadFont(dpy, name);
    EXPECT_EQ(anew.lines().size(), made.size()) << "freed font sets are made anew";

    // Another locale makes a font set of its own.
    ASSERT_TRUE(setlocale(LC_CTYPE, "C"));
    ManagedFont *plain = wLoadFont(dpy, name);
    EXPECT_NE(plain, font);
    wFreeFont(dpy, plain);
    wFreeFont(dpy, font);

    // A connection closed while its fonts are held takes them out of the
    // sharing: a later connection gets font sets of its own.
    Display *closed = XOpenDisplay(DisplayString(dpy));
    ASSERT_NE(closed, nullptr);
    ManagedFont *held = wLoadFont(closed, "fixed");
    ASSERT_NE(held, nullptr);
    XCloseDisplay(closed);
    Display *later = XOpenDisplay(DisplayString(dpy));
    ASSERT_NE(later, nullptr);
    ManagedFont *fresh = wLoadFont(later, "fixed");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, held);
    EXPECT_GT(XmbTextEscapement(fresh->font_set, "abc", 3), 0);
    wFreeFont(later, fresh);
    XCloseDisplay(later);
    wdelete(held);
}

// A font that start-up does not draw with is made at its first use: the
// handle comes without a font set, one font set is made when it is first
// asked for (with its reports then), and eager and lazy loads of one name
// share it whichever comes first.
TEST_F(FontTest, LazyFontsAreMadeAtTheirFirstUse)
{
    int height = 0, y = 0;
    ASSERT_TRUE(metricsOf("fixed", height, y));
    enum Order { LazyAlone, LazyThenEager, EagerThenLazy, UnknownLazy };
    const struct {
        const char *name;
        Order order;
        const char *report; // the first line said at the first use, "" for none
    } cases[] = {
        {"fixed", LazyAlone, ""},
        {"fixed", LazyThenEager, ""},
        {"fixed", EagerThenLazy, ""},
        {"-nosuch-lazy-font-*", UnknownLazy,
         "could not create font set -nosuch-lazy-font-*. "
         "Trying fixed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.order));
        ManagedFont *eager = nullptr;
        if (c.order == EagerThenLazy) {
            eager = wLoadFont(dpy, c.name);
            ASSERT_NE(eager, nullptr);
        }
        testkit::OutputCapture atLoad;
        ManagedFont *lazy = wLoadFontLazily(dpy, c.name);
        ASSERT_NE(lazy, nullptr);
        EXPECT_EQ(atLoad.finish(), "") << "a lazy load says nothing";
        if (c.order == EagerThenLazy) {
            EXPECT_EQ(lazy, eager);
            EXPECT_NE(lazy->font_set, nullptr);
        } else {
            EXPECT_EQ(lazy->font_set, nullptr) << "made before its first use";
            EXPECT_EQ(lazy->height, 0);
        }
        // A second lazy load shares the handle.
        ManagedFont *twin = wLoadFontLazily(dpy, c.name);
        EXPECT_EQ(twin, lazy);

        testkit::OutputCapture atUse;
        if (c.order == LazyThenEager) {
            eager = wLoadFont(dpy, c.name);
            EXPECT_EQ(eager, lazy);
        }
        EXPECT_TRUE(wFontReady(dpy, lazy));
        std::vector<std::string> said = atUse.lines();
        if (c.report[0]) {
            ASSERT_FALSE(said.empty());
            EXPECT_NE(said[0].find(c.report), std::string::npos) << said[0];
        } else {
            EXPECT_TRUE(said.empty());
        }
        ASSERT_NE(lazy->font_set, nullptr);
        EXPECT_EQ(lazy->height, height);
        EXPECT_EQ(lazy->y, y);
        EXPECT_GT(XmbTextEscapement(lazy->font_set, "abc", 3), 0);
        // Made once: a second use says nothing more.
        testkit::OutputCapture later;
        EXPECT_TRUE(wFontReady(dpy, twin));
        EXPECT_EQ(later.finish(), "");

        wFreeFont(dpy, twin);
        wFreeFont(dpy, lazy);
        wFreeFont(dpy, eager);
    }

    // A lazy handle given back before any use never makes a font set.
    testkit::OutputCapture quiet;
    ManagedFont *unused = wLoadFontLazily(dpy, "-nosuch-unused-font-*");
    ASSERT_NE(unused, nullptr);
    wFreeFont(dpy, unused);
    EXPECT_EQ(quiet.finish(), "");
    EXPECT_FALSE(wFontReady(dpy, nullptr));
    EXPECT_EQ(wLoadFontLazily(nullptr, "fixed"), nullptr);
}

} // namespace
