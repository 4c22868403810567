// The option tables: every converter kind with its messages and fall-backs,
// the static table, the dynamic table at set-up and on a live reload, the
// update callbacks on a real screen, and the global domain file.
#include "testkit/capture.h"
#include "testkit/testkit.h"

#include <X11/keysym.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "config/color.h"
#include "config/defaults.h"
#include "config/font.h"
#include "config/keybind.h"
#include "config/options.h"
#include "config/plreader.h"
#include "config/preferences.h"
#include "config/texture.h"
#include "config/xmodifier.h"
#include "core/screen.h"
#include "toolkit/ostrelP.h"
#include "toolkit/util/wutil.h"

namespace {

// The texts of the warnings written, without the program name prefix.
std::vector<std::string> warningTexts(const std::string &err)
{
    // Collects output line by line, in order. A line without the marker is dropped, so other
    // chatter on the error stream does not count as a warning.
    std::vector<std::string> out;
    for (const std::string &line : testkit::splitLines(err)) {
        // The marker begins with a space, so it matches only after a prefix: "prog: warning: x"
        // gives "x", while a line that starts directly with "warning: " is skipped. The first
        // match is taken, so a warning text that itself contains the marker stays whole.
        size_t at = line.find(" warning: ");
        if (at != std::string::npos)
            out.push_back(line.substr(at + strlen(" warning: ")));
    }
    return out;
}

// Returns the global preferences to all zeroes between tests. The two path lists are the only
// members freed here. Each must be null or a null-terminated array of heap strings, so a test that
// fills one by hand has to allocate both the array and its strings.
void resetPreferences()
{
    for (char **list : {wPreferences.pixmap_path, wPreferences.icon_path}) {
        if (!list)
            continue;
        // The strings go before the array that holds their addresses; the loop ends at the
        // terminating null entry.
        for (char **p = list; *p; p++)
            free(*p);
        free(list);
    }
    // This also clears the two list pointers just freed, so a second call, as from TearDown and
    // the next SetUp, finds null and frees nothing twice.
    memset(&wPreferences, 0, sizeof(wPreferences));
}

// Parses property-list text for a test. The caller owns the result and releases it with PLRelease.
// Text that does not parse is recorded as a failure, but the test goes on and null is returned.
proplist_t parse(const char *text)
{
    proplist_t pl = PLGetProplistWithDescription(text);
    EXPECT_NE(pl, nullptr) << text;
    return pl;
}

// Outcome of one conversion. result is the address the converter handed out; it points into the
// converter's own storage, so it holds good only until that converter runs again. ok stays false
// when the option was not found.
struct Converted {
    bool ok = false;
    void *result = nullptr;
    std::vector<std::string> warnings;
};

// Runs the option's converter on a value written as property-list text.
Converted convertOption(ManagedScreen *scr, const char *key, const char *valueText)
{
    // Runs the converter alone: the update callback is not called and the table's own handling of
    // a failed conversion is not involved. What a test sees is therefore the converter's own
    // fall-back, or its lack of one.
    Converted c;
    WDefaultEntry *entry = wFindOption(key);
    EXPECT_NE(entry, nullptr) << key;
    // EXPECT only records the failure and carries on, so this return is what keeps a null entry
    // from being dereferenced below.
    if (!entry)
        return c;
    // Parsed before the capture starts, so that output from the parser cannot end up among the
    // converter's warnings.
    proplist_t value = parse(valueText);
    testkit::OutputCapture capture;
    // Passing the entry's own target makes a successful conversion land in the Preferences field
    // as well, which is where the tests look for it.
    c.ok = entry->convert(scr, entry, value, entry->target, &c.result) != 0;
    c.warnings = warningTexts(capture.finish());
    PLRelease(value);
    return c;
}

// A Preferences field read and written as a number.
struct Field {
    // A pair of closures hides the field's name and type, so one case table can mix fields of
    // different types and compare them all as long.
    std::function<long()> get;
    std::function<void(long)> set;
};
// Builds a Field for one member of the global wPreferences. The lambdas need no capture because
// the record is global. The setter casts back to the member's own type, so the preset 77 can be
// stored without a narrowing complaint.
#define FIELD(f)                                                                                   \
    Field                                                                                          \
    {                                                                                              \
        [] { return static_cast<long>(wPreferences.f); },                                          \
            [](long v) { wPreferences.f = static_cast<decltype(wPreferences.f)>(v); }              \
    }

// One conversion to try. The warnings are compared as a whole list, in order, so a missing, extra
// or reordered message fails the case.
struct ConverterCase {
    const char *key;
    const char *value;
    bool ok;
    long expected; // the field afterwards; on failure it keeps the preset 77
    std::vector<std::string> warnings;
    Field field;
};

// Tests that need no X server. The screen record is zeroed apart from its size, so only converters
// that get by with the screen's dimensions can be run from this fixture.
class OptionConverters : public ::testing::Test {
  protected:
    void SetUp() override
    {
        resetPreferences();
        memset(&screen, 0, sizeof(screen));
        // The size matters to the coordinate converter, which limits a position to a third of each
        // side: 1024 / 3 = 341 across and 768 / 3 = 256 down.
        screen.scr_width = 1024;
        screen.scr_height = 768;
    }
    void TearDown() override { resetPreferences(); }
    ManagedScreen screen;
};

// Each case is one of three outcomes. A readable text is stored silently. An unreadable text gives
// a complaint plus "using default", and the conversion still succeeds with the default. A value of
// the wrong kind, such as an array where text is wanted, gives one complaint, fails and stores
// nothing. ModifierKey differs: an unknown name fails too, with no fall-back.
TEST_F(OptionConverters, KindsWithoutTheServer)
{
    // Integers follow the C prefixes, so "0x10" is 16 and "010" is octal 8. For IconPosition a
    // text of three letters is accepted whatever they are, and letters that are not recognised set
    // no bit: "xyz" gives 0, while "tr" is refused for its length.
    const std::vector<ConverterCase> cases = {
        // Boolean
        {"AutoFocus", "5", true, 1, {}, FIELD(auto_focus)},
        {"AutoFocus", "0x0", true, 0, {}, FIELD(auto_focus)},
        {"AutoFocus", "yEs", true, 1, {}, FIELD(auto_focus)},
        {"AutoFocus", "Y", true, 1, {}, FIELD(auto_focus)},
        {"AutoFocus", "n", true, 0, {}, FIELD(auto_focus)},
        {"AutoFocus", "True", true, 1, {}, FIELD(auto_focus)},
        {"AutoFocus",
         "maybe",
         true,
         0,
         {"can't convert \"maybe\" to boolean for key \"AutoFocus\"",
          "using default \"NO\" instead"},
         FIELD(auto_focus)},
        {"AutoFocus",
         "(yes)",
         false,
         77,
         {"Wrong option format for key \"AutoFocus\". Should be Boolean."},
         FIELD(auto_focus)},
        // Integer in the %i notation
        {"RaiseDelay", "0x10", true, 16, {}, FIELD(raise_delay)},
        {"RaiseDelay", "010", true, 8, {}, FIELD(raise_delay)},
        {"RaiseDelay", "\"-3\"", true, -3, {}, FIELD(raise_delay)},
        {"RaiseDelay",
         "soon",
         true,
         0,
         {"can't convert \"soon\" to integer for key \"RaiseDelay\"",
          "using default \"0\" instead"},
         FIELD(raise_delay)},
        // beyond 32 bits: not representable, so a bad value
        {"RaiseDelay",
         "99999999999",
         true,
         0,
         {"can't convert \"99999999999\" to integer for key \"RaiseDelay\"",
          "using default \"0\" instead"},
         FIELD(raise_delay)},
        {"RaiseDelay",
         "{a = b;}",
         false,
         77,
         {"Wrong option format for key \"RaiseDelay\". Should be Integer."},
         FIELD(raise_delay)},
        // focus codes
        {"FocusMode", "Sloppy", true, 2, {}, FIELD(focus_mode)},
        {"FocusMode", "semiauto", true, 2, {}, FIELD(focus_mode)},
        {"FocusMode", "FocusFollowsMouse", true, 1, {}, FIELD(focus_mode)},
        {"FocusMode", "ClickToFocus", true, 0, {}, FIELD(focus_mode)},
        {"FocusMode",
         "bogus",
         true,
         0,
         {"Invalid focus mode \"bogus\". Should be Manual, Auto or Sloppy.",
          "using default \"manual\" instead"},
         FIELD(focus_mode)},
        {"FocusMode",
         "(auto)",
         false,
         77,
         {"Wrong option format for key \"FocusMode\". Should be one of Manual, Auto or Sloppy."},
         FIELD(focus_mode)},
        {"ColormapMode", "Manual", true, 0, {}, FIELD(colormap_mode)},
        {"ColormapMode",
         "sloppy",
         true,
         1,
         {"Invalid colormap focus mode \"sloppy\". Should be Manual or Auto.",
          "using default \"auto\" instead"},
         FIELD(colormap_mode)},
        // placement
        {"WindowPlacement", "random", true, 3, {}, FIELD(window_placement)},
        {"WindowPlacement", "SMART", true, 2, {}, FIELD(window_placement)},
        {"WindowPlacement", "cascade", true, 1, {}, FIELD(window_placement)},
        {"WindowPlacement",
         "tidy",
         true,
         2,
         {"Invalid window placement mode \"tidy\". Should be Auto, Cascade, Random or Manual.",
          "using default \"auto\" instead"},
         FIELD(window_placement)},
        // geometry display, through the comparison hook
        {"ResizeDisplay", "LINE", true, 0, {}, FIELD(resize_display)},
        {"MoveDisplay", "floating", true, 3, {}, FIELD(move_display)},
        {"MoveDisplay", "Center", true, 1, {}, FIELD(move_display)},
        {"ResizeDisplay",
         "none",
         true,
         2,
         {"Invalid geometry display type \"none\". Should be Center, Corner, Floating or Line.",
          "using default \"corner\" instead"},
         FIELD(resize_display)},
        // justification
        {"TitleJustify", "left", true, 1, {}, FIELD(title_justify)},
        {"TitleJustify", "RIGHT", true, 2, {}, FIELD(title_justify)},
        {"TitleJustify",
         "middle",
         true,
         0,
         {"Invalid justification type \"middle\". Should be Left, Center or Right",
          "using default \"center\" instead"},
         FIELD(title_justify)},
        // speed
        {"MenuScrollSpeed", "UltraSlow", true, 4, {}, FIELD(menu_scroll_speed)},
        {"ShadeSpeed", "fast", true, 1, {}, FIELD(shade_speed)},
        {"IconSlideSpeed",
         "warp",
         true,
         2,
         {"Invalid speed \"warp\". Should be UltraFast, Fast, Medium, Slow or UltraSlow.",
          "using default \"medium\" instead"},
         FIELD(icon_slide_speed)},
        // mouse buttons
        {"SelectWindowsMouseButton", "Button5", true, 5, {}, FIELD(select_windows_button)},
        {"WindowListMouseButton", "right", true, 3, {}, FIELD(window_list_button)},
        {"ApplicationMenuMouseButton", "button2", true, 2, {}, FIELD(app_menu_button)},
        {"SelectWindowsMouseButton",
         "button6",
         true,
         1,
         {"Invalid mouse button \"button6\". Should be Left, Middle, Right or Button1 through "
          "Button5",
          "using default \"Left\" instead"},
         FIELD(select_windows_button)},
        // icon position: only the length is checked
        {"IconPosition", "xyz", true, 0, {}, FIELD(icon_position)},
        {"IconPosition", "TRV", true, IY_TOP | IY_RIGHT | IY_VERT, {}, FIELD(icon_position)},
        {"IconPosition", "tlh", true, IY_TOP, {}, FIELD(icon_position)},
        {"IconPosition",
         "tr",
         true,
         0,
         {"Invalid icon Position \"tr\". Should be one of blv, blh, brv, brh, tlv, tlh, trv, trh",
          "using default \"blh\" instead"},
         FIELD(icon_position)},
        // modifier key: no fall-back
        {"ModifierKey", "Mod4", true, Mod4Mask, {}, FIELD(modifier_mask)},
        {"ModifierKey", "control", true, ControlMask, {}, FIELD(modifier_mask)},
        {"ModifierKey",
         "Bogus",
         false,
         77,
         {"ModifierKey: modifier key Bogus is not valid"},
         FIELD(modifier_mask)},
        {"ModifierKey",
         "(Mod1)",
         false,
         77,
         {"Wrong option format for key \"ModifierKey\". Should be Modifier Key."},
         FIELD(modifier_mask)},
    };
    for (const ConverterCase &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        // 77 is none of the expected results of a successful case, so finding it afterwards proves
        // that the converter left the field alone, and finding anything else proves that it wrote.
        c.field.set(77);
        Converted r = convertOption(&screen, c.key, c.value);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(c.field.get(), c.expected);
        EXPECT_EQ(r.warnings, c.warnings);
    }
}

// Traces the limits on a 1024 by 768 screen: 5000 is lowered to 341, "-3" is raised to 0, and (10,
// 0x20) passes as 10 and 32. Unlike the scalar options, a value of the wrong kind such as 12 also
// falls back to the default here, so the conversion succeeds in each case.
TEST_F(OptionConverters, CoordinatesClampedToAThirdOfTheScreen)
{
    struct Case {
        const char *value;
        int x, y;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"(5000, \"-3\")", 341, 0, {}},
        {"(10, 0x20)", 10, 32, {}},
        {"(1, 2, 3)",
         0,
         0,
         {"Incorrect number of elements in array for key \"WindowPlaceOrigin\".",
          "using default \"(0, 0)\" instead"}},
        {"((1), 2)",
         0,
         0,
         {"Wrong value for key \"WindowPlaceOrigin\". Should be Coordinate.",
          "using default \"(0, 0)\" instead"}},
        {"(a, 2)",
         0,
         0,
         {"can't convert array to integers for \"WindowPlaceOrigin\".",
          "using default \"(0, 0)\" instead"}},
        {"12",
         0,
         0,
         {"Wrong option format for key \"WindowPlaceOrigin\". Should be Coordinate.",
          "using default \"(0, 0)\" instead"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Neither coordinate is expected to be 77, so a converter that reported success without
        // storing both halves would be noticed, even where the default (0, 0) is expected.
        wPreferences.window_place_origin.x = wPreferences.window_place_origin.y = 77;
        Converted r = convertOption(&screen, "WindowPlaceOrigin", c.value);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(wPreferences.window_place_origin.x, c.x);
        EXPECT_EQ(wPreferences.window_place_origin.y, c.y);
        EXPECT_EQ(r.warnings, c.warnings);
    }
}

// Copies a null-terminated list into a vector; a null list gives an empty vector. Because the
// strings are copied, the result stays usable after the option is converted again or the
// preferences are reset.
std::vector<std::string> pathList(char **list)
{
    std::vector<std::string> out;
    for (; list && *list; list++)
        out.push_back(*list);
    return out;
}

// The list is cut at the first element that is not a string, silently: with (x) in third place,
// "/c" after it is lost and two paths remain. Home and variable references are stored as written,
// not expanded by the converter. An empty array counts as unusable and yields the default.
TEST_F(OptionConverters, PathListsStopAtTheFirstNonString)
{
    const std::vector<std::string> defaults = {"~/pixmaps", "~/GNUstep/Library/Corvane/Pixmaps",
                                               "/XFree86/lib/X11/pixmaps", "/usr/share/pixmaps"};
    // The default as the warning prints it: written back from the parsed object, with quotes
    // around each string and no space after the commas. Changing the default paths therefore means
    // changing both this text and the list above.
    const std::string usingDefault =
        "using default \"(\"~/pixmaps\",\"~/GNUstep/Library/Corvane/Pixmaps\",\"/XFree86/lib/"
        "X11/pixmaps\",\"/usr/share/pixmaps\")\" instead";
    struct Case {
        const char *value;
        std::vector<std::string> paths;
        std::vector<std::string> warnings;
    };
    // The empty array gets only the "using default" line, with no reason before it, whereas a
    // plain string gets the complaint about its kind first.
    const std::vector<Case> cases = {
        {"(\"/a\", \"$HOME/b\", (x), \"/c\")", {"/a", "$HOME/b"}, {}},
        {"(\"~/only\")", {"~/only"}, {}},
        {"()", defaults, {usingDefault}},
        {"\"/a\"",
         defaults,
         {"Wrong option format for key \"PixmapPath\". Should be an array of paths.",
          usingDefault}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        Converted r = convertOption(&screen, "PixmapPath", c.value);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(pathList(wPreferences.pixmap_path), c.paths);
        EXPECT_EQ(r.warnings, c.warnings);
    }
}

// Pins the shape of the tables. Adding or removing an option means changing the counts here, the
// count of 98 in the tests that list the dictionary's keys, and the global domain file, which has
// to hold exactly the same options.
TEST_F(OptionConverters, TablesHoldEveryOptionWithAParsedDefault)
{
    int staticCount = 0, dynamicCount = 0;
    WDefaultEntry *st = wStaticOptionTable(&staticCount);
    WDefaultEntry *dyn = wDynamicOptionTable(&dynamicCount);
    EXPECT_EQ(staticCount, 9);
    EXPECT_EQ(dynamicCount, 98);
    // A null default_object means that the entry's default text is not valid property-list text;
    // such an entry would have nothing to fall back on.
    for (int i = 0; i < staticCount; i++)
        EXPECT_NE(st[i].default_object, nullptr) << st[i].key;
    for (int i = 0; i < dynamicCount; i++)
        EXPECT_NE(dyn[i].default_object, nullptr) << dyn[i].key;
    // the order matters: the pixmap path is in force before the background
    int pixmapPath = -1, workspaceBack = -1;
    // Entries are applied in table order. The background option looks images up along pixmap_path,
    // so with the order reversed it would search the path that was in force before.
    for (int i = 0; i < dynamicCount; i++) {
        if (!strcmp(dyn[i].key, "PixmapPath"))
            pixmapPath = i;
        if (!strcmp(dyn[i].key, "WorkspaceBack"))
            workspaceBack = i;
    }
    // This check is needed beside the next one: with PixmapPath missing, its index would stay -1
    // and still be less than that of WorkspaceBack. A missing WorkspaceBack is caught by the
    // comparison itself.
    EXPECT_GE(pixmapPath, 0);
    EXPECT_LT(pixmapPath, workspaceBack);
    EXPECT_EQ(std::string(st[0].key), "DisableDithering");
    EXPECT_EQ(std::string(dyn[0].key), "IconPosition");
    EXPECT_EQ(std::string(dyn[dynamicCount - 1].key), "Workspace10Key");
}

// Reads the static table twice, first without a dictionary and then with a mixture of good and bad
// values. Both runs go through the table reader, not through a single converter, so its handling
// of failed conversions is covered as well.
TEST_F(OptionConverters, StaticTable)
{
    {
        // The capture has a block of its own, so that it is over before the second one further
        // down begins.
        testkit::OutputCapture capture;
        wReadStaticDefaults(nullptr);
        EXPECT_EQ(warningTexts(capture.finish()), std::vector<std::string>{});
    }
    EXPECT_EQ(wPreferences.colormap_size, 4);
    EXPECT_EQ(wPreferences.icon_size, 64);
    EXPECT_EQ(wPreferences.modifier_mask, static_cast<uint32_t>(Mod1Mask));
    EXPECT_EQ(wPreferences.focus_mode, WKF_CLICK);
    EXPECT_EQ(wPreferences.flags, 0u);

    // Clears what the first reading stored; otherwise a default left over from it could pass for a
    // result of the second.
    resetPreferences();
    // DisableClip = NO in the dictionary below must not take this bit away again: the flag options
    // add to the bits already present.
    wPreferences.flags = WPREF_NOCLIP; // from the command line
    // The key "focusmode" is in lower case on purpose of the test: lookup ignores letter case, so
    // it must still reach FocusMode.
    proplist_t dict = parse("{ IconSize = 100000; ColormapSize = 1000; DisableDock = YES; "
                            "DisableClip = NO; focusmode = sloppy; ModifierKey = Mod4; "
                            "DisableDithering = maybe; NewStyle = (yes); }");
    testkit::OutputCapture capture;
    wReadStaticDefaults(dict);
    // The messages come in table order, not in the order of the dictionary. NewStyle is of the
    // wrong kind, which its converter merely refuses; the "using default" line after it shows that
    // the table reader then applies the default itself at start-up.
    EXPECT_EQ(warningTexts(capture.finish()),
              (std::vector<std::string>{
                  "can't convert \"maybe\" to boolean for key \"DisableDithering\"",
                  "using default \"NO\" instead",
                  "icon size is configured to 100000, but it's too large. Using 512, instead",
                  "Wrong option format for key \"NewStyle\". Should be Boolean.",
                  "using default \"NO\" instead",
              }));
    PLRelease(dict);
    EXPECT_EQ(wPreferences.icon_size, WOPTION_MAX_ICON_SIZE);
    // the render context and the background program bound the levels
    EXPECT_EQ(wPreferences.colormap_size, 1000);
    // WPREF_NODOCK comes from DisableDock = YES and WPREF_NOCLIP is the bit set beforehand; the
    // equality also shows that no other flag was switched on.
    EXPECT_EQ(wPreferences.flags, static_cast<uint32_t>(WPREF_NODOCK | WPREF_NOCLIP));
    EXPECT_EQ(wPreferences.focus_mode, WKF_SLOPPY);
    EXPECT_EQ(wPreferences.modifier_mask, static_cast<uint32_t>(Mod4Mask));
    EXPECT_EQ(wPreferences.new_style, 0);
}

// Checks the installed file against the tables in both directions: each entry must be in the file
// with a value equal to its default, and the file may hold no key beyond those. A changed default
// therefore has to be changed in both places.
TEST_F(OptionConverters, GlobalDomainFileHoldsEveryDefault)
{
    std::string path = testkit::sourceDir() + "/data/Defaults/Corvane";
    testkit::OutputCapture capture;
    proplist_t file = wReadPropListFile(path.c_str());
    EXPECT_EQ(capture.finish(), "");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(PLIsDictionary(file));
    int counts[2];
    // The tables are fetched before the loop reads key_object and default_object, which exist only
    // once the options have been prepared.
    WDefaultEntry *tables[2] = {wStaticOptionTable(&counts[0]), wDynamicOptionTable(&counts[1])};
    unsigned total = 0;
    for (int t = 0; t < 2; t++) {
        for (int i = 0; i < counts[t]; i++) {
            WDefaultEntry &e = tables[t][i];
            // Looked up with the entry's prepared key object, and compared as parsed values, so
            // spacing and quoting in the file make no difference.
            proplist_t v = PLGetDictionaryEntry(file, e.key_object);
            ASSERT_NE(v, nullptr) << e.key;
            EXPECT_TRUE(PLIsEqual(v, e.default_object)) << e.key;
            total++;
        }
    }
    proplist_t keys = PLGetAllDictionaryKeys(file);
    // Each entry was found above, so an equal count leaves no room for a key in the file that
    // neither table knows, such as an option that was renamed or dropped.
    EXPECT_EQ(PLGetNumberOfElements(keys), total);
    PLRelease(keys);
    PLRelease(file);
}

// The manual names every option that takes effect at start-up only.
TEST_F(OptionConverters, ManualNamesTheStartUpOnlyOptions)
{
    std::string path = testkit::sourceDir() + "/data/corvane.1";
    FILE *f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << path;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), f)) > 0;)
        text.append(buffer, n);
    fclose(f);
    // The test depends on this exact phrase in the manual, on one line and followed directly by
    // the bracket. Rewording or rewrapping that sentence breaks the test even when the list is
    // right.
    size_t at = text.find("read at start-up only (");
    ASSERT_NE(at, std::string::npos);
    // Takes the text up to the first closing bracket, so the list of names must not contain a
    // bracketed remark: names after it would be cut off and reported as missing.
    std::string list = text.substr(at, text.find(')', at) - at);
    int count = 0;
    WDefaultEntry *table = wStaticOptionTable(&count);
    // Works in one direction only: a static option that the manual leaves out is found, but a name
    // listed there that is no static option goes unnoticed.
    for (int i = 0; i < count; i++)
        EXPECT_NE(list.find(table[i].key), std::string::npos) << table[i].key;
}

