// Keyboard shortcuts: the shortcut table and its option names, key
// specifications parsed against a real server, their messages, and the
// labels of menu entries.
#include "testkit/capture.h"
#include "testkit/testkit.h"

#include <X11/keysym.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "config/keybind.h"
#include "config/xmodifier.h"
#include "toolkit/util/wutil.h"

namespace {

// Checks the shortcut table and the key specification parser from both ends. The plain tests work
// on global table state alone, while the tests on KeySpecTest talk to an X server whose modifier
// map they first rebuild through useMap, since a mask such as Meta depends on which row holds
// which key. Parsing yields a modifier mask and a key code, wSetShortcut stores them, and
// wShortcutForKey finds them again from an event's state. Tests that bind keys clear the global
// table before they start and when they end.
const char *const kProgram = "kbdtest";

// Builds the full line expected on the output for one warning. The program name in it matches only
// after wsetprogramname(kProgram), so tests that use this call that first.
std::string warningLine(const std::string &text)
{
    return std::string(kProgram) + " warning: " + text + "\n";
}

// ---- the table ----

TEST(ShortcutTable, NumbersAndOptionNames)
{
    // The plain numbers pin the layout of the workspace range as well as the names: workspace n
    // sits at 19 + n, so 20 is Workspace1Key and 25 is Workspace6Key.
    const std::pair<int, const char *> named[] = {
        {WKBD_ROOTMENU, "RootMenuKey"},
        {WKBD_WINDOWMENU, "WindowMenuKey"},
        {WKBD_WINDOWLIST, "WindowListKey"},
        {WKBD_MINIATURIZE, "MiniaturizeKey"},
        {WKBD_HIDE, "HideKey"},
        {WKBD_MAXIMIZE, "MaximizeKey"},
        {WKBD_VMAXIMIZE, "VMaximizeKey"},
        {WKBD_SELECT, "SelectKey"},
        {WKBD_CLIPLOWER, "ClipLowerKey"},
        {WKBD_CLIPRAISE, "ClipRaiseKey"},
        {WKBD_CLIPRAISELOWER, "ClipRaiseLowerKey"},
        {WKBD_RAISE, "RaiseKey"},
        {WKBD_LOWER, "LowerKey"},
        {WKBD_RAISELOWER, "RaiseLowerKey"},
        {WKBD_SHADE, "ShadeKey"},
        {WKBD_CLOSE, "CloseKey"},
        {WKBD_FOCUSNEXT, "FocusNextKey"},
        {WKBD_FOCUSPREV, "FocusPrevKey"},
        {20, "Workspace1Key"},
        {21, "Workspace2Key"},
        {25, "Workspace6Key"},
        {WKBD_WORKSPACE10, "Workspace10Key"},
        {WKBD_NEXTWORKSPACE, "NextWorkspaceKey"},
        {WKBD_PREVWORKSPACE, "PrevWorkspaceKey"},
        {WKBD_NEXTWSLAYER, "NextWorkspaceLayerKey"},
        {WKBD_PREVWSLAYER, "PrevWorkspaceLayerKey"},
    };
    for (const auto &[number, name] : named) {
        // A null name ends the test here, before the string comparison below has to deal with it.
        ASSERT_NE(wShortcutOptionNames[number], nullptr) << number;
        EXPECT_STREQ(wShortcutOptionNames[number], name);
    }
    // Numbers 18 and 19 are holes in the table. Code that walks it must expect null names there,
    // as the counting loop below does.
    EXPECT_EQ(wShortcutOptionNames[18], nullptr);
    EXPECT_EQ(wShortcutOptionNames[19], nullptr);
    EXPECT_EQ(WKBD_LAST, 34);

    // Round trip: each name that exists must lead back to its own number, which also proves that
    // no two entries share a name. With 34 numbers and two holes the count must be 32.
    int count = 0;
    for (int i = 0; i < WKBD_LAST; i++) {
        if (!wShortcutOptionNames[i])
            continue;
        count++;
        EXPECT_EQ(wShortcutFromOptionName(wShortcutOptionNames[i]), i);
    }
    EXPECT_EQ(count, 32);
    // Lookup by name ignores case. An unknown name, an option that is no shortcut and a null name
    // all give -1, which cannot be mistaken for an entry because numbers start at 0.
    EXPECT_EQ(wShortcutFromOptionName("raisekey"), WKBD_RAISE);
    EXPECT_EQ(wShortcutFromOptionName("WORKSPACE10KEY"), WKBD_WORKSPACE10);
    EXPECT_EQ(wShortcutFromOptionName("Workspace11Key"), -1);
    EXPECT_EQ(wShortcutFromOptionName("ModifierKey"), -1);
    EXPECT_EQ(wShortcutFromOptionName(nullptr), -1);
}

TEST(ShortcutTable, LookupMasksTheStateAndTakesTheFirstEntry)
{
    // 0xFD is the eight core modifier bits without LockMask (2). Taking out Mod2Mask (0x10) and
    // Mod5Mask (0x80) as well leaves 0x6D, the bits that count in a comparison.
    const unsigned valid = 0xFD & ~(unsigned)(Mod2Mask | Mod5Mask); // Num_Lock, Scroll_Lock
    wClearShortcuts();
    wSetShortcut(WKBD_RAISE, Mod1Mask, 111);
    wSetShortcut(WKBD_LOWER, Mod1Mask, 111); // same key: the lower number wins
    wSetShortcut(WKBD_CLOSE, ControlMask | ShiftMask, 24);

    // The state is masked before it is compared. With all three locks on it is 0x08 | 0x10 | 0x80
    // | 0x02 = 0x9A, and 0x9A & 0x6D is 0x08 again, which is Mod1Mask.
    EXPECT_EQ(wShortcutForKey(111, Mod1Mask, valid), WKBD_RAISE);
    // Num Lock, Scroll Lock and Caps Lock do not matter.
    EXPECT_EQ(wShortcutForKey(111, Mod1Mask | Mod2Mask | Mod5Mask | LockMask, valid), WKBD_RAISE);
    // Every other modifier does.
    EXPECT_EQ(wShortcutForKey(111, Mod1Mask | ShiftMask, valid), -1);
    EXPECT_EQ(wShortcutForKey(111, 0, valid), -1);
    EXPECT_EQ(wShortcutForKey(24, ControlMask | ShiftMask | Mod2Mask, valid), WKBD_CLOSE);
    EXPECT_EQ(wShortcutForKey(24, ControlMask, valid), -1);
    EXPECT_EQ(wShortcutForKey(112, Mod1Mask, valid), -1);

    // Empty entries bind nothing, not even key code 0.
    EXPECT_EQ(wShortcutForKey(0, 0, valid), -1);

    // After clearing, both fields of each entry must be zero, because that pair is what marks an
    // entry as empty.
    wClearShortcuts();
    EXPECT_EQ(wShortcutForKey(111, Mod1Mask, valid), -1);
    EXPECT_EQ(wShortcutForKey(24, ControlMask | ShiftMask, valid), -1);
    for (const ShortcutKey &k : wKeyBindings) {
        EXPECT_EQ(k.modifier, 0u);
        EXPECT_EQ(k.keycode, 0);
    }
}

// Binding a hole or a number past the end must abort and not write. The patterns are matched
// against the message of the failed check: 18 passes the range test and fails on its missing name,
// while WKBD_LAST is one past the last entry.
TEST(ShortcutTableDeathTest, UnusedNumbersCannotBeBound)
{
    EXPECT_DEATH(wSetShortcut(18, Mod1Mask, 24), "wShortcutOptionNames");
    EXPECT_DEATH(wSetShortcut(WKBD_LAST, Mod1Mask, 24), "number");
}

// ---- against a server ----

// A server whose modifier map is rebuilt with xmodmap for each test.
class KeySpecTest : public testkit::XTest {
  protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // tested for here before going on.
        XTest::SetUp();
        if (HasFatalFailure())
            return;
        wsetprogramname(kProgram);
    }

