// Monitors: the arithmetic of the monitor lists, and the real window
// manager on a server whose RandR monitors the test sets and takes away:
// placement and maximizing on the second monitor, and windows carried
// over when their monitor goes.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "client/window.h"
#include "core/monitors.h"
#include "core/screen.h"

namespace {

using testkit::ClientSpec;
using testkit::Geometry;
using testkit::TestClient;

// ---- the arithmetic ----

const MonitorRect sideBySide[] = {{0, 0, 800, 600}, {800, 0, 800, 600}};
// A taller second monitor placed lower: a gap under the first one.
const MonitorRect staggered[] = {{0, 0, 800, 600}, {800, 100, 1024, 768}};

// The count stands apart from the list so that a case can pass a real array as an empty list.
struct PointCase {
    const char *name;
    const MonitorRect *list;
    int count;
    int x, y;
    int expected;
};

TEST(MonitorArithmetic, TheMonitorOfAPointHoldsItOrIsTheNearest)
{
    // Points on both sides of the shared edge, then points outside. (100, 800) is 201 rows below
    // the first staggered monitor and 700 columns left of the second, so 40401 beats 490000 and
    // index 0 wins. The extreme case has distances near 2^31, whose squares must still compare
    // correctly; the lowest int is written as a subtraction because 2147483648 itself does not fit
    // an int.
    const PointCase cases[] = {
        {"left", sideBySide, 2, 10, 10, 0},
        {"right", sideBySide, 2, 1599, 599, 1},
        {"first column of the right", sideBySide, 2, 800, 0, 1},
        {"last column of the left", sideBySide, 2, 799, 0, 0},
        {"far left of everything", sideBySide, 2, -5000, 300, 0},
        {"far right of everything", sideBySide, 2, 99999, 300, 1},
        {"below the left, far from the right", staggered, 2, 100, 800, 0},
        {"below the gap nearer the right", staggered, 2, 790, 860, 1},
        {"extreme numbers", sideBySide, 2, -2147483647 - 1, 2147483647, 0},
        {"empty list", sideBySide, 0, 0, 0, -1},
    };
    for (const PointCase &c : cases)
        EXPECT_EQ(wMonitorIndexAt(c.list, c.count, c.x, c.y), c.expected) << c.name;
}

// Each case runs against the two side-by-side monitors, whose shared edge is at x = 800.
struct RectCase {
    const char *name;
    int x, y, width, height;
    int expected;
};

TEST(MonitorArithmetic, TheMonitorOfAWindowIsTheOneItOverlapsMost)
{
    // A 300 wide window at x = 700 has 100 columns on the left and 200 on the right, so 10000
    // against 20000 pixels gives index 1. At 200 wide both shares are 10000 and the first wins.
    // The huge window covers both monitors completely, another tie. The two off-monitor cases
    // share no pixel and are decided by their centres.
    const RectCase cases[] = {
        {"inside the left", 100, 100, 200, 100, 0},
        {"more on the right", 700, 100, 300, 100, 1},
        {"more on the left", 650, 100, 200, 100, 0},
        {"equal parts go to the first", 700, 100, 200, 100, 0},
        {"off every monitor, nearest the right", 2000, 100, 100, 100, 1},
        {"off every monitor above the left", 100, -500, 100, 100, 0},
        {"huge window", -100000, -100000, 200000, 200000, 0},
    };
    for (const RectCase &c : cases)
        EXPECT_EQ(wMonitorIndexForRect(sideBySide, 2, c.x, c.y, c.width, c.height), c.expected)
            << c.name;
    // With no monitors the overlap loop finds nothing and the nearest-point search passes on its
    // -1.
    EXPECT_EQ(wMonitorIndexForRect(sideBySide, 0, 0, 0, 10, 10), -1);
}

TEST(MonitorArithmetic, NormalizingClipsDropsEmptiesAndClonesAndPutsThePrimaryFirst)
{
    // primary is an index into raw, expectedPrimary one into the result: 0 when the primary
    // monitor or its clone survived, else -1.
    struct Case {
        const char *name;
        std::vector<MonitorRect> raw;
        int primary;
        std::vector<MonitorRect> expected;
        int expectedPrimary;
    };
    // The screen is 1600x600. {1500, 500, 400, 300} would end at 1900 and 800, so 100x100 of it is
    // left. In the clone case the primary is the dropped second entry, and its role passes to
    // index 0. In the case with empties, raw index 3 is the sole survivor and ends as index 0. In
    // the last case the primary itself is dropped, which gives -1.
    const Case cases[] = {
        {"already clean",
         {{0, 0, 800, 600}, {800, 0, 800, 600}},
         -1,
         {{0, 0, 800, 600}, {800, 0, 800, 600}},
         -1},
        {"primary second goes first",
         {{0, 0, 800, 600}, {800, 0, 800, 600}},
         1,
         {{800, 0, 800, 600}, {0, 0, 800, 600}},
         0},
        {"cloned outputs are one monitor",
         {{0, 0, 800, 600}, {0, 0, 800, 600}},
         1,
         {{0, 0, 800, 600}},
         0},
        {"clipped to the screen",
         {{-100, -50, 400, 300}, {1500, 500, 400, 300}},
         -1,
         {{0, 0, 300, 250}, {1500, 500, 100, 100}},
         -1},
        {"empty and outside ones dropped",
         {{0, 0, 0, 600}, {0, 0, 800, -1}, {5000, 0, 100, 100}, {0, 0, 800, 600}},
         3,
         {{0, 0, 800, 600}},
         0},
        {"nothing left", {{0, 0, 0, 0}, {-500, -500, 100, 100}}, 0, {}, -1},
    };
    for (const Case &c : cases) {
        // A copy, because the function rewrites the list in place while the table is const.
        std::vector<MonitorRect> list = c.raw;
        int primary = c.primary;
        int count = wMonitorsNormalize(list.data(), (int)list.size(), &primary, 1600, 600);
        // Fatal, since the loop below indexes the expected list by this count.
        ASSERT_EQ(count, (int)c.expected.size()) << c.name;
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(list[i].x, c.expected[i].x) << c.name << " #" << i;
            EXPECT_EQ(list[i].y, c.expected[i].y) << c.name << " #" << i;
            EXPECT_EQ(list[i].width, c.expected[i].width) << c.name << " #" << i;
            EXPECT_EQ(list[i].height, c.expected[i].height) << c.name << " #" << i;
        }
        EXPECT_EQ(primary, c.expectedPrimary) << c.name;
    }
}

