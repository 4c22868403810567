// The dock and the clips: the snapping, slot and arrow rules on records of
// the test's own; on the real window manager the dock and the clip icon at
// start-up and where the state puts them, the state written at every end
// and read back against the screen, damaged and hostile state, attraction
// into a clip, collapsing and the clips of the workspaces, a docked icon
// bound to the window of its class, an application icon dragged onto the
// dock, the switches that leave them out, and a save that cannot be
// written.
#include "testkit/paneldriver.h"
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/preferences.h"
#include "core/screen.h"
#include "icons/dock.h"
#include "platform/proplist/proplist.h"

namespace {

// Checks the dock and the clips at two levels. The DockRules tests call the snapping, slot, arrow,
// matching and hand-over functions directly on Board records, with no X server. The DockWm tests
// typically write a state file, start the window manager, drive it with clients, fake input and
// root messages, look at the 64-pixel squares on the root, end it and parse the file it leaves.
// That order matters, since a state file must be in place before the start and the saved one is
// read after the end. The parsed tree stays in the fixture's state member, which at() and text()
// walk.
const int S = 64; // IconSize by default

// ---- the rules, on records of the test's own (no server) ----

// A dock or clip of plain records: the main icon at (0, 0) and icons at the
// given cells.
struct Board {
    // The records point at one another: scr.dock at one of the two docks, dock.screen at scr,
    // icon_array into slots and slots into icons. A copied Board would still point into the one it
    // was copied from, so build it in place as a local and use it there.
    ManagedScreen scr;
    Dock dock;
    // Stands as the screen's dock when the board under test is a clip, because the clip's slot
    // search asks on which side the dock keeps its column. It holds no icons.
    Dock rightDock;
    std::vector<AppIcon> icons;
    std::vector<AppIcon *> slots;

    // A max of 0 picks the usual slot count. The caller must keep the number of cells below that
    // count, since cell i goes into slot i + 1 with no check here.
    Board(int type, int x, int y, const std::vector<std::pair<int, int>> &cells, int max = 0)
    {
        memset(&scr, 0, sizeof scr);
        scr.scr_width = 1024;
        scr.scr_height = 768;
        memset(&dock, 0, sizeof dock);
        memset(&rightDock, 0, sizeof rightDock);
        rightDock.on_right_side = 1;
        // A clip board gets the separate right-hand dock, a dock board is its own screen's dock.
        // Without this the screen would have no dock for the column rule to look at.
        scr.dock = type == WM_CLIP ? &rightDock : &dock;
        dock.screen = &scr;
        dock.type = type;
        dock.x_pos = x;
        dock.y_pos = y;
        // By default a clip has 32 slots and a dock 768 / 64 = 12. The "dock full" cases pass 3
        // instead, so that the main icon and two others fill it.
        dock.max_icons = max ? max : (type == WM_CLIP ? 32 : 768 / S);
        dock.on_right_side = 1;
        // Sized once, before any address is taken. Growing the vector later could move the icons
        // and leave slots with dangling pointers.
        icons.resize(cells.size() + 1);
        slots.assign((size_t)dock.max_icons, nullptr);
        icons[0] = AppIcon{};
        slots[0] = &icons[0];
        // Only the cell is set. The icons' root position and dock stay zero, so a test that finds
        // them filled in knows that the called function did it.
        for (size_t i = 0; i < cells.size(); i++) {
            icons[i + 1] = AppIcon{};
            icons[i + 1].xindex = (int16_t)cells[i].first;
            icons[i + 1].yindex = (int16_t)cells[i].second;
            slots[i + 1] = &icons[i + 1];
        }
        dock.icon_array = slots.data();
        // Counts the main icon too, as icon_count does in a real dock: two cells give 3.
        dock.icon_count = (int)cells.size() + 1;
    }
};

class DockRules : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // wPreferences is global to the whole test program, so it is saved here and put back in
        // TearDown, or the 64 set below would leak into other tests. The cell arithmetic depends
        // on icon_size being equal to S.
        saved = wPreferences;
        wPreferences.icon_size = S;
    }
    void TearDown() override { wPreferences = saved; }
    Preferences saved;
};

struct SnapCase {
    // Printed by SCOPED_TRACE when a check in that row fails, so it should tell the rows apart.
    const char *what;
    int type, x, y; // the dock or clip's position
    std::vector<std::pair<int, int>> occupied;
    int max;        // slots (0: the default)
    int px, py;     // the dragged icon's root position
    // Counts from 0 within occupied, where the main icon has no entry. Any value from 0 up also
    // makes the call a redocking one, which lets the icon's own cell and a full dock pass.
    int redockIcon; // the dragged icon is occupied[n] (-1: a new one)
    bool snaps;
    // Looked at only when snaps is true; rows that refuse fill in 0, 0.
    int column, row;
};

// A dock accepts cells of its own column below the main icon. A clip accepts a free cell that
// touches one of its icons, corners included. Both refuse cells off the screen, and a full dock
// refuses new icons but still lets its own move.
TEST_F(DockRules, SnappingTakesOnlyAllowedCells)
{
    // The dock's column at the right edge: 1024 - 64 - 2 = 958.
    const int dx = 1024 - S - 2;
    // The root positions are the board's position plus whole cells, except where rounding is
    // tested. For the clip at 200, x = 328 is 200 + 2 * 64, so column 2, and x = 392 is column 3.
    // An icon 28 pixels aside is under half a cell (32) and stays in column 0; 58 pixels aside
    // belongs to the next column and is refused.
    const SnapCase cases[] = {
        {"dock row 1", WM_DOCK, dx, 0, {}, 0, dx, 64, -1, true, 0, 1},
        {"dock never row 0", WM_DOCK, dx, 0, {}, 0, dx, 10, -1, false, 0, 0},
        {"dock half a cell aside is its column",
         WM_DOCK,
         dx,
         0,
         {},
         0,
         dx - 28,
         64,
         -1,
         true,
         0,
         1},
        {"dock another column", WM_DOCK, dx, 0, {}, 0, dx - 58, 64, -1, false, 0, 0},
        {"dock taken row", WM_DOCK, dx, 0, {{0, 2}}, 0, dx, 128, -1, false, 0, 0},
        {"dock its own row when redocking", WM_DOCK, dx, 0, {{0, 2}}, 0, dx, 128, 0, true, 0, 2},
        {"dock full", WM_DOCK, dx, 0, {{0, 1}, {0, 2}}, 3, dx, 192, -1, false, 0, 0},
        {"dock full but redocking", WM_DOCK, dx, 0, {{0, 1}, {0, 2}}, 3, dx, 192, 1, true, 0, 3},
        {"dock below the screen", WM_DOCK, dx, 0, {}, 0, dx, 768, -1, false, 0, 0},
        {"clip beside an icon", WM_CLIP, 200, 300, {{1, 0}}, 0, 328, 300, -1, true, 2, 0},
        {"clip touching nothing", WM_CLIP, 200, 300, {{1, 0}}, 0, 392, 300, -1, false, 0, 0},
        {"clip diagonal to the main icon", WM_CLIP, 200, 300, {}, 0, 136, 236, -1, true, -1, -1},
        {"clip on the main icon", WM_CLIP, 200, 300, {}, 0, 200, 300, -1, false, 0, 0},
        {"clip cell off the left edge", WM_CLIP, 0, 300, {}, 0, -64, 300, -1, false, 0, 0},
        {"clip a dragged icon is no neighbour of itself",
         WM_CLIP,
         200,
         300,
         {{2, 0}},
         0,
         392,
         300,
         0,
         false,
         0,
         0},
    };
    for (const SnapCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh board for each row, so no row sees what an earlier call did.
        Board b(c.type, c.x, c.y, c.occupied, c.max);
        AppIcon fresh{};
        // occupied[n] lives in icons[n + 1], as icons[0] is the main icon. A new icon is a record
        // outside the board, so the search cannot find it in any slot.
        AppIcon *dragged = c.redockIcon >= 0 ? &b.icons[(size_t)c.redockIcon + 1] : &fresh;
        // 99 is no expected answer, so a call that returns true without setting the cell fails the
        // comparison below.
        int column = 99, row = 99;
        bool got = wDockSnapCell(&b.dock, dragged, c.px, c.py, &column, &row, c.redockIcon >= 0);
        EXPECT_EQ(got, c.snaps);
        // The cell is compared only when an answer was both expected and given. What a refusal
        // leaves in column and row is not part of the rule tested here.
        if (got && c.snaps) {
            EXPECT_EQ(column, c.column);
            EXPECT_EQ(row, c.row);
        }
    }
}

// One position of a clip, the cells already taken in it and the slot that the next attracted icon
// should get.
struct SlotCase {
    const char *what;
    int x, y;
    std::vector<std::pair<int, int>> occupied;
    // 0 for the default of 32 slots. The "full" row spells 32 out because its 31 icons and the
    // main icon must fill exactly that many.
    int max;
    bool dockOnLeft;
    bool found;
    int column, row;
};

// In a corner of the screen the slots run along the two edges in turn, nearest first. Elsewhere
// they go round the main icon: left, right, the row above from its left end, then the row below.
// The occupied lists grow from row to row, so consecutive rows show the order of the search.
TEST_F(DockRules, AttractionSlotsGoAlongTheEdgesThenRoundTheClip)
{
    // 31 icons in columns 1 to 31, which with the main icon fill all 32 slots. They need not fit
    // on the screen, as only the count matters here.
    std::vector<std::pair<int, int>> full;
    for (int i = 1; i < 32; i++)
        full.push_back({i, 0});
    // The corner beside a right-hand dock is at 1024 - 2 * 64 - 2 = 894, just left of the dock's
    // column at 958. With a dock on the left, a clip at x = 70 would put its left cell at 6,
    // inside the column that ends at 66, so the right cell comes first.
    const SlotCase cases[] = {
        {"top-left corner: down first", 0, 0, {}, 0, false, true, 0, 1},
        {"top-left corner: then along the top", 0, 0, {{0, 1}}, 0, false, true, 1, 0},
        {"top-left corner: then down again", 0, 0, {{0, 1}, {1, 0}}, 0, false, true, 0, 2},
        {"bottom-left corner goes up", 0, 768 - S, {}, 0, false, true, 0, -1},
        {"top-right corner beside the dock", 1024 - 2 * S - 2, 0, {}, 0, false, true, 0, 1},
        {"top-right corner, its second", 1024 - 2 * S - 2, 0, {{0, 1}}, 0, false, true, -1, 0},
        {"bottom-right corner", 1024 - S, 768 - S, {{0, -1}}, 0, false, true, -1, 0},
        {"middle: the left cell first", 400, 300, {}, 0, false, true, -1, 0},
        {"middle: then the right one", 400, 300, {{-1, 0}}, 0, false, true, 1, 0},
        {"middle: then the row above", 400, 300, {{-1, 0}, {1, 0}}, 0, false, true, -1, -1},
        {"middle: the row below after the row above",
         400,
         300,
         {{-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}},
         0,
         false,
         true,
         -1,
         1},
        {"a dock on the left keeps its column", 70, 300, {}, 0, true, true, 1, 0},
        {"full", 400, 300, full, 32, false, false, 0, 0},
    };
    for (const SlotCase &c : cases) {
        SCOPED_TRACE(c.what);
        Board b(WM_CLIP, c.x, c.y, c.occupied, c.max);
        // Board puts the dock on the right, so the side is changed after construction and before
        // the search reads it.
        b.rightDock.on_right_side = c.dockOnLeft ? 0 : 1;
        int column = 99, row = 99;
        bool got = wClipFindSlot(&b.dock, &column, &row);
        EXPECT_EQ(got, c.found);
        if (got && c.found) {
            EXPECT_EQ(column, c.column);
            EXPECT_EQ(row, c.row);
        }
    }
}