// ---- on a real server ----

// A screen record with what the options touch: the raster context, the
// colormap, the GCs the colour options set and the windows they repaint.
class OptionsOnScreen : public testkit::XTest {
  protected:
    // Builds by hand the part of a screen record that the options use, without starting the window
    // manager. The order matters: the raster context comes first because the drawable, visual,
    // depth and colormap are taken from it, and the GCs and pixels depend on those.
    void SetUp() override
    {
        testkit::XTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function. Without this check
        // the code below would go on to use a display that may not be open.
        if (HasFatalFailure())
            return;
        resetPreferences();
        // Key bindings and the modifier map are global, so they outlive a test. They are set up
        // afresh from this test's display before an option names a key or a modifier.
        wClearShortcuts();
        wInitModifierMap(dpy);
        int n = DefaultScreen(dpy);
        // Zeroed memory gives each texture, font and tile pointer a null start, which is how the
        // updates and the release tell that there is nothing old to give back.
        scr = static_cast<ManagedScreen *>(calloc(1, sizeof(ManagedScreen)));
        scr->screen_number = n;
        scr->root_win = RootWindow(dpy, n);
        scr->root_depth = DefaultDepth(dpy, n);
        scr->root_colormap = DefaultColormap(dpy, n);
        scr->scr_width = DisplayWidth(dpy, n);
        scr->scr_height = DisplayHeight(dpy, n);
        RContextAttributes attributes = {};
        attributes.flags = RC_RenderMode | RC_ColorsPerChannel;
        // Dithering with 4 levels per channel is fixed here so that rendering does not depend on
        // what the library would choose for the server's visual.
        attributes.renderMode = RRenderDithered;
        attributes.colorsPerChannel = 4;
        scr->rcontext = RCreateContext(dpy, n, &attributes);
        ASSERT_NE(scr->rcontext, nullptr);
        // The windows and GCs must agree with the context in visual and depth, since X refuses to
        // draw with a GC on a drawable of another depth.
        scr->w_win = scr->rcontext->drawable;
        scr->w_visual = scr->rcontext->visual;
        scr->w_depth = scr->rcontext->depth;
        scr->w_colormap = scr->rcontext->colormap;
        scr->black_pixel = scr->rcontext->blackPixel;
        scr->white_pixel = scr->rcontext->whitePixel;
        scr->menu_title_pixel = scr->white_pixel;
        scr->mtext_pixel = scr->dtext_pixel = scr->black_pixel;
        // Created without values, so each GC starts with the X defaults, among them foreground 0
        // and solid fill. Tests rely on this to tell a GC that an option set from one it left
        // alone.
        for (GC *gc : {&scr->window_title_gc, &scr->icon_title_gc, &scr->menu_title_gc,
                       &scr->menu_entry_gc, &scr->disabled_gc})
            *gc = XCreateGC(dpy, scr->w_win, 0, nullptr);
        XSetWindowAttributes a = {};
        a.override_redirect = True;
        // The DisplayFont option resizes this window and the title texture colours it, so it has
        // to exist before either is applied. It is created but not mapped; a test that wants to
        // read its pixels maps it.
        scr->geometry_display = XCreateWindow(dpy, scr->root_win, 0, 0, 10, 10, 1, CopyFromParent,
                                              InputOutput, CopyFromParent, CWOverrideRedirect, &a);
        scr->clip_balloon = XCreateWindow(dpy, scr->root_win, 0, 0, 10, 10, 0, CopyFromParent,
                                          InputOutput, CopyFromParent, CWOverrideRedirect, &a);
        // The static table is not read in this fixture, so the two static values that dynamic
        // options depend on are given by hand: the size of the icon tile and the levels passed to
        // the background program.
        wPreferences.icon_size = 64;
        wPreferences.colormap_size = 4;
    }
    // Undoes SetUp in reverse. The options' textures, fonts and colours go first, while the
    // display and the raster context still exist; then the GCs, the context and the record itself.
    // The base class comes last, as it owns the display.
    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped early, so the record, each GC and the
        // context are tested before they are released.
        if (scr) {
            wOptionsReleaseScreen(scr);
            for (GC gc : {scr->window_title_gc, scr->icon_title_gc, scr->menu_title_gc,
                          scr->menu_entry_gc, scr->disabled_gc})
                if (gc)
                    XFreeGC(dpy, gc);
            if (scr->rcontext)
                RDestroyContext(scr->rcontext);
            free(scr);
            scr = nullptr;
        }
        resetPreferences();
        testkit::XTest::TearDown();
    }

    Converted convert(const char *key, const char *value) { return convertOption(scr, key, value); }

    // Converts and, on success, runs the update as the tables do.
    Converted apply(const char *key, const char *value, unsigned *bits = nullptr)
    {
        // Does for a single option what the tables do for an entry, except for their fall-back:
        // when the conversion fails, no update runs, no default is put in force, and the previous
        // setting stays. The tests of refused values depend on this difference.
        WDefaultEntry *entry = wFindOption(key);
        proplist_t v = parse(value);
        Converted c;
        testkit::OutputCapture capture;
        c.ok = entry->convert(scr, entry, v, entry->target, &c.result) != 0;
        unsigned b = 0;
        // An entry may have no update callback, for an option that is just a stored field; the
        // bits are then 0, the same as after a failed conversion.
        if (c.ok && entry->update)
            b = entry->update(scr, entry, c.result, entry->extra);
        c.warnings = warningTexts(capture.finish());
        if (bits)
            *bits = b;
        PLRelease(v);
        return c;
    }

    // Gives the pixel value the server assigns to a colour name or "#rrggbb" text. Read-only
    // colour cells are shared between equal requests, so this returns the same pixel that an
    // option holds for that colour, and the two can be compared directly.
    unsigned long pixelOf(const char *name)
    {
        XColor c;
        EXPECT_TRUE(XParseColor(dpy, scr->root_colormap, name, &c));
        EXPECT_TRUE(XAllocColor(dpy, scr->root_colormap, &c));
        return c.pixel;
    }

    // Xlib answers this from its own copy of the GC, so the value is current without waiting for
    // the server.
    unsigned long foreground(GC gc)
    {
        XGCValues v;
        XGetGCValues(dpy, gc, GCForeground, &v);
        return v.foreground;
    }

    int fillStyle(GC gc)
    {
        XGCValues v;
        XGetGCValues(dpy, gc, GCFillStyle, &v);
        return v.fill_style;
    }

    ManagedScreen *scr = nullptr;
};