    // Clears every row, runs the given xmodmap expressions ("add ROW =
    // KEYSYM", "keycode N = KEYSYM") and derives the masks, which must give
    // no warning.
    void useMap(const std::vector<std::string> &expressions)
    {
        // xmodmap carries out its expressions in order, so all eight rows are emptied before the
        // caller's lines fill them. Otherwise keys of the server's own map would stay in their
        // rows and give masks the test did not ask for.
        std::vector<std::string> argv = {"xmodmap"};
        for (const char *row :
             {"shift", "lock", "control", "mod1", "mod2", "mod3", "mod4", "mod5"}) {
            argv.push_back("-e");
            argv.push_back(std::string("clear ") + row);
        }
        for (const std::string &e : expressions) {
            argv.push_back("-e");
            argv.push_back(e);
        }
        testkit::RunResult r = testkit::run(argv, {{"DISPLAY", server.display()}});
        ASSERT_EQ(r.status, 0) << r.err;
        // Only the derivation of the masks is captured. The assertions here leave this helper
        // alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        testkit::OutputCapture capture;
        wInitModifierMap(dpy);
        ASSERT_EQ(capture.finish(), "");
    }

    KeyCode code(KeySym sym) { return XKeysymToKeycode(dpy, sym); }
};

// Alt keys only: Meta is their row, Alt is none.
const std::vector<std::string> kAltOnly = {"add shift = Shift_L", "add control = Control_L",
                                           "add mod1 = Alt_L", "add mod2 = Num_Lock",
                                           "add mod5 = Scroll_Lock"};