// The null clip shows that the answer depends on the point and the icon size alone. Points outside
// the icon, such as (64, 0) or (-1, 5), and the middle between the two corners give 0.
TEST_F(DockRules, ArrowCornersOfTheClipIcon)
{
    const struct {
        int x, y, arrow;
    } cases[] = {
        {63, 0, 1}, {50, 10, 1}, {0, 63, 2},  {10, 50, 2}, {32, 32, 0},
        {-1, 5, 0}, {64, 0, 0},  {40, 40, 0}, {63, 25, 1}, {25, 63, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wClipArrowAt(nullptr, c.x, c.y), c.arrow) << c.x << "," << c.y;
}

// A name that either side lacks is skipped. An icon with only the instance xterm therefore matches
// a window of any class, while an icon without names, or a window without names, has nothing in
// common and matches nothing.
TEST_F(DockRules, DockedIconsMatchByTheNamesBothHave)
{
    AppIcon icon{};
    // Writable arrays, because the icon's name fields are plain char pointers. The icon only
    // borrows them and is never freed.
    char inst[] = "xterm", cls[] = "XTerm";
    const struct {
        char *instance, *wclass;
        const char *winInstance, *winClass;
        bool match;
    } cases[] = {
        {inst, cls, "xterm", "XTerm", true},         {inst, cls, "xterm", "Other", false},
        {inst, cls, "other", "XTerm", false},        {inst, nullptr, "xterm", "Any", true},
        {nullptr, cls, "any", "XTerm", true},        {inst, cls, nullptr, "XTerm", true},
        {nullptr, nullptr, "xterm", "XTerm", false}, {inst, cls, nullptr, nullptr, false},
    };
    for (const auto &c : cases) {
        icon.wm_instance = c.instance;
        icon.wm_class = c.wclass;
        EXPECT_EQ(wDockIconMatches(&icon, c.winInstance, c.winClass), c.match)
            << (c.instance ? c.instance : "-") << "." << (c.wclass ? c.wclass : "-") << " vs "
            << (c.winInstance ? c.winInstance : "-") << "." << (c.winClass ? c.winClass : "-");
    }
}

// Follows one icon within a dock, one from a clip to the dock and one from clip to clip, checking
// the slots, counts, owner, attracted flag and root position after the steps. The steps build on
// each other, so their order is part of the test.
TEST_F(DockRules, IconsMoveAndChangeDockWithTheirBookkeeping)
{
    Board dock(WM_DOCK, 1024 - S - 2, 64, {{0, 1}, {0, 3}});
    Board clip(WM_CLIP, 200, 300, {{1, 0}, {0, 1}});
    char command[] = "run";

    // Within the dock: the same slot, a new cell and root position.
    AppIcon *moved = &dock.icons[2];
    // The icon from cell (0, 3) goes to (0, 5) and keeps slot 2: the slot is only storage, the
    // cell decides the place. The dock starts at y = 64, so the new root position is 64 + 5 * 64 =
    // 384.
    wDockMoveIcon(&dock.dock, moved, 0, 5);
    EXPECT_EQ(dock.slots[2], moved);
    EXPECT_EQ(moved->yindex, 5);
    EXPECT_EQ(moved->x_pos, 1024 - S - 2);
    EXPECT_EQ(moved->y_pos, 64 + 5 * S);

    // From the clip into the dock: the first free slot there, the counts,
    // and an attracted icon with a command is kept for good.
    AppIcon *given = &clip.icons[1];
    given->command = command;
    given->attracted = 1;
    // Slots 0 to 2 of the dock are taken, so the icon lands in slot 3, whatever its row. The
    // counts change together, 3 to 2 in the clip and 3 to 4 in the dock.
    ASSERT_TRUE(wDockHandOver(&clip.dock, &dock.dock, given, 0, 2));
    // The source keeps a gap where the icon was and does not close up, so code that walks
    // icon_array must skip null slots.
    EXPECT_EQ(clip.slots[1], nullptr);
    EXPECT_EQ(dock.slots[3], given);
    EXPECT_EQ(clip.dock.icon_count, 2);
    EXPECT_EQ(dock.dock.icon_count, 4);
    EXPECT_EQ(given->dock, &dock.dock);
    EXPECT_EQ(given->attracted, 0u);
    EXPECT_EQ(given->x_pos, 1024 - S - 2);
    EXPECT_EQ(given->y_pos, 64 + 2 * S);

    // Into a clip that lets attracted icons go, one stays attracted.
    Board other(WM_CLIP, 500, 500, {});
    AppIcon *attracted = &clip.icons[2];
    attracted->command = command;
    attracted->attracted = 1;
    // The target has keep_attracted 0, so the icon keeps its attracted flag although it has a
    // command. Its new column -1 puts it at 500 - 64 = 436.
    ASSERT_TRUE(wDockHandOver(&clip.dock, &other.dock, attracted, -1, 0));
    EXPECT_EQ(other.slots[1], attracted);
    EXPECT_EQ(attracted->attracted, 1u);
    EXPECT_EQ(attracted->x_pos, 500 - S);
    // The main icon never leaves.
    EXPECT_FALSE(wDockHandOver(&clip.dock, &other.dock, &clip.icons[0], 1, 0));
    // The string is an array on this stack frame and is declared after the boards, so it goes
    // before they do. Clearing the pointers keeps the records from outliving what they point at.
    given->command = attracted->command = nullptr;
}

// ---- on the real window manager ----

std::string readFile(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, so callers that print it in a failure
    // message need no check of their own.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Looks up one key. Null or anything but a dictionary gives null, so calls can be nested down a
// damaged or incomplete tree. The value still belongs to the tree: callers do not release it and
// must not use it after releasing the root.
proplist_t at(proplist_t pl, const char *k)
{
    if (!pl || !PLIsDictionary(pl))
        return nullptr;
    // The key is made for this one lookup and released at once; the value found stays with the
    // dictionary.
    proplist_t key = PLMakeString(k);
    proplist_t v = PLGetDictionaryEntry(pl, key);
    PLRelease(key);
    return v;
}

std::string text(proplist_t pl)
{
    // Absent entries and entries of another kind both read as "". A comparison with a nonempty
    // text therefore also proves that the entry is there and is a string.
    return pl && PLIsString(pl) ? PLGetString(pl) : "";
}

// "x,y" of two numbers.
bool pair(const std::string &t, int &a, int &b)
{
    // Both numbers must be read. On failure a may already have been overwritten, so the outputs
    // count only when this is true.
    return sscanf(t.c_str(), "%d,%d", &a, &b) == 2;
}

// A docked icon's dictionary for the state text.
std::string iconEntry(const std::string &name, const std::string &command, int column, int row,
                      const std::string &extra = "")
{
    // The name and command go between quotes as they are, so they must hold no quotes or
    // backslashes. The extra text follows the last semicolon and has to bring complete entries,
    // each with its own semicolon, such as " AutoLaunch = No;".
    return "{Name = \"" + name + "\"; Command = \"" + command + "\"; Position = \"" +
           std::to_string(column) + "," + std::to_string(row) + "\";" + extra + "}";
}

// The WM_COMMAND of a test client.
testkit::RawProperty wmCommand(const std::vector<std::string> &words)
{
    // WM_COMMAND is a list of words that each end in a NUL byte, so {"attract", "-x"} becomes 11
    // bytes. The string keeps the NULs because its length is counted, not found by searching for
    // an end.
    std::string bytes;
    for (const std::string &w : words)
        bytes += w + '\0';
    return testkit::raw8("WM_COMMAND", "STRING", bytes);
}

// Shared by the tests that run the real window manager. A test writes the state before the start,
// calls settle() after whatever the window manager must react to, and reads the state back once it
// has ended.
class DockWm : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        // First, because the display connection and the home directory used here come from the
        // base class.
        ClientWmTest::SetUp();
        int ev, err, major, minor;
        // The mouse and keys are faked through the XTest extension, so without it the tests cannot
        // run.
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        width = DisplayWidth(dpy, DefaultScreen(dpy));
        height = DisplayHeight(dpy, DefaultScreen(dpy));
        // The pointer starts where neither the dock nor a clip is.
        motion(width / 2, height / 2);
    }
    void TearDown() override
    {
        // Released before the base class takes its own parts down. Pointers got from at() end here
        // too.
        if (state)
            PLRelease(state);
        ClientWmTest::TearDown();
    }
    // Waits until the window manager has dealt with what was sent to it. The assertion leaves only
    // this function: the test goes on, with the failure recorded and the window manager's messages
    // printed.
    void settle() { ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err(); }
    void motion(int x, int y)
    {
        // XSync makes sure that the server has processed the motion before the next step. It does
        // not wait for the window manager to react, which is what settle() is for.
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
        XSync(dpy, False);
    }
    void button(unsigned b, bool down)
    {
        // Separate press and release, so that a drag can put motions between them.
        XTestFakeButtonEvent(dpy, b, down ? True : False, 0);
        XSync(dpy, False);
    }
    // The dock keeps 2 pixels from the edge: 1024 - 64 - 2 = 958. On the left side the same gap
    // puts it at x = 2.
    int dockRightX() const { return width - S - 2; }
    std::string path() const { return home->userDefaults("KVState"); }
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before a window manager started next can read it.
    void writeState(const std::string &t) { std::ofstream(path()) << t; }
    // Parses the saved file and takes over the tree. A second call drops the first tree, and with
    // it the entries that at() returned from it. False when there is no file that parses or its
    // top level is not a dictionary.
    bool readState()
    {
        if (state)
            PLRelease(state);
        state = PLGetProplistWithPath(path().c_str());
        return state && PLIsDictionary(state);
    }

    // The mapped IconSize squares of the window manager on the root (the
    // dock's and clips' icons and the application icons), by position.
    std::vector<testkit::Geometry> squares()
    {
        std::vector<testkit::Geometry> out;
        // Children of the root are told apart by size and flags, not by name. A window whose
        // attributes cannot be had is skipped. Tests count the result, so test clients should not
        // be 64 by 64.
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable &&
                a.override_redirect && a.width == S && a.height == S)
                out.push_back({a.x, a.y, (unsigned)a.width, (unsigned)a.height});
        }
        return out;
    }
    // Demands the exact position. Comparing the window id from before and after a step shows
    // whether an icon kept its window or was made anew.
    Window squareWindowAt(int x, int y)
    {
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable &&
                a.override_redirect && a.width == S && a.height == S && a.x == x && a.y == y)
                return w;
        }
        return None;
    }
    bool squareAt(int x, int y) { return squareWindowAt(x, y) != None; }
    // With shown false it waits for the square to go. It returns whether that happened in time, so
    // the result must be checked.
    bool waitSquare(int x, int y, bool shown, int timeoutMs = 5000)
    {
        return testkit::waitFor([&] { return squareAt(x, y) == shown; }, timeoutMs);
    }
    // The squares in a column at x.
    int column(int x)
    {
        int n = 0;
        // Adds 1 for a square exactly at x. The dock's main icon is counted along with the icons
        // below it.
        for (const testkit::Geometry &g : squares())
            n += g.x == x;
        return n;
    }

    // Asks for workspace n, counted from 0, with the message that pagers send to the root. The
    // substructure event mask is what makes the server deliver it to the window manager. It
    // returns after the change has been handled.
    void showDesktop(int n)
    {
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = root;
        e.xclient.message_type = testkit::atom(dpy, "_NET_CURRENT_DESKTOP");
        e.xclient.format = 32;
        e.xclient.data.l[0] = n;
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(dpy, False);
        settle();
    }

    // An application of a class: an unmapped leader window holding the
    // class and the WM_COMMAND, and one window led by it, managed.
    struct App {
        // Members are destroyed in reverse order, so the window also goes before its leader when a
        // test simply lets the App end.
        std::unique_ptr<testkit::TestClient> leader, window;
        void destroy()
        {
            // The led window goes first, so it never names a leader that is already gone.
            window->destroy();
            leader->destroy();
        }
    };
    // Starts what looks like one application to the window manager and returns once it is managed
    // and settled. The leader carries the command, the window only names the leader, so the
    // command has to be found through it.
    App startClient(const std::string &instance, const std::string &wclass,
                    const std::vector<std::string> &command)
    {
        App app;
        testkit::ClientSpec lead;
        lead.instance = instance;
        lead.className = wclass;
        lead.width = lead.height = 1;
        // An empty command leaves the property out altogether. DockPrompt relies on this to get an
        // icon that has no command to save.
        if (!command.empty())
            lead.raw = {wmCommand(command)};
        // Constructed but not passed to mapClient, so the leader stays unmapped and gets no frame.
        app.leader = std::make_unique<testkit::TestClient>(dpy, lead);
        testkit::ClientSpec spec;
        spec.instance = instance;
        spec.className = wclass;
        spec.x = 300;
        spec.y = 200;
        // Ties the window to its leader, without which it would count as an application with no
        // command.
        spec.clientLeader = app.leader->window();
        app.window = mapClient(spec);
        // An expectation, not an assertion, because a function that returns a value cannot use the
        // fatal form.
        EXPECT_TRUE(testkit::waitManaged(*app.window));
        settle();
        return app;
    }

    // The contents of a square, to tell a change of its drawing.
    std::vector<unsigned long> pixels(Window w)
    {
        // Row by row, so the pixel at (x, y) is element y * S + x. An image that cannot be read
        // gives an empty vector, which callers should rule out before comparing two results, since
        // two empty ones are equal.
        std::vector<unsigned long> out;
        XImage *image = XGetImage(dpy, w, 0, 0, S, S, AllPlanes, ZPixmap);
        if (!image)
            return out;
        for (int y = 0; y < S; y++)
            for (int x = 0; x < S; x++)
                out.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return out;
    }

    int width = 0, height = 0;
    proplist_t state = nullptr;
};