TEST_F(OptionsOnScreen, ColorsFillTheirSlotsAndContexts)
{
    // A colour option acts in two places, the pixel slot in the screen record and, for some
    // options, the foreground of a GC. Both are checked, because drawing code may use either one.
    unsigned bits = 0;
    Converted r = apply("FTitleColor", "red", &bits);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.warnings, std::vector<std::string>{});
    EXPECT_EQ(bits, static_cast<unsigned>(WREFRESH_COLORS));
    EXPECT_EQ(scr->window_title_pixel[WS_FOCUSED], pixelOf("red"));
    EXPECT_EQ(foreground(scr->window_title_gc), pixelOf("red"));

    r = apply("UTitleColor", "\"#00ff00\"");
    EXPECT_EQ(scr->window_title_pixel[WS_UNFOCUSED], pixelOf("#00ff00"));
    // The unfocused title colour is also the colour of icon titles, so this one option sets
    // icon_title_gc and not window_title_gc.
    EXPECT_EQ(foreground(scr->icon_title_gc), pixelOf("#00ff00"));

    r = apply("CClipTitleColor", "blue");
    EXPECT_EQ(scr->clip_title_pixel[1], pixelOf("blue"));

    // an unknown colour falls back to the default
    r = apply("HighlightColor", "nosuchcolour");
    // Three layers report in turn: the colour parser, the converter and the fall-back. The
    // conversion as a whole still succeeds, with the default colour.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.warnings, (std::vector<std::string>{
                              "could not parse color \"nosuchcolour\"",
                              "could not get color for key \"HighlightColor\"",
                              "using default \"white\" instead",
                          }));
    EXPECT_EQ(scr->select_pixel, pixelOf("white"));

    // a wrong kind fails and leaves the slot alone
    r = apply("HighlightColor", "(red)");
    // An array is refused rather than replaced by the default, so no update runs and the white
    // from the step above must still be there.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.warnings, std::vector<std::string>{
                              "Wrong option format for key \"HighlightColor\". Should be Color."});
    EXPECT_EQ(scr->select_pixel, pixelOf("white"));
}