// One row of the parse table. The key is given as a symbol because key codes differ from one
// keyboard map to another.
struct ParseCase {
    const char *text; // null: absent
    WKeySpecResult result;
    unsigned modifiers;
    KeySym key; // the key code expected is the server's for this symbol
    const char *badModifier;
};

TEST_F(KeySpecTest, Parse)
{
    ASSERT_NO_FATAL_FAILURE(useMap(kAltOnly));
    ASSERT_EQ(MetaModMask, (unsigned)Mod1Mask);
    ASSERT_EQ(AltModMask, 0u);
    // Guards the last case below: the name must be a known symbol that no key produces, or the
    // result would be OK and not WKeySpecNoKeyCode.
    ASSERT_EQ(XKeysymToKeycode(dpy, XK_Thai_kokai), 0) << "the keyboard has Thai_kokai";

    // "Shift+" has 6 characters, so 21 of them make 126. Adding "x" gives 127, the longest text
    // accepted, and adding "F1" gives 128, the first one refused.
    std::string shifts;
    for (int i = 0; i < 21; i++)
        shifts += "Shift+";
    const std::string longest = shifts + "x";  // 127 characters
    const std::string tooLong = shifts + "F1"; // 128 characters
    ASSERT_EQ(longest.size(), 127u);
    ASSERT_EQ(tooLong.size(), 128u);

    // Modifier names ignore case but key symbols do not, so "META+Up" parses and "meta+up" fails
    // on its symbol. Modifiers are judged first: "Meta+Bogus+NoSuchKey" reports Bogus and never
    // gets to the key.
    const ParseCase cases[] = {
        {nullptr, WKeySpecNone, 0, NoSymbol, ""},
        {"None", WKeySpecNone, 0, NoSymbol, ""},
        {"none", WKeySpecNone, 0, NoSymbol, ""},
        {"NONE", WKeySpecNone, 0, NoSymbol, ""},
        {"META+Up", WKeySpecOK, Mod1Mask, XK_Up, ""},
        {"Meta+x", WKeySpecOK, Mod1Mask, XK_x, ""},
        {"F1", WKeySpecOK, 0, XK_F1, ""},
        {"Control+Meta+Delete", WKeySpecOK, ControlMask | Mod1Mask, XK_Delete, ""},
        {"shift+mod2+MOD5+Up", WKeySpecOK, ShiftMask | Mod2Mask | Mod5Mask, XK_Up, ""},
        {longest.c_str(), WKeySpecOK, ShiftMask, XK_x, ""},
        {"meta+up", WKeySpecBadSymbol, 0, NoSymbol, ""},
        {"Meta+NoSuchKey", WKeySpecBadSymbol, 0, NoSymbol, ""},
        {"Meta+", WKeySpecBadSymbol, 0, NoSymbol, ""},
        {"", WKeySpecBadSymbol, 0, NoSymbol, ""},
        {tooLong.c_str(), WKeySpecBadSymbol, 0, NoSymbol, ""},
        {"Alt+x", WKeySpecBadModifier, 0, NoSymbol, "Alt"},
        {"Control+Hyper+x", WKeySpecBadModifier, 0, NoSymbol, "Hyper"},
        {"Lock+x", WKeySpecBadModifier, 0, NoSymbol, "Lock"},
        {"+x", WKeySpecBadModifier, 0, NoSymbol, ""},
        {"Meta+Bogus+NoSuchKey", WKeySpecBadModifier, 0, NoSymbol, "Bogus"},
        {"Meta+Thai_kokai", WKeySpecNoKeyCode, 0, NoSymbol, ""},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(absent)");
        // Failures leave whatever the caller had.
        unsigned modifiers = 0xdead;
        KeyCode keycode = 77;
        char bad[WKEYSPEC_MAX_LENGTH + 1] = "untouched";
        WKeySpecResult r;
        {
            testkit::OutputCapture capture;
            r = wParseKeySpec(dpy, c.text, &modifiers, &keycode, bad);
            EXPECT_EQ(capture.finish(), "") << "the parse itself prints nothing";
        }
        // Three outcomes are told apart: OK stores the parsed pair, None stores zeros so that the
        // binding becomes empty, and a failure leaves the marker values 0xdead and 77 in place.
        EXPECT_EQ(r, c.result);
        if (c.result == WKeySpecOK) {
            EXPECT_EQ(modifiers, c.modifiers);
            EXPECT_EQ(keycode, code(c.key));
            EXPECT_NE(keycode, 0);
        } else if (c.result == WKeySpecNone) {
            EXPECT_EQ(modifiers, 0u);
            EXPECT_EQ(keycode, 0);
        } else {
            EXPECT_EQ(modifiers, 0xdeadu);
            EXPECT_EQ(keycode, 77);
        }
        // The buffer for the failing part is written for a bad modifier only. For "+x" that part
        // is the empty string, which still differs from "untouched".
        if (c.result == WKeySpecBadModifier)
            EXPECT_STREQ(bad, c.badModifier);
        else
            EXPECT_STREQ(bad, "untouched");
    }
    // The part that failed is optional.
    unsigned modifiers;
    KeyCode keycode;
    EXPECT_EQ(wParseKeySpec(dpy, "Alt+x", &modifiers, &keycode, nullptr), WKeySpecBadModifier);
}