// ---- where the dock and the clip icon come ----

struct SideCase {
    const char *what;
    std::string state; // KVState, or empty for none
    // Which side the dock should appear on: 958 for the right, 2 for the left.
    bool right;
    int y;
    // The file stores the side, not the pixel position: -64 for the right edge and 0 for the left,
    // though the windows stand at 958 and 2.
    const char *saved; // the dock's Position written at the end
};

class DockSide : public DockWm, public ::testing::WithParamInterface<SideCase> {};

// Found by googletest through the argument's type. Without it a failing case would be printed as
// raw bytes.
void PrintTo(const SideCase &c, std::ostream *os)
{
    *os << c.what;
}

// Starts with a given dock position or with none, checks the side and height on the screen, then
// that the file written at the end says the same in its normal form.
TEST_P(DockSide, DockAndClipIconAtStartUp)
{
    const SideCase &c = GetParam();
    // Without a text no file is made at all, which tests the first start of a new user rather than
    // an empty file.
    if (!c.state.empty())
        writeState(c.state);
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    int x = c.right ? dockRightX() : 2;
    EXPECT_TRUE(squareAt(x, c.y)) << wm.err();
    EXPECT_TRUE(squareAt(0, 0)) << "the clip icon";
    // The logo and the clip icon. More squares would mean that an icon came from nowhere.
    EXPECT_EQ(squares().size(), 2u);
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    EXPECT_TRUE(testkit::cleanOutput(wm.err()));
    ASSERT_TRUE(readState()) << readFile(path());
    EXPECT_EQ(text(at(at(state, "Dock"), "Position")), c.saved) << readFile(path());
    EXPECT_EQ(text(at(at(state, "Clip"), "Position")), "0,0") << readFile(path());
    // The logo is the first entry, without a command.
    proplist_t apps = at(at(state, "Dock"), "Applications");
    ASSERT_TRUE(apps && PLIsArray(apps));
    // Even a dock with nothing docked writes its main icon, so the list has one entry and docked
    // icons start at index 1.
    ASSERT_EQ(PLGetNumberOfElements(apps), 1u);
    EXPECT_EQ(text(at(PLGetArrayElement(apps, 0), "Command")), "-");
    EXPECT_EQ(text(at(PLGetArrayElement(apps, 0), "Name")), "Logo.KVDock");
}

// A negative x means the right side, any other the left. So 500 is read as left and comes back as
// 0, while y is kept: "500,64" is saved as "0,64".
INSTANTIATE_TEST_SUITE_P(
    Sides, DockSide,
    ::testing::Values(
        SideCase{"no_state", "", true, 0, "-64,0"},
        SideCase{"left", "{Dock = {Position = \"0,0\";};}", false, 0, "0,0"},
        SideCase{"right_lower", "{Dock = {Position = \"-64,128\";};}", true, 128, "-64,128"},
        SideCase{"positive_x_is_left", "{Dock = {Position = \"500,64\";};}", false, 64, "0,64"}),
    [](const auto &info) { return std::string(info.param.what); });

// The clip tile's corner marks are the clip icon's alone: the dock's logo,
// made after it from the same default picture, has a plain tile.
TEST_F(DockWm, TheClipTileMarksOnlyTheClipIcon)
{
    // Both icons use the default picture, so a mark drawn into a shared tile would also show up on
    // the logo.
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    Window clip = squareWindowAt(0, 0), logo = squareWindowAt(dockRightX(), 0);
    ASSERT_NE(clip, None);
    ASSERT_NE(logo, None);
    // On the black line from (39, 0) to (63, 24) of the top-right corner,
    // outside the arrow.
    EXPECT_EQ(testkit::readPixelRGB(dpy, clip, 50, 11), 0x000000u);
    EXPECT_NE(testkit::readPixelRGB(dpy, logo, 50, 11), 0x000000u);
    // Compares the logo at (50, 11) with another point of the same row, (32, 11). Equal colours
    // there mean that no corner line crosses the tile.
    EXPECT_EQ(testkit::readPixelRGB(dpy, logo, 50, 11), testkit::readPixelRGB(dpy, logo, 32, 11));
}

// Gives the dock 20 icons and the logo where 12 fit. The first 12 appear without gaps, there is a
// single warning for the rest, and the next file holds just the 12.
TEST_F(DockWm, TheDockHoldsScreenHeightByIconSizeIcons)
{
    std::string apps = iconEntry("Logo.KVDock", "-", 0, 0);
    // Rows 1 to 20, so on a screen 768 high the rows from 12 down lie below the edge.
    for (int i = 1; i <= 20; i++)
        apps +=
            "," + iconEntry("app" + std::to_string(i) + ".App", "true " + std::to_string(i), 0, i);
    writeState("{Dock = {Applications = (" + apps + ");};}");
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    // 768 / 64 = 12 slots, the logo's among them.
    const int slots = height / S;
    EXPECT_EQ(column(dockRightX()), slots);
    for (int row = 0; row < slots; row++)
        EXPECT_TRUE(squareAt(dockRightX(), row * S)) << row;
    std::string err = wm.err();
    const char *warning = "there are too many icons stored in dock. Ignoring what doesn't fit";
    size_t first = err.find(warning);
    EXPECT_NE(first, std::string::npos) << err;
    // Searches on from just behind the first warning. Finding none there shows that it is not
    // repeated for each of the 9 icons left over.
    EXPECT_EQ(err.find(warning, first + 1), std::string::npos) << "warned once";
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    ASSERT_TRUE(readState());
    proplist_t saved = at(at(state, "Dock"), "Applications");
    ASSERT_TRUE(saved && PLIsArray(saved));
    // The icons that did not fit are dropped for good: the file written at the end no longer has
    // them.
    EXPECT_EQ(PLGetNumberOfElements(saved), (unsigned)slots);
}

// ---- the state at every end, read back against the screen ----

enum class End { Sigterm, Restart, Exit };

struct EndCase {
    const char *what;
    End end;
};

// Runs the same state through three ways of ending, as each of them has to save the icons before
// the window manager lets go of them.
class DockStateAtEnd : public DockWm, public ::testing::WithParamInterface<EndCase> {};

void PrintTo(const EndCase &c, std::ostream *os)
{
    *os << c.what;
}

