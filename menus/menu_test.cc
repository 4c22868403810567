// Menus on a real server, made through their own operations on a screen set
// up in this process and driven by XTEST: press, drag and release onto an
// entry, a click opening a submenu, submenus opening on the right or near
// the edge on the left, keyboard traversal, tearing off by the title and the
// brother standing in, the close button, edge scrolling of a menu taller
// than the screen, an empty menu, the torn-off menus in the state domain,
// and the workspace menu's entries and in-place renaming.
#include "testkit/testkit.h"
#include "testkit/wmglobals.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/framewin.h"
#include "client/window.h"
#include "config/font.h"
#include "config/options.h"
#include "config/preferences.h"
#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "menus/menu.h"
#include "menus/workspace.h"
#include "toolkit/ostrel.h"

namespace {

// SetUp calls this before each test, but the toolkit and the window contexts belong to the
// process, so the static flag lets only the first call through. The name sits in a writable array
// because argv takes plain char pointers, and the list ends in a null as a real argv does.
void initToolkitOnce()
{
    static bool done = false;
    if (done)
        return;
    static char name[] = "menu_test";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    KVInitializeApplication("Corvane", &argc, argv);
    wCreateContexts();
    done = true;
}

// The entry callback gets no pointer to the running test, so it reaches the fixture's list through
// this global. SetUp points it at runs and TearDown sets it back to null, so an entry may run only
// between the two.
std::vector<std::string> *chosen;

// Appends the text of the entry that ran, so a test can compare runs with the texts it expects, in
// the order in which they were chosen. An empty list means that no entry using this callback ran.
void record(Menu *, MenuEntry *entry)
{
    chosen->push_back(entry->text);
}

// SetUp prepares the display, the home directory and the preferences but makes no screen. A test
// calls init() before anything else, since make() and cascade() build on scr. Menus that are
// listed in menus are destroyed in TearDown.
class MenuTest : public testkit::WmGlobalsTest {
  public:
    void SetUp() override
    {
        // The base class comes first because dpy is used further down, and home has to exist
        // before init() writes the defaults file into it.
        WmGlobalsTest::SetUp();
        home.emplace();
        initToolkitOnce();
        wPreferences.flags = WPREF_NOCLIP | WPREF_NODOCK;
        wPreferences.use_save_unders = 0;
        chosen = &runs;
        int ev, err, major, minor;
        // motionTo() and button() don't look at the result of their XTEST calls, so a server
        // without the extension is caught here rather than as a puzzling failure later.
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
    }
    // Goes backwards through the setup: menus first, while their screen and display still exist,
    // then what the screen holds, and the base class last. The checks on scr cover a test that
    // stopped before init().
    void TearDown() override
    {
        for (Menu *m : menus)
            wDestroyMenu(m, true);
        // The toolkit is initialised once and outlives the test, so a timer left registered could
        // fire in a later test's event loop with this screen's data.
        if (scr && scr->defaults_timer)
            KVDeleteTimerHandler(scr->defaults_timer);
        if (scr)
            wOptionsReleaseScreen(scr);
        chosen = nullptr;
        WmGlobalsTest::TearDown();
    }
    // Takes the inside of the defaults dictionary, for example "ScrollableMenus = YES;", and adds
    // the braces itself; with no argument the file holds an empty dictionary. The stream is a
    // temporary that closes at the end of its statement, so the file is complete before
    // wScreenInit runs.
    ManagedScreen *init(const std::string &entries = "")
    {
        std::ofstream(home->userDefaults("Corvane")) << "{" << entries << "}";
        scr = wScreenInit(DefaultScreen(dpy));
        wScreen = scr;
        // The vector is never deleted, so a screen made here stays reachable until the process
        // ends, even when the fixture that held it in scr is gone.
        static auto *screens = new std::vector<ManagedScreen *>;
        screens->push_back(scr);
        return scr;
    }
    // Position -1 appends, so the entries keep the order of texts and index i in a test is
    // texts[i]. The menu goes into menus for TearDown; one made without this helper has to be
    // added there by the test, unless a parent keeps it.
    Menu *make(const char *title, const std::vector<const char *> &texts)
    {
        Menu *m = wCreateMenu(scr, title, false);
        for (const char *t : texts)
            wAddMenuEntry(m, -1, t, record, nullptr);
        menus.push_back(m);
        return m;
    }
    // A submenu for entry index of parent (kept by the parent).
    Menu *cascade(Menu *parent, int index, const std::vector<const char *> &texts)
    {
        Menu *m = wCreateMenu(scr, nullptr, false);
        for (const char *t : texts)
            wAddMenuEntry(m, -1, t, record, nullptr);
        // The entry that opens it runs nothing of its own.
        parent->entries[index]->callback = nullptr;
        // From here on the entry's cascade field is an index into parent->cascades, the slot the
        // tear-off test reads to see which menu would open.
        wSetEntryCascade(parent, parent->entries[index], m);
        return m;
    }