// ---- the manager's arithmetic ----

TEST(MonitorReachability, AWindowIsKeptReachableOnTheNearestMonitor)
{
    // A short monitor on the left and a tall one on the right: the root
    // below the left one shows on no monitor.
    MonitorRect list[] = {{0, 0, 800, 300}, {800, 0, 800, 600}};
    // Needs no display: these four fields are set and the rest stays zero. The monitors point to
    // an array on the stack, so this screen must not reach wMonitorsUpdate, which reallocates the
    // list.
    ManagedScreen scr{};
    scr.scr_width = 1600;
    scr.scr_height = 600;
    scr.monitors = list;
    scr.monitor_count = 2;
    // ex and ey are the position after the call, moved is its return value.
    struct Case {
        const char *name;
        int x, y, width, height;
        int ex, ey;
        bool moved;
    };
    // For the 200x100 windows the limits lie at half their size. Under the left monitor y becomes
    // 300 - 50 - 1 = 249, which leaves 51 rows visible; right of everything x becomes 1600 - 100 -
    // 1 = 1499, which leaves 101 columns; above, y becomes -50 and the lower half shows. A window
    // across both monitors is left where it is.
    const Case cases[] = {
        {"on the left", 100, 100, 200, 100, 100, 100, false},
        {"on the right", 1000, 400, 200, 100, 1000, 400, false},
        {"across the two", 700, 200, 200, 100, 700, 200, false},
        {"under the left, where no monitor is", 100, 400, 200, 100, 100, 300 - 50 - 1, true},
        {"right of everything", 5000, 100, 200, 100, 1600 - 100 - 1, 100, true},
        {"above the left", 100, -500, 200, 100, 100, -50, true},
        {"left of everything, tiny", -900, 100, 10, 10, -20, 100, true},
    };
    // The position goes in and comes out through x and y, so each case works on its own copies.
    for (const Case &c : cases) {
        int x = c.x, y = c.y;
        EXPECT_EQ(wKeepWindowReachable(&scr, &x, &y, c.width, c.height), c.moved) << c.name;
        EXPECT_EQ(x, c.ex) << c.name;
        EXPECT_EQ(y, c.ey) << c.name;
    }
    // One monitor as large as the screen: the rule of the whole screen.
    MonitorRect whole = {0, 0, 1600, 600};
    scr.monitors = &whole;
    scr.monitor_count = 1;
    // Nearly the spot that was out of reach under the short left monitor: with one monitor 600
    // high, y = 400 is accepted.
    int x = 100, y = 400;
    EXPECT_FALSE(wKeepWindowReachable(&scr, &x, &y, 200, 100));
    // y keeps its 400, so this checks the horizontal limit alone.
    x = 1595;
    EXPECT_TRUE(wKeepWindowReachable(&scr, &x, &y, 200, 100));
    EXPECT_EQ(x, 1600 - 100 - 1);
}