// Puts icons at known cells, checks them on the screen, ends the window manager in the way asked
// for and turns the saved cells back into pixels. The two views must agree, also for a clip that
// was not shown.
TEST_P(DockStateAtEnd, IconsAreWrittenWhereTheyWereShown)
{
    const EndCase &c = GetParam();
    // Rows 3 and 4 of the dock are left empty, so a save that closed up the gaps would move
    // five.Five from row 5 to row 3. The second clip belongs to a workspace that is not current.
    writeState("{Dock = {Position = \"-64,0\"; Lowered = Yes; Applications = (" +
               iconEntry("Logo.KVDock", "-", 0, 0) + "," +
               iconEntry("one.One", "one --x", 0, 1, " AutoLaunch = No;") + "," +
               iconEntry("two.Two", "two", 0, 2, " DropCommand = \"two %d\";") + "," +
               iconEntry("five.Five", "five", 0, 5) + ");};" +
               " Clip = {Name = Logo.KVClip; Command = \"-\"; Position = \"200,300\";};" +
               " Workspaces = ({Name = First; Clip = {Applications = (" +
               iconEntry("c1.C", "c1", 1, 0) + "," + iconEntry("c2.C", "c2", 0, 1) +
               "); Collapsed = No; AutoCollapse = No; AutoAttractIcons = No;"
               " KeepAttracted = No;};},"
               " {Name = Second; Clip = {Applications = (" +
               iconEntry("c3.C", "c3", -1, -1) + ");};});}");
    std::string menu = home->home() + "/menu";
    std::ofstream(menu) << "Top MENU\n Quit SHORTCUT F7 EXIT QUICK\nTop END\n";
    // Points the root menu at the file just written, which binds F7 to an exit that asks nothing.
    // The name is quoted twice because the value itself must be a quoted string in the defaults
    // file.
    writeUserDefaults("KVRootMenu", "\"" + menu + "\"");
    ASSERT_TRUE(startWm({}, {{"X11ROOT", ""}})) << wm.err();
    settle();

    // Where the icons are on the screen, by name.
    struct Shown {
        const char *name;
        int x, y;
        bool mapped;
    };
    const int dx = dockRightX();
    // Worked out from the cells: row 5 of the dock is 5 * 64 = 320, c1 at column 1 is 200 + 64 =
    // 264, and c3 at (-1, -1) is 200 - 64 = 136 and 300 - 64 = 236. c3 is expected absent, as its
    // workspace is not the current one.
    std::vector<Shown> shown = {
        {"one.One", dx, 64, true}, {"two.Two", dx, 128, true}, {"five.Five", dx, 320, true},
        {"c1.C", 264, 300, true},  {"c2.C", 200, 364, true},   {"c3.C", 136, 236, false},
    };
    auto checkScreen = [&] {
        EXPECT_TRUE(squareAt(dx, 0)) << "the logo";
        EXPECT_TRUE(squareAt(200, 300)) << "the clip icon";
        for (const Shown &s : shown)
            EXPECT_EQ(squareAt(s.x, s.y), s.mapped) << s.name;
    };
    checkScreen();

    switch (c.end) {
    case End::Sigterm:
        ASSERT_EQ(wm.terminate(), 0) << wm.err();
        break;
    case End::Restart:
        // The restarted window manager has to rebuild the screen from what the old one saved, so
        // the screen is checked again before the final end writes the file once more.
        ASSERT_TRUE(restartWm()) << wm.err();
        checkScreen();
        ASSERT_EQ(wm.terminate(), 0) << wm.err();
        break;
    case End::Exit: {
        // The server works with key codes. Zero means that no key gives F7, and then the menu
        // could not be reached.
        KeyCode f7 = XKeysymToKeycode(dpy, XStringToKeysym("F7"));
        ASSERT_NE(f7, 0);
        XTestFakeKeyEvent(dpy, f7, True, 0);
        XTestFakeKeyEvent(dpy, f7, False, 0);
        XSync(dpy, False);
        // The program ends by itself here, so the test waits up to ten seconds instead of sending
        // a signal.
        ASSERT_EQ(wm.wait(10000), 0) << wm.err();
        break;
    }
    }
    EXPECT_TRUE(testkit::cleanOutput(wm.err()));
    ASSERT_TRUE(readState()) << readFile(path());

    // Every icon written with the cell it was shown in.
    std::map<std::string, proplist_t> written;
    // Files every entry of one dock or clip under its name. The entries still belong to state. An
    // assertion inside leaves only the lambda, and the count of 7 further down catches a list that
    // was not collected.
    auto collect = [&](proplist_t dock) {
        proplist_t apps = at(dock, "Applications");
        ASSERT_TRUE(apps && PLIsArray(apps)) << readFile(path());
        for (unsigned i = 0; i < PLGetNumberOfElements(apps); i++) {
            proplist_t e = PLGetArrayElement(apps, i);
            written[text(at(e, "Name"))] = e;
        }
    };
    proplist_t dock = at(state, "Dock");
    collect(dock);
    proplist_t workspaces = at(state, "Workspaces");
    ASSERT_TRUE(workspaces && PLIsArray(workspaces) && PLGetNumberOfElements(workspaces) == 2u);
    int clipX = 0, clipY = 0;
    ASSERT_TRUE(pair(text(at(at(state, "Clip"), "Position")), clipX, clipY));
    EXPECT_EQ(clipX, 200);
    EXPECT_EQ(clipY, 300);
    for (unsigned i = 0; i < 2; i++)
        collect(at(PLGetArrayElement(workspaces, i), "Clip"));
    // Six icons and the dock's logo. The clip icon is not among them, being saved under the
    // top-level Clip key and not in a clip's list.
    EXPECT_EQ(written.size(), 7u) << readFile(path());
    EXPECT_EQ(text(at(written["Logo.KVDock"], "Command")), "-");
    for (const Shown &s : shown) {
        SCOPED_TRACE(s.name);
        // Looking up a name that was not collected adds a null entry, which the next line turns
        // into a failure.
        proplist_t e = written[s.name];
        ASSERT_NE(e, nullptr) << readFile(path());
        int column = 0, row = 0;
        ASSERT_TRUE(pair(text(at(e, "Position")), column, row));
        // The column of the dock tells the two groups apart, since no clip icon in the table has
        // that x.
        bool inDock = s.x == dx;
        int baseX = inDock ? dx : clipX, baseY = inDock ? 0 : clipY;
        // The cell is relative to its own dock or clip. For c3: 200 + (-1) * 64 = 136, the place
        // it was expected at before.
        EXPECT_EQ(baseX + column * S, s.x);
        EXPECT_EQ(baseY + row * S, s.y);
        // Written out as "No" for all six, also for those whose entry in the first file did not
        // have the key.
        EXPECT_EQ(text(at(e, "AutoLaunch")), "No");
        EXPECT_EQ(text(at(e, "Forced")), "No");
        EXPECT_EQ(text(at(e, "BuggyApplication")), "No");
    }
    EXPECT_EQ(text(at(written["one.One"], "Command")), "one --x");
    EXPECT_EQ(text(at(written["two.Two"], "DropCommand")), "two %d");
    EXPECT_EQ(text(at(dock, "Position")), "-64,0");
    EXPECT_EQ(text(at(dock, "Lowered")), "Yes");
    proplist_t firstClip = at(PLGetArrayElement(workspaces, 0), "Clip");
    // These four settings are saved with the clip of their own workspace, so the first one is
    // looked at.
    for (const char *key : {"Collapsed", "AutoCollapse", "AutoAttractIcons", "KeepAttracted"})
        EXPECT_EQ(text(at(firstClip, key)), "No") << key;
    // The clips do not write a position of their own; the dock no clip keys.
    EXPECT_EQ(at(firstClip, "Position"), nullptr);
    // The dock never collapses here, and its dictionary does not carry the key at all.
    EXPECT_EQ(at(dock, "Collapsed"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ends, DockStateAtEnd,
                         ::testing::Values(EndCase{"sigterm", End::Sigterm},
                                           EndCase{"restart", End::Restart},
                                           EndCase{"exit", End::Exit}),
                         [](const auto &info) { return std::string(info.param.what); });

// ---- damaged and hostile state ----

struct DamageCase {
    const char *what;
    // A plain function pointer, which lambdas without captures convert to. It has to leave
    // something at the path, whether a file, a directory or a link. The test ignores the returned
    // text.
    std::string (*make)(const std::string &path); // writes the state, returns it or ""
    std::vector<std::string> reports;             // parts of the warnings printed
    int dockX;                                    // -1: the right edge
    int dockY;
    // Also compared with the number of entries in the next saved file, so what is shown and what
    // is kept must be the same icons.
    int dockIcons;    // squares in the dock's column, the logo's included
    int clipX, clipY; // the clip icon
};

// The stream is a temporary, closed and flushed before the text is returned.
std::string write(const std::string &path, const std::string &t)
{
    std::ofstream(path) << t;
    return t;
}

// Gives icon i the row i + 1, so the first lies just below the logo and the rest run far past the
// screen. The memory is reserved at once because the caller asks for 100,000.
std::string manyIcons(int n)
{
    std::string apps;
    apps.reserve((size_t)n * 64);
    for (int i = 0; i < n; i++)
        apps += std::string(i ? "," : "") + "{Name = a" + std::to_string(i) +
                ".A; Command = a; Position = \"0," + std::to_string(i + 1) + "\";}";
    return apps;
}

// Each row has the damage, the warnings that must be seen and the screen that must come out of it.
// A bad value costs only its own setting or icon; the dock and the clip icon come up in every row.
const DamageCase kDamage[] = {
    {"wrong kinds at every key",
     [](const std::string &p) {
         // Puts a list or dictionary where a string belongs and the other way round, down to the
         // entries of a clip's icon list. The keys are good, so the reports have to come from the
         // check of each value.
         return write(p, "{Dock = {Position = (1); Lowered = (a); Applications = {a = b;};};"
                         " Clip = {Position = {a = b;}; DropCommand = (x);};"
                         " Workspaces = ({Name = W; Clip = {Collapsed = {}; KeepAttracted = (1);"
                         " Applications = (x, (y), {Command = (a); Name = b.B;},"
                         " {Command = a; Name = (b);},"
                         " {Command = a; Name = c.C; AutoLaunch = (1); Forced = {};"
                         " BuggyApplication = (); DropCommand = (d); Position = (1);});};});}");
     },
     {"bad value in dock state info:Position", "bad value in dock state info:Lowered",
      "bad value in dock state info:Applications", "bad value in dock state info:Collapsed",
      "bad value in dock state info:KeepAttracted",
      "bad value in docked icon state info AutoLaunch",
      "bad value in docked icon state info Forced",
      "bad value in docked icon state info BuggyApplication",
      "bad value in docked icon state info DropCommand",
      "bad value in docked icon state info Position"},
     -1,
     0,
     1,
     0,
     0},
    {"the top-level entries of the wrong kind",
     [](const std::string &p) { return write(p, "{Dock = (a, b); Clip = \"x\";}"); },
     {"wrong kind"},
     -1,
     0,
     1,
     0,
     0},
    {"a dock of 100,000 icons",
     [](const std::string &p) {
         return write(p, "{Dock = {Applications = ({Name = Logo.KVDock; Command = \"-\";}," +
                             manyIcons(100000) + ");};}");
     },
     {"there are too many icons stored in dock"},
     -1,
     0,
     12,
     0,
     0},
    {"positions of 2^31",
     [](const std::string &p) {
         // 2147483648 is one more than a signed 32-bit number holds. The expected dock is on the
         // left at 768 - 2 * 64 = 640, which leaves room for two cells, and the clip icon ends at
         // 768 - 64 = 704.
         return write(p, "{Dock = {Position = \"2147483648,2147483648\"; Applications = ("
                         "{Name = Logo.KVDock; Command = \"-\";},{Name = a.A; Command = a; "
                         "Position = \"2147483648,2147483648\";});};"
                         " Clip = {Position = \"-2147483649,99999999999999\";};}");
     },
     // The dock moves up so that its icon below the logo shows.
     {"bad value in docked icon state info Position"},
     2,
     768 - 128,
     2,
     0,
     768 - 64},
    {"positions off every screen",
     [](const std::string &p) {
         // Well-formed numbers that lie nowhere on the screen. All four docked icons still find a
         // place in the column, giving 5 with the logo, and the clip icon comes to the nearest
         // corner, (1024 - 64, 0).
         return write(p, "{Dock = {Position = \"-64,-5000\"; Applications = ("
                         "{Name = Logo.KVDock; Command = \"-\";},{Name = a.A; Command = a; "
                         "Position = \"0,30000\";},"
                         "{Name = b.B; Command = b; Position = \"0,-5\";},"
                         "{Name = c.C; Command = c; Position = \"7,3\";},"
                         "{Name = d.D; Command = d; Position = \"0,3\";});};"
                         " Clip = {Position = \"5000,-5000\";};"
                         " Workspaces = ({Name = W; Clip = {Applications = ("
                         "{Name = e.E; Command = e; Position = \"3000,3000\";},"
                         "{Name = f.F; Command = f; Position = \"-1,0\";});};});}");
     },
     {"bad value in docked icon position 0,-5"},
     -1,
     0,
     5,
     1024 - 64,
     0},
    {"a command of a megabyte",
     [](const std::string &p) {
         // A long command is no damage, so no report is expected and the icon must be shown and
         // saved.
         return write(p, "{Dock = {Applications = ({Name = Logo.KVDock; Command = \"-\";},{Name = "
                         "huge.Huge; Position = \"0,1\";"
                         " Command = \"" +
                             std::string(1 << 20, 'x') + "\";});};}");
     },
     {},
     -1,
     0,
     2,
     0,
     0},
    {"a directory",
     [](const std::string &p) {
         // The path exists but cannot be read as a file. The save at the end must still leave a
         // readable file there, which the test checks after the end.
         EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
         return std::string();
     },
     {"is not a regular file"},
     -1,
     0,
     1,
     0,
     0},
    {"a symbolic link loop",
     [](const std::string &p) {
         // The two links name each other, so following either never reaches a file and opening
         // fails. As with the directory, the next save has to get past it.
         EXPECT_EQ(symlink((p + ".loop").c_str(), p.c_str()), 0);
         EXPECT_EQ(symlink(p.c_str(), (p + ".loop").c_str()), 0);
         return std::string();
     },
     {"cannot be read"},
     -1,
     0,
     1,
     0,
     0},
};

class DamagedDockState : public DockWm, public ::testing::WithParamInterface<DamageCase> {};

void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.what;
}

// Starts on damaged state and checks the icons, the reports and a normal end, and finally that the
// next file is complete again.
TEST_P(DamagedDockState, NeverStopsTheStartNorLosesTheDock)
{
    const DamageCase &c = GetParam();
    // Before the start, because the window manager reads the path only then.
    c.make(path());
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    int x = c.dockX < 0 ? dockRightX() : c.dockX;
    EXPECT_TRUE(squareAt(x, c.dockY)) << "the logo\n" << wm.err();
    EXPECT_EQ(column(x), c.dockIcons) << wm.err();
    EXPECT_TRUE(squareAt(c.clipX, c.clipY)) << "the clip icon";
    // Every icon shown lies on the screen.
    for (const testkit::Geometry &g : squares()) {
        // At least one pixel of the square must lie inside the screen on both axes. A square at x
        // = -64 fails, as -64 + 64 is not above 0.
        EXPECT_GT(g.x + S, 0);
        EXPECT_LT(g.x, width);
        EXPECT_GT(g.y + S, 0);
        EXPECT_LT(g.y, height);
    }
    // Looks for parts of messages, in any order and among others, so further warnings do not fail
    // the case.
    for (const std::string &r : c.reports)
        EXPECT_NE(wm.err().find(r), std::string::npos) << r << "\n" << wm.err();
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    EXPECT_TRUE(testkit::cleanOutput(wm.err()));
    // The next save writes a whole file with the dock in it.
    ASSERT_TRUE(readState()) << wm.err();
    proplist_t apps = at(at(state, "Dock"), "Applications");
    ASSERT_TRUE(apps && PLIsArray(apps)) << readFile(path()).substr(0, 2000);
    // Ties the saved list to what was seen: the dock of 100,000 icons is saved as 12.
    EXPECT_EQ(PLGetNumberOfElements(apps), (unsigned)c.dockIcons);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedDockState, ::testing::ValuesIn(kDamage),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // rest becomes an underscore: "positions of 2^31" turns into
                             // positions_of_2_31. Two descriptions that differ only in such
                             // characters would clash.
                             std::string n;
                             for (const char *p = info.param.what; *p; p++)
                                 n += isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

// ---- attraction into a clip ----

struct AttractCase {
    const char *what;
    // Pasted into the state text as the value, so it must be a word the parser takes, Yes or No.
    const char *keep; // KeepAttracted
    bool stays;       // after the application ends
};

class DockAttraction : public DockWm, public ::testing::WithParamInterface<AttractCase> {};

void PrintTo(const AttractCase &c, std::ostream *os)
{
    *os << c.what;
}

// An attracted icon is on loan unless the clip keeps it. The test ends the application and checks
// both on the screen and in the file whether its icon went with it.
TEST_P(DockAttraction, NewApplicationIconGoesIntoTheClip)
{
    const AttractCase &c = GetParam();
    // The list of icons starts empty, so the one found later can only have come by attraction.
    writeState(std::string("{Workspaces = ({Name = W; Clip = {AutoAttractIcons = Yes;"
                           " KeepAttracted = ") +
               c.keep + "; Applications = ();};});}");
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    auto client = startClient("attract", "Attract", {"attract", "-x"});
    // The clip is in the top-left corner: its first slot is below it.
    EXPECT_TRUE(waitSquare(0, S, true)) << wm.err();
    // The logo, the clip icon and the attracted icon. A fourth would be a second icon for the same
    // application.
    EXPECT_EQ(squares().size(), 3u) << "no icon of its own elsewhere";
    // Both windows go, so that nothing of the application is left to hold the icon in the clip.
    client.destroy();
    XSync(dpy, False);
    settle();
    EXPECT_EQ(squareAt(0, S), c.stays);
    EXPECT_EQ(squares().size(), c.stays ? 3u : 2u);
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    EXPECT_TRUE(testkit::cleanOutput(wm.err()));
    ASSERT_TRUE(readState());
    proplist_t apps = at(at(PLGetArrayElement(at(state, "Workspaces"), 0), "Clip"), "Applications");
    ASSERT_TRUE(apps && PLIsArray(apps)) << readFile(path());
    // The file is written after the application has ended, so an icon that was let go must not
    // come back at the next start.
    ASSERT_EQ(PLGetNumberOfElements(apps), c.stays ? 1u : 0u) << readFile(path());
    if (c.stays) {
        proplist_t e = PLGetArrayElement(apps, 0);
        EXPECT_EQ(text(at(e, "Name")), "attract.Attract");
        // The words of WM_COMMAND joined by a blank, which shows that a kept icon remembers how to
        // start its application again.
        EXPECT_EQ(text(at(e, "Command")), "attract -x");
        EXPECT_EQ(text(at(e, "Position")), "0,1");
    }
}

INSTANTIATE_TEST_SUITE_P(Keeping, DockAttraction,
                         ::testing::Values(AttractCase{"lets_go", "No", false},
                                           AttractCase{"keeps", "Yes", true}),
                         [](const auto &info) { return std::string(info.param.what); });

// ---- collapsing and the clips of the workspaces ----

TEST_F(DockWm, EachWorkspaceShowsItsOwnClip)
{
    // The three clips use different cells, right of, below and left of the clip icon, so a square
    // on the wrong workspace can be traced to its clip. The third is collapsed and so shows
    // nothing.
    writeState("{Clip = {Name = Logo.KVClip; Command = \"-\"; Position = \"300,300\";};"
               " Workspaces = ({Name = A; Clip = {Applications = (" +
               iconEntry("a.A", "a", 1, 0) + ");};}, {Name = B; Clip = {Applications = (" +
               iconEntry("b.B", "b", 0, 1) +
               ");};}, {Name = C; Clip = {Collapsed = Yes;"
               " Applications = (" +
               iconEntry("c.C", "c", -1, 0) + ");};});}");
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    // Returns to the first workspace at the end, because a clip hidden once must also come back.
    const struct {
        int desktop;
        bool a, b, c;
    } steps[] = {{0, true, false, false},
                 {1, false, true, false},
                 {2, false, false, false},
                 {0, true, false, false}};
    for (const auto &step : steps) {
        SCOPED_TRACE("desktop " + std::to_string(step.desktop));
        showDesktop(step.desktop);
        EXPECT_TRUE(squareAt(300, 300)) << "the clip icon stays";
        EXPECT_EQ(squareAt(364, 300), step.a);
        EXPECT_EQ(squareAt(300, 364), step.b);
        EXPECT_EQ(squareAt(236, 300), step.c) << "a collapsed clip shows only the clip icon";
    }
}

// Icons are painted when first exposed, not when made: an icon of the dock,
// one of the clip shown at start and one of a clip shown only later all
// show the default picture with the dots of an icon that can be launched,
// which the dock's logo (no command) lacks.
TEST_F(DockWm, RestoredIconsLookTheSameWhereverAndWheneverShown)
{
    // The clips of A and B have their icon in the same cell, so that the windows shown before and
    // after the change can be compared at one position.
    writeState("{Dock = {Position = \"-64,0\"; Applications = (" +
               iconEntry("Logo.KVDock", "-", 0, 0) + ", " + iconEntry("d.D", "d", 0, 1) +
               ");}; Clip = {Name = Logo.KVClip; Command = \"-\"; Position = \"300,300\";};"
               " Workspaces = ({Name = A; Clip = {Applications = (" +
               iconEntry("a.A", "a", 1, 0) + ");};}, {Name = B; Clip = {Applications = (" +
               iconEntry("b.B", "b", 1, 0) + ");};});}");
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    Window logo = squareWindowAt(dockRightX(), 0), docked = squareWindowAt(dockRightX(), S);
    Window shown = squareWindowAt(300 + S, 300);
    ASSERT_NE(logo, None);
    ASSERT_NE(docked, None);
    ASSERT_NE(shown, None);
    // Taken as the pattern for the two clip icons. Checked for being empty first, or images that
    // could not be read would count as equal.
    std::vector<unsigned long> picture = pixels(docked);
    ASSERT_FALSE(picture.empty());
    EXPECT_NE(picture, pixels(logo)) << "the dots of a launchable icon";
    EXPECT_EQ(pixels(shown), picture);
    showDesktop(1);
    Window later = squareWindowAt(300 + S, 300);
    ASSERT_NE(later, None);
    // The same cell holds another window now, which shows that the second clip has its own icon
    // and that the comparison below is not one of a window with itself.
    EXPECT_NE(later, shown);
    EXPECT_EQ(pixels(later), picture);
}

// The pointer is moved off, over and between the icons, and the square at 300 + 64 = 364 tells
// whether the clip is open.
TEST_F(DockWm, AutoCollapsingClipOpensUnderThePointerAndClosesAfterIt)
{
    writeState("{Clip = {Name = Logo.KVClip; Command = \"-\"; Position = \"300,300\";};"
               " Workspaces = ({Name = A; Clip = {AutoCollapse = Yes; Applications = (" +
               iconEntry("a.A", "a", 1, 0) + ");};}, {Name = B;});}");
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    EXPECT_FALSE(squareAt(364, 300)) << "auto-collapse starts collapsed";
    // Inside the clip icon, which covers 300 to 363 in both directions.
    motion(330, 330);
    settle();
    EXPECT_TRUE(waitSquare(364, 300, true));
    // Over its icon the clip stays open.
    motion(390, 330);
    settle();
    EXPECT_TRUE(squareAt(364, 300));
    // Far from both squares, so the clip has been left altogether and not just for a neighbouring
    // icon.
    motion(700, 600);
    settle();
    EXPECT_TRUE(waitSquare(364, 300, false, 5000)) << "closes a second after the pointer left";

    // Left open while the workspace changes, it is closed at the next visit.
    motion(330, 330);
    settle();
    ASSERT_TRUE(waitSquare(364, 300, true));
    // The pointer still rests on the clip icon, so the clip is open at the moment of the change.
    // This is the state that the next visit must not find again.
    showDesktop(1);
    EXPECT_FALSE(squareAt(364, 300));
    // Moved away before going back, as a pointer over the clip icon could open the clip by itself
    // and hide a failure.
    motion(700, 600);
    settle();
    showDesktop(0);
    EXPECT_FALSE(squareAt(364, 300));
}

TEST_F(DockWm, NameBalloonShowsOverTheClipIcon)
{
    writeState("{Clip = {Name = Logo.KVClip; Command = \"-\"; Position = \"300,300\";};"
               " Workspaces = ({Name = \"A long workspace\";});}");
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    // The mapped windows of the window manager that are not IconSize squares.
    auto balloons = [&] {
        std::vector<testkit::Geometry> out;
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            // Input-only windows draw nothing, icons are 64 wide, and windows parked far to the
            // left cannot be seen; what is left on an empty desktop is the balloon.
            if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable &&
                a.override_redirect && a.c_class == InputOutput && a.width != S && a.x > -100)
                out.push_back({a.x, a.y, (unsigned)a.width, (unsigned)a.height});
        }
        return out;
    };
    EXPECT_TRUE(balloons().empty());
    motion(330, 330);
    settle();
    std::vector<testkit::Geometry> shown;
    // The assignment inside the condition keeps the last list looked at, so the geometry checked
    // below belongs to the very look that ended the wait.
    ASSERT_TRUE(testkit::waitFor([&] { return (shown = balloons()).size() == 1; }));
    // At S * 23 / 64 in, its bottom 3 pixels above the icon's.
    EXPECT_EQ(shown[0].x, 300 + S * 23 / 64);
    // The bottom edge is at 300 + 64 - 3 = 361 and the left edge at 300 + 23 = 323. Measuring from
    // the bottom leaves the height, which depends on the font, out of the test.
    EXPECT_EQ(shown[0].y + (int)shown[0].height, 300 + S - 3);
    EXPECT_GT(shown[0].width, 40u) << "wide enough for the whole name";
    motion(700, 600);
    settle();
    EXPECT_TRUE(testkit::waitFor([&] { return balloons().empty(); }));
}