// Joins the pieces that the other tests check apart: a parsed specification is bound and then
// found with Num Lock and Caps Lock on, using the valid mask computed from this server's map.
TEST_F(KeySpecTest, BoundKeyMatchesWithLocksOn)
{
    ASSERT_NO_FATAL_FAILURE(useMap(kAltOnly));
    LockMasks locks = wComputeLockMasks(dpy);
    ASSERT_EQ(locks.num_lock, (unsigned)Mod2Mask);
    ASSERT_EQ(locks.scroll_lock, (unsigned)Mod5Mask);

    unsigned modifiers;
    KeyCode keycode;
    ASSERT_EQ(wParseKeySpec(dpy, "Meta+Up", &modifiers, &keycode, nullptr), WKeySpecOK);
    wClearShortcuts();
    wSetShortcut(WKBD_RAISE, modifiers, keycode);
    EXPECT_EQ(wShortcutForKey(code(XK_Up), Mod1Mask | Mod2Mask | LockMask, locks.valid),
              WKBD_RAISE);
    EXPECT_EQ(wShortcutForKey(code(XK_Down), Mod1Mask, locks.valid), -1);
    // The table is global, so a binding left here would be seen by later tests.
    wClearShortcuts();
}

// The expected texts leave out the program name and the newline, which warningLine adds.
struct MessageCase {
    WKeySpecResult result;
    const char *option; // expected line, or "" for none
    const char *menu;
};

