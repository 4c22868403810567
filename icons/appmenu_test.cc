/* The reader of _CORVANE_MENU: the tree it makes of good properties and the
 * one warning it gives for each kind of malformed one. */
#include <gtest/gtest.h>

#include "icons/appmenu.h"

#include <string>
#include <vector>

namespace {

// One property and what must come of it. An empty warning demands that nothing at all is printed;
// items is compared only when a tree comes out.
struct ParseCase {
    const char *what;
    std::vector<std::string> lines;
    bool menu;           // a menu comes out
    std::string warning; // the warning printed, "" for none
    int items;           // items of the top level when a menu comes out
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Failures then show the case's name instead of its raw bytes.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.what;
}

class AppMenuParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AppMenuParse, MenuOrWarning)
{
    const ParseCase &c = GetParam();
    std::vector<char *> strings;
    // The pointers borrow the strings of the case, which outlive the call. The cast only fits the
    // char ** parameter; the parser does not write to the lines.
    for (const std::string &line : c.lines)
        strings.push_back(const_cast<char *>(line.c_str()));
    // Capturing starts just before the parse and stops right after it, so the text compared is the
    // parser's alone.
    testing::internal::CaptureStderr();
    // The window is printed in hexadecimal without a prefix, so 0x2a shows up as "2a" in the
    // expected warnings.
    AppMenuLevel *level = wAppMenuParse(strings.data(), (int)strings.size(), 0x2a);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(level != nullptr, c.menu);
    if (c.warning.empty()) {
        EXPECT_EQ(err, "");
    } else {
        // A substring is enough, so a case may give only the start of the message.
        EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    }
    if (level) {
        EXPECT_EQ(level->count, c.items);
    }
    // Also runs with null in the cases that give no menu, which the function accepts.
    wAppMenuFreeLevel(level);
}

// The prefix "10 1 5 0 " is 9 characters long, so 291 x's bring the line to exactly 300, the
// longest that is read.
const std::string at300 = "10 1 5 0 " + std::string(300 - 9, 'x');
// Must stay below at300: it is built from it, and these constants are initialized in the order
// they are defined.
const std::string at301 = at300 + "x";

// Counts cover the top level alone: Open, Save and More make 3, while Deep belongs to the submenu.
// In the broken submenu, "10 3 7 0 Deep" fails because the open level has code 2, and the good
// outer level is lost with it. In "11 1 5 0 ^x" the only word is taken as the shortcut, which
// leaves no title.
INSTANTIATE_TEST_SUITE_P(
    Lines, AppMenuParse,
    ::testing::Values(
        ParseCase{"another version",
                  {"KVMenu 1", "1 1 Main", "2"},
                  false,
                  "appmenu: unknown version of KVMenu in window 2a: KVMenu 1",
                  0},
        ParseCase{"items, shortcut and submenu",
                  {"KVMenu 0", "1 1 Main", "10 1 5 0 Open", "11 1 6 0 ^o Save", "12 1 0 0 0 More",
                   "1 2 Sub", "10 2 7 0 Deep", "2", "2"},
                  true,
                  "",
                  3},
        ParseCase{"a line of 300 characters", {"KVMenu 0", "1 1 Main", at300, "2"}, true, "", 1},
        ParseCase{"a line of 301 characters",
                  {"KVMenu 0", "1 1 Main", at301, "2"},
                  false,
                  "appmenu: menu command size exceeded in window 2a",
                  0},
        ParseCase{"an item of another menu's code",
                  {"KVMenu 0", "1 1 Main", "10 2 5 0 Open", "2"},
                  false,
                  "appmenu: bad menu entry \"10 2 5 0 Open\" in window 2a",
                  0},
        ParseCase{"no end line", {"KVMenu 0", "1 1 Main", "10 1 5 0 Open"}, true, "", 1},
        ParseCase{"hexadecimal and octal numbers",
                  {"KVMenu 0", "1 0x1 Main", "10 01 0x10 0 Open", "2"},
                  true,
                  "",
                  1},
        ParseCase{"an unknown line",
                  {"KVMenu 0", "1 1 Main", "7 1 5 0 Open", "2"},
                  false,
                  "appmenu: bad menu entry \"7 1 5 0 Open\" in window 2a",
                  0},
        ParseCase{"an item without title",
                  {"KVMenu 0", "1 1 Main", "10 1 5 0", "2"},
                  false,
                  "appmenu: bad menu entry \"10 1 5 0\" in window 2a",
                  0},
        ParseCase{"a shortcut item without title",
                  {"KVMenu 0", "1 1 Main", "11 1 5 0 ^x", "2"},
                  false,
                  "appmenu: bad menu entry",
                  0},
        ParseCase{"a broken submenu drops the whole menu",
                  {"KVMenu 0", "1 1 Main", "12 1 0 0 0 More", "1 2 Sub", "10 3 7 0 Deep", "2", "2"},
                  false,
                  "appmenu: bad menu entry \"10 3 7 0 Deep\" in window 2a",
                  0},
        ParseCase{"a number too large",
                  {"KVMenu 0", "1 1 Main", "10 1 99999999999999999999 0 X"},
                  false,
                  "appmenu: bad menu entry",
                  0},
        ParseCase{"the version line alone", {"KVMenu 0"}, false, "", 0}));