// ---- the title balloon over application and docked icons ----

struct IconBalloonCase {
    const char *what;
    bool option;      // AppIconBalloons
    // Compared as text in the test, where anything but the first two means the clip icon.
    const char *into; // "appicon", "docked" or "clip"
    bool shows;
};

class IconBalloon : public DockWm, public ::testing::WithParamInterface<IconBalloonCase> {
  protected:
    // The shaped windows of the window manager shown on the root: only the
    // title balloon is shaped (the clip's name balloon is a plain box).
    int titleBalloons()
    {
        int n = 0;
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            // Windows that are gone, hidden or left to ordinary placement are passed over before
            // the server is asked for a shape.
            if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable ||
                !a.override_redirect)
                continue;
            Bool bounding = False, clip = False;
            // The call needs places for all its answers, but only the bounding flag is used. It
            // says whether the window has a shape of its own.
            int bx, by, cx, cy;
            unsigned bw, bh, cw, ch;
            if (XShapeQueryExtents(dpy, w, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw,
                                   &ch) &&
                bounding)
                n++;
        }
        return n;
    }
};

void PrintTo(const IconBalloonCase &c, std::ostream *os)
{
    *os << c.what;
}

// Puts one icon of each kind on the screen in every case, so that only the option and the place of
// the pointer differ.
TEST_P(IconBalloon, ShowsTheInstanceAndClassOfEveryIconButTheClip)
{
    const IconBalloonCase &c = GetParam();
    writeState("{Dock = {Applications = (" + iconEntry("Logo.KVDock", "-", 0, 0) + "," +
               iconEntry("dk.Dk", "dk-app", 0, 1) +
               ");}; Clip = {Name = Logo.KVClip; Command = \"-\"; Position = \"300,300\";};}");
    ASSERT_TRUE(startWith(c.option ? "{AppIconBalloons = YES;}" : "{AppIconBalloons = NO;}"))
        << wm.err();
    settle();
    auto app = startClient("ap", "Ap", {"ap-app"});
    // The application's own icon: the square neither in the dock's column
    // nor the clip icon.
    int ix = -1, iy = -1;
    // With three known kinds of square there is exactly one left over, that of the application.
    // Searching for it keeps the test free of where icons are placed.
    for (const testkit::Geometry &g : squares())
        if (g.x != dockRightX() && !(g.x == 300 && g.y == 300)) {
            ix = g.x;
            iy = g.y;
        }
    // Still -1 when no square was left over, and then there would be nothing to point at.
    ASSERT_GE(ix, 0) << "the application has an icon";
    int px = 0, py = 0;
    // Aims at the middle of the chosen square. The docked one is row 1, so its middle is at 64 +
    // 32 = 96.
    if (!strcmp(c.into, "appicon")) {
        px = ix + S / 2;
        py = iy + S / 2;
    } else if (!strcmp(c.into, "docked")) {
        px = dockRightX() + S / 2;
        py = S + S / 2;
    } else {
        px = 300 + S / 2;
        py = 300 + S / 2;
    }
    // Checked before the pointer moves, so a balloon seen afterwards comes from entering the icon.
    EXPECT_EQ(titleBalloons(), 0);
    motion(px, py);
    settle();
    if (c.shows) {
        EXPECT_TRUE(testkit::waitFor([&] { return titleBalloons() == 1; }));
        // Leaving for the root hides it.
        motion(width / 2, height / 2);
        settle();
        EXPECT_TRUE(testkit::waitFor([&] { return titleBalloons() == 0; }));
    } else {
        // Well past the balloon's delay.
        EXPECT_FALSE(testkit::waitFor([&] { return titleBalloons() != 0; }, 2500));
    }
    // Reached in both branches, since the checks above are not fatal.
    app.destroy();
}