// ---- the window manager on two monitors ----

// Sets a RandR monitor named name on the test's connection. The first
// monitor takes the server's one output (it then replaces the monitor the
// server makes for it); the others have no output.
bool setMonitor(Display *dpy, const char *name, int x, int y, int width, int height,
                bool withOutput, bool primary = false)
{
    Window root = DefaultRootWindow(dpy);
    XRRScreenResources *res = XRRGetScreenResources(dpy, root);
    // The output is looked up even for a monitor that will not use it, so a server without any
    // output fails here, before anything is changed.
    if (!res || res->noutput < 1) {
        if (res)
            XRRFreeScreenResources(res);
        return false;
    }
    // The outputs array is allocated together with the structure, so the number given here must
    // cover what is stored in it below.
    XRRMonitorInfo *info = XRRAllocateMonitor(dpy, withOutput ? 1 : 0);
    info->name = XInternAtom(dpy, name, False);
    info->primary = primary;
    info->x = x;
    info->y = y;
    info->width = width;
    info->height = height;
    // The physical size in millimetres, at four pixels to the millimetre: 800 pixels give 200.
    info->mwidth = width / 4;
    info->mheight = height / 4;
    if (withOutput)
        info->outputs[0] = res->outputs[0];
    XRRSetMonitor(dpy, root, info);
    XRRFreeMonitors(info);
    XRRFreeScreenResources(res);
    // Waits until the server has handled the request, so a caller can count the monitors or start
    // the window manager right away.
    XSync(dpy, False);
    return true;
}

// Counts active monitors, the same question that readRandrMonitors asks; 0 when the server gives
// no list.
int monitorCount(Display *dpy)
{
    int n = 0;
    XRRMonitorInfo *m = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &n);
    if (m)
        XRRFreeMonitors(m);
    return n;
}

// Position and size as text for failure messages, such as "800,0 798x598".
std::string describe(const Geometry &g)
{
    return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
           std::to_string(g.height);
}

// Inside the rectangle (frame border aside).
bool inside(const Geometry &g, int x, int y, int width, int height)
{
    // Touching the edge still counts as inside. The unsigned sizes are cast first, or a negative x
    // would turn the sum into a huge unsigned number.
    return g.x >= x && g.y >= y && g.x + (int)g.width <= x + width &&
           g.y + (int)g.height <= y + height;
}

// Fixture for the tests with a real manager on a 1600x600 server. The usual order is: set the
// monitors, start the manager with its settings, map clients, drive them with fake input and wait
// for the frames. The monitors belong to the server, so they outlast a restart of the manager
// within a test.
class MonitorsWm : public testkit::ClientWmTest {
  protected:
    testkit::XvfbOptions serverOptions() override
    {
        testkit::XvfbOptions o;
        o.width = 1600;
        o.height = 600;
        return o;
    }

    void SetUp() override
    {
        // Runs first because the lines after it already use the display connection.
        testkit::ClientWmTest::SetUp();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        // Parks the pointer in the bottom right corner, so that it starts from a known place away
        // from the windows the tests map.
        move(1590, 590);
    }