// Checks the contents of the tree, where the cases above check only its size: a negative tag, the
// largest 16-bit tag, an octal one, and an item that follows a submenu, which shows that reading
// resumes in the outer level.
TEST(AppMenuParseTree, ItemsKeepTheirTagsShortcutsAndSubmenus)
{
    std::vector<std::string> lines = {"KVMenu 0",
                                      "1 1 Main",
                                      "11 1 -2 0 ^s Save",
                                      "12 1 0 0 0 Go",
                                      "1 4 Places",
                                      "10 4 0x7fff 1 Home",
                                      "2",
                                      "10 1 070000 0 Wrap",
                                      "2"};
    std::vector<char *> strings;
    for (const std::string &line : lines)
        strings.push_back(const_cast<char *>(line.c_str()));
    AppMenuLevel *level = wAppMenuParse(strings.data(), (int)strings.size(), 1);
    // ASSERT rather than EXPECT, here and for the counts and the submenu below, because the next
    // lines dereference what was checked.
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(level->title, "Main");
    ASSERT_EQ(level->count, 3);
    EXPECT_STREQ(level->items[0].title, "Save");
    EXPECT_STREQ(level->items[0].shortcut, "^s");
    EXPECT_EQ(level->items[0].tag, -2);
    ASSERT_NE(level->items[1].submenu, nullptr);
    EXPECT_STREQ(level->items[1].submenu->title, "Places");
    ASSERT_EQ(level->items[1].submenu->count, 1);
    EXPECT_EQ(level->items[1].submenu->items[0].tag, 0x7fff);
    // A plain item has no shortcut field in its line, so the pointer keeps the null that addItem
    // gave it.
    EXPECT_EQ(level->items[2].shortcut, nullptr);
    // Octal: 070000 is 28672.
    EXPECT_EQ(level->items[2].tag, 28672);
    wAppMenuFreeLevel(level);
}

TEST(AppMenuParseTree, NestingDeeperThanTheBoundIsRefused)
{
    std::vector<std::string> lines = {"KVMenu 0"};
    // d runs from 0 to 33, which makes 34 begin lines. The last one, "1 33 L", is read at depth 33
    // and refused. One round fewer would end on a submenu line with nothing after it, which gives
    // the same warning without reaching the bound.
    for (int d = 0; d <= WAPPMENU_MAX_DEPTH + 1; d++) {
        lines.push_back("1 " + std::to_string(d) + " L");
        lines.push_back("12 " + std::to_string(d) + " 0 0 0 Down");
    }
    std::vector<char *> strings;
    for (const std::string &line : lines)
        strings.push_back(const_cast<char *>(line.c_str()));
    testing::internal::CaptureStderr();
    AppMenuLevel *level = wAppMenuParse(strings.data(), (int)strings.size(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    // The refusal at the innermost level passes up through all the levels already open, so no
    // partial tree comes back.
    EXPECT_EQ(level, nullptr);
    EXPECT_NE(err.find("appmenu: bad menu entry"), std::string::npos);
}

} // namespace