const IconBalloonCase iconBalloonCases[] = {
    {"application icon", true, "appicon", true},
    {"docked icon", true, "docked", true},
    {"clip icon", true, "clip", false},
    {"application icon, option off", false, "appicon", false},
    {"docked icon, option off", false, "docked", false},
};

// No name function is given, so the cases are numbered. Their descriptions hold blanks and commas,
// which test names do not allow.
INSTANTIATE_TEST_SUITE_P(Icons, IconBalloon, ::testing::ValuesIn(iconBalloonCases));

// ---- a changed attributes file ----

std::string solidXpm(int size, const std::string &colour)
{
    // The header line is width, height, number of colours and characters per pixel, so solidXpm(8,
    // ...) starts with "8 8 1 1". The one colour is called a, and the rows are strings of that
    // letter.
    std::string text = "/* XPM */\nstatic char *i[] = {\n\"" + std::to_string(size) + " " +
                       std::to_string(size) + " 1 1\",\n\"a c " + colour + "\",\n";
    // Each row but the last is followed by a comma, as the rows are entries of a C array.
    for (int y = 0; y < size; y++)
        text += "\"" + std::string((size_t)size, 'a') + "\"" + (y + 1 < size ? ",\n" : "\n");
    return text + "};\n";
}

bool nearColour(unsigned long pixel, unsigned long rgb)
{
    // Compares blue, green and red in turn and allows a difference of 8 in each. This takes the
    // pixel to hold the colour as 0xRRGGBB in its low 24 bits.
    for (int shift = 0; shift < 24; shift += 8) {
        int a = (int)((pixel >> shift) & 0xff), b = (int)((rgb >> shift) & 0xff);
        if (a - b > 8 || b - a > 8)
            return false;
    }
    return true;
}

struct ChangedIconCase {
    const char *what;
    int x, y;   // the icon's root position
    // A lower bound. The new image has 6 * 6 = 36 pixels, which show whole in the docked icons,
    // while for the clip icon one is enough.
    int inside; // the changed image's pixels that show (the clip's name may cover some)
};

// Docked icons, running or not, and the clip icon take the image the file
// now gives their instance and class; what lies around the image (the
// tile, the dock's dots, the clip's corners, arrows and name) is drawn as
// before.
TEST_F(DockWm, ChangedAttributesGiveDockedIconsTheirNewImage)
{
    std::string icons = home->home() + "/icons";
    ASSERT_EQ(mkdir(icons.c_str(), 0755), 0);
    // The old image is 8 by 8 and the new one 6 by 6. The smaller one cannot cover the older, so
    // red left at the rim would show that the old picture was drawn over and not replaced.
    std::ofstream(icons + "/red.xpm") << solidXpm(8, "#ff0000");
    std::ofstream(icons + "/green.xpm") << solidXpm(6, "#00ff00");
    writeState("{Dock = {Applications = (" + iconEntry("Logo.KVDock", "-", 0, 0) + "," +
               iconEntry("dk.Dk", "dk-app", 0, 1) + "," + iconEntry("run.Run", "run-app", 0, 2) +
               ");}; Clip = {Name = Logo.KVClip; Command = \"-\"; Position = \"300,300\";};}");
    // Handed to the window manager as its attributes at the start. The names are those of the
    // docked icons and the clip icon.
    const std::string before = "{dk.Dk = {Icon = red.xpm;}; run.Run = {Icon = red.xpm;};"
                               " Logo.KVClip = {Icon = red.xpm;};}";
    ASSERT_TRUE(startWith("{IconPath = (\"~/icons\"); DisableAnimations = YES;}", before))
        << wm.err();
    settle();
    // Only run.Run has a client, so the table covers a docked icon in use as well as one that is
    // idle.
    auto app = startClient("run", "Run", {"run-app"});
    const ChangedIconCase cases[] = {
        {"docked, not running", dockRightX(), S, 36},
        {"docked and running", dockRightX(), 2 * S, 36},
        {"the clip icon", 300, 300, 1},
    };
    auto count = [&](const std::vector<unsigned long> &p, unsigned long rgb) {
        int n = 0;
        for (unsigned long pixel : p)
            n += nearColour(pixel, rgb);
        return n;
    };
    std::vector<Window> windows;
    std::vector<std::vector<unsigned long>> old;
    for (const ChangedIconCase &c : cases) {
        SCOPED_TRACE(c.what);
        Window w = squareWindowAt(c.x, c.y);
        ASSERT_NE(w, None);
        // Waits until the red image has been painted, or the picture kept for comparison would be
        // that of an unfinished icon.
        ASSERT_TRUE(testkit::waitFor([&] { return count(pixels(w), 0xff0000) > 0; }));
        windows.push_back(w);
        old.push_back(pixels(w));
    }

    std::string file = home->userDefaults("KVWindowAttributes");
    // Overwrites the file in place while the window manager runs, which has to notice the change
    // itself.
    std::ofstream(file) << "{dk.Dk = {Icon = green.xpm;}; run.Run = {Icon = green.xpm;};"
                           " Logo.KVClip = {Icon = green.xpm;};}";
    // A later modification time than the one read at start.
    struct timespec times[2] = {{0, UTIME_NOW}, {time(nullptr) + 5, 0}};
    // Both writes could fall within the same tick of the clock. Five seconds ahead makes the new
    // time differ for certain; the access time is simply now.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    for (size_t i = 0; i < windows.size(); i++) {
        const ChangedIconCase &c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(testkit::waitFor(
            [&] {
                // Both colours are counted in one picture, so the check cannot mix a moment before
                // the redraw with one after it. All red must be gone by then.
                std::vector<unsigned long> now = pixels(windows[i]);
                return count(now, 0x00ff00) >= c.inside && count(now, 0xff0000) == 0;
            },
            15000));
        // Outside the middle, where the old image lay, nothing changed.
        std::vector<unsigned long> now = pixels(windows[i]);
        ASSERT_EQ(now.size(), old[i].size());
        int changed = 0;
        for (int y = 0; y < S; y++)
            for (int x = 0; x < S; x++) {
                // The 8 by 8 square from 28 to 35 on both axes, which is where the centred red
                // image lay. Inside it change is expected, outside it not a pixel.
                bool middle = x >= S / 2 - 4 && x < S / 2 + 4 && y >= S / 2 - 4 && y < S / 2 + 4;
                size_t at = (size_t)(y * S + x);
                changed += !middle && now[at] != old[i][at];
            }
        EXPECT_EQ(changed, 0);
    }
    app.destroy();
}

// ---- a docked icon and the application it stands for ----

TEST_F(DockWm, DockedIconIsBoundToItsApplicationAndStaysAfterIt)
{
    // The docked entry and the client started later share instance and class, which is what binds
    // them.
    writeState("{Dock = {Applications = (" + iconEntry("Logo.KVDock", "-", 0, 0) + "," +
               iconEntry("bind.Bind", "bind-app", 0, 1) + ");};}");
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    Window docked = squareWindowAt(dockRightX(), S);
    ASSERT_NE(docked, None) << wm.err();
    // The look of the icon while nothing runs. It serves twice, to see the icon change with the
    // application and to see it change back.
    std::vector<unsigned long> idle = pixels(docked);
    ASSERT_FALSE(idle.empty());

    auto client = startClient("bind", "Bind", {"bind-app"});
    // No icon of its own: the docked one is the application's, drawn as
    // running (without the dots).
    EXPECT_EQ(squares().size(), 3u);
    EXPECT_EQ(squareWindowAt(dockRightX(), S), docked);
    EXPECT_TRUE(testkit::waitFor([&] { return pixels(docked) != idle; }));

    client.destroy();
    XSync(dpy, False);
    settle();
    EXPECT_EQ(squareWindowAt(dockRightX(), S), docked) << "stays in its cell";
    EXPECT_EQ(squares().size(), 3u);
    // A picture equal to the first one, pixel for pixel, means that nothing of the running state
    // was left behind.
    EXPECT_TRUE(testkit::waitFor([&] { return pixels(docked) == idle; })) << "not running again";

    // Another class gets an icon of its own.
    auto other = startClient("other", "Other", {"other"});
    EXPECT_EQ(squares().size(), 4u);
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    EXPECT_TRUE(testkit::cleanOutput(wm.err()));
    ASSERT_TRUE(readState());
    proplist_t apps = at(at(state, "Dock"), "Applications");
    // The logo and the bound icon. The application still running under its own icon adds no entry,
    // as that icon is in no dock.
    ASSERT_TRUE(apps && PLGetNumberOfElements(apps) == 2u) << readFile(path());
    EXPECT_EQ(text(at(PLGetArrayElement(apps, 1), "Command")), "bind-app");
}