    // Two monitors side by side, 800x600 each, the left one primary.
    void twoMonitors()
    {
        ASSERT_TRUE(setMonitor(dpy, "LEFT", 0, 0, 800, 600, true, true));
        ASSERT_TRUE(setMonitor(dpy, "RIGHT", 800, 0, 800, 600, false));
        // Exactly two shows that LEFT has replaced the server's own monitor; a third one would
        // cover the same root and upset the expected positions.
        ASSERT_EQ(monitorCount(dpy), 2);
    }

    void button(unsigned number, bool down)
    {
        XTestFakeButtonEvent(dpy, number, down ? True : False, 0);
        XSync(dpy, False);
    }

    // The geometry display: a window-manager window on the root, mapped,
    // with a border of 1, that holds no client.
    Window mappedGeometryDisplay()
    {
        // Nothing names this window, so it is found by its looks. A window can vanish between the
        // listing and the query, hence the test of the result.
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable ||
                !a.override_redirect || a.border_width != 1 || a.c_class != InputOutput)
                continue;
            Window r, p, *children = nullptr;
            unsigned n = 0;
            XQueryTree(dpy, w, &r, &p, &children, &n);
            if (children)
                XFree(children);
            // A frame contains its client's window and so has children; the geometry display has
            // none.
            if (n == 0)
                return w;
        }
        // None lets a waiting caller ask again until the window is mapped.
        return None;
    }

    // Moves to absolute root coordinates and waits until the server has done it, so later input
    // starts from the new place.
    void move(int x, int y)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
        XSync(dpy, False);
    }
    // Sends a press and a release to whichever window has the focus or a grab, so a test focuses
    // its client before it calls this.
    void tap(KeySym sym)
    {
        KeyCode code = XKeysymToKeycode(dpy, sym);
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        XSync(dpy, False);
    }

    // Describes a client that asks for a fixed place. USPosition and USSize mark position and size
    // as the user's own choice, so that the manager takes them instead of placing the window
    // itself. Window and hints carry the same numbers.
    static ClientSpec at(int x, int y, unsigned width = 200, unsigned height = 100)
    {
        ClientSpec spec;
        spec.x = x;
        spec.y = y;
        spec.width = width;
        spec.height = height;
        XSizeHints hints = testkit::sizeHints(USPosition | USSize);
        hints.x = x;
        hints.y = y;
        hints.width = (int)width;
        hints.height = (int)height;
        spec.normalHints = hints;
        return spec;
    }

    // Maps the client and waits until the manager has taken it over. The check is EXPECT because
    // ASSERT can't be used in a function that returns a value.
    std::unique_ptr<TestClient> managed(const ClientSpec &spec)
    {
        auto c = mapClient(spec);
        EXPECT_TRUE(testkit::waitManaged(*c)) << "not managed";
        return c;
    }

    // Focus by the pointer (semiauto focus mode), the pointer left inside.
    void focusByPointer(const TestClient &c)
    {
        // Aims at the middle of the client, then waits until the focus has really arrived; a key
        // tapped earlier would go to another window. It relies on a manager started with FocusMode
        // = semiauto.
        int x, y;
        ASSERT_TRUE(testkit::rootPositionOf(dpy, c.window(), x, y));
        XWindowAttributes a = c.attributes();
        move(x + a.width / 2, y + a.height / 2);
        ASSERT_TRUE(testkit::waitFor([&] {
            Window w = None;
            int revert;
            XGetInputFocus(dpy, &w, &revert);
            return w == c.window();
        }));
    }

    // Polls until the frame's geometry satisfies ok. g keeps the last geometry read, so a failure
    // message can show where the frame ended up.
    bool waitFrame(const TestClient &c, const std::function<bool(const Geometry &)> &ok,
                   Geometry &g)
    {
        return testkit::waitFor(
            [&] { return testkit::frameGeometryOf(dpy, c.window(), g) && ok(g); });
    }
};