TEST_F(OptionsOnScreen, EqualMenuTextAndDisabledColoursStippleDisabledItems)
{
    // Disabled menu items are told apart by colour while the two colours differ, and by a stipple
    // once they are equal. Either option can create or end the equality, so both updates have to
    // work out the state of disabled_gc again; the steps below reach it from each side.
    apply("MenuTextColor", "black");
    apply("MenuDisabledColor", "\"#616161\"");
    EXPECT_EQ(fillStyle(scr->disabled_gc), FillSolid);
    EXPECT_EQ(foreground(scr->disabled_gc), pixelOf("#616161"));
    EXPECT_EQ(foreground(scr->menu_entry_gc), pixelOf("black"));

    // Now both colours are black: the GC turns to a stippled fill and its foreground becomes
    // white, not the configured colour.
    apply("MenuDisabledColor", "black");
    EXPECT_EQ(fillStyle(scr->disabled_gc), FillStippled);
    EXPECT_EQ(foreground(scr->disabled_gc), scr->white_pixel);

    // Only the text colour changes here, yet disabled_gc has to go back to solid, which shows that
    // this update looks after the other option's GC too.
    apply("MenuTextColor", "red");
    EXPECT_EQ(fillStyle(scr->disabled_gc), FillSolid);
    EXPECT_EQ(foreground(scr->menu_title_gc), 0u); // untouched by the text colour
    apply("MenuTitleColor", "yellow");
    EXPECT_EQ(foreground(scr->menu_title_gc), pixelOf("yellow"));
}

TEST_F(OptionsOnScreen, FontsAreInstalledByTheirUpdates)
{
    unsigned bits = 0;
    Converted r = apply("WindowTitleFont", "fixed", &bits);
    EXPECT_TRUE(r.ok);
    ASSERT_NE(scr->title_font, nullptr);
    EXPECT_GT(scr->title_font->height, 0);
    EXPECT_EQ(bits, static_cast<unsigned>(WREFRESH_WINDOW_FONT));

    // One font option with its slot in the screen record, as a pointer to member, and the refresh
    // bits its update is expected to return.
    struct Case {
        const char *key;
        ManagedFont *ManagedScreen::*field;
        unsigned bits;
    };
    // DisplayFont returns no bits because its update adjusts the geometry display itself, leaving
    // nothing for the refresh to do. The title fonts of icons and clip share one bit.
    for (const Case &c : {Case{"MenuTitleFont", &ManagedScreen::menu_title_font, 0x08},
                          Case{"MenuTextFont", &ManagedScreen::menu_entry_font, 0x10},
                          Case{"IconTitleFont", &ManagedScreen::icon_title_font, 0x80},
                          Case{"ClipTitleFont", &ManagedScreen::clip_title_font, 0x80},
                          Case{"DisplayFont", &ManagedScreen::info_text_font, 0}}) {
        SCOPED_TRACE(c.key);
        apply(c.key, "fixed", &bits);
        EXPECT_NE(scr->*c.field, nullptr);
        EXPECT_EQ(bits, c.bits);
    }

    // Icon and clip titles get their font when first drawn with, unless a
    // font already made has the name; a live change installs the new one
    // the same way.
    const struct {
        Case option;
        const char *names[2];
    } lazyCases[] = {
        {{"IconTitleFont", &ManagedScreen::icon_title_font, 0x80}, {"6x10", "6x12"}},
        {{"ClipTitleFont", &ManagedScreen::clip_title_font, 0x80}, {"6x13", "7x13"}},
    };
    // The names differ from one another and from "fixed", used above. A name that already has a
    // loaded font would yield that font with its font_set filled in, and the check for an unloaded
    // one would fail.
    for (const auto &lc : lazyCases) {
        const Case &c = lc.option;
        SCOPED_TRACE(c.key);
        for (const char *name : lc.names) {
            Converted lazy = apply(c.key, name, &bits);
            EXPECT_TRUE(lazy.ok);
            EXPECT_EQ(bits, c.bits);
            ManagedFont *installed = scr->*c.field;
            ASSERT_NE(installed, nullptr);
            // Until wFontReady has run, font_set is null, so code that draws with an icon or clip
            // title font must call it first and must not use the record directly.
            EXPECT_EQ(installed->font_set, nullptr);
            EXPECT_TRUE(wFontReady(dpy, installed));
            EXPECT_NE(installed->font_set, nullptr);
            EXPECT_GT(installed->height, 0);
        }
    }

    // the geometry display follows the display font
    ManagedFont *font = scr->info_text_font;
    // The window is made to fit the widest text it shows, with 4 pixels added, and one and a half
    // times the font height. With a font 6 wide and 13 high that is 13 * 6 + 4 = 82 by 13 * 3 / 2
    // = 19, as the integer division drops the half.
    int width = XmbTextEscapement(font->font_set, "-8888 x -8888", 13) + 4;
    XWindowAttributes wa;
    // This request waits for the server's reply, so the resize sent earlier on the same connection
    // has been carried out by the time the size is read.
    XGetWindowAttributes(dpy, scr->geometry_display, &wa);
    EXPECT_EQ(wa.width, width);
    EXPECT_EQ(wa.height, font->height * 3 / 2);

    // an unknown font falls back to fixed inside the font loader
    ManagedFont *before = scr->title_font;
    r = apply("WindowTitleFont", "\"-nosuch-font-*\"");
    // The loader replaces an unknown font by itself, so the converter sees a success and no "using
    // default" line is expected. Only the first warning is compared, since the loader may add
    // others.
    EXPECT_TRUE(r.ok);
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_EQ(r.warnings[0], "could not create font set -nosuch-font-*. Trying fixed");
    EXPECT_NE(scr->title_font, nullptr);
    // The slot must hold a new record, even though the font before it was also "fixed"; the
    // addresses are compared, not the names.
    EXPECT_NE(scr->title_font, before);

    before = scr->title_font;
    r = apply("WindowTitleFont", "(fixed)");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.warnings, std::vector<std::string>{
                              "Wrong option format for key \"WindowTitleFont\". Should be Font."});
    EXPECT_EQ(scr->title_font, before);
}

