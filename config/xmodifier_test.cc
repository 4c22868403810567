// The symbolic modifiers derived from a real server's modifier map, with the
// warnings for nonsensical maps, the modifier names, and the lock masks.
#include "testkit/capture.h"
#include "testkit/testkit.h"

#include <X11/keysym.h>
#include <string.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "config/xmodifier.h"
#include "toolkit/util/wutil.h"

namespace {

// Used twice: SetUp hands it to wsetprogramname, and warning() puts it in front of each expected
// text, so the two always agree.
const char *const kProgram = "xmodtest";

// Rows of the modifier map.
enum { Shift, Lock, Control, Mod1, Mod2, Mod3, Mod4, Mod5 };

using Rows = std::array<std::vector<KeyCode>, 8>;

// A key code and its symbols from index 0 (NoSymbol leaves a place empty).
struct KeyDef {
    KeyCode code;
    // Indexes 0 and 1 form the first group and 2 and 3 the second, so {XK_Alt_L, NoSymbol,
    // XK_Meta_L} has Meta_L as the first symbol of group two.
    std::vector<KeySym> syms;
};

// Fixture whose helpers change the keyboard and modifier map of the server behind dpy. A test sets
// symbols with setKey, then rows with setRows, and only then calls derive(), which works from what
// the server holds at that moment.
class ModifierMapTest : public testkit::XTest {
  protected:
    void SetUp() override
    {
        XTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // looked for here before going on.
        if (HasFatalFailure())
            return;
        wsetprogramname(kProgram);
    }

    void setKey(const KeyDef &key)
    {
        // Copied because Xlib takes a pointer to non-const symbols; the length of the list becomes
        // the number of symbols per key code.
        std::vector<KeySym> syms = key.syms;
        XChangeKeyboardMapping(dpy, key.code, (int)syms.size(), syms.data(), 1);
        // The change is only queued by Xlib; the round trip makes sure the server has handled it
        // before the test continues.
        XSync(dpy, False);
    }

    // Replaces the whole modifier map.
    void setRows(const Rows &rows)
    {
        // At least one place per row, so that an empty Rows{} still gives a full map of eight
        // unused places, which clears every modifier.
        size_t per = 1;
        for (const auto &row : rows)
            per = std::max(per, row.size());
        XModifierKeymap *map = XNewModifiermap((int)per);
        ASSERT_NE(map, nullptr);
        // Key code 0 marks an unused place, which pads the rows shorter than the longest one.
        memset(map->modifiermap, 0, 8 * per);
        // The map is flat, per places for each row. With Mod1 {202} and Mod5 {200, 201}, per is 2:
        // 202 lands at 3 * 2 = 6, and 200 and 201 at 14 and 15.
        for (size_t r = 0; r < 8; r++)
            for (size_t i = 0; i < rows[r].size(); i++)
                map->modifiermap[r * per + i] = rows[r][i];
        int status = XSetModifierMapping(dpy, map);
        // Freed before the status is checked, because a failing ASSERT_EQ returns from the
        // function at once.
        XFreeModifiermap(map);
        ASSERT_EQ(status, MappingSuccess);
    }