    // Runs the event loop as the window manager would, for ms.
    void pump(int ms) { testkit::pumpEvents(dpy, ms); }
    // Checks the condition before each slice of 20 ms and once more after the last, so a change
    // made by the final slice still counts. The default 3000 ms gives at most 150 slices; a
    // timeout of 0 is a single check without pumping.
    bool pumpUntil(const std::function<bool()> &cond, int timeoutMs = 3000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (cond())
                return true;
            pump(20);
        }
        return cond();
    }
    // Screen -1 stands for the screen the pointer is on. XSync waits until the server has handled
    // the motion, but the events it causes stay queued until the test pumps or dispatches them.
    void motionTo(int x, int y)
    {
        XTestFakeMotionEvent(dpy, -1, x, y, 0);
        XSync(dpy, False);
    }
    // As with the motion, the server has handled the button when this returns while no handler has
    // run yet. Several calls in a row therefore build up a whole gesture in the queue.
    void button(unsigned b, bool down)
    {
        XTestFakeButtonEvent(dpy, b, down ? True : False, 0);
        XSync(dpy, False);
    }
    // Root point in the middle of entry i.
    void entryPoint(Menu *m, int i, int &x, int &y)
    {
        // With the frame at y 100, a title bar of 20 and entries 18 high, entry 2 gives 100 + 1 +
        // 20 + 36 + 9 = 166, the middle of the third entry. The menu must have been laid out, or
        // top_width and entry_height mean nothing yet.
        x = m->frame_x + 1 + 15;
        y = m->frame_y + 1 + (m->frame ? m->frame->top_width : 0) + i * m->entry_height +
            m->entry_height / 2;
    }
    // Asks both the menu's own flag and the server, so a flag that disagrees with the real window
    // shows up as a failure. IsViewable also needs the ancestors to be mapped, and the query is a
    // round trip, so earlier map requests have been handled by then.
    bool mapped(Menu *m)
    {
        XWindowAttributes a;
        return (m->flags & MENU_MAPPED) && XGetWindowAttributes(dpy, m->frame->core->window, &a) &&
               a.map_state == IsViewable;
    }
    // Nothing is pumped until the button is up again, so the press, both motions and the release
    // are all queued when the handlers start. The small detour before the exact point makes sure
    // of motion while the button is down, even when from and to are the same entry.
    void dragOnto(Menu *m, int from, int to, unsigned b = 1)
    {
        int x, y;
        entryPoint(m, from, x, y);
        motionTo(x, y);
        button(b, true);
        entryPoint(m, to, x, y);
        motionTo(x + 3, y - 2);
        motionTo(x, y);
        button(b, false);
        pump(200);
    }

    // Keys typed from a second connection once the window manager's loop
    // that reads them runs (its keyboard grab is then in place): a toolkit
    // timer set here fires from within that loop and lets the typing
    // thread go.
    struct Typist {
        std::thread thread;
        // Set by the timer on the main thread and polled by the typing thread, hence atomic.
        std::atomic<bool> ready{false};
        // Call this before the call that enters the window manager's loop, because that call
        // blocks until the keys arrive. The display name and the keys are copied into the thread,
        // as the caller's temporaries may be gone by the time it types; the object itself has to
        // stay, since the thread reads ready through it.
        void type(const std::string &display, std::vector<std::vector<KeySym>> keys)
        {
            KVAddTimerHandler(
                0, [](void *data) { static_cast<Typist *>(data)->ready = true; }, this);
            thread = std::thread([this, display, keys] {
                // If the loop hasn't run the timer within ten seconds the thread gives up without
                // typing, so the join in the destructor still comes to an end.
                if (!testkit::waitFor([this] { return ready.load(); }, 10000))
                    return;
                // The thread opens a connection of its own so that two threads don't use dpy at
                // the same time.
                Display *d = XOpenDisplay(display.c_str());
                if (!d)
                    return;
                for (const std::vector<KeySym> &chord : keys) {
                    // The keys of a chord go down in order and come up in reverse: for Shift and c
                    // that is Shift down, c down, c up, Shift up, so the letter is typed wholly
                    // under the modifier.
                    for (KeySym k : chord)
                        XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, 0);
                    for (auto k = chord.rbegin(); k != chord.rend(); ++k)
                        XTestFakeKeyEvent(d, XKeysymToKeycode(d, *k), False, 0);
                    XSync(d, False);
                }
                XCloseDisplay(d);
            });
        }
        // A std::thread destroyed while still joinable ends the program, and the thread also uses
        // this object. Waiting here means that closing the block around a Typist guarantees all
        // its typing is over before the test goes on.
        ~Typist()
        {
            if (thread.joinable())
                thread.join();
        }
    };

    std::optional<testkit::TempHome> home;
    // Null until init(). TearDown relies on that, and so does the state test, which makes the
    // screen on its first case only.
    ManagedScreen *scr = nullptr;
    std::vector<Menu *> menus;
    std::vector<std::string> runs;
};

// ---- the mouse ----

TEST_F(MenuTest, PressDragReleaseRunsTheEntryUnderTheRelease)
{
    init();
    Menu *m = make("Test", {"first", "second", "third"});
    wShowMenuAt(m, 100, 100, false);
    ASSERT_TRUE(mapped(m));
    EXPECT_EQ(m->frame_x, 100);
    EXPECT_EQ(m->frame_y, 100);
    // The press on "first" must not run it: only the entry under the release counts, and running
    // it closes the menu.
    dragOnto(m, 0, 2);
    EXPECT_EQ(runs, (std::vector<std::string>{"third"}));
    EXPECT_FALSE(mapped(m));
}

TEST_F(MenuTest, AClickOpensASubmenuThatStaysAndAClickInItRunsTheEntry)
{
    init();
    Menu *m = make("Test", {"one", "more", "two"});
    Menu *sub = cascade(m, 1, {"deep", "deeper"});
    wShowMenuAt(m, 100, 100, false);
    int x, y;
    entryPoint(m, 1, x, y);
    motionTo(x, y);
    button(1, true);
    button(1, false);
    pump(100);
    ASSERT_TRUE(mapped(sub));
    EXPECT_EQ(sub->parent, m);
    // Opening a submenu is not a choice, so nothing has been recorded yet.
    EXPECT_TRUE(runs.empty());
    // A click on the open submenu's entry closes it again.
    button(1, true);
    button(1, false);
    pump(100);
    EXPECT_FALSE(mapped(sub));
    EXPECT_TRUE(mapped(m));
    // Into the submenu and click there: the whole chain closes.
    button(1, true);
    button(1, false);
    pump(100);
    ASSERT_TRUE(mapped(sub));
    entryPoint(sub, 1, x, y);
    motionTo(x, y);
    button(1, true);
    button(1, false);
    pump(200);
    EXPECT_EQ(runs, (std::vector<std::string>{"deeper"}));
    EXPECT_FALSE(mapped(sub));
    EXPECT_FALSE(mapped(m));
}