// Some textures bring along a plain solid one of the same colour, for parts that cannot show a
// gradient or an image. Each update has to replace both together, or the companion would keep
// showing the old colour.
TEST_F(OptionsOnScreen, TitleAndMenuTexturesKeepTheirSolidCompanions)
{
    unsigned bits = 0;
    Converted r = apply("UTitleBack", "(solid, red)", &bits);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(bits, static_cast<unsigned>(WREFRESH_TITLE_TEXTURE));
    ASSERT_NE(scr->window_title_texture[WS_UNFOCUSED], nullptr);
    ASSERT_NE(scr->resizebar_texture, nullptr);
    EXPECT_EQ(scr->resizebar_texture->type, WTEX_SOLID);
    EXPECT_EQ(scr->resizebar_texture->color.pixel, pixelOf("red"));
    // the geometry display shows the resize bar colour
    XClearWindow(dpy, scr->geometry_display);
    XMapWindow(dpy, scr->geometry_display);
    XSync(dpy, False);
    EXPECT_TRUE(testkit::waitFor(
        [&] { return testkit::readPixelRGB(dpy, scr->geometry_display, 2, 2) == 0xff0000; }));

    r = apply("FTitleBack", "(hgradient, red, blue)", &bits);
    EXPECT_TRUE(r.ok);
    // The title itself stays a gradient while its resize bar texture is solid, so the companion is
    // made separately and is not the same texture under a second name.
    ASSERT_NE(scr->focused_resizebar_texture, nullptr);
    EXPECT_EQ(scr->focused_resizebar_texture->type, WTEX_SOLID);
    EXPECT_EQ(scr->window_title_texture[WS_FOCUSED]->type, WTEX_HGRADIENT);

    r = apply("PTitleBack", "(solid, \"#616161\")");
    EXPECT_NE(scr->window_title_texture[WS_PFOCUSED], nullptr);

    // a bad texture falls back to the default
    r = apply("UTitleBack", "(solid, nosuchcolour)", &bits);
    // Textures fall back inside the converter, for a bad colour as well as for a value that is no
    // array, so both calls succeed. The colour options refuse a value of the wrong kind instead.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.warnings, (std::vector<std::string>{
                              "\"nosuchcolour\" is not a valid color name",
                              "Error in texture specification for key \"UTitleBack\"",
                              "using default \"(solid, gray)\" instead",
                          }));
    EXPECT_EQ(scr->resizebar_texture->color.pixel, pixelOf("gray"));
    r = apply("UTitleBack", "gray");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.warnings, (std::vector<std::string>{
                              "Wrong option format for key \"UTitleBack\". Should be Texture.",
                              "using default \"(solid, gray)\" instead",
                          }));

    r = apply("MenuTitleBack", "(vgradient, black, white)", &bits);
    EXPECT_EQ(bits, static_cast<unsigned>(WREFRESH_MENU_TEXTURE));
    EXPECT_NE(scr->menu_title_texture, nullptr);
    r = apply("MenuTextBack", "(solid, blue)", &bits);
    EXPECT_EQ(bits, static_cast<unsigned>(WREFRESH_MENU_TEXTURE));
    ASSERT_NE(scr->menu_item_auxtex, nullptr);
    EXPECT_EQ(scr->menu_item_auxtex->color.pixel, pixelOf("blue"));
    r = apply("WidgetColor", "(solid, green)", &bits);
    ASSERT_NE(scr->widget_texture, nullptr);
    EXPECT_EQ(scr->widget_texture->color.pixel, pixelOf("green"));
}

// The tile is rendered when IconBack is applied, at the icon size in force at that moment. The
// update asks for a refresh only when it replaced an older tile, so the first call returns 0 and
// the second WREFRESH_ICON_TILE.
TEST_F(OptionsOnScreen, IconTileIsRenderedAtTheIconSize)
{
    unsigned bits = 77;
    Converted r = apply("IconBack", "(solid, \"#204080\")", &bits);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(bits, 0u); // nothing was replaced
    ASSERT_NE(scr->icon_tile, nullptr);
    EXPECT_EQ(scr->icon_tile->width, 64u);
    EXPECT_EQ(scr->icon_tile->height, 64u);
    EXPECT_NE(scr->icon_tile_pixmap, None);
    // the raised relief leaves the middle in the colour
    unsigned char *p = scr->icon_tile->data[0];
    // Row 32 of 64 pixels plus column 32, index 2080, is the centre of the tile, away from the
    // relief that lightens and darkens the edges.
    size_t mid = 32 * 64 + 32;
    EXPECT_EQ(p[mid], 0x20);
    EXPECT_EQ(scr->icon_tile->data[1][mid], 0x40);
    EXPECT_EQ(scr->icon_tile->data[2][mid], 0x80);
    ASSERT_NE(scr->icon_back_texture, nullptr);
    EXPECT_EQ(scr->icon_back_texture->color.pixel, pixelOf("#204080"));

    // Changing the size alone does nothing to the existing tile; the next application of IconBack
    // picks it up.
    wPreferences.icon_size = 48;
    r = apply("IconBack", "(dgradient, red, blue)", &bits);
    EXPECT_EQ(bits, static_cast<unsigned>(WREFRESH_ICON_TILE));
    EXPECT_EQ(scr->icon_tile->width, 48u);
}

// Follows the four ways a background is made: a solid colour, an image handed to a separate
// program, a rendered gradient, and None. A stand-by shell script takes the program's place and
// writes down its arguments, so no image has to be decoded.
TEST_F(OptionsOnScreen, WorkspaceBackground)
{
    testkit::TempDir dir;
    // a program of the right name on the search path records its arguments
    std::string log = dir.path() + "/drapix.args";
    std::string bin = dir.path() + "/bin";
    dir.write("bin/drapix", "#!/bin/sh\necho \"$@\" > " + log + "\n");
    // Without the execute permission the search along PATH would pass over the script.
    chmod((bin + "/drapix").c_str(), 0755);
    const char *oldPath = getenv("PATH");
    // The script's directory goes first so that it is found before an installed program of the
    // same name. The old path is kept after it because the script needs a shell and the usual
    // commands; the variable is restored at the end of the scope.
    testkit::ScopedEnv path("PATH", (bin + ":" + (oldPath ? oldPath : "/usr/bin:/bin")).c_str());
    dir.write("pixmaps/back.png", "not really an image");
    // Allocated as the converter's lists are, since resetPreferences frees the array and its
    // strings at the end of the test. The slot for the terminating null is part of the size.
    wPreferences.pixmap_path = static_cast<char **>(wmalloc(2 * sizeof(char *)));
    wPreferences.pixmap_path[0] = wstrdup((dir.path() + "/pixmaps").c_str());
    wPreferences.pixmap_path[1] = nullptr;

    auto rootPixel = [&](int x, int y) { return testkit::readPixelRGB(dpy, scr->root_win, x, y); };

    Converted r = apply("WorkspaceBack", "(solid, \"#102030\")");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.warnings, std::vector<std::string>{});
    // The background is changed by requests that may still be queued, so they are carried out
    // before the pixel is read.
    XSync(dpy, False);
    EXPECT_EQ(rootPixel(5, 5), 0x102030u);

    // a missing image: no program runs, the colour is used
    r = apply("WorkspaceBack", "(tpixmap, x.png, \"#304050\")");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.warnings, std::vector<std::string>{"could not find background image \"x.png\""});
    XSync(dpy, False);
    EXPECT_EQ(rootPixel(5, 5), 0x304050u);
    // The log is written only when the script runs, so its absence shows that a missing image
    // starts no program.
    EXPECT_NE(access(log.c_str(), F_OK), 0);

    // a found image goes to the background program; "name:frame" is looked
    // up without the frame first
    r = apply("WorkspaceBack", "(cpixmap, \"back.png:2\", black)");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.warnings, std::vector<std::string>{});
    // The program runs beside the test, and the shell creates the log empty before it writes to
    // it, so waiting for the file alone could read it too early.
    EXPECT_TRUE(testkit::waitFor([&] {
        struct stat st;
        return stat(log.c_str(), &st) == 0 && st.st_size > 0;
    }));
    // The 4 is colormap_size from SetUp. The frame suffix ":2" is gone from the path, because the
    // file was found under the name without it. The colour is not among the arguments: the root is
    // painted with it by the option itself, as checked below.
    EXPECT_EQ(dir.read("drapix.args"), "-e -c 4 " + dir.path() + "/pixmaps/back.png\n");
    XSync(dpy, False);
    EXPECT_EQ(rootPixel(5, 5), 0x000000u);

    // a gradient is rendered as a background pixmap
    r = apply("WorkspaceBack", "(hgradient, red, blue)");
    EXPECT_TRUE(r.ok);
    XSync(dpy, False);
    // Pixels are packed as 0xRRGGBB, so the shift by 16 picks out red at the left edge, and the
    // low byte is blue at the right. The limits leave room for the dithering and the steps of the
    // gradient.
    unsigned long left = rootPixel(0, 100), right = rootPixel(scr->scr_width - 1, 100);
    EXPECT_GT((left >> 16) & 0xff, 0xf0u);
    EXPECT_GT(right & 0xff, 0xf0u);

    // None leaves the background alone, silently
    r = apply("WorkspaceBack", "(None)");
    // None counts as a failed conversion without a message, so no update runs and the present
    // background stays.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.warnings, std::vector<std::string>{});

    // Values of the right option but the wrong shape, one for each check in the converter. Each
    // gives its own reason followed by the fall-back line, and each succeeds, as the default is
    // then applied.
    struct Bad {
        const char *value;
        std::vector<std::string> warnings;
    };
    const std::string usingDefault = "using default \"(solid, black)\" instead";
    for (const Bad &b : std::vector<Bad>{
             {"black",
              {"Wrong option format for key \"WorkspaceBack\". Should be Texture.", usingDefault}},
             {"()", {"Too few elements in array for key \"WorkspaceBack\".", usingDefault}},
             {"((solid), red)",
              {"Wrong type for workspace background. Should be Texture.", usingDefault}},
             {"(spixmap, back.png)",
              {"Too few elements in array for key \"WorkspaceBack\".", usingDefault}},
             {"(spixmap, back.png, (red))",
              {"Cannot get color entry for key \"WorkspaceBack\".", usingDefault}},
             {"(spixmap, back.png, nosuchcolour)",
              {"key \"WorkspaceBack\" has invalid color \"nosuchcolour\"", usingDefault}},
             {"(spixmap, (back.png), red)",
              {"Cannot get file entry for key \"WorkspaceBack\".", usingDefault}},
             {"(wavy, red)",
              {"Error in texture specification for key \"WorkspaceBack\"", usingDefault}},
         }) {
        SCOPED_TRACE(b.value);
        r = apply("WorkspaceBack", b.value);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.warnings, b.warnings);
    }
    XSync(dpy, False);
    // Only the background after the last bad value is read; it must be the default, no longer the
    // gradient from before.
    EXPECT_EQ(rootPixel(5, 5), 0x000000u);
}