TEST_F(MonitorsWm, MaximizingFillsTheMonitorOfTheWindow)
{
    twoMonitors();
    // F9 maximizes both ways and F10 vertically; a second tap of the same key restores the window.
    ASSERT_TRUE(startWith("{FocusMode = semiauto; MaximizeKey = F9; VMaximizeKey = F10;}"));
    struct Case {
        const char *name;
        int x, y;
        KeySym key;
        int ex, ey, ew, eh; // expected frame; -1 for x or width: the window's own
    };
    // 798 and 598 leave one pixel on each side for the frame's border: 800 - 2 and 600 - 2. The
    // window at x = 700 is 240 wide, so about 100 columns lie on the left monitor and 140 on the
    // right, and the right one is filled. The vertical case must keep its own x and width, given
    // as -1.
    const Case cases[] = {
        {"both ways on the right", 1000, 150, XK_F9, 800, 0, 798, 598},
        {"both ways on the left", 100, 150, XK_F9, 0, 0, 798, 598},
        {"across the edge, mostly right", 700, 150, XK_F9, 800, 0, 798, 598},
        {"vertically on the right", 1000, 150, XK_F10, -1, 0, -1, 598},
    };
    for (const Case &c : cases) {
        auto client = managed(at(c.x, c.y, 240, 160));
        Geometry before;
        // Taken before the key is pressed: it supplies the values for -1 and is what the second
        // tap must bring back.
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, client->window(), before)) << c.name;
        focusByPointer(*client);
        tap(c.key);
        int ew = c.ew < 0 ? (int)before.width : c.ew;
        int ex = c.ex < 0 ? before.x : c.ex;
        Geometry g;
        EXPECT_TRUE(waitFrame(
            *client,
            [&](const Geometry &f) {
                return f.x == ex && f.y == c.ey && (int)f.width == ew && (int)f.height == c.eh;
            },
            g))
            << c.name << ": " << describe(g);
        tap(c.key); // back to where it was
        EXPECT_TRUE(waitFrame(
            *client,
            [&](const Geometry &f) {
                return f.x == before.x && f.y == before.y && f.width == before.width &&
                       f.height == before.height;
            },
            g))
            << c.name << " restored: " << describe(g);
        // Gone before the next case, so that no earlier window can take the focus or the key.
        client->destroy();
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
    }
}