// The release of a quick drag may have gone elsewhere before the loop took
// the pointer: the loop ends on the buttons being up, where the pointer is.
TEST_F(MenuTest, LoopsEndWhenTheReleaseWentElsewhere)
{
    init();
    Menu *m = make("Test", {"one", "two", "three"});
    wShowMenuAt(m, 100, 100, false);
    int x, y;
    entryPoint(m, 0, x, y);
    motionTo(x, y);
    button(1, true);
    entryPoint(m, 2, x, y);
    motionTo(x, y);
    button(1, false);
    XEvent press, release;
    // Both events are taken off the queue by hand and only the press is dispatched. The handler's
    // loop can then never read the release and has to learn from the pointer state that the button
    // is up.
    ASSERT_TRUE(testkit::waitFor(
        [&] { return XCheckTypedWindowEvent(dpy, m->menu->window, ButtonPress, &press); }));
    ASSERT_TRUE(testkit::waitFor([&] { return XCheckTypedEvent(dpy, ButtonRelease, &release); }));
    wDispatchEvent(&press);
    // The press carries the position of "one", yet the pointer already rests on "three" when the
    // handler looks.
    EXPECT_EQ(runs, (std::vector<std::string>{"three"}));

    // The same for a drag by the title.
    wShowMenuAt(m, 100, 100, false);
    motionTo(110, 100 + 1 + m->frame->top_width / 2);
    button(1, true);
    motionTo(150, 130);
    button(1, false);
    ASSERT_TRUE(testkit::waitFor([&] {
        return XCheckTypedWindowEvent(dpy, m->frame->titlebar->window, ButtonPress, &press);
    }));
    ASSERT_TRUE(testkit::waitFor([&] { return XCheckTypedEvent(dpy, ButtonRelease, &release); }));
    wDispatchEvent(&press);
    EXPECT_TRUE(m->flags & MENU_TORN_OFF);
    // The pointer went from 110 to 150 holding the title, so the frame moves by the same 40, from
    // 100 to 140.
    EXPECT_EQ(m->frame_x, 140);
    wCloseTornMenu(m);
}

TEST_F(MenuTest, DragEndingAwayFromTheMenusClosesThem)
{
    init();
    Menu *m = make("Test", {"one", "two"});
    wShowMenuAt(m, 100, 100, false);
    int x, y;
    entryPoint(m, 0, x, y);
    motionTo(x, y);
    button(1, true);
    // This point lies well clear of a two-entry menu at 100,100, so the release has no entry under
    // it.
    motionTo(600, 500);
    button(1, false);
    pump(100);
    EXPECT_FALSE(mapped(m));
    EXPECT_TRUE(runs.empty());
}

// One placement of the parent menu: wrap goes into the wrap_menus preference, nearRight puts the
// parent 20 pixels short of the right edge, and left is the side on which the submenus are then
// expected.
struct SideCase {
    const char *what;
    bool wrap;
    bool nearRight;
    bool left;
};

TEST_F(MenuTest, SubmenusOpenOnTheRightAndNearTheEdgeOnTheLeft)
{
    const SideCase cases[] = {
        {"room on the right", true, false, false},
        {"at the right edge, wrapping", true, true, true},
        {"at the right edge, not wrapping", false, true, false},
    };
    init();
    Menu *m = make("Test", {"one", "more"});
    Menu *sub = cascade(m, 1, {"a", "b", "further"});
    Menu *subsub = cascade(sub, 2, {"x"});
    // The position near the edge is worked out from the menu's width before the menu is first
    // shown, so the layouts have to be done by now.
    wLayoutMenu(m);
    wLayoutMenu(sub);
    wLayoutMenu(subsub);
    for (const SideCase &c : cases) {
        SCOPED_TRACE(c.what);
        wPreferences.wrap_menus = c.wrap;
        // On a screen 1024 wide a menu of width 80 goes to 1024 - 80 - 20 = 924, which leaves too
        // little room for a submenu on its right.
        int x = c.nearRight ? scr->scr_width - wMenuWidth(m) - 20 : 50;
        wShowMenuAt(m, x, 100, false);
        wSelectMenuEntry(m, 1);
        ASSERT_TRUE(mapped(sub));
        // The 2 is added to the width of whichever menu lies on the left. A parent at 50 with
        // width 80 puts the submenu at 132; to the left of a parent at 924, a submenu of width 60
        // goes to 862.
        if (c.left)
            EXPECT_EQ(sub->frame_x, m->frame_x - wMenuWidth(sub) - 2);
        else
            EXPECT_EQ(sub->frame_x, m->frame_x + wMenuWidth(m) + 2);
        wSelectMenuEntry(sub, 2);
        ASSERT_TRUE(mapped(subsub));
        if (c.left) // a submenu that opened leftwards opens its own leftwards
            EXPECT_EQ(subsub->frame_x, std::max(0, sub->frame_x - wMenuWidth(subsub) - 2));
        else
            EXPECT_EQ(subsub->frame_x, sub->frame_x + wMenuWidth(sub) + 2);
        // Beside the entry: the submenu's first entry level with it.
        EXPECT_EQ(sub->frame_y, m->frame_y + 1 * m->entry_height + m->frame->top_width);
        // Hiding the top menu has to take the whole chain with it, which also leaves nothing open
        // for the next case.
        wHideMenu(m);
        EXPECT_FALSE(mapped(sub));
        EXPECT_FALSE(mapped(subsub));
    }
}

// ---- the keyboard ----

struct KeyCase {
    const char *what;
    // The outer list is the sequence of strokes; the keys of an inner list are held down together.
    std::vector<std::vector<KeySym>> keys;
    std::vector<std::string> runs;
};