// A key option has no default to fall back on inside the converter. A specification it cannot use
// is refused with one warning, and the binding made earlier stays usable.
TEST_F(OptionsOnScreen, KeyShortcutsAreBoundWithoutFallBack)
{
    KeyCode up = XKeysymToKeycode(dpy, XK_Up);
    ASSERT_NE(up, 0);
    Converted r = apply("RaiseKey", "Mod1+Up");
    EXPECT_TRUE(r.ok);
    // Modifier and key are stored separately, the modifier as an X mask and the key as a keycode
    // of this server's keyboard.
    EXPECT_EQ(wKeyBindings[WKBD_RAISE].modifier, static_cast<uint32_t>(Mod1Mask));
    EXPECT_EQ(wKeyBindings[WKBD_RAISE].keycode, up);

    r = apply("Workspace10Key", "Control+Shift+Up");
    EXPECT_EQ(wKeyBindings[WKBD_WORKSPACE10].modifier,
              static_cast<uint32_t>(ControlMask | ShiftMask));

    struct Bad {
        const char *value;
        std::string warning;
    };
    // Key names are case-sensitive in X, so "up" names no key although "Up" does; modifier names
    // are checked first and have a message of their own.
    for (const Bad &b : std::vector<Bad>{
             {"Mod1+up", "RaiseKey:invalid kbd shortcut specification \"Mod1+up\""},
             {"Bogus+Up", "RaiseKey:invalid key modifier \"Bogus+Up\""},
             {"(Up)", "Wrong option format for key \"RaiseKey\". Should be Key spec."},
         }) {
        SCOPED_TRACE(b.value);
        r = apply("RaiseKey", b.value);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.warnings, std::vector<std::string>{b.warning});
        EXPECT_EQ(wKeyBindings[WKBD_RAISE].keycode, up); // the old binding stays
    }

    // None is a valid value, unlike a bad specification: it succeeds and clears the binding, and
    // keycode 0 stands for no key.
    r = apply("RaiseKey", "None");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(wKeyBindings[WKBD_RAISE].keycode, 0);
}

// The value is kept in two places, the preferences and the toolkit's configuration, and they must
// agree. Anything below 1 is raised to 1 by the update, so 0 and -50 both become 1 without being
// treated as errors.
TEST_F(OptionsOnScreen, DoubleClickTimeReachesTheToolkit)
{
    apply("DoubleClickTime", "400");
    EXPECT_EQ(wPreferences.double_click_time, 400);
    EXPECT_EQ(KVConfiguration.doubleClickDelay, 400);
    apply("DoubleClickTime", "0");
    EXPECT_EQ(wPreferences.double_click_time, 1);
    EXPECT_EQ(KVConfiguration.doubleClickDelay, 1);
    apply("DoubleClickTime", "\"-50\"");
    EXPECT_EQ(wPreferences.double_click_time, 1);
}

// Every dynamic default converts without a complaint, and an empty file
// yields them all, listed in the in-memory dictionary.
TEST_F(OptionsOnScreen, EmptyDomainYieldsEveryDefault)
{
    // An empty dictionary has no entry to convert, so each of the 98 options comes from its
    // default. The reader also writes those defaults into the dictionary it was given, which is
    // why its keys are counted afterwards.
    proplist_t dict = parse("{}");
    testkit::OutputCapture capture;
    wReadDefaults(scr, dict);
    std::vector<std::string> warnings = warningTexts(capture.finish());
    // The list need not be empty, since the server's fonts may cause messages of their own. Only
    // the two phrases that mean a default was refused are ruled out.
    for (const std::string &w : warnings) {
        EXPECT_EQ(w.find("using default"), std::string::npos) << w;
        EXPECT_EQ(w.find("Wrong option"), std::string::npos) << w;
    }
    proplist_t keys = PLGetAllDictionaryKeys(dict);
    EXPECT_EQ(PLGetNumberOfElements(keys), 98u);
    PLRelease(keys);
    PLRelease(dict);

    EXPECT_EQ(wPreferences.icon_position, 0);
    EXPECT_EQ(wPreferences.select_windows_button, 1);
    EXPECT_EQ(wPreferences.window_list_button, 2);
    EXPECT_EQ(wPreferences.app_menu_button, 3);
    EXPECT_EQ(pathList(wPreferences.icon_path).size(), 6u);
    EXPECT_EQ(wPreferences.colormap_mode, WKF_POINTER);
    EXPECT_EQ(wPreferences.menu_scroll_speed, SPEED_MEDIUM);
    EXPECT_EQ(wPreferences.double_click_time, 250);
    EXPECT_EQ(wPreferences.window_placement, WPM_SMART);
    EXPECT_EQ(wPreferences.resize_display, WDIS_CORNER);
    EXPECT_EQ(wPreferences.title_justify, WTJ_CENTER);
    for (Texture *t : {scr->widget_texture, scr->icon_back_texture, scr->window_title_texture[0],
                       scr->window_title_texture[1], scr->window_title_texture[2],
                       scr->menu_title_texture, scr->menu_item_texture})
        EXPECT_NE(t, nullptr);
    for (ManagedFont *f : {scr->title_font, scr->menu_title_font, scr->menu_entry_font,
                           scr->icon_title_font, scr->clip_title_font, scr->info_text_font})
        EXPECT_NE(f, nullptr);
    EXPECT_EQ(scr->window_title_pixel[WS_FOCUSED], scr->white_pixel);
    EXPECT_EQ(scr->clip_title_pixel[1], pixelOf("#454045"));
    EXPECT_NE(scr->icon_tile, nullptr);
    // Without a Meta key in the server's modifier map MetaModMask is 0, and the default shortcuts,
    // which use Meta, cannot be checked.
    if (MetaModMask) {
        EXPECT_EQ(wKeyBindings[WKBD_RAISE].keycode, XKeysymToKeycode(dpy, XK_Up));
        EXPECT_EQ(wKeyBindings[WKBD_LOWER].keycode, XKeysymToKeycode(dpy, XK_Down));
        EXPECT_EQ(wKeyBindings[WKBD_RAISE].modifier, MetaModMask);
    }
}

// A hostile file: every option of the wrong kind, then absurd texts. Nothing
// stops, and what falls back lands on the defaults.
TEST_F(OptionsOnScreen, HostileValuesNeverStopTheTables)
{
    {
        // Puts the defaults in force first, so that a refused value has something to leave in
        // place and the checks below hold whether an option refuses or falls back.
        proplist_t empty = parse("{}");
        testkit::OutputCapture capture;
        wReadDefaults(scr, empty);
        capture.finish();
        PLRelease(empty);
    }
    unsigned long highlight = scr->select_pixel;
    int count = 0;
    WDefaultEntry *table = wDynamicOptionTable(&count);
    // One dictionary, one empty text, nested arrays, raw bytes with printf directives, a number
    // beyond any integer type, and an array of empty texts. The directives matter because values
    // are quoted in warnings and must be printed as data.
    for (const char *junk : {"{a = b;}", "\"\"", "(((((x)))))", "\"\\377\\001 %s %n %x\"",
                             "\"99999999999999999999999\"", "(\"\", \"\", \"\")"}) {
        SCOPED_TRACE(junk);
        std::string text = "{";
        // Each option of the table gets the same junk, so a newly added option is covered without
        // a change here.
        for (int i = 0; i < count; i++)
            text += std::string(table[i].key) + " = " + junk + ";";
        text += "}";
        proplist_t dict = parse(text.c_str());
        testkit::OutputCapture capture;
        // With no old contents to compare with, each option counts as changed and is converted; a
        // comparison could skip the ones whose value is the same as before.
        wReadDefaultsComparing(scr, dict, nullptr);
        capture.finish();
        PLRelease(dict);
        // wrong kinds fail, bad values fall back: the defaults stay
        EXPECT_EQ(wPreferences.double_click_time, 250);
        EXPECT_EQ(wPreferences.window_placement, WPM_SMART);
        EXPECT_EQ(scr->select_pixel, highlight);
        EXPECT_NE(scr->title_font, nullptr);
        EXPECT_NE(scr->widget_texture, nullptr);
    }
    // The largest 32-bit integer as icon size is lowered to the limit like any other large number.
    // For the other three the test asks only that reading them does not stop the program.
    proplist_t st = parse("{ IconSize = 2147483647; ColormapSize = \"-2147483648\"; "
                          "ModifierKey = \"\"; FocusMode = \"\"; }");
    testkit::OutputCapture capture;
    wReadStaticDefaults(st);
    capture.finish();
    PLRelease(st);
    EXPECT_EQ(wPreferences.icon_size, WOPTION_MAX_ICON_SIZE);
}

// ---- start-up with a value of the wrong kind ----

// What an option put in force, as text: a field, a texture, a font, a
// colour, a key binding or the root's background.
typedef std::function<std::string(ManagedScreen *, Display *)> Probe;

std::string number(long v)
{
    return std::to_string(v);
}

// Type and pixel together are enough to tell the default texture from another one; the address
// would not do, because each start makes a new texture.
std::string describeTexture(const Texture *t)
{
    if (!t)
        return "no texture";
    return "type " + number(t->type) + " pixel " + number(static_cast<long>(t->color.pixel));
}

// A probe for a plain preference field; the screen and display arguments are there only to fit the
// Probe type.
#define PROBE_FIELD(f) [](ManagedScreen *, Display *) { return number(wPreferences.f); }