// The menu form names the entry for a bad symbol or key, but not for a bad modifier. OK and None
// must print nothing in either form.
TEST(KeySpecMessages, OptionAndMenuForms)
{
    wsetprogramname(kProgram);
    const MessageCase cases[] = {
        {WKeySpecOK, "", ""},
        {WKeySpecNone, "", ""},
        {WKeySpecBadModifier, "RaiseKey:invalid key modifier \"Cmd+Up\"",
         "/home/u/menu:invalid key modifier \"Cmd+Up\""},
        {WKeySpecBadSymbol, "RaiseKey:invalid kbd shortcut specification \"Cmd+Up\"",
         "/home/u/menu:invalid kbd shortcut specification \"Cmd+Up\" for entry XTerm"},
        {WKeySpecNoKeyCode, "RaiseKey:invalid key in shortcut \"Cmd+Up\"",
         "/home/u/menu:invalid key in shortcut \"Cmd+Up\" for entry XTerm"},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.result);
        testkit::OutputCapture option;
        wKeySpecOptionWarning(c.result, "RaiseKey", "Cmd+Up");
        // An empty expectation stands for no output at all, so it must not go through warningLine,
        // which would turn it into a bare prefix.
        EXPECT_EQ(option.finish(), *c.option ? warningLine(c.option) : "");
        testkit::OutputCapture menu;
        wKeySpecMenuWarning(c.result, "/home/u/menu", "Cmd+Up", "XTerm");
        EXPECT_EQ(menu.finish(), *c.menu ? warningLine(c.menu) : "");
    }
}

TEST_F(KeySpecTest, Labels)
{
    // The server's keyboard has Meta_L and Hyper_L only in second places
    // and Meta_L beside Alt_L; one key each for the four families.
    ASSERT_NO_FATAL_FAILURE(
        useMap({"keycode 64 = Meta_L", "keycode 108 = Alt_L", "keycode 207 = Hyper_L",
                "add shift = Shift_L", "add control = Control_L", "add mod1 = Meta_L",
                "add mod2 = Alt_L", "add mod3 = Hyper_L", "add mod4 = Super_L"}));
    ASSERT_EQ(MetaModMask, (unsigned)Mod1Mask);
    ASSERT_EQ(AltModMask, (unsigned)Mod2Mask);
    ASSERT_EQ(HyperModMask, (unsigned)Mod3Mask);
    ASSERT_EQ(SuperModMask, (unsigned)Mod4Mask);

    // Control becomes a caret directly before the key wherever it was written, so "Control+Meta+x"
    // gives "M+^x", and naming it twice shows it once. Super and Hyper keep the spelling of the
    // specification and take no plus sign.
    const std::pair<const char *, const char *> labels[] = {
        {"Meta+Up", "M+Up"},
        {"Control+Meta+x", "M+^x"},
        {"Super+F1", "SuperF1"},
        {"super+F1", "superF1"},
        {"Hyper+Control+Home", "Hyper^Home"},
        {"alt+Shift+Mod5+a", "A+Sh+M5+a"},
        {"mod1+x", "M1+x"},
        {"Control+Control+x", "^x"},
        {"F5", "F5"},
        {"Meta+up", "M+up"}, // the key part is not checked
        {"Lock+x", "bug"},
        {"Meta+Bogus+x", "bug"},
    };
    for (const auto &[spec, label] : labels) {
        // The label is allocated for the caller, who releases it with free; this holds for "bug"
        // too.
        char *got = wShortcutLabel(spec);
        EXPECT_STREQ(got, label) << spec;
        free(got);
    }
}

// With this map AltModMask is 0, so a known modifier name that no key carries is labelled like an
// unknown one. Meta is checked next to show that the map itself works.
TEST_F(KeySpecTest, LabelOfAModifierTheServerLacks)
{
    ASSERT_NO_FATAL_FAILURE(useMap(kAltOnly));
    char *got = wShortcutLabel("Alt+x");
    EXPECT_STREQ(got, "bug");
    free(got);
    got = wShortcutLabel("Meta+x");
    EXPECT_STREQ(got, "M+x");
    free(got);
}

} // namespace