TEST_F(MenuTest, KeyboardTraversal)
{
    // The entries are apple, Banana, cherry, more, blue, with the submenu on "more". Letters match
    // without regard to case, so b goes to Banana, then blue, then round to Banana. Keypad End
    // lands on blue and two steps up reach cherry. End and Up select "more", Right enters the
    // submenu at "inner", and after Left one Down from "more" reaches blue.
    const KeyCase cases[] = {
        {"down from none takes the first", {{XK_Down}, {XK_Return}}, {"apple"}},
        {"up from none takes the last", {{XK_Up}, {XK_Return}}, {"blue"}},
        {"up on the first wraps to the last", {{XK_Home}, {XK_Up}, {XK_Return}}, {"blue"}},
        {"down on the last wraps to the first", {{XK_End}, {XK_Down}, {XK_Return}}, {"apple"}},
        {"keypad keys", {{XK_KP_End}, {XK_KP_Up}, {XK_KP_Up}, {XK_Return}}, {"cherry"}},
        {"a letter", {{XK_b}, {XK_Return}}, {"Banana"}},
        {"the same letter again", {{XK_b}, {XK_b}, {XK_Return}}, {"blue"}},
        {"the letter past the end back to the top",
         {{XK_b}, {XK_b}, {XK_b}, {XK_Return}},
         {"Banana"}},
        {"an upper-case letter", {{XK_Shift_L, XK_c}, {XK_Return}}, {"cherry"}},
        {"right into the submenu", {{XK_End}, {XK_Up}, {XK_Right}, {XK_Return}}, {"inner"}},
        {"left back to the parent",
         {{XK_End}, {XK_Up}, {XK_Right}, {XK_Left}, {XK_Down}, {XK_Return}},
         {"blue"}},
        {"escape ends without running", {{XK_Down}, {XK_Escape}}, {}},
    };
    init();
    Menu *m = make("Fruit", {"apple", "Banana", "cherry", "more", "blue"});
    cascade(m, 3, {"inner", "outer"});
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.what);
        runs.clear();
        {
            // The block ends the Typist, and so joins its thread, before runs is compared and
            // before the next case starts typing.
            Typist typist;
            typist.type(server.display(), c.keys);
            // With true as its last argument this call runs the traversal itself and returns when
            // that has ended, so the typing has to be arranged beforehand.
            wShowMenuAt(m, 200, 150, true);
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_FALSE(mapped(m));
        // Back at its place after the traversal.
        EXPECT_EQ(m->frame_x, 200);
    }
}

TEST_F(MenuTest, KeyboardTraversalBringsTheMenuOntoTheScreenAndBack)
{
    init();
    Menu *m = make("Fruit", {"apple", "Banana"});
    // Without wrapping the menu may stay where it is asked to go, here with only its leftmost 10
    // pixels on the screen.
    wPreferences.wrap_menus = 0;
    int x = scr->scr_width - 10;
    {
        Typist typist;
        typist.type(server.display(), {{XK_Down}, {XK_Escape}});
        // The traversal has the menu wholly on the screen while it runs.
        wShowMenuAt(m, x, 100, true);
    }
    EXPECT_EQ(m->frame_x, x);
}

// ---- tearing off ----

TEST_F(MenuTest, DraggingTheTitleTearsOffAndTheBrotherStandsIn)
{
    init();
    Menu *m = make("Top", {"one", "more"});
    // Made by hand because cascade() gives its menus no title, and this one is dragged by its
    // title bar.
    Menu *sub = wCreateMenu(scr, "Sub", false);
    wAddMenuEntry(sub, -1, "inner", record, nullptr);
    wSetEntryCascade(m, m->entries[1], sub);
    wShowMenuAt(m, 100, 100, false);
    wSelectMenuEntry(m, 1);
    ASSERT_TRUE(mapped(sub));
    int sx = sub->frame_x, sy = sub->frame_y;

    // The pointer takes hold 10 pixels in from the frame's left and top_width / 2 + 1 below its
    // top, and keeps that offset. Ending at sx + 50, sy + 40 it leaves the frame at sx + 40 and at
    // sy + 40 - top_width / 2 - 1.
    motionTo(sx + 10, sy + 1 + sub->frame->top_width / 2);
    button(1, true);
    motionTo(sx + 30, sy + 20);
    motionTo(sx + 50, sy + 40);
    button(1, false);
    pump(200);

    EXPECT_TRUE(sub->flags & MENU_TORN_OFF);
    EXPECT_EQ(sub->frame_x, sx + 40);
    EXPECT_EQ(sub->frame_y, sy + 40 - sub->frame->top_width / 2 - 1);
    ASSERT_TRUE(mapped(sub));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, sub->frame->right_button->window, &a));
    EXPECT_EQ(a.map_state, IsViewable); // the close button shows
    // The torn-off menu has left its parent's slot, and the brother is there to be opened from the
    // entry instead.
    EXPECT_EQ(m->cascades[m->entries[1]->cascade], sub->brother);

    // The parent opens the same submenu again: the brother.
    wSelectMenuEntry(m, 1);
    EXPECT_TRUE(mapped(sub->brother));
    EXPECT_TRUE(mapped(sub));
    wHideMenu(m);
    EXPECT_FALSE(mapped(sub->brother));
    EXPECT_TRUE(mapped(sub)); // torn off: only its close button closes it

    // The close button puts it back.
    int bx, by;
    Window child;
    // XTEST wants root coordinates, so a point 3 pixels inside the button is translated from the
    // button's own window.
    XTranslateCoordinates(dpy, sub->frame->right_button->window, DefaultRootWindow(dpy), 3, 3, &bx,
                          &by, &child);
    motionTo(bx, by);
    button(1, true);
    button(1, false);
    pump(200);
    EXPECT_FALSE(mapped(sub));
    EXPECT_FALSE(sub->flags & MENU_TORN_OFF);
    // With the original back in the slot, the entry opens it again instead of the brother.
    EXPECT_EQ(m->cascades[m->entries[1]->cascade], sub);
}

// ---- scrolling at the screen edges ----

