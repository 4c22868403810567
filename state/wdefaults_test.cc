// The window attributes lookups: entries by full name, instance, class and
// "*", exact matching, the boolean forms, icons and start workspaces, read
// from a real KVWindowAttributes domain in a temporary home.
#include "testkit/capture.h"
#include "testkit/testkit.h"

#include <stdlib.h>
#include <string.h>

#include "client/window.h"
#include "config/defaults.h"
#include "config/preferences.h"
#include "core/screen.h"
#include "menus/workspace.h"
#include "raster/imagewriters.h"
#include "raster/lumra.h"
#include "state/wdefaults.h"

namespace {

// Each test gets its own temporary home and a freshly initialised ManagedScreen. load() puts a
// property list in the user file and opens the domain on scr, the lookups under test then read it
// through scr, and TearDown() releases whatever domain and workspaces scr still holds.
class AttributesTest : public ::testing::Test {
  protected:
    // Overwrites the domain pointer without releasing the old one, so a test that loads again must
    // destroy the previous domain first. A failed ASSERT here leaves only this helper, not the
    // calling test.
    void load(const std::string &text)
    {
        FILE *f = fopen(home.userDefaults("KVWindowAttributes").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
        // Runs after fclose, since the text may sit in the stdio buffer until then and the domain
        // would be read from an incomplete file.
        scr.window_attributes_domain = wDefaultsInitDomain("KVWindowAttributes", 1);
        ASSERT_NE(scr.window_attributes_domain, nullptr);
    }
    // The names come from strdup and go back with free, while the Workspace objects and their
    // array come from new. A test that made no workspaces has a zero count and a null array, which
    // delete[] accepts.
    void TearDown() override
    {
        if (scr.window_attributes_domain)
            wDefaultsDestroyDomain(scr.window_attributes_domain);
        for (int i = 0; i < scr.workspace_count; i++) {
            free(scr.workspaces[i]->name);
            delete scr.workspaces[i];
        }
        delete[] scr.workspaces;
    }
    // Runs one lookup on a copy of start and returns the resulting word. A non-zero start shows
    // whether a bit was cleared or merely left alone.
    uint32_t fill(const char *instance, const char *wclass, uint32_t start, bool global)
    {
        uint32_t flags = start;
        wDefaultFillAttributes(&scr, instance, wclass, &flags, global);
        return flags;
    }
    // Call this at most once per test: workspace_count is both the next free slot and the running
    // total, so a second call would index past the end of its new array.
    void workspaces(std::initializer_list<const char *> names)
    {
        scr.workspaces = new Workspace *[names.size()];
        for (const char *n : names) {
            scr.workspaces[scr.workspace_count] = new Workspace{strdup(n), nullptr};
            scr.workspace_count++;
        }
    }

    testkit::TempHome home;
    // The empty braces matter: a test that never calls load() must meet a null domain and no
    // workspaces, which the lookups and TearDown() both check for.
    ManagedScreen scr{};
};

TEST_F(AttributesTest, FullNameInstanceClassAndGlobalEntriesInOrder)
{
    // "*" stands before XTerm in the text although it is searched last, so the results follow the
    // search order and not the order in the file.
    load("{ xterm.XTerm = { NoTitlebar = Yes; }; \"*\" = { NoTitlebar = No; Omnipresent = Yes; };"
         "  XTerm = { NoTitlebar = No; KeepOnTop = Yes; NoResizebar = Yes; };"
         "  big = { NoResizebar = No; }; }");
    uint32_t xterm = fill("xterm", "XTerm", 0, true);
    EXPECT_TRUE(xterm & WATTR_NO_TITLEBAR); // the full name wins
    EXPECT_TRUE(xterm & WATTR_FLOATING);    // the class when the others lack the key
    EXPECT_TRUE(xterm & WATTR_OMNIPRESENT); // "*" last
    uint32_t big = fill("big", "XTerm", 0, true);
    // A stored No is an answer, not an absence: the search stops at the No of "big" and never
    // reaches the Yes of XTerm.
    EXPECT_FALSE(big & WATTR_NO_RESIZEBAR); // the instance before the class
    uint32_t other = fill("xclock", "XClock", 0, true);
    EXPECT_FALSE(other & WATTR_NO_TITLEBAR);
    EXPECT_TRUE(other & WATTR_OMNIPRESENT);
    // Another xterm instance of the class: the class entry applies.
    uint32_t uxterm = fill("uxterm", "XTerm", 0, true);
    EXPECT_FALSE(uxterm & WATTR_NO_TITLEBAR);
    // NoTitlebar is No in both XTerm and "*", so this bit, which only XTerm sets, is what proves
    // the class entry was used.
    EXPECT_TRUE(uxterm & WATTR_NO_RESIZEBAR);
}

// The lookups remove the string comparison hook while they run and a destructor puts it back. The
// first half checks the exact matching, the second that the hook is in place again afterwards.
TEST_F(AttributesTest, NamesAndKeysMatchExactlyAndTheHookComesBack)
{
    load("{ XTerm = { notitlebar = Yes; NoResizebar = Yes; }; \"*\" = { keepontop = Yes; }; }");
    uint32_t f = fill("x", "XTerm", 0, true);
    EXPECT_FALSE(f & WATTR_NO_TITLEBAR); // "notitlebar" is not "NoTitlebar"
    EXPECT_TRUE(f & WATTR_NO_RESIZEBAR);
    EXPECT_FALSE(f & WATTR_FLOATING);
    EXPECT_FALSE(fill("x", "xterm", 0, true) & WATTR_NO_RESIZEBAR); // "xterm" is not "XTerm"
    // Case-insensitive keys are back for everything else.
    proplist_t key = PLMakeString("xterm");
    proplist_t upper = PLMakeString("XTERM");
    EXPECT_TRUE(PLIsEqual(key, upper));
    PLRelease(key);
    PLRelease(upper);
}

// One-letter forms are matched from a fixed set and longer words without regard to case. "ye" is
// neither, so it warns and counts as false; "(Yes)" parses as an array, so it gets the warning
// about the format instead.
TEST_F(AttributesTest, BooleanForms)
{
    struct Case {
        const char *value;
        bool result;
        const char *warning; // part of the warning, or null
    } cases[] = {
        {"t", true, nullptr},
        {"TRUE", true, nullptr},
        {"1", true, nullptr},
        {"y", true, nullptr},
        {"Y", true, nullptr},
        {"yEs", true, nullptr},
        {"tRuE", true, nullptr},
        {"F", false, nullptr},
        {"false", false, nullptr},
        {"0", false, nullptr},
        {"n", false, nullptr},
        {"No", false, nullptr},
        {"maybe", false, "can't convert \"maybe\" to boolean"},
        {"ye", false, "can't convert \"ye\" to boolean"},
        {"(Yes)", false, "Wrong option format for key \"NoTitlebar\". Should be Boolean."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        if (scr.window_attributes_domain)
            wDefaultsDestroyDomain(scr.window_attributes_domain);
        load(std::string("{ w = { NoTitlebar = ") + c.value + "; }; }");
        // Capturing starts after load(), so err holds only what the lookup itself printed and can
        // be required to be empty for the valid forms.
        testkit::OutputCapture capture;
        // The bit starts as the opposite of the expected result, so the lookup has to change it:
        // "t" must set it from 0, and "maybe" must clear it.
        uint32_t f = fill("w", nullptr, c.result ? 0 : WATTR_NO_TITLEBAR, true);
        std::string err = capture.finish();
        EXPECT_EQ((f & WATTR_NO_TITLEBAR) != 0, c.result);
        if (c.warning)
            EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
}

TEST_F(AttributesTest, WithoutGlobalAnAbsentAttributeKeepsItsBit)
{
    load("{ \"*\" = { NoTitlebar = Yes; }; w = { KeepOnTop = Yes; }; }");
    uint32_t start = WATTR_NO_RESIZEBAR | WATTR_NO_TITLEBAR | WATTR_KILL_CLOSE;
    // The Yes for NoTitlebar in "*" is not consulted here; that bit survives only because start
    // has it, as does NoResizebar, which no entry mentions.
    uint32_t f = fill("w", "W", start, false);
    EXPECT_EQ(f, start | WATTR_FLOATING); // bits outside the table are never touched
    // With "*" allowed, NoResizebar is found nowhere and is cleared, while NoTitlebar is now set
    // by the "*" entry itself.
    f = fill("w", "W", start, true);
    EXPECT_EQ(f, WATTR_NO_TITLEBAR | WATTR_FLOATING | WATTR_KILL_CLOSE);
}

// load() is not called, so the domain is null and every search comes back empty. With use_global
// that clears each bit in the attribute table, leaving only NO_RESIZABLE, which is not in it.
TEST_F(AttributesTest, NoContentsClearsWithGlobalAndKeepsWithout)
{
    uint32_t start = WATTR_NO_TITLEBAR | WATTR_OMNIPRESENT | WATTR_NO_RESIZABLE;
    EXPECT_EQ(fill("w", "W", start, true), WATTR_NO_RESIZABLE);
    EXPECT_EQ(fill("w", "W", start, false), start);
    EXPECT_EQ(wDefaultGetIconFile(&scr, "w", "W", false), nullptr);
    EXPECT_EQ(wDefaultGetStartWorkspace(&scr, "w", "W"), -1);
}

TEST_F(AttributesTest, IconFile)
{
    load("{ \"*\" = { Icon = default.tiff; }; w = { Icon = w.xpm; }; bad = { Icon = (a); }; }");
    EXPECT_STREQ(wDefaultGetIconFile(&scr, "w", "W", false), "w.xpm");
    EXPECT_STREQ(wDefaultGetIconFile(&scr, "v", "V", false), "default.tiff");
    EXPECT_EQ(wDefaultGetIconFile(&scr, "v", "V", true), nullptr);
    // With both names null only the "*" entry can be searched.
    EXPECT_STREQ(wDefaultGetIconFile(&scr, nullptr, nullptr, false), "default.tiff");
    testkit::OutputCapture capture;
    // The first value found ends the search even when it has the wrong type, so the array in "bad"
    // gives null and does not fall back to default.tiff.
    EXPECT_EQ(wDefaultGetIconFile(&scr, "bad", nullptr, false), nullptr);
    EXPECT_NE(capture.finish().find("Wrong option format for key \"Icon\". Should be String."),
              std::string::npos);
}

TEST_F(AttributesTest, IconImagesAreBoundedByTheIconSize)
{
    // Palette PNGs of one colour: small files, whatever their size. The
    // icon path is absolute, so it is looked up below X11ROOT too: each
    // picture is in both places.
    const std::string dir = home.home() + "/icons";
    ASSERT_EQ(system(("mkdir -p '" + dir + "' '" + home.x11root() + dir + "'").c_str()), 0);
    auto writeIcon = [&](const std::string &name, unsigned w, unsigned h) {
        imagewriters::PngSpec spec;
        spec.width = w;
        spec.height = h;
        spec.colorType = PNG_COLOR_TYPE_PALETTE;
        spec.bitDepth = 1;
        spec.palette = {{10, 20, 30}, {0, 0, 0}};
        // One bit per pixel, each row rounded up to whole bytes: a width of 1025 takes 129 bytes.
        // All zero bits select the first palette colour.
        spec.pixels.assign(static_cast<size_t>((w + 7) / 8) * h, 0);
        for (const std::string &d : {dir, home.x11root() + dir})
            ASSERT_TRUE(imagewriters::writePNG(d + "/" + name, spec));
    };
    // At icon size 64 the bound is 256 x 64 x 64 = 1048576 pixels, exactly 1024 x 1024, and only
    // an image above it is refused. One more column makes 1049600, which is too many.
    writeIcon("fits.png", 1024, 1024);
    writeIcon("wide.png", 1025, 1024);
    writeIcon("huge.png", 8192, 8192);
    load("{ fits = { Icon = fits.png; }; wide = { Icon = wide.png; }; huge = { Icon = huge.png; }; "
         "}");
    char *dirs[] = {const_cast<char *>(dir.c_str()), nullptr};
    char **savedPath = wPreferences.icon_path;
    const int savedSize = wPreferences.icon_size;
    wPreferences.icon_path = dirs;

    const struct {
        int iconSize;
        const char *instance;
        unsigned long bound; // 0: the image loads
        const char *size;
    } cases[] = {
        {64, "fits", 0, ""},
        {64, "wide", 1048576, "1025x1024"},
        {64, "huge", 1048576, "8192x8192"},
        {65, "wide", 0, ""},             // the bound follows the icon size
        {8, "wide", 65536, "1025x1024"}, // icons are at least 16 pixels
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.instance) + " at " + std::to_string(c.iconSize));
        wPreferences.icon_size = c.iconSize;
        testkit::OutputCapture capture;
        RImage *image = wDefaultGetImage(&scr, c.instance, nullptr);
        std::string err = capture.finish();
        if (c.bound == 0) {
            ASSERT_NE(image, nullptr) << err;
            RDestroyImage(image);
            continue;
        }
        EXPECT_EQ(image, nullptr);
        EXPECT_NE(err.find("warning: icon image not used: image \""), std::string::npos) << err;
        // The expected text begins at the last slash of the path, so it matches whichever of the
        // two directories the picture was found in.
        std::string want = std::string("/") + c.instance + ".png\" is too large: " + c.size +
                           " pixels, more than " + std::to_string(c.bound);
        EXPECT_NE(err.find(want), std::string::npos) << err;
    }
    wPreferences.icon_path = savedPath;
    wPreferences.icon_size = savedSize;
}

// Changing a window's icon picks the entry, leaves the default out, and
// writes the file: each case is read back from the user file.
TEST_F(AttributesTest, ChangeIconWritesTheChosenEntry)
{
    // The look columns name the entry to read back, which may differ from the one changed: for a
    // and B the new entry is "a.B", so looking up "a" alone must find nothing.
    const struct {
        const char *name, *text, *instance, *wclass, *file;
        const char *lookInstance, *lookClass, *want; // GetIconFile without "*"
    } cases[] = {
        {"an existing instance entry", "{xterm = {NoTitlebar = Yes;};}", "xterm", "XTerm", "a.xpm",
         "xterm", nullptr, "a.xpm"},
        {"a new full-name entry", "{}", "a", "B", "x.xpm", "a", "B", "x.xpm"},
        {"not under the instance alone", "{}", "a", "B", "x.xpm", "a", nullptr, nullptr},
        {"the default file removes it", "{\"*\" = {Icon = d.xpm;}; a = {Icon = old.xpm;};}", "a",
         nullptr, "d.xpm", "a", nullptr, nullptr},
        {"no file removes it", "{a = {Icon = old.xpm;};}", "a", nullptr, nullptr, "a", nullptr,
         nullptr},
        {"neither name changes \"*\"", "{}", nullptr, nullptr, "n.xpm", nullptr, nullptr, nullptr},
        {"a domain without contents", "", "c", nullptr, "x.xpm", "c", nullptr, "x.xpm"},
        {"an entry that is no dictionary stays", "{a = str;}", "a", nullptr, "x.xpm", "a", nullptr,
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (scr.window_attributes_domain)
            wDefaultsDestroyDomain(scr.window_attributes_domain);
        load(c.text);
        wDefaultChangeIcon(&scr, c.instance, c.wclass, c.file);
        // Destroying the domain and opening it again forces the answer to come from the saved
        // file, not from the dictionary that was just changed in memory.
        wDefaultsDestroyDomain(scr.window_attributes_domain);
        scr.window_attributes_domain = wDefaultsInitDomain("KVWindowAttributes", 1);
        ASSERT_NE(scr.window_attributes_domain, nullptr);
        // Leaving "*" out is what makes a removed Icon visible as null; otherwise the case with
        // d.xpm would still find that name through the default entry.
        const char *got = wDefaultGetIconFile(&scr, c.lookInstance, c.lookClass, true);
        if (c.want)
            EXPECT_STREQ(got, c.want);
        else
            EXPECT_EQ(got, nullptr) << got;
    }
    // "*" itself took the file of the case that named neither.
    wDefaultsDestroyDomain(scr.window_attributes_domain);
    // Should load() stop before it stores a new domain, TearDown() would otherwise destroy this
    // one a second time.
    scr.window_attributes_domain = nullptr;
    load("{}");
    wDefaultChangeIcon(&scr, nullptr, nullptr, "n.xpm");
    // The loop looked without "*" and so could not see this entry; here the lookup includes it.
    EXPECT_STREQ(wDefaultGetIconFile(&scr, nullptr, nullptr, false), "n.xpm");
}

// Numbers count from 1 and come back as an index, so "3" gives 2 and "0" gives -1. Other text is
// compared exactly with the workspace names: "Web" is index 2, "web" is none. "(1)" is an array
// and not a string, so it gives -1.
TEST_F(AttributesTest, StartWorkspace)
{
    workspaces({"Main", "Mail", "Web"});
    struct Case {
        const char *value;
        int index;
    } cases[] = {{"1", 0},    {"3", 2},        {"0", -1},    {"-2", -1}, {"Web", 2},
                 {"web", -1}, {"Nowhere", -1}, {"\"\"", -1}, {"(1)", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        if (scr.window_attributes_domain)
            wDefaultsDestroyDomain(scr.window_attributes_domain);
        load(std::string("{ w = { StartWorkspace = ") + c.value + "; }; }");
        EXPECT_EQ(wDefaultGetStartWorkspace(&scr, "w", "W"), c.index);
    }
    if (scr.window_attributes_domain)
        wDefaultsDestroyDomain(scr.window_attributes_domain);
    load("{ \"*\" = { StartWorkspace = 2; }; }");
    EXPECT_EQ(wDefaultGetStartWorkspace(&scr, "w", "W"), 1); // the global entry counts
}

} // namespace