class OptionsAtStartUp : public OptionsOnScreen {
  protected:
    // Starts as the screen set-up does, from a user file holding text: the
    // static table, then the dynamic one against the domain's own contents.
    // The record and the screen hold a pattern that no default gives, so
    // that what the start-up leaves alone shows.
    std::vector<std::string> startUp(const std::string &text)
    {
        // Called many times in one test, so the options of the previous start are given back
        // first. This must precede the pattern below, which overwrites the pixel values that the
        // release needs.
        wOptionsReleaseScreen(scr);
        resetPreferences();
        // Zeroes would hide an option that was never applied, because many defaults are 0. With
        // this pattern such a field shows a value that no default has.
        memset(&wPreferences, 0xa5, sizeof(wPreferences));
        // These two have to be null again after the pattern: they are pointers that get freed, and
        // the pattern is not an address.
        wPreferences.pixmap_path = wPreferences.icon_path = nullptr;
        // The static options add bits to what is already in flags, so a pattern here would stay
        // and look like options that were switched on.
        wPreferences.flags = 0;
        wClearShortcuts();
        for (unsigned long *pixel :
             {&scr->select_pixel, &scr->select_text_pixel, &scr->clip_title_pixel[0],
              &scr->clip_title_pixel[1], &scr->window_title_pixel[0], &scr->window_title_pixel[1],
              &scr->window_title_pixel[2], &scr->menu_title_pixel, &scr->mtext_pixel,
              &scr->dtext_pixel})
            *pixel = 0xa5a5;
        XSetWindowBackground(dpy, scr->root_win, pixelOf("#a5a5a5"));
        XClearWindow(dpy, scr->root_win);

        std::string user = home.userDefaults("Corvane");
        FILE *f = fopen(user.c_str(), "w");
        EXPECT_NE(f, nullptr);
        if (!f)
            return {};
        fputs(text.c_str(), f);
        fclose(f);
        testkit::OutputCapture capture;
        DefaultsDomain *domain = wDefaultsInitDomain("Corvane", 1);
        EXPECT_NE(domain->dictionary, nullptr) << text;
        wReadStaticDefaults(domain->dictionary);
        // Must be set before the call below. The reader sees that it was given the domain's own
        // contents and compares with nothing, so that each option is applied, as at screen set-up.
        scr->domain = domain;
        wReadDefaults(scr, domain->dictionary);
        // The record must not keep pointing at the domain, which is destroyed next.
        scr->domain = nullptr;
        wDefaultsDestroyDomain(domain);
        // Sends the root background to the server and waits for it, so that the probe reads the
        // new pixel.
        XSync(dpy, False);
        return warningTexts(capture.finish());
    }
    testkit::TempHome home;
};

// A value of the wrong kind at start-up leaves the option at its default,
// for every kind of option, with the report of the wrong kind kept.
TEST_F(OptionsAtStartUp, WrongKindGivesTheDefault)
{
    // An option, a value of the wrong kind for it, the wording of the complaint, and a probe that
    // shows what ended up in force.
    struct Case {
        const char *key;
        const char *value;
        const char *kind; // as the warning names it
        Probe probe;
    };
    // Chosen to take in each kind of converter from both tables. Those that fall back by
    // themselves and those that merely refuse have to give the same result here, because at
    // start-up the table reader supplies the default after a refusal.
    const std::vector<Case> cases = {
        {"NewStyle", "(yes)", "Boolean", PROBE_FIELD(new_style)},
        {"OpaqueMove", "(yes)", "Boolean", PROBE_FIELD(opaque_move)},
        {"IconSize", "{a = b;}", "Integer", PROBE_FIELD(icon_size)},
        {"DoubleClickTime", "(400)", "Integer", PROBE_FIELD(double_click_time)},
        {"FocusMode", "(sloppy)", "one of Manual, Auto or Sloppy", PROBE_FIELD(focus_mode)},
        {"ColormapMode", "(manual)", "one of Manual, Auto or Sloppy", PROBE_FIELD(colormap_mode)},
        {"WindowPlacement", "(a, b)", "one of Auto, Cascade, Random or Manual",
         PROBE_FIELD(window_placement)},
        {"MoveDisplay", "(line)", "one of Center, Corner, Floating or Line",
         PROBE_FIELD(move_display)},
        {"TitleJustify", "{}", "one of Left, Center or Right", PROBE_FIELD(title_justify)},
        {"ShadeSpeed", "(fast)", "one of UltraFast, Fast, Medium, Slow or UltraSlow",
         PROBE_FIELD(shade_speed)},
        {"WindowListMouseButton", "(right)",
         "one of Left, Middle, Right or Button1 through Button5", PROBE_FIELD(window_list_button)},
        {"IconPosition", "(tlv)", "one of blv, blh, brv, brh, tlv, tlh, trv, trh",
         PROBE_FIELD(icon_position)},
        {"ModifierKey", "(Mod4)", "Modifier Key", PROBE_FIELD(modifier_mask)},
        {"WindowPlaceOrigin", "x", "Coordinate",
         [](ManagedScreen *, Display *) {
             return number(wPreferences.window_place_origin.x) + "," +
                    number(wPreferences.window_place_origin.y);
         }},
        {"IconPath", "\"/x\"", "an array of paths",
         [](ManagedScreen *, Display *) {
             std::string out;
             for (const std::string &p : pathList(wPreferences.icon_path))
                 out += p + ":";
             return out;
         }},
        {"FTitleBack", "red", "Texture",
         [](ManagedScreen *s, Display *) {
             return describeTexture(s->window_title_texture[WS_FOCUSED]);
         }},
        {"IconBack", "gray", "Texture",
         [](ManagedScreen *s, Display *) {
             return describeTexture(s->icon_back_texture) +
                    (s->icon_tile ? " with a tile" : " without a tile");
         }},
        {"WorkspaceBack", "black", "Texture",
         [](ManagedScreen *s, Display *d) {
             return number(static_cast<long>(testkit::readPixelRGB(d, s->root_win, 5, 5)));
         }},
        {"FTitleColor", "(red)", "Color",
         [](ManagedScreen *s, Display *) {
             return number(static_cast<long>(s->window_title_pixel[WS_FOCUSED]));
         }},
        {"WindowTitleFont", "(fixed)", "Font",
         [](ManagedScreen *s, Display *) {
             return s->title_font ? "height " + number(s->title_font->height) : "no font";
         }},
        {"RaiseKey", "(Up)", "Key spec",
         [](ManagedScreen *, Display *) {
             return number(wKeyBindings[WKBD_RAISE].modifier) + "+" +
                    number(wKeyBindings[WKBD_RAISE].keycode);
         }},
    };

    // what each option is without a value of its own
    startUp("{}\n");
    // The defaults are measured from a start with an empty file rather than written down here, so
    // a changed default needs no change to this test.
    std::vector<std::string> defaults;
    for (const Case &c : cases)
        defaults.push_back(c.probe(scr, dpy));
    // One known value guards the measured list: if the defaults were not applied at all, both
    // sides would hold the same pattern and the comparison below would prove nothing.
    EXPECT_EQ(wPreferences.window_placement, WPM_SMART);

    for (size_t i = 0; i < cases.size(); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        std::vector<std::string> warnings =
            startUp(std::string("{ ") + c.key + " = " + c.value + "; }\n");
        // The wrong value must leave exactly what the empty file gave, so the option is neither
        // left at the pattern nor set from the bad value.
        EXPECT_EQ(c.probe(scr, dpy), defaults[i]);
        std::string wrong =
            std::string("Wrong option format for key \"") + c.key + "\". Should be " + c.kind + ".";
        // Searched for rather than compared as a list, since a fall-back line and messages from
        // other options may stand beside it.
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), wrong), warnings.end())
            << testing::PrintToString(warnings);
    }
}