TEST_F(MenuTest, MenuTallerThanTheScreenScrollsAtTheBottomEdge)
{
    init("ScrollableMenus = YES; MenuScrollSpeed = ultrafast;");
    std::vector<std::string> texts;
    for (int i = 0; i < 80; i++)
        texts.push_back("entry " + std::to_string(i));
    // The pointers are taken only when texts is complete: a vector that grows moves its strings,
    // and pointers into them would dangle.
    std::vector<const char *> ptrs;
    for (const std::string &t : texts)
        ptrs.push_back(t.c_str());
    Menu *m = make("Tall", ptrs);
    wLayoutMenu(m);
    // The test means something only if the menu really doesn't fit, whatever the screen size and
    // font.
    ASSERT_GT(wMenuHeight(m), scr->scr_height);
    wShowMenuAt(m, 100, 0, false);
    motionTo(150, scr->scr_height - 1);
    // The event is filled in by hand with just the type and the root position, the rest being
    // zero. The real pointer is moved to the same point, so that wMenuUnderPointer agrees with it.
    XEvent ev{};
    ev.xmotion.type = MotionNotify;
    ev.xmotion.x_root = 150;
    ev.xmotion.y_root = scr->scr_height - 1;
    ASSERT_EQ(wMenuUnderPointer(scr), m);
    wMenuScroll(m, &ev);
    // The whole menu comes up until its bottom is on the screen, no
    // further.
    int bottom = scr->scr_height - (wMenuHeight(m) + 2);
    // On a screen 768 high a menu of height 1500 stops at 768 - 1502 = -734. The extra 100 ms of
    // pumping that follows would show a menu that went on past that point.
    EXPECT_TRUE(pumpUntil([&] { return m->frame_y == bottom; }));
    pump(100);
    EXPECT_EQ(m->frame_y, bottom);
    EXPECT_EQ(m->frame_x, 100);
}

// ---- records ----

TEST_F(MenuTest, NewFontsLayTheMenusOutAgain)
{
    init();
    Menu *m = make("Test", {"one", "a longer entry"});
    wShowMenuAt(m, 100, 100, false);
    int height = m->entry_height, width = wMenuWidth(m);
    // Kept so that the screen can have its own font back before the bigger one is freed.
    ManagedFont *old = scr->menu_entry_font;
    ManagedFont *bigger = wLoadFont(dpy, "-*-*-medium-r-normal--24-*");
    ASSERT_NE(bigger, nullptr);
    ASSERT_GT(bigger->height, old->height);
    scr->menu_entry_font = bigger;
    wRefreshMenus(scr, WREFRESH_MENU_FONT);
    // An entry is 6 pixels higher than its font.
    EXPECT_EQ(m->entry_height, bigger->height + 6);
    EXPECT_GT(m->entry_height, height);
    EXPECT_GT(wMenuWidth(m), width);
    EXPECT_EQ(m->brother->entry_height, m->entry_height);
    // Two entries of height 30 under a title bar of 20 make 20 + 60 - 1 = 79: the last entry is
    // one pixel short. The frame has to follow the entries, not just the menu's own record.
    EXPECT_EQ(m->frame->core->height, m->frame->top_width + 2 * m->entry_height - 1);
    scr->menu_entry_font = old;
    wFreeFont(dpy, bigger);
}

TEST_F(MenuTest, NewTitleFontKeepsTheEntriesBelowTheTitleBar)
{
    init();
    Menu *m = make("Test", {"one", "two"});
    wShowMenuAt(m, 100, 100, false);
    int top = m->frame->top_width;
    ManagedFont *old = scr->menu_title_font;
    ManagedFont *bigger = wLoadFont(dpy, "-*-*-medium-r-normal--24-*");
    ASSERT_NE(bigger, nullptr);
    scr->menu_title_font = bigger;
    wRefreshMenus(scr, WREFRESH_MENU_TITLE_FONT);
    EXPECT_GT(m->frame->top_width, top);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, m->menu->window, &a));
    // The entries' window is a child of the frame, so its y is measured from the frame's top. If
    // it stayed at the old value, the higher title bar would overlap the first entry.
    EXPECT_EQ(a.y, m->frame->top_width);
    EXPECT_EQ(wMenuHeight(m), m->frame->top_width + 2 * m->entry_height - 1);
    ASSERT_TRUE(XGetWindowAttributes(dpy, m->frame->right_button->window, &a));
    EXPECT_NE(a.map_state, IsViewable); // not torn off: no close button
    scr->menu_title_font = old;
    // Laying out with the old font must bring back the old height, and it also comes before bigger
    // is freed.
    wRefreshMenus(scr, WREFRESH_MENU_TITLE_FONT);
    EXPECT_EQ(m->frame->top_width, top);
    wFreeFont(dpy, bigger);
}

TEST_F(MenuTest, EmptyMenuShowsItsTitleOnly)
{
    init();
    Menu *m = make("Nothing", {});
    wShowMenuAt(m, 10, 10, false);
    ASSERT_TRUE(mapped(m));
    // With no entries there is no last entry to be one pixel short, so the height is top_width
    // itself and not top_width - 1.
    EXPECT_EQ(wMenuHeight(m), m->frame->top_width);
    EXPECT_EQ(m->frame->core->height, m->frame->top_width);
}

TEST_F(MenuTest, EntriesAddedRemovedAndSharedWithTheBrother)
{
    init();
    Menu *m = make("Test", {"a", "c"});
    // Inserting at 1 moves "c" from 1 to 2, and its order field has to move along with it.
    wAddMenuEntry(m, 1, "b", record, nullptr);
    ASSERT_EQ(m->entry_no, 3);
    EXPECT_STREQ(m->entries[1]->text, "b");
    EXPECT_EQ(m->entries[2]->order, 2);
    EXPECT_EQ(m->brother->entry_no, 3);
    // This compares the array pointers: the brother uses the very same entries, not copies. The
    // count is a field of its own in each menu, which is why it is checked on both after adding
    // and after removing.
    EXPECT_EQ(m->brother->entries, m->entries);
    // Adding to a brother is refused.
    EXPECT_EQ(wAddMenuEntry(m->brother, -1, "x", record, nullptr), nullptr);
    wRemoveMenuEntry(m, 0);
    ASSERT_EQ(m->entry_no, 2);
    EXPECT_STREQ(m->entries[0]->text, "b");
    EXPECT_EQ(m->entries[0]->order, 0);
    EXPECT_EQ(m->brother->entry_no, 2);
}

// ---- the state domain ----

struct StateCase {
    const char *what;
    // Pasted as it stands into the property list, so the escaped quotes are part of the value; the
    // last case leaves them out to get an array instead of a string.
    const char *value;
    bool restored;
    int x, y; // where, when restored (-1: the right or bottom edge rule)
};