TEST_F(DockWm, BoundDockedIconShowsTheClientsIconWindowWhileItRuns)
{
    writeState("{Dock = {Applications = (" + iconEntry("Logo.KVDock", "-", 0, 0) + "," +
               iconEntry("iw.Iw", "iw-app", 0, 1) + ");};}");
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    Window docked = squareWindowAt(dockRightX(), S);
    ASSERT_NE(docked, None);
    // Made and owned by the test, outside the client's windows, so it outlives them and can be
    // looked at after they are gone.
    Window iconWindow = XCreateSimpleWindow(dpy, root, 0, 0, 32, 32, 0, 0, 0xff0000);
    // The client is put together by hand because startClient() has no way to pass window manager
    // hints.
    testkit::ClientSpec lead;
    lead.instance = "iw";
    lead.className = "Iw";
    lead.width = lead.height = 1;
    auto leader = std::make_unique<testkit::TestClient>(dpy, lead);
    testkit::ClientSpec spec;
    spec.instance = "iw";
    spec.className = "Iw";
    spec.clientLeader = leader->window();
    XWMHints hints = {};
    // The flag tells that the icon_window field counts; without it the hint would be ignored.
    hints.flags = IconWindowHint;
    hints.icon_window = iconWindow;
    spec.wmHints = hints;
    auto window = mapClient(spec);
    ASSERT_TRUE(testkit::waitManaged(*window));
    settle();
    // The client's window becomes a child of the docked icon's window, so the count of squares
    // stays at 3.
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, iconWindow) == docked; }));
    EXPECT_EQ(squares().size(), 3u);
    window->destroy();
    leader->destroy();
    XSync(dpy, False);
    settle();
    // It has to be given back to the root before the docked icon draws its own picture again. It
    // stays the client's property and must not be destroyed with the icon, and it is unmapped so
    // that it does not lie about on the screen.
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, iconWindow) == root; }));
    EXPECT_FALSE(testkit::isMapped(dpy, iconWindow));
    EXPECT_EQ(squareWindowAt(dockRightX(), S), docked);
    XDestroyWindow(dpy, iconWindow);
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    EXPECT_TRUE(testkit::cleanOutput(wm.err()));
}

struct SessionDockCase {
    const char *what;
    std::string state;
    // "Dock" for an icon in the dock, or the name of the workspace whose clip holds it.
    const char *dock; // the saved application's "Dock"
};

class DockInSession : public DockWm, public ::testing::WithParamInterface<SessionDockCase> {};

void PrintTo(const SessionDockCase &c, std::ostream *os)
{
    *os << c.what;
}

// Runs one docked and one free application, saves the session and checks that only the docked one
// records a place.
TEST_P(DockInSession, SavedApplicationSaysWhereItsIconIsDocked)
{
    const SessionDockCase &c = GetParam();
    writeState(c.state);
    ASSERT_TRUE(startWith("{SaveSessionOnExit = YES;}")) << wm.err();
    settle();
    auto client = startClient("bind", "Bind", {"bind-app"});
    auto other = startClient("free", "Free", {"free-app"});
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    ASSERT_TRUE(readState());
    proplist_t apps = at(state, "Applications");
    ASSERT_TRUE(apps && PLIsArray(apps) && PLGetNumberOfElements(apps) == 2u) << readFile(path());
    // Goes by name and not by position, so the order in which applications are saved does not
    // matter.
    for (unsigned i = 0; i < 2; i++) {
        proplist_t e = PLGetArrayElement(apps, i);
        if (text(at(e, "Name")) == "bind.Bind") {
            EXPECT_EQ(text(at(e, "Dock")), c.dock) << readFile(path());
        } else {
            EXPECT_EQ(at(e, "Dock"), nullptr) << "a free icon is in no dock";
        }
    }
}