TEST_F(MonitorsWm, NewWindowsArePlacedOnTheMonitorUnderThePointer)
{
    twoMonitors();
    struct Case {
        const char *name;
        const char *mode;
    };
    const Case cases[] = {{"cascade", "cascade"}, {"smart", "smart"}, {"random", "random"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The placement mode is set at start-up here, so each round needs a fresh manager. In the
        // first round none is running yet.
        if (wm.running()) {
            ASSERT_EQ(stopWm(), 0);
        }
        ASSERT_TRUE(startWith(std::string("{WindowPlacement = ") + c.mode +
                              "; WindowPlaceOrigin = (0, 0);}"));
        // px and py place the pointer; mx is the left edge of the monitor that has to receive the
        // window.
        struct Where {
            int px, py;
            int mx;
        };
        std::vector<std::unique_ptr<TestClient>> clients;
        // Right, left, right again: a manager that stuck to one monitor, or to the one used last,
        // would fail at one of the three.
        for (Where w : {Where{1200, 300, 800}, Where{300, 300, 0}, Where{1500, 50, 800}}) {
            // Before mapping, since the pointer's place at that moment chooses the monitor.
            move(w.px, w.py);
            ClientSpec spec; // no position of its own
            spec.width = 300;
            spec.height = 200;
            clients.push_back(managed(spec));
            Geometry g;
            // The whole frame has to fit on the monitor, not just its corner.
            EXPECT_TRUE(waitFrame(
                *clients.back(), [&](const Geometry &f) { return inside(f, w.mx, 0, 800, 600); },
                g))
                << "pointer at " << w.px << "," << w.py << ": " << describe(g);
        }
        clients.clear();
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
    }
}

TEST_F(MonitorsWm, WindowsOfAMonitorThatGoesMoveOntoOneThatRemains)
{
    twoMonitors();
    ASSERT_TRUE(startWith("{FocusMode = semiauto; MaximizeKey = F9;}"));
    // Three windows start on the right monitor, each testing something else: plain keeps its
    // offset, corner reaches to 1800 and 680 and has to be pulled in, maximized has to be fitted
    // again. The fourth, left, must not move at all.
    auto plain = managed(at(1000, 200, 200, 100));
    auto corner = managed(at(1500, 480, 300, 200)); // partly off the screen
    auto left = managed(at(100, 100, 200, 100));
    auto maximized = managed(at(900, 50, 240, 160));
    focusByPointer(*maximized);
    tap(XK_F9);
    Geometry g;
    // Makes sure the window fills the right monitor before that monitor goes; otherwise the later
    // check would prove nothing.
    ASSERT_TRUE(waitFrame(
        *maximized, [](const Geometry &f) { return f.x == 800 && f.width == 798; }, g))
        << describe(g);
    Geometry leftBefore, plainBefore;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, left->window(), leftBefore));
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, plain->window(), plainBefore));
    move(100, 500); // out of the way, on the monitor that stays

    // Monitors are named by atoms, so this is the one that twoMonitors made. The root keeps its
    // 1600x600 size; only the list of monitors shrinks.
    XRRDeleteMonitor(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "RIGHT", False));
    XSync(dpy, False);
    ASSERT_EQ(monitorCount(dpy), 1);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));

    // Whatever state they were in, all three must still be managed and lie wholly on the monitor
    // that is left.
    for (TestClient *c : {plain.get(), corner.get(), maximized.get()}) {
        EXPECT_TRUE(testkit::isManaged(dpy, c->window()));
        EXPECT_TRUE(waitFrame(
            *c, [](const Geometry &f) { return inside(f, 0, 0, 800, 600); }, g))
            << describe(g);
    }
    // The offset within the monitor is kept: a frame 200 from the left edge of the right monitor,
    // at x = 1000, goes to 200 on the left one, so x drops by 800 and y stays.
    EXPECT_TRUE(waitFrame(
        *plain,
        [&](const Geometry &f) { return f.x == plainBefore.x - 800 && f.y == plainBefore.y; }, g))
        << "keeps its offset: " << describe(g);
    // Still maximized, now to the size of the remaining monitor: 800 - 2 by 600 - 2.
    EXPECT_TRUE(waitFrame(
        *maximized, [](const Geometry &f) { return f.x == 0 && f.width == 798 && f.height == 598; },
        g))
        << "fills the monitor that remains: " << describe(g);
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, left->window(), g));
    EXPECT_EQ(describe(g), describe(leftBefore)) << "a window of the monitor that stays stays";

    // Restored, it comes back on the monitor that remains.
    focusByPointer(*maximized);
    // The geometry saved before maximizing lay near x = 900, on the monitor that has gone, so
    // restoring must move it as well as shrink it.
    tap(XK_F9);
    EXPECT_TRUE(waitFrame(
        *maximized, [](const Geometry &f) { return f.width < 798 && inside(f, 0, 0, 800, 600); },
        g))
        << describe(g);
    // All four windows still have their frames.
    EXPECT_EQ(testkit::framedWindowCount(dpy), 4);
}

TEST_F(MonitorsWm, MonitorsAddedWhileRunningAreFollowed)
{
    // Started before any monitor is set, so the manager first sees the server's single 1600x600
    // monitor.
    ASSERT_TRUE(startWith("{FocusMode = semiauto; MaximizeKey = F9;}"));
    auto first = managed(at(1000, 150, 240, 160));
    focusByPointer(*first);
    tap(XK_F9);
    Geometry g;
    // 1598 is the full 1600 less the border on both sides, the state that has to change once the
    // monitors are split.
    ASSERT_TRUE(waitFrame(
        *first, [](const Geometry &f) { return f.width == 1598; }, g))
        << "one monitor, the whole screen: " << describe(g);

    // Now with the manager running, so the new list can reach it through the server's events
    // alone.
    twoMonitors();
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // Its monitor was replaced: it fills one of the new ones.
    EXPECT_TRUE(waitFrame(
        *first, [](const Geometry &f) { return (f.x == 0 || f.x == 800) && f.width == 798; }, g))
        << describe(g);

    // A window mapped after the change shows that the new list is also used for later requests,
    // not just for refitting the old window.
    auto second = managed(at(1100, 200, 240, 160));
    focusByPointer(*second);
    tap(XK_F9);
    EXPECT_TRUE(waitFrame(
        *second, [](const Geometry &f) { return f.x == 800 && f.width == 798; }, g))
        << describe(g);
}