TEST_F(MenuTest, TornOffMenusStateRestoredOrRefused)
{
    const StateCase cases[] = {
        {"a position", "\"120,80\"", true, 120, 80},
        {"far left comes to 0", "\"-5000,80\"", true, 0, 80},
        {"above the top comes to 0", "\"120,-40\"", true, 120, 0},
        {"beyond the right edge", "\"9000,80\"", true, -1, 80},
        {"a number and a word", "\"12,abc\"", false, 0, 0},
        {"not a string", "(1, 2)", false, 0, 0},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The first case writes the file before init(), so the screen already starts with it;
        // later cases keep the screen and only swap the state. The temporary stream is closed at
        // the end of the statement, so the file is complete when it is read.
        std::ofstream(home->userDefaults("KVState"))
            << "{Menus = {SwitchMenu = " << c.value << ";};}";
        if (!scr)
            init();
        // The state from before is released ahead of its replacement, as the pointer is about to
        // be overwritten.
        if (scr->session_state)
            PLRelease(scr->session_state);
        scr->session_state = PLGetProplistWithPath(home->userDefaults("KVState").c_str());
        ASSERT_NE(scr->session_state, nullptr);
        // A refused value is reported on stderr, so the output is captured around the restore
        // alone.
        testing::internal::CaptureStderr();
        wRestoreMenusState(scr);
        std::string err = testing::internal::GetCapturedStderr();
        Menu *m = scr->switch_menu;
        if (!c.restored) {
            EXPECT_NE(err.find("bad value in menus state info:Position"), std::string::npos) << err;
            // The switch menu may not exist, or may be left closed from an earlier case; either is
            // right as long as it isn't mapped.
            EXPECT_TRUE(!m || !(m->flags & MENU_MAPPED));
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(mapped(m));
        EXPECT_TRUE(m->flags & MENU_TORN_OFF);
        // On a screen 1024 wide a menu of width 150 asked to go to 9000 ends at 1024 - 152 = 872,
        // its right side just on the screen.
        int wantX = c.x >= 0 ? c.x : scr->scr_width - (wMenuWidth(m) + 2);
        EXPECT_EQ(m->frame_x, wantX);
        EXPECT_EQ(m->frame_y, c.y);
        // A menu left open here would make the refused cases after it look restored.
        wCloseTornMenu(m);
    }
}

TEST_F(MenuTest, TornOffMenusStateSaved)
{
    init();
    if (scr->session_state)
        PLRelease(scr->session_state);
    // The state starts with a key that has nothing to do with menus, to show that saving changes
    // its own part and leaves the rest alone.
    scr->session_state = PLGetProplistWithDescription("{Other = kept;}");
    Menu *list = wOpenWindowListMenu(scr, 300, 300, false);
    ASSERT_NE(list, nullptr);
    wTearOffMenu(list);
    wMoveMenu(list, 40, 50, true);
    wSaveMenusState(scr);
    // Describes the state afresh at each call, since saving changes it. The description is
    // allocated for the caller, so it is copied into a string and freed.
    auto text = [&] {
        char *d = PLGetDescription(scr->session_state);
        std::string t = d;
        free(d);
        return t;
    };
    EXPECT_NE(text().find("SwitchMenu = \"40,50\""), std::string::npos) << text();
    EXPECT_NE(text().find("Other = kept"), std::string::npos) << text();
    // Nothing torn off: the Menus entry goes.
    wCloseTornMenu(list);
    wSaveMenusState(scr);
    EXPECT_EQ(text().find("Menus"), std::string::npos) << text();
}

// ---- the workspace menu ----

TEST_F(MenuTest, WorkspaceMenuNewDestroyAndIndicators)
{
    init();
    Menu *m = wMakeWorkspaceMenu(scr, true);
    ASSERT_NE(m, nullptr);
    menus.push_back(m);
    // The screen has to know the menu, because the steps below expect it to follow new, shown and
    // destroyed workspaces without another update call from the test.
    scr->workspace_menu = m;
    wUpdateWorkspaceMenu(scr, m);
    // Two commands and then one entry for each workspace, so workspace n is at index n + 2.
    ASSERT_EQ(m->entry_no, 3);
    EXPECT_STREQ(m->frame->title, "Workspaces");
    EXPECT_STREQ(m->entries[0]->text, "New");
    EXPECT_STREQ(m->entries[1]->text, "Destroy Last");
    EXPECT_STREQ(m->entries[2]->text, "Workspace 1");
    EXPECT_TRUE(m->entries[2]->flags & MENU_ENTRY_INDICATOR_ON);
    EXPECT_FALSE(m->entries[1]->flags & MENU_ENTRY_ENABLED); // the last is shown

    wShowMenuAt(m, 100, 100, false);
    dragOnto(m, 2, 0); // New
    ASSERT_EQ(scr->workspace_count, 2);
    EXPECT_EQ(scr->current_workspace, 1);
    ASSERT_EQ(m->entry_no, 4);
    EXPECT_STREQ(m->entries[3]->text, "Workspace 2");
    EXPECT_FALSE(m->entries[2]->flags & MENU_ENTRY_INDICATOR_ON);
    EXPECT_TRUE(m->entries[3]->flags & MENU_ENTRY_INDICATOR_ON);

    // Running an entry closed the menu, so it is shown again before each further choice.
    wShowMenuAt(m, 100, 100, false);
    dragOnto(m, 0, 2); // back to the first
    EXPECT_EQ(scr->current_workspace, 0);
    // "Destroy Last" can be chosen only while the last workspace isn't the one shown, so going
    // back to the first enables it.
    EXPECT_TRUE(m->entries[1]->flags & MENU_ENTRY_ENABLED);
    wShowMenuAt(m, 100, 100, false);
    dragOnto(m, 0, 1); // Destroy Last
    EXPECT_EQ(scr->workspace_count, 1);
    EXPECT_EQ(m->entry_no, 3);
}

TEST_F(MenuTest, WorkspaceRenamedInPlace)
{
    init();
    Menu *m = wMakeWorkspaceMenu(scr, true);
    menus.push_back(m);
    scr->workspace_menu = m;
    wUpdateWorkspaceMenu(scr, m);
    wShowMenuAt(m, 100, 100, false);
    int x, y;
    entryPoint(m, 2, x, y);
    motionTo(x, y);
    {
        Typist typist;
        // The rename loop runs inside wDispatchEvent further down and ends on Return, so the
        // typing has to be arranged before that.
        typist.type(server.display(), {{XK_p}, {XK_l}, {XK_a}, {XK_n}, {XK_s}, {XK_Return}});
        // Control and a click on the entry edit it in place.
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), True, 0);
        button(1, true);
        button(1, false);
        // Control is up again before the event is dispatched, and the typing waits for the rename
        // loop, so the letters arrive without a modifier.
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), False, 0);
        XSync(dpy, False);
        XEvent ev;
        // The queued press still carries the Control state the server recorded when the button
        // went down, though the key has since been released.
        ASSERT_TRUE(testkit::waitFor(
            [&] { return XCheckTypedWindowEvent(dpy, m->menu->window, ButtonPress, &ev); }));
        wDispatchEvent(&ev);
    }
    // The typed letters replace the old name "Workspace 1" as a whole rather than being added to
    // it.
    EXPECT_STREQ(scr->workspaces[0]->name, "plans");
    EXPECT_STREQ(m->entries[2]->text, "plans");
}