// Sets a file's modification time, so that a check sees it as changed
// without waiting for the clock.
void touch(const std::string &path, time_t sec)
{
    // The first element is the access time and the second the modification time; both get the same
    // whole second.
    struct timespec times[2] = {{sec, 0}, {sec, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Counts the full-screen windows that are mapped: the refresh's repaint.
class MapCounter {
  public:
    // Uses a connection of its own, so that collecting events does not take any from the display
    // the options work with. The sync makes sure the server is reporting before the test goes on.
    MapCounter(Display *watcher, Window root) : dpy_(watcher)
    {
        XSelectInput(dpy_, root, SubstructureNotifyMask);
        XSync(dpy_, False);
    }
    // Returns the running total since construction, not the number since the last call, so a test
    // expects the same number again when no further repaint took place.
    int fullScreenMaps(int width, int height)
    {
        XSync(dpy_, False);
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            // The refresh covers the screen briefly with a window of its own size so that
            // everything below is exposed. A map event carries no size, so such windows are
            // remembered from their creation, which is reported first.
            if (ev.type == CreateNotify && ev.xcreatewindow.width == width &&
                ev.xcreatewindow.height == height && ev.xcreatewindow.override_redirect)
                created_.push_back(ev.xcreatewindow.window);
            if (ev.type == MapNotify)
                for (Window w : created_)
                    if (w == ev.xmap.window)
                        maps_++;
        }
        return maps_;
    }

  private:
    Display *dpy_;
    std::vector<Window> created_;
    int maps_ = 0;
};

// Walks one running screen through several edits of the user file. Each step builds on the state
// left by the one before, so the order of the steps and the rising file times matter.
TEST_F(OptionsOnScreen, LiveReloadAppliesOnlyWhatChanged)
{
    testkit::TempHome home;
    std::string user = home.userDefaults("Corvane");
    FILE *f = fopen(user.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("{ AutoFocus = NO; DisableSound = maybe; RaiseDelay = 10; }\n", f);
    fclose(f);
    touch(user, 1000000);

    DefaultsDomain *domain;
    {
        testkit::OutputCapture capture;
        domain = wDefaultsInitDomain("Corvane", 1);
        ASSERT_NE(domain->dictionary, nullptr);
        wReadStaticDefaults(domain->dictionary);
        // Has to point at the domain before the options are read, and is also how later reloads
        // find the contents in force.
        scr->domain = domain;
        wReadDefaults(scr, domain->dictionary);
        std::vector<std::string> w = warningTexts(capture.finish());
        EXPECT_NE(std::find(w.begin(), w.end(),
                            "can't convert \"maybe\" to boolean for key \"DisableSound\""),
                  w.end());
    }
    EXPECT_EQ(wPreferences.auto_focus, 0);
    EXPECT_EQ(wPreferences.raise_delay, 10);

    // Connects the watch by hand as the screen set-up would: the domain to check, the screen to
    // pass on, and the callback that applies the edits.
    DefaultsWatch &watch = scr->defaults_watch;
    watch.domain = domain;
    watch.client_data = scr;
    watch.apply_options = wOptionsApplyFromWatch;

    Display *watcher = server.open();
    ASSERT_NE(watcher, nullptr);
    // Created only after the first reading, so the refresh at set-up is not counted.
    MapCounter maps(watcher, scr->root_win);

    f = fopen(user.c_str(), "w");
    fputs("{ AutoFocus = YES; DisableSound = maybe; RaiseDelay = 10; FTitleColor = red; "
          "TitleJustify = right; }\n",
          f);
    fclose(f);
    touch(user, 1000010);
    {
        testkit::OutputCapture capture;
        wDefaultsCheckDomains(&watch);
        // the unchanged bad value is not converted again
        EXPECT_EQ(warningTexts(capture.finish()), std::vector<std::string>{});
    }
    EXPECT_EQ(wPreferences.auto_focus, 1);
    EXPECT_EQ(wPreferences.title_justify, WTJ_RIGHT);
    EXPECT_EQ(scr->window_title_pixel[WS_FOCUSED], pixelOf("red"));
    EXPECT_EQ(foreground(scr->window_title_gc), pixelOf("red"));
    // Both FTitleColor and TitleJustify ask for a repaint; their bits are collected and the screen
    // is refreshed once for the two.
    EXPECT_EQ(maps.fullScreenMaps(scr->scr_width, scr->scr_height), 1);

    // a removed key keeps the running setting; a change without refresh
    // bits does not repaint
    f = fopen(user.c_str(), "w");
    // AutoFocus is gone from the file, and RaiseDelay is the only value that differs. It is a
    // stored number that returns no refresh bits.
    fputs("{ DisableSound = maybe; RaiseDelay = 20; FTitleColor = red; TitleJustify = right; }\n",
          f);
    fclose(f);
    touch(user, 1000020);
    wDefaultsCheckDomains(&watch);
    EXPECT_EQ(wPreferences.auto_focus, 1);
    EXPECT_EQ(wPreferences.raise_delay, 20);
    // Still 1 in total, so this reload caused no repaint.
    EXPECT_EQ(maps.fullScreenMaps(scr->scr_width, scr->scr_height), 1);

    // an unreadable edit leaves everything as it was
    f = fopen(user.c_str(), "w");
    // The closing brace is missing, so the text does not parse, and the reload is dropped as a
    // whole rather than applied up to the error.
    fputs("{ RaiseDelay = 30; \n", f);
    fclose(f);
    touch(user, 1000030);
    {
        testkit::OutputCapture capture;
        wDefaultsCheckDomains(&watch);
        capture.finish();
    }
    EXPECT_EQ(wPreferences.raise_delay, 20);

    // later reloads still keep the removed key and list every option
    f = fopen(user.c_str(), "w");
    fputs("{ DisableSound = maybe; RaiseDelay = 40; FTitleColor = red; TitleJustify = right; }\n",
          f);
    fclose(f);
    touch(user, 1000040);
    wDefaultsCheckDomains(&watch);
    EXPECT_EQ(wPreferences.raise_delay, 40);
    // The setting from the removed key is carried along from one reload to the next, not only
    // across the one that removed it.
    EXPECT_EQ(wPreferences.auto_focus, 1);
    EXPECT_EQ(maps.fullScreenMaps(scr->scr_width, scr->scr_height), 1);
    proplist_t keys = PLGetAllDictionaryKeys(domain->dictionary);
    // After a reload the domain holds the merged contents, so the number is that of the dynamic
    // options and not the four keys in the file. Later comparisons are made against this
    // dictionary.
    EXPECT_EQ(PLGetNumberOfElements(keys), 98u);
    PLRelease(keys);

    XCloseDisplay(watcher);
    // The domain is destroyed while the screen record lives on until TearDown, so the reference is
    // dropped first.
    scr->domain = nullptr;
    wDefaultsDestroyDomain(domain);
}

// The static options take effect at start-up only: a live edit of one is
// reported once, and the running value stays.
TEST_F(OptionsOnScreen, StartUpOnlyEditsAreReportedOnceOnReload)
{
    testkit::TempHome home;
    std::string user = home.userDefaults("Corvane");
    auto writeUser = [&](const char *text, time_t sec) {
        FILE *f = fopen(user.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
        touch(user, sec);
    };
    // The static table runs with FocusMode = manual from here on; whether a later edit is reported
    // is judged against this running value and against the edit before it.
    writeUser("{ FocusMode = manual; RaiseDelay = 10; }\n", 1000000);
    DefaultsDomain *domain;
    {
        testkit::OutputCapture capture;
        domain = wDefaultsInitDomain("Corvane", 1);
        ASSERT_NE(domain->dictionary, nullptr);
        wReadStaticDefaults(domain->dictionary);
        scr->domain = domain;
        wReadDefaults(scr, domain->dictionary);
        capture.finish();
    }
    DefaultsWatch &watch = scr->defaults_watch;
    watch.domain = domain;
    watch.client_data = scr;
    watch.apply_options = wOptionsApplyFromWatch;

    auto later = [](const char *key) {
        return std::string("option \"") + key + "\" takes effect at the next start";
    };
    struct Edit {
        const char *text;
        std::vector<std::string> warnings;
    };
    // The edits form a sequence, and each expectation depends on those before it. A static option
    // is reported when its value changes to one that differs from what runs. Thus auto is reported
    // after sloppy, and again after a return to manual, but a repeated pending value is silent.
    // MANUAL equals manual, as the converted values are what counts.
    const std::vector<Edit> edits = {
        {"{ FocusMode = sloppy; RaiseDelay = 10; }", {later("FocusMode")}},
        // another edit, the pending one unchanged: not reported again
        {"{ FocusMode = sloppy; RaiseDelay = 20; }", {}},
        {"{ FocusMode = auto; RaiseDelay = 20; }", {later("FocusMode")}},
        // back to what runs: nothing waits for the next start
        {"{ FocusMode = MANUAL; RaiseDelay = 20; }", {}},
        {"{ FocusMode = auto; RaiseDelay = 20; }", {later("FocusMode")}},
        {"{ FocusMode = manual; IconSize = 48; DisableDock = YES; ModifierKey = Mod4; }",
         {later("IconSize"), later("ModifierKey"), later("DisableDock")}}, // in table order
        {"{ FocusMode = manual; IconSize = 48; DisableDock = YES; ModifierKey = Mod4; "
         "RaiseDelay = 30; }",
         {}},
        // a removed key stands for its default, which is what runs
        {"{ RaiseDelay = 30; }", {}},
    };
    // Starts after the time of the first file and grows by 10 with each edit, so each check sees a
    // changed file however fast the loop runs.
    time_t sec = 1000010;
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.text);
        writeUser(e.text, sec);
        sec += 10;
        testkit::OutputCapture capture;
        wDefaultsCheckDomains(&watch);
        EXPECT_EQ(warningTexts(capture.finish()), e.warnings);
        // Checked after each edit, so a static value that slipped into the running settings even
        // for one step would show.
        EXPECT_EQ(wPreferences.focus_mode, WKF_CLICK);
        EXPECT_EQ(wPreferences.icon_size, 64);
        EXPECT_EQ(wPreferences.modifier_mask, static_cast<uint32_t>(Mod1Mask));
        EXPECT_EQ(wPreferences.flags & WPREF_NODOCK, 0u);
    }
    // The dynamic option in the same file was still applied all along; a pending static edit does
    // not hold up the rest of a reload.
    EXPECT_EQ(wPreferences.raise_delay, 30);

    scr->domain = nullptr;
    wDefaultsDestroyDomain(domain);
}

} // namespace

namespace {

// On a colormapped server every colour is a cell of its own: replacing the
// colours and textures gives the old cells back without a protocol error
// (which would end the test program).
class OptionsOnPseudoColor : public OptionsOnScreen {
  protected:
    // Asks for a server with an 8-bit screen of visual class 3, PseudoColor, where a pixel is an
    // index into a colormap of 256 cells. There, freeing a colour twice or freeing one that was
    // not allocated is a protocol error, which a true-colour server would not reveal.
    testkit::XvfbOptions serverOptions() override
    {
        testkit::XvfbOptions o;
        o.depth = 8;
        o.visualClass = 3;
        return o;
    }
};

TEST_F(OptionsOnPseudoColor, ColoursAndTexturesAreReplacedCleanly)
{
    // Starts from the defaults, so that already the first colour below replaces something and the
    // old cells have to be given back.
    proplist_t dict = parse("{}");
    {
        testkit::OutputCapture capture;
        wReadDefaults(scr, dict);
        capture.finish();
    }
    PLRelease(dict);
    // Red comes twice, so a colour that was given back is allocated anew. White and black are also
    // the screen's own pixels, and here the options share them.
    for (const char *color : {"red", "\"#123456\"", "white", "black", "red"}) {
        SCOPED_TRACE(color);
        // The menu text and disabled colours get the same value in turn, so the change to the
        // stippled state and back is covered as well.
        for (const char *key : {"HighlightColor", "FTitleColor", "MenuTextColor",
                                "MenuDisabledColor", "CClipTitleColor"}) {
            Converted r = apply(key, color);
            EXPECT_TRUE(r.ok) << key;
        }
        std::string solid = std::string("(solid, ") + color + ")";
        for (const char *key : {"UTitleBack", "MenuTextBack", "IconBack", "WorkspaceBack"})
            EXPECT_TRUE(apply(key, solid.c_str()).ok) << key;
        // X errors arrive late. Waiting for the server after each colour makes an error appear
        // while the trace still names the colour that caused it.
        XSync(dpy, False);
    }
    EXPECT_EQ(scr->select_pixel, pixelOf("red"));
}

} // namespace