// Both rows dock the same application, once in the dock and once in the clip of the workspace
// First, so that only the recorded place differs.
INSTANTIATE_TEST_SUITE_P(
    Where, DockInSession,
    ::testing::Values(
        SessionDockCase{"dock",
                        "{Dock = {Applications = ({Name = Logo.KVDock; Command = \"-\";},"
                        " {Name = bind.Bind; Command = \"bind-app\"; Position = \"0,1\";});};}",
                        "Dock"},
        SessionDockCase{"clip",
                        "{Workspaces = ({Name = First; Clip = {Applications = ({Name = bind.Bind;"
                        " Command = \"bind-app\"; Position = \"1,0\";});};});}",
                        "First"}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(DockWm, DockedIconOfABundleRecordsTheBundlesIcon)
{
    // A program inside an application bundle, its picture beside it.
    std::string bundle = home->home() + "/Tool.app";
    // The program itself is not needed: the command is never run, only its path is examined to
    // find the bundle.
    ASSERT_EQ(mkdir(bundle.c_str(), 0700), 0);
    std::ofstream(bundle + "/Tool.xpm")
        << "/* XPM */\nstatic char *t[] = {\"2 2 1 1\", \". c red\","
           " \"..\", \"..\"};\n";
    writeState("{Dock = {Applications = ({Name = Logo.KVDock; Command = \"-\";}, {Name = "
               "tool.Tool; Command = \"" +
               bundle + "/Tool --now\"; Position = \"0,1\";});};}");
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    EXPECT_TRUE(squareAt(dockRightX(), S));
    // Read while the window manager is still running, so the entry must have been written at the
    // start-up and not at the end.
    proplist_t attributes = PLGetProplistWithPath(home->userDefaults("KVWindowAttributes").c_str());
    ASSERT_NE(attributes, nullptr) << wm.err();
    // The option --now in the command is no part of the path, and the picture is recorded with its
    // full path. The key is the icon's own instance and class.
    EXPECT_EQ(text(at(at(attributes, "tool.Tool"), "Icon")), bundle + "/Tool.xpm")
        << readFile(home->userDefaults("KVWindowAttributes"));
    // This tree is the test's own and not the fixture's state, so TearDown would not release it.
    PLRelease(attributes);
}

// A workspace destroyed with its clip: the icon of a running application
// goes back to the root, the icon of one that is not running goes.
TEST_F(DockWm, ClipDestroyedWithItsWorkspaceGivesBackRunningIcons)
{
    // Both icons are in the clip of B and differ only in whether their application runs.
    writeState("{Clip = {Name = Logo.KVClip; Command = \"-\"; Position = \"300,300\";};"
               " Workspaces = ({Name = A;}, {Name = B; Clip = {Applications = (" +
               iconEntry("bound.Bound", "bound", 1, 0) + "," +
               iconEntry("idle.Idle", "idle", 0, 1) + ");};});}");
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    auto client = startClient("bound", "Bound", {"bound"});
    // Its icon is in workspace B's clip, not shown on A.
    EXPECT_EQ(squares().size(), 2u);
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = root;
    e.xclient.message_type = testkit::atom(dpy, "_NET_NUMBER_OF_DESKTOPS");
    e.xclient.format = 32;
    // A request for one workspace where there are two, so the second is destroyed together with
    // its clip.
    e.xclient.data.l[0] = 1;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
    settle();
    // At the first free slot of the root (bottom left), the other gone.
    EXPECT_TRUE(waitSquare(0, height - S, true)) << wm.err();
    // The logo, the clip icon and the icon given back. The idle one had no application to stand
    // for and is not on the screen.
    EXPECT_EQ(squares().size(), 3u);
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    EXPECT_TRUE(testkit::cleanOutput(wm.err()));
    ASSERT_TRUE(readState());
    proplist_t workspaces = at(state, "Workspaces");
    ASSERT_TRUE(workspaces && PLGetNumberOfElements(workspaces) == 1u) << readFile(path());
}

struct DragCase {
    const char *what;
    const char *instance, *wclass;
    bool docked;
};

class DockDrag : public DockWm, public ::testing::WithParamInterface<DragCase> {};

void PrintTo(const DragCase &c, std::ostream *os)
{
    *os << c.what;
}

// Drags an icon from its slot to row 3 of the dock with a real button press, and tells docked from
// merely dropped by the saved file.
TEST_P(DockDrag, ApplicationIconDraggedOntoTheDock)
{
    const DragCase &c = GetParam();
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    auto client = startClient(c.instance, c.wclass, {"dragme", "--flag"});
    // The new application icon at the first free slot of IconPosition
    // (bottom left).
    ASSERT_TRUE(waitSquare(0, height - S, true)) << wm.err();
    // Takes hold of the icon 32 pixels in on both axes, its middle, so the drop point below is
    // also that of the middle.
    motion(32, height - S + 32);
    button(1, true);
    // Ten steps on a straight line, as a drag is made of motions and not of one jump. At i = 10
    // the pointer is at 32 + 958 = 990 and 704 + 32 + (192 - 704) = 224, the middle of row 3.
    for (int i = 1; i <= 10; i++)
        motion(32 + (dockRightX() - 0) * i / 10, height - S + 32 + (3 * S - (height - S)) * i / 10);
    motion(dockRightX() + 32, 3 * S + 32);
    button(1, false);
    settle();
    // Docked, or (an icon of no class and instance) left where it was let go.
    EXPECT_TRUE(waitSquare(dockRightX(), 3 * S, true)) << wm.err();
    // The icon has moved and left no copy behind at its slot.
    EXPECT_FALSE(squareAt(0, height - S));
    EXPECT_EQ(squares().size(), 3u);
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    EXPECT_TRUE(testkit::cleanOutput(wm.err()));
    ASSERT_TRUE(readState());
    proplist_t apps = at(at(state, "Dock"), "Applications");
    ASSERT_TRUE(apps && PLIsArray(apps)) << readFile(path());
    // On the screen both cases look alike, since the icon lies at the same place. Only the list
    // tells whether the dock took it in.
    ASSERT_EQ(PLGetNumberOfElements(apps), c.docked ? 2u : 1u) << readFile(path());
    if (c.docked) {
        proplist_t e = PLGetArrayElement(apps, 1);
        EXPECT_EQ(text(at(e, "Name")), std::string(c.instance) + "." + c.wclass);
        EXPECT_EQ(text(at(e, "Command")), "dragme --flag");
        EXPECT_EQ(text(at(e, "Position")), "0,3");
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, DockDrag,
                         ::testing::Values(DragCase{"of_a_class", "drag", "Drag", true},
                                           DragCase{"of_no_class", "", "", false}),
                         [](const auto &info) { return std::string(info.param.what); });

// Where the first free application icon goes, for docks on either side, without one, and for slots
// that begin at either end.
struct SlotSideCase {
    const char *what;
    std::string state, options;
    std::vector<std::string> args;
    // The slot moves in by 64 + 2 = 66 when it would lie in the dock's column: 960 becomes 894 on
    // the right and 0 becomes 66 on the left.
    int x; // of the first application icon, at the bottom
};

class IconSlotBesideDock : public DockWm, public ::testing::WithParamInterface<SlotSideCase> {};

void PrintTo(const SlotSideCase &c, std::ostream *os)
{
    *os << c.what;
}

TEST_P(IconSlotBesideDock, ApplicationIconsKeepOutOfTheDocksColumn)
{
    const SlotSideCase &c = GetParam();
    if (!c.state.empty())
        writeState(c.state);
    ASSERT_TRUE(startWith(c.options, "", c.args)) << wm.err();
    settle();
    auto client = startClient("slot", "Slot", {"slot"});
    EXPECT_TRUE(waitSquare(c.x, height - S, true)) << wm.err();
}

// The third row has the dock and the icons on opposite sides, and the fourth has no dock. In both
// the slot stays at the edge, 1024 - 64 = 960.
INSTANTIATE_TEST_SUITE_P(
    Sides, IconSlotBesideDock,
    ::testing::Values(
        SlotSideCase{"right_dock_right_icons", "", "{IconPosition = brh;}", {}, 1024 - 2 * S - 2},
        SlotSideCase{"left_dock_left_icons",
                     "{Dock = {Position = \"0,0\";};}",
                     "{IconPosition = blh;}",
                     {},
                     S + 2},
        SlotSideCase{"left_dock_right_icons",
                     "{Dock = {Position = \"0,0\";};}",
                     "{IconPosition = brh;}",
                     {},
                     1024 - S},
        SlotSideCase{"no_dock", "", "{IconPosition = brh;}", {"-nodock"}, 1024 - S}),
    [](const auto &info) { return std::string(info.param.what); });

struct PromptCase {
    const char *what;
    // Also the command expected in the saved file when it is not null.
    const char *typed; // then Return; null: Escape
    bool docked;
};

class DockPrompt : public DockWm, public ::testing::WithParamInterface<PromptCase> {
  protected:
    // Drags the application icon at the bottom-left slot onto the dock's
    // row 2.
    void dragToDock()
    {
        // Like the drag in DockDrag but to row 2: the last step ends at 704 + 32 + (128 - 704) =
        // 160, the middle of that row.
        motion(32, height - S + 32);
        button(1, true);
        for (int i = 1; i <= 10; i++)
            motion(32 + dockRightX() * i / 10, height - S + 32 + (2 * S - (height - S)) * i / 10);
        motion(dockRightX() + 32, 2 * S + 32);
        button(1, false);
    }
};

void PrintTo(const PromptCase &c, std::ostream *os)
{
    *os << c.what;
}

// An icon that is to be docked needs a command to launch. The test drops one without, answers or
// cancels the panel that asks for it, and checks where the icon ends up.
TEST_P(DockPrompt, IconWithoutCommandAsksForOne)
{
    const PromptCase &c = GetParam();
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    // The empty command list makes a leader without WM_COMMAND.
    auto client = startClient("ask", "Ask", {});
    ASSERT_TRUE(waitSquare(0, height - S, true)) << wm.err();
    dragToDock();
    Window panel = None;
    // The condition stores the window it found, so panel is valid as soon as the wait succeeds.
    ASSERT_TRUE(testkit::waitFor([&] {
        return (panel = testkit::viewableOfInstance(dpy, "inputPanel")) != None;
    })) << wm.err();
    if (c.typed) {
        testkit::typeText(dpy, c.typed);
        testkit::tapKey(dpy, XK_Return);
    } else {
        testkit::tapKey(dpy, XK_Escape);
    }
    XSync(dpy, False);
    // The icon's fate is settled by the answer, so the panel has to be gone before the squares are
    // looked at.
    ASSERT_TRUE(
        testkit::waitFor([&] { return testkit::viewableOfInstance(dpy, "inputPanel") == None; }));
    settle();
    EXPECT_EQ(squareAt(dockRightX(), 2 * S), c.docked);
    // A refused icon goes back where it was.
    EXPECT_EQ(squareAt(0, height - S), !c.docked);
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    ASSERT_TRUE(readState());
    proplist_t apps = at(at(state, "Dock"), "Applications");
    ASSERT_TRUE(apps && PLIsArray(apps)) << readFile(path());
    ASSERT_EQ(PLGetNumberOfElements(apps), c.docked ? 2u : 1u) << readFile(path());
    if (c.docked) {
        // The typed text is kept as it is, with its argument, in the docked icon's entry.
        EXPECT_EQ(text(at(PLGetArrayElement(apps, 1), "Command")), c.typed);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, DockPrompt,
                         ::testing::Values(PromptCase{"typed", "ask.sh now", true},
                                           PromptCase{"cancelled", nullptr, false}),
                         [](const auto &info) { return std::string(info.param.what); });

struct AreaCase {
    const char *what;
    std::string state, options;
    std::vector<std::string> args;
    // Of the first workspace, in pixels. A dock's column takes 64 + 2 = 66 from the width of 1024,
    // which leaves 958.
    long x, width; // of _NET_WORKAREA
};

class DockWorkArea : public DockWm, public ::testing::WithParamInterface<AreaCase> {};

void PrintTo(const AreaCase &c, std::ostream *os)
{
    *os << c.what;
}

// Checks the same area twice: as published on the root and as obeyed when a window is maximized.
TEST_P(DockWorkArea, NoWindowUnderDockKeepsTheDocksColumnFree)
{
    const AreaCase &c = GetParam();
    if (!c.state.empty())
        writeState(c.state);
    ASSERT_TRUE(startWith(c.options, "", c.args)) << wm.err();
    settle();
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(testkit::getProperty(dpy, root, "_NET_WORKAREA", type, format, bytes));
    // Xlib hands out 32-bit properties as an array of long, whatever the size of a long, so the
    // length is counted in longs. One area is four of them: x, y, width and height.
    ASSERT_GE(bytes.size(), 4 * sizeof(long));
    const long *area = reinterpret_cast<const long *>(bytes.data());
    EXPECT_EQ(area[0], c.x);
    EXPECT_EQ(area[2], c.width);

    // A window maximized across the screen keeps to that area too.
    auto client = startClient("wide", "Wide", {});
    // The request is sent to the root but names the client's window, as the window manager hints
    // protocol wants it.
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = client.window->window();
    e.xclient.message_type = testkit::atom(dpy, "_NET_WM_STATE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1; // add
    e.xclient.data.l[1] = (long)testkit::atom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ");
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
    settle();
    testkit::Geometry f;
    EXPECT_TRUE(testkit::waitFor([&] {
        // The frame starts at the area's left edge, is no wider than the area with both its
        // borders, and falls short of it by less than 8 pixels.
        return testkit::frameGeometryOf(dpy, client.window->window(), f) && f.x == c.x &&
               (long)f.width + 2 * (long)f.border <= c.width && (long)f.width > c.width - 8;
    })) << f.x
        << " " << f.width;
}

// A dock on the right takes width only, one on the left also moves the start to 66. With the
// option off or no dock the area is the whole 1024.
INSTANTIATE_TEST_SUITE_P(
    Sides, DockWorkArea,
    ::testing::Values(AreaCase{"right", "", "{NoWindowUnderDock = YES;}", {}, 0, 1024 - S - 2},
                      AreaCase{"left",
                               "{Dock = {Position = \"0,0\";};}",
                               "{NoWindowUnderDock = YES;}",
                               {},
                               S + 2,
                               1024 - S - 2},
                      AreaCase{"option_off", "", "{NoWindowUnderDock = NO;}", {}, 0, 1024},
                      AreaCase{"no_dock", "", "{NoWindowUnderDock = YES;}", {"-nodock"}, 0, 1024}),
    [](const auto &info) { return std::string(info.param.what); });

// ---- a save that cannot be written ----

TEST_F(DockWm, FullDiskKeepsThePreviousDockWhole)
{
    // Eleven icons of long commands: the new file cannot be smaller than
    // the limit below.
    std::string apps = iconEntry("Logo.KVDock", "-", 0, 0);
    // Each command is over 600 bytes, so eleven of them make more than 6,600, well past the 4,096
    // that can be written.
    for (int i = 1; i <= 11; i++)
        apps += "," + iconEntry("app" + std::to_string(i) + ".App",
                                "run" + std::to_string(i) + " " + std::string(600, 'a'), 0, i);
    const std::string before =
        "{Dock = {Applications = (" + apps + "); Lowered = Yes;" + " Position = \"-64,0\";};}";
    writeState(before);
    // The limit stands for a full disk: the file system is not ours to
    // mount. SIGXFSZ is ignored (inherited through exec), so the write
    // fails with EFBIG past 4 KiB.
    std::string script = "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"";
    // The shell sets the limit and then becomes the window manager through exec, so the process
    // that the test watches and ends is the window manager itself. The last argument is $0, the
    // program to run.
    ASSERT_TRUE(wm.start({"/bin/sh", "-c", script, testkit::corvanePath()},
                         {{"DISPLAY", server.display()}}));
    // Also stops waiting when the process has ended, so a failed start is reported at once by the
    // check below.
    ASSERT_TRUE(testkit::waitFor([&] { return wmReady() || !wm.running(); }, 15000));
    ASSERT_TRUE(wm.running()) << wm.err();
    settle();
    // Eleven icons and the logo, so the old file was read whole in spite of the limit, which
    // applies to writing only.
    EXPECT_EQ(column(dockRightX()), 12);
    // A save that fails is no reason for a failing exit: the status is still 0 and the message
    // tells of it.
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    // Compared byte for byte. A save that wrote straight into the old file would have cut it off
    // at the limit.
    EXPECT_EQ(readFile(path()), before);
    EXPECT_NE(wm.err().find("could not save the state"), std::string::npos) << wm.err();
}

// ---- the switches that leave the dock or the clips out ----

struct SwitchCase {
    const char *what;
    std::vector<std::string> args;
    std::string options;
    bool dock, clip;
};

class DockSwitches : public DockWm, public ::testing::WithParamInterface<SwitchCase> {};

void PrintTo(const SwitchCase &c, std::ostream *os)
{
    *os << c.what;
}

// Starts with one state that has a dock and a clip with an icon each, leaves out what the case
// names, and checks the screen and then the file.
TEST_P(DockSwitches, LeaveOutWhatTheyName)
{
    const SwitchCase &c = GetParam();
    const std::string before =
        "{Dock = {Applications = (" + iconEntry("Logo.KVDock", "-", 0, 0) + "," +
        iconEntry("kept.Kept", "kept", 0, 1) +
        "); Position = \"0,64\";}; Clip = {Name = Logo.KVClip; Command = \"-\";"
        " Position = \"300,300\";}; Workspaces = ({Name = W; Clip = {Applications = (" +
        iconEntry("clipped.Clipped", "clipped", 1, 0) + ");};});}";
    writeState(before);
    ASSERT_TRUE(startWith(c.options, "", c.args)) << wm.err();
    settle();
    // The position "0,64" puts the dock at x = 2 with the logo at y = 64 and its icon one cell
    // below, at 128. Both must be there or both be absent.
    EXPECT_EQ(squareAt(2, 64), c.dock);
    EXPECT_EQ(squareAt(2, 128), c.dock);
    EXPECT_EQ(squareAt(300, 300), c.clip);
    EXPECT_EQ(squareAt(364, 300), c.clip);
    // Adds up what is left, 4 squares, 2 or none, so leftovers at unexpected places are noticed as
    // well.
    EXPECT_EQ(squares().size(), (c.dock ? 2u : 0u) + (c.clip ? 2u : 0u));
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    // What is left out is carried over to the next file as it was.
    proplist_t old = PLGetProplistWithDescription(before.c_str());
    ASSERT_TRUE(readState());
    if (!c.dock) {
        EXPECT_TRUE(PLIsEqual(at(state, "Dock"), at(old, "Dock"))) << readFile(path());
    }
    // The clip lives in two places, its icon at the top level and its contents in the workspace,
    // and both must survive. They are compared as trees, because the new file need not have the
    // layout of the old text.
    if (!c.clip) {
        EXPECT_TRUE(PLIsEqual(at(state, "Clip"), at(old, "Clip"))) << readFile(path());
        EXPECT_TRUE(PLIsEqual(at(PLGetArrayElement(at(state, "Workspaces"), 0), "Clip"),
                              at(PLGetArrayElement(at(old, "Workspaces"), 0), "Clip")))
            << readFile(path());
    }
    // Parsed by the test itself, so it is released here and not by the fixture.
    PLRelease(old);
}

// The command-line switches and the options must have the same effect, and leaving out one of the
// two must not touch the other.
INSTANTIATE_TEST_SUITE_P(
    Switches, DockSwitches,
    ::testing::Values(SwitchCase{"both", {}, "", true, true},
                      SwitchCase{"nodock", {"-nodock"}, "", false, true},
                      SwitchCase{"noclip", {"-noclip"}, "", true, false},
                      SwitchCase{"nodock_noclip", {"-nodock", "-noclip"}, "", false, false},
                      SwitchCase{"DisableDock", {}, "{DisableDock = YES;}", false, true},
                      SwitchCase{"DisableClip", {}, "{DisableClip = YES;}", true, false}),
    [](const auto &info) { return std::string(info.param.what); });

} // namespace