TEST_F(MonitorsWm, TheGeometryDisplayShowsOnTheMonitorOfTheMovedWindow)
{
    twoMonitors();
    struct Case {
        // The value of MoveDisplay for this round.
        const char *mode;
        // Where the display must be, from its size w x h (border included).
        std::function<bool(int x, int y, int w, int h)> ok;
    };
    // The right monitor starts at x = 800, so the corner display belongs at (801, 1), one pixel
    // in. Centred, a display 100 wide would be at 800 + 350 = 1150. The floating one may go
    // anywhere from 801 on, as long as its right edge stays at 1597 or less.
    const Case cases[] = {
        {"Corner", [](int x, int y, int, int) { return x == 801 && y == 1; }},
        {"Center",
         [](int x, int y, int w, int h) { return x == 800 + (800 - w) / 2 && y == (600 - h) / 2; }},
        {"Floating", [](int x, int, int w, int) { return x >= 801 && x + w <= 1600 - 3; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // The display mode is part of the settings given at start, so the manager of the previous
        // round is stopped first.
        if (wm.running()) {
            ASSERT_EQ(stopWm(), 0);
        }
        ASSERT_TRUE(startWith(
            std::string("{OpaqueMove = YES; DoubleClickTime = 1; MoveDisplay = ") + c.mode + ";}"));
        auto client = managed(at(1200, 200, 300, 150));
        Geometry f;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, client->window(), f));
        int title = testkit::titleHeightOf(dpy, client->window());
        // A point on the title bar: 100 pixels in from the left, and down past the one-pixel
        // border to the middle of the title's height.
        int px = f.x + 100, py = f.y + 1 + title / 2;
        move(px, py);
        // The button goes down and stays down through two motions, which makes it a drag and not a
        // click.
        button(1, true);
        move(px + 10, py + 10);
        move(px + 40, py + 30);
        Window display = None;
        // Asked repeatedly, since the display is mapped some time after the motion.
        ASSERT_TRUE(testkit::waitFor([&] { return (display = mappedGeometryDisplay()) != None; }));
        Geometry g;
        EXPECT_TRUE(testkit::waitFor([&] {
            // X reports the size without the border, so 2 is added for one pixel on each side.
            return testkit::geometryOf(dpy, display, g) &&
                   c.ok(g.x, g.y, (int)g.width + 2, (int)g.height + 2);
        })) << describe(g);
        // Let go after the checks, because the display is looked at while the drag is still going
        // on.
        button(1, false);
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        client->destroy();
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
    }
}

TEST_F(MonitorsWm, AWindowKeptInsideIsKeptOnAMonitorNotInTheRootBetweenThem)
{
    // The left monitor covers the top half only: below it no monitor shows.
    ASSERT_TRUE(setMonitor(dpy, "LEFT", 0, 0, 800, 300, true, true));
    // This one is 600 high and the left one 300, so the root at x below 800 and y from 300 on is
    // shown by no monitor.
    ASSERT_TRUE(setMonitor(dpy, "RIGHT", 800, 0, 800, 600, false));
    // The second argument holds per-window settings; the entry's name matches the instance name
    // given to the client below, so the option applies to this window.
    ASSERT_TRUE(startWith("", "{ stray = { KeepInsideScreen = Yes; }; }"));
    ClientSpec spec = at(100, 400, 200, 100);
    spec.instance = "stray";
    auto c = managed(spec);
    Geometry g;
    // The client asked for y = 400. Its frame must start above 290 and end below 10, so that some
    // of it shows on the 300 high left monitor.
    EXPECT_TRUE(waitFrame(
        *c, [](const Geometry &f) { return f.y < 300 - 10 && f.y + (int)f.height > 10; }, g))
        << describe(g);
    // A request to go there again is kept on the monitor too; its x is
    // taken as asked (give or take the border).
    c->configure(150, 450, 200, 100);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // The x limits around 150 show that the new request was handled, as the window was at about
    // 100 before, while its y of 450 must again be brought up onto the monitor.
    EXPECT_TRUE(waitFrame(
        *c, [&](const Geometry &f) { return f.x >= 148 && f.x <= 151 && f.y < 300 - 10; }, g))
        << describe(g);
}