// ---- the window menu ----

// A managed window as the window menu sees it: a record with a frame.
struct FakeWindow {
    ClientWindow window;
    FrameWindow frame;
    CoreWindow core;
    // The window points to the frame and the frame to the core, all inside this object, so it must
    // not be copied or moved. Everything not set here is zero: no title, no flags, workspace 0.
    // The title bar of 20 below y 50 ends at 70, the height at which the tests ask for the menu.
    FakeWindow(ManagedScreen *scr, int x, int width)
    {
        memset(&window, 0, sizeof window);
        memset(&frame, 0, sizeof frame);
        memset(&core, 0, sizeof core);
        core.width = width;
        core.height = 100;
        frame.core = &core;
        frame.top_width = 20;
        frame.screen = scr;
        window.screen = scr;
        window.frame = &frame;
        window.frame_x = x;
        window.frame_y = 50;
    }
};

// The fields before enabled are copied into the fake window one by one; enabled then follows the
// menu's order, from "(Un)Maximize" at 0 to "Kill" at 9.
struct EnabledCase {
    const char *what;
    uint32_t attributes;
    unsigned protocols;
    char *instance;
    unsigned flags3;
    std::vector<bool> enabled; // the ten entries
};

TEST_F(MenuTest, WindowMenuEntriesEnabledByTheWindow)
{
    static char test[] = "test";
    // The plain window lacks Hide (3), Attributes (7) and Close (8). A class name and the delete
    // protocol bring back 7 and 8; an open inspector and the not-closable attribute take them away
    // again. The last case loses Miniaturize (1), Shade (2) and, being omnipresent, Move To (6).
    const EnabledCase cases[] = {
        {"a plain window",
         0,
         0,
         nullptr,
         0,
         {true, true, true, false, true, true, true, false, false, true}},
        {"with a class and WM_DELETE_WINDOW",
         0,
         WPROTO_DELETE_WINDOW,
         test,
         0,
         {true, true, true, false, true, true, true, true, true, true}},
        {"not closable, inspector open",
         WATTR_NO_CLOSABLE,
         WPROTO_DELETE_WINDOW,
         test,
         WFLAG3_HAS_INSPECTOR,
         {true, true, true, false, true, true, true, false, false, true}},
        {"neither miniaturizable nor shadeable, omnipresent",
         WATTR_NO_MINIATURIZABLE | WATTR_NO_SHADEABLE | WATTR_OMNIPRESENT,
         0,
         nullptr,
         0,
         {true, false, false, false, true, true, false, false, false, true}},
    };
    init();
    for (const EnabledCase &c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow fake(scr, 100, 300);
        fake.window.window_flags = c.attributes;
        fake.window.protocols = c.protocols;
        fake.window.wm_instance = c.instance;
        fake.window.flags3 = c.flags3;
        wShowWindowMenu(&fake.window, 250, 70, false);
        Menu *m = scr->window_menu;
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->entry_no, 10);
        ASSERT_TRUE(mapped(m));
        for (int i = 0; i < 10; i++) {
            EXPECT_EQ((m->entries[i]->flags & MENU_ENTRY_ENABLED) != 0, c.enabled[i])
                << m->entries[i]->text;
            // The same menu serves whichever window it was last asked for, so its entries have to
            // be pointed at the new window at each showing.
            EXPECT_EQ(m->entries[i]->clientdata, &fake.window);
        }
        // The fake window ends with this round of the loop, so the menu that refers to it is
        // closed first.
        wCloseWindowMenu(scr);
        EXPECT_FALSE(mapped(m));
        fake.window.wm_instance = nullptr;
    }
    const char *texts[] = {"(Un)Maximize", "Miniaturize", "(Un)Shade",     "Hide",  "Hide Others",
                           "Select",       "Move To",     "Attributes...", "Close", "Kill"};
    // Closing the menu doesn't destroy it, so its entries can still be read after the loop.
    for (int i = 0; i < 10; i++)
        EXPECT_STREQ(scr->window_menu->entries[i]->text, texts[i]);
}