    // Runs the derivation and gives what it wrote on standard error.
    std::string derive()
    {
        testkit::OutputCapture capture;
        wInitModifierMap(dpy);
        return capture.finish();
    }
};

std::string warning(const std::string &text)
{
    // The texts end in two newlines of their own; the diagnostic adds one.
    return std::string(kProgram) + " warning: " + text + "\n\n\n";
}

// The order matters: the cases fill it by position, so {Mod1Mask, 0, 0, 0, Mod5Mask} expects Meta
// on Mod1 and Mode_switch on Mod5.
struct Masks {
    unsigned meta, alt, super, hyper, modeSwitch;
};

// One keyboard with its expected outcome. err is compared as a whole, so an extra, missing or
// reordered warning fails the case; an empty err demands silence.
struct DerivationCase {
    const char *name;
    std::vector<KeyDef> keys;
    Rows rows;
    Masks want;
    std::string err;
};

// Found by GoogleTest through argument-dependent lookup, so a failure shows the case's name rather
// than a dump of its bytes.
void PrintTo(const DerivationCase &c, std::ostream *os)
{
    *os << c.name;
}

class ModifierDerivationTest : public ModifierMapTest,
                               public ::testing::WithParamInterface<DerivationCase> {};

TEST_P(ModifierDerivationTest, MasksAndWarnings)
{
    const DerivationCase &c = GetParam();
    for (const KeyDef &k : c.keys)
        setKey(k);
    // A fatal failure inside setRows ends only setRows; this wrapper ends the test too, before it
    // checks masks of a map that was never installed.
    ASSERT_NO_FATAL_FAILURE(setRows(c.rows));

    // Has to come before the mask checks, since derive() is what fills the global masks.
    EXPECT_EQ(derive(), c.err);
    EXPECT_EQ(MetaModMask, c.want.meta);
    EXPECT_EQ(AltModMask, c.want.alt);
    EXPECT_EQ(SuperModMask, c.want.super);
    EXPECT_EQ(HyperModMask, c.want.hyper);
    EXPECT_EQ(ModeSwitchMask, c.want.modeSwitch);
}

// Rows not named stay empty, and a row named twice keeps the later list.
Rows rowsWith(std::initializer_list<std::pair<int, std::vector<KeyCode>>> rows)
{
    Rows out;
    for (const auto &r : rows)
        out[r.first] = r.second;
    return out;
}

// Key codes 200 to 204 (0xc8 to 0xcc) are given the symbols of each case.
const DerivationCase kDerivations[] = {
    {"AltAloneServesAsMeta",
     {{200, {XK_Alt_L}}},
     rowsWith({{Mod1, {200}}}),
     {Mod1Mask, 0, 0, 0, 0},
     ""},
    {"MetaAndAltOnTheirOwnRows",
     {{200, {XK_Meta_L}}, {201, {XK_Alt_L}}, {202, {XK_Super_R}}, {203, {XK_Hyper_L}}},
     rowsWith({{Mod1, {200}}, {Mod3, {201}}, {Mod4, {202}}, {Mod2, {203}}}),
     {Mod1Mask, Mod3Mask, Mod4Mask, Mod2Mask, 0},
     ""},
    // The key repeats Meta_L in its second group: one warning, not two.
    {"MetaOnTheControlRow",
     {{200, {XK_Meta_L, NoSymbol, XK_Meta_L}}},
     rowsWith({{Control, {200}}}),
     {0, 0, 0, 0, 0},
     warning("Meta_L (0xc8) generates ModControl, which is nonsensical.")},
    {"ModeSwitchTakesTheSuperRow",
     {{200, {XK_Super_L}}, {201, {XK_Mode_switch}}, {202, {XK_Meta_L}}},
     rowsWith({{Mod1, {202}}, {Mod5, {200, 201}}}),
     {Mod1Mask, 0, 0, 0, Mod5Mask},
     warning("Mod5 is being used for both Mode_switch and Super.")},
    {"ModeSwitchTakesTheMetaRowBeforeOthers",
     {{200, {XK_Meta_L}}, {201, {XK_Mode_switch}}},
     rowsWith({{Mod3, {200, 201}}}),
     {0, 0, 0, 0, Mod3Mask},
     warning("Mod3 is being used for both Mode_switch and Meta.")},
    {"FamilyOnTwoRows",
     {{200, {XK_Meta_L}}, {201, {XK_Meta_R}}},
     rowsWith({{Mod1, {200}}, {Mod4, {201}}}),
     {Mod4Mask, 0, 0, 0, 0},
     warning("Meta_R (0xc9) generates both Mod1 and Mod4, which is nonsensical.")},
    {"ModeSwitchOnTwoRows",
     {{200, {XK_Mode_switch}}, {201, {XK_Mode_switch}}},
     rowsWith({{Mod3, {200}}, {Mod5, {201}}}),
     {0, 0, 0, 0, Mod5Mask},
     warning("Mode_switch (0xc9) generates both Mod3 and Mod5, which is nonsensical.")},
    {"ModeSwitchOnTheLockRow",
     {{200, {XK_Mode_switch}}},
     rowsWith({{Lock, {200}}}),
     {0, 0, 0, 0, 0},
     warning("Mode_switch (0xc8) generates ModLock, which is nonsensical.")},
    {"RowOfAnotherFamily",
     {{200, {XK_Super_L}}, {201, {XK_Hyper_L}}},
     rowsWith({{Mod4, {200, 201}}}),
     {0, 0, Mod4Mask, 0, 0},
     warning("Hyper_L (0xc9) generates Mod4, which is generated by Super.")},
    // The second group's symbol counts: Meta_L meets the Alt row, and Alt
    // then becomes Meta for want of a Meta row.
    {"SecondGroupSymbol",
     {{200, {XK_Alt_L, NoSymbol, XK_Meta_L}}},
     rowsWith({{Mod1, {200}}}),
     {Mod1Mask, 0, 0, 0, 0},
     warning("Meta_L (0xc8) generates Mod1, which is generated by Alt.")},
    {"ModifierKeysOnForeignRows",
     {{200, {XK_Shift_L}}, {201, {XK_Control_R}}, {202, {XK_Caps_Lock}}, {203, {XK_Shift_R}}},
     rowsWith({{Shift, {201, 203}}, {Mod1, {200}}, {Mod2, {202}}}),
     {0, 0, 0, 0, 0},
     warning("Control_R (0xc9) generates ModShift, which is nonsensical.") +
         warning("Shift_L (0xc8) generates Mod1, which is nonsensical.") +
         warning("Caps_Lock (0xca) generates Mod2, which is nonsensical.")},
};

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// which binds the name of every new case.
INSTANTIATE_TEST_SUITE_P(ServerMaps, ModifierDerivationTest, ::testing::ValuesIn(kDerivations),
                         [](const auto &info) { return std::string(info.param.name); });

// With Alt_L alone on Mod1, Alt serves as Meta: META gives Mod1Mask while Alt gives -1, although
// the key itself is an Alt key. MOD2 to MOD5 give their masks even though their rows are empty
// here.
TEST_F(ModifierMapTest, NamesFollowTheDerivedMasks)
{
    setKey({200, {XK_Alt_L}});
    ASSERT_NO_FATAL_FAILURE(setRows(rowsWith({{Mod1, {200}}})));
    EXPECT_EQ(derive(), "");

    const std::pair<const char *, int> names[] = {
        {"SHIFT", ShiftMask},
        {"shift", ShiftMask},
        {"Control", ControlMask},
        {"META", Mod1Mask},
        {"meta", Mod1Mask},
        {"Alt", -1},
        {"SUPER", -1},
        {"Hyper", -1},
        {"MOD1", Mod1Mask},
        {"mod2", Mod2Mask},
        {"Mod3", Mod3Mask},
        {"MOD4", Mod4Mask},
        {"Mod5", Mod5Mask},
        {"Mod6", -1},
        {"Lock", -1},
        {"", -1},
        {"Meta ", -1},
        {"Ctrl", -1},
    };
    for (const auto &[name, mask] : names)
        EXPECT_EQ(wModifierFromName(name), mask) << name;
    EXPECT_EQ(wModifierFromName(nullptr), -1);
}

TEST_F(ModifierMapTest, DerivationStartsAfreshEachTime)
{
    setKey({200, {XK_Super_L}});
    ASSERT_NO_FATAL_FAILURE(setRows(rowsWith({{Mod4, {200}}})));
    derive();
    // Without a mask set first, the zero expected after the second derivation would prove nothing.
    ASSERT_EQ(SuperModMask, (unsigned)Mod4Mask);

    ASSERT_NO_FATAL_FAILURE(setRows(Rows{}));
    EXPECT_EQ(derive(), "");
    EXPECT_EQ(SuperModMask, 0u);
    EXPECT_EQ(wModifierFromName("Super"), -1);
}

TEST_F(ModifierMapTest, LockMasksFromTheRowsOfTheLockKeys)
{
    KeyCode num = XKeysymToKeycode(dpy, XK_Num_Lock);
    KeyCode scroll = XKeysymToKeycode(dpy, XK_Scroll_Lock);
    // Code 0 would mean that the keyboard lacks the key, and setRows would then install an unused
    // place instead of a lock key.
    ASSERT_NE(num, 0);
    ASSERT_NE(scroll, 0);
    KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);