TEST_F(MonitorsWm, FullScreenCoversTheMonitorOfTheWindowAndFollowsItWhenItGoes)
{
    twoMonitors();
    ASSERT_TRUE(startWith());
    auto c = managed(at(1000, 150, 240, 160));
    Geometry before;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), before));
    // Asks for the state as a client does once its window is mapped: a message about the window,
    // sent to the root with the substructure masks so that the window manager receives it.
    // Changing the property directly would not be a request.
    auto fullScreen = [&](long action) {
        XEvent ev;
        // Clears the fields not set below; data.l[2] stays 0, which means that no second state is
        // to be changed.
        memset(&ev, 0, sizeof ev);
        ev.xclient.type = ClientMessage;
        ev.xclient.window = c->window();
        ev.xclient.message_type = testkit::atom(dpy, "_NET_WM_STATE");
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = action; // 0 remove, 1 add
        ev.xclient.data.l[1] = (long)testkit::atom(dpy, "_NET_WM_STATE_FULLSCREEN");
        // Marks the request as coming from a normal application.
        ev.xclient.data.l[3] = 1;
        XSendEvent(dpy, DefaultRootWindow(dpy), False,
                   SubstructureNotifyMask | SubstructureRedirectMask, &ev);
        XSync(dpy, False);
    };
    // Builds a test for an exact frame. The inner function copies the four numbers, since the
    // parameters are gone by the time waitFrame calls it.
    auto covers = [](int x, int y, int w, int h) {
        return [=](const Geometry &f) {
            return f.x == x && f.y == y && (int)f.width == w && (int)f.height == h;
        };
    };
    fullScreen(1);
    Geometry g;
    // Exactly 800x600, not the 798x598 of a maximized window: full screen leaves no room for a
    // border.
    EXPECT_TRUE(waitFrame(*c, covers(800, 0, 800, 600), g)) << describe(g);

    // Removed while the window is full screen, so it has to be fitted to the left monitor without
    // leaving that state.
    XRRDeleteMonitor(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "RIGHT", False));
    XSync(dpy, False);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_TRUE(waitFrame(*c, covers(0, 0, 800, 600), g)) << "on the monitor left: " << describe(g);

    fullScreen(0);
    // The old size must come back, but not the old place: x = 1000 was on the deleted monitor, so
    // any position wholly on the left one will do.
    EXPECT_TRUE(waitFrame(
        *c,
        [&](const Geometry &f) {
            return f.width == before.width && f.height == before.height &&
                   inside(f, 0, 0, 800, 600);
        },
        g))
        << "back in its frame on the monitor left: " << describe(g);
}

// A server without RandR: Xinerama (or the screen) gives the one monitor,
// and nothing is said about the missing extension.
class NoRandrWm : public MonitorsWm {
  protected:
    // Keeps the 1600x600 size of the parent fixture. Without RandR the monitors can't be set, so
    // tests of this class do without twoMonitors.
    testkit::XvfbOptions serverOptions() override
    {
        testkit::XvfbOptions o = MonitorsWm::serverOptions();
        o.extraArgs = {"-extension", "RANDR", "+xinerama"};
        return o;
    }
};

TEST_F(NoRandrWm, WithoutRandrTheWholeScreenIsTheMonitorAndNothingIsSaid)
{
    ASSERT_TRUE(startWith("{FocusMode = semiauto; MaximizeKey = F9;}"));
    auto c = managed(at(1000, 150, 240, 160));
    focusByPointer(*c);
    tap(XK_F9);
    Geometry g;
    // The whole 1600x600 screen less the border, even though the window stood in the right half:
    // there is one monitor, not two.
    EXPECT_TRUE(waitFrame(
        *c, [](const Geometry &f) { return f.x == 0 && f.width == 1598 && f.height == 598; }, g))
        << describe(g);
    // Lets the manager finish its work first, so that its output is complete when it is searched.
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // The searched words are part of the line that Xlib prints when a client uses an extension the
    // server lacks. Both streams are checked, and the full text is shown on failure.
    for (const std::string &text : {wm.out(), wm.err()})
        EXPECT_EQ(text.find("missing on display"), std::string::npos) << text;
}

} // namespace