TEST_F(MenuTest, WindowMenuPlacedOnTheFrameAndASecondRequestCloses)
{
    init();
    // The frames span 100 to 400 and 500 to 800, so the pointer positions below fall near the left
    // edge, near the right edge and in the middle of a frame.
    FakeWindow first(scr, 100, 300), second(scr, 500, 300);
    wShowWindowMenu(&first.window, 105, 70, false);
    Menu *m = scr->window_menu;
    int w = wMenuWidth(m);
    // The menu is centred on the pointer but kept within the frame, which needs a menu narrower
    // than the frame. With a width of 200, a pointer at 105 would give 5 and becomes 100, one at
    // 390 would give 290 and becomes 200, and one at 650 gives 550 unchanged.
    ASSERT_LT(w, 300);
    EXPECT_EQ(m->frame_x, 100); // left edges aligned
    EXPECT_EQ(m->frame_y, 70);
    // The current workspace's entry of "Move To" is disabled.
    ASSERT_NE(scr->workspace_submenu, nullptr);
    ASSERT_EQ(scr->workspace_submenu->entry_no, 1);
    EXPECT_FALSE(scr->workspace_submenu->entries[0]->flags & MENU_ENTRY_ENABLED);

    // Asked again for the same window: closed.
    wShowWindowMenu(&first.window, 105, 70, false);
    EXPECT_FALSE(mapped(m));
    wShowWindowMenu(&first.window, 390, 70, false);
    EXPECT_EQ(m->frame_x, 400 - w); // right edges aligned
    // For another window: moved there.
    wShowWindowMenu(&second.window, 650, 70, false);
    EXPECT_TRUE(mapped(m));
    EXPECT_EQ(m->frame_x, 650 - w / 2);
    EXPECT_EQ(m->entries[0]->clientdata, &second.window);
    wCloseWindowMenu(scr);

    // A second workspace, renamed: the list follows the next time.
    wCreateWorkspace(scr);
    wRenameWorkspace(scr, 1, "mail");
    wShowWindowMenu(&first.window, 250, 70, false);
    ASSERT_EQ(scr->workspace_submenu->entry_no, 2);
    EXPECT_STREQ(scr->workspace_submenu->entries[1]->text, "mail");
    EXPECT_TRUE(scr->workspace_submenu->entries[1]->flags & MENU_ENTRY_ENABLED);
    wCloseWindowMenu(scr);
    wDestroyWorkspace(scr, 1);
    // Destroying the workspace shortens the submenu at once, without the window menu being shown
    // again.
    EXPECT_EQ(scr->workspace_submenu->entry_no, 1);
}

// ---- the window list ----

TEST_F(MenuTest, WindowListTextsFollowTitlesWorkspacesAndStates)
{
    init();
    wCreateWorkspace(scr);
    wRenameWorkspace(scr, 1, "mail");
    FakeWindow one(scr, 100, 300), two(scr, 500, 300), skipped(scr, 10, 100);
    // The frame's title is a plain char pointer, so the texts live in writable arrays that last as
    // long as the test.
    char t1[] = "editor", t2[] = "terminal", t3[] = "skipped";
    one.frame.title = t1;
    two.frame.title = t2;
    skipped.frame.title = t3;
    two.frame.workspace = 1;
    skipped.window.window_flags = WATTR_SKIP_WINDOW_LIST;
    for (FakeWindow *f : {&one, &two, &skipped})
        wWindowListAppend(scr, &f->window);

    Menu *list = wOpenWindowListMenu(scr, 400, 300, false);
    ASSERT_NE(list, nullptr);
    menus.push_back(list);
    EXPECT_STREQ(list->frame->title, "Windows");
    ASSERT_EQ(list->entry_no, 2);
    // Looks an entry up by its window rather than by index, so the checks don't depend on the
    // order of the list. It searches afresh each time and gives null when the window isn't listed.
    auto entryFor = [&](ClientWindow *wwin) -> MenuEntry * {
        for (int i = 0; i < list->entry_no; i++)
            if (list->entries[i]->clientdata == wwin)
                return list->entries[i];
        return nullptr;
    };
    ASSERT_NE(entryFor(&one.window), nullptr);
    EXPECT_STREQ(entryFor(&one.window)->text, "editor");
    EXPECT_STREQ(entryFor(&one.window)->rtext, "Workspace 1");
    EXPECT_STREQ(entryFor(&two.window)->rtext, "mail");
    // Centred on the pointer, the title bar under it.
    EXPECT_EQ(list->frame_x, 400 - wMenuWidth(list) / 2);
    EXPECT_EQ(list->frame_y, 300 - list->frame->top_width / 2);

    char renamed[] = "editor - notes";
    one.frame.title = renamed;
    // The record is changed first and the list told afterwards, as it takes the new text from the
    // window at that moment.
    wWindowListUpdate(scr, &one.window, WLIST_TITLE_CHANGED);
    EXPECT_STREQ(entryFor(&one.window)->text, "editor - notes");
    one.frame.workspace = 1;
    wWindowListUpdate(scr, &one.window, WLIST_WORKSPACE_CHANGED);
    EXPECT_STREQ(entryFor(&one.window)->rtext, "mail");
    wRenameWorkspace(scr, 1, "post");
    // Renaming a workspace reaches the list by itself, with no update call for the window.
    EXPECT_STREQ(entryFor(&one.window)->rtext, "post");
    two.window.flags |= WFLAG_SHADED;
    wWindowListUpdate(scr, &two.window, WLIST_STATE_CHANGED);
    MenuEntry *e = entryFor(&two.window);
    EXPECT_TRUE(e->flags & MENU_ENTRY_INDICATOR_ON);
    // The kind of indicator is a small number packed into the entry's flags, so it is masked out
    // and shifted down before being compared.
    EXPECT_EQ((e->flags & MENU_ENTRY_KIND_MASK) >> MENU_ENTRY_KIND_SHIFT, (unsigned)MI_SHADED);
    two.window.window_flags |= WATTR_OMNIPRESENT;
    wWindowListUpdate(scr, &two.window, WLIST_STATE_CHANGED);
    // An omnipresent window belongs to no single workspace, so there is no name to show on the
    // right.
    EXPECT_EQ(entryFor(&two.window)->rtext, nullptr);

    // A window going away leaves the list.
    wWindowListUnlink(scr, &two.window);
    wWindowListUpdate(scr, &two.window, WLIST_REMOVED);
    EXPECT_EQ(list->entry_no, 1);
    EXPECT_EQ(entryFor(&two.window), nullptr);

    // A second request closes the open list.
    EXPECT_EQ(wOpenWindowListMenu(scr, 400, 300, false), nullptr);
    EXPECT_FALSE(mapped(list));
    // The fake windows are locals of this test, while the screen is still used in TearDown, so
    // they are taken out of its window list before they go.
    wWindowListUnlink(scr, &one.window);
    wWindowListUnlink(scr, &skipped.window);
    wWindowListUpdate(scr, &one.window, WLIST_REMOVED);
}

} // namespace