    ASSERT_NO_FATAL_FAILURE(setRows(rowsWith({{Shift, {shift}}, {Mod2, {num}}, {Mod5, {scroll}}})));
    LockMasks m = wComputeLockMasks(dpy);
    EXPECT_EQ(m.num_lock, (unsigned)Mod2Mask);
    EXPECT_EQ(m.scroll_lock, (unsigned)Mod5Mask);
    // 0xFD is all eight modifier bits without Lock (0x02). Taking away Mod2 (0x10) and Mod5 (0x80)
    // leaves 0x6D.
    EXPECT_EQ(m.valid, 0xFDu & ~(unsigned)(Mod2Mask | Mod5Mask));
    // The start-up's masks, taken from the map the modifiers were read from.
    wInitModifierMap(dpy);
    LockMasks initial = wInitialLockMasks();
    EXPECT_EQ(initial.num_lock, m.num_lock);
    EXPECT_EQ(initial.scroll_lock, m.scroll_lock);
    EXPECT_EQ(initial.valid, m.valid);

    // Not in the map: the empty places of the rows match nothing.
    ASSERT_NO_FATAL_FAILURE(setRows(rowsWith({{Mod2, {num}}})));
    m = wComputeLockMasks(dpy);
    EXPECT_EQ(m.num_lock, (unsigned)Mod2Mask);
    EXPECT_EQ(m.scroll_lock, 0u);
    // Only Mod2 is taken out now, 0xFD - 0x10 = 0xED; Mod5 counts again in comparisons.
    EXPECT_EQ(m.valid, 0xEDu);
}

// The former lock keys stay on Mod2 and Mod5 but carry other symbols, so neither row may yield a
// lock mask. A lookup that finds no key gives code 0, which must not be matched with the unused
// places of the other rows.
TEST_F(ModifierMapTest, NoLockKeysOnTheKeyboard)
{
    // Both codes are looked up before the symbols change, as afterwards there would be no key to
    // find.
    KeyCode num = XKeysymToKeycode(dpy, XK_Num_Lock);
    KeyCode scroll = XKeysymToKeycode(dpy, XK_Scroll_Lock);
    setKey({num, {XK_KP_Enter}});
    setKey({scroll, {XK_Pause}});
    ASSERT_NO_FATAL_FAILURE(setRows(rowsWith({{Mod2, {num}}, {Mod5, {scroll}}})));

    // A fresh connection sees the changed keyboard.
    Display *other = server.open();
    ASSERT_NE(other, nullptr);
    // Confirms the premise on this connection; Xlib keeps a keyboard mapping per Display, and the
    // lookups above already loaded the one of dpy.
    ASSERT_EQ(XKeysymToKeycode(other, XK_Num_Lock), 0);
    LockMasks m = wComputeLockMasks(other);
    XCloseDisplay(other);
    EXPECT_EQ(m.num_lock, 0u);
    EXPECT_EQ(m.scroll_lock, 0u);
    EXPECT_EQ(m.valid, 0xFDu);
}

} // namespace
