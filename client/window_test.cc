// Client windows under the real window manager on a private server:
// managing at start-up and at map time, withdrawal and destruction, the
// gravity and configure-request arithmetic, size hints, Motif and GNUstep
// decorations, transients, the attributes domain, restart, exit and a
// killed window manager, hostile properties and a stress run. The size
// arithmetic is also checked directly.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <unistd.h>

#include <algorithm>
#include <random>

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include "client/framewin.h"
#include "client/window.h"
#include "core/screen.h"

namespace {

using testkit::ClientSpec;
using testkit::Geometry;
using testkit::TestClient;

// ---- the arithmetic, directly ----

struct ConstrainCase {
    // Names the case in a failure report through SCOPED_TRACE. Rows are filled by position, so the
    // field order here and the column order of the table must change together.
    const char *what;
    // The hint bits the case is about. The test adds PMinSize and PMaxSize to them, so the minimum
    // and maximum columns count in each row and have to hold sensible limits even where a row
    // tests something else.
    long flags;
    int minW, minH, maxW, maxH, baseW, baseH, incW, incH;
    // The smallest ratio comes first as x and y, then the largest ratio. They matter only in rows
    // that carry PAspect; the other rows fill them with ones.
    int minAx, minAy, maxAx, maxAy;
    // The size asked for, then the size expected after all limits have been applied.
    int width, height, wantW, wantH;
};

// Calls the size arithmetic with hand-made hints, without a server or a window manager, so a
// failure here points at the calculation and not at event handling.
TEST(WindowConstrainSize, Table)
{
    // Increments count from the base when there is one: (57 - 2) / 10 gives 5 steps, so 2 + 50 =
    // 52, where the minimum of 5 would have given 55. Without a base they count from the minimum:
    // 33 - 7 = 26 gives 2 steps, so 27. For a broken ratio the side with the larger aspect number
    // is kept and the other follows: 400x100 under a largest ratio of 2:1 becomes 400x200, but
    // under 1:2 it becomes 50x100. In the last row the width ends at its maximum and the height at
    // its minimum.
    const ConstrainCase cases[] = {
        {"increments from the base", PResizeInc | PBaseSize, 5, 5, 2048, 1536, 2, 4, 10, 20, 1, 1,
         1, 1, 57, 90, 52, 84},
        {"increments from the minimum", PResizeInc | PMinSize, 7, 9, 2048, 1536, 0, 0, 10, 10, 1, 1,
         1, 1, 33, 33, 27, 29},
        {"below the minimum", PMinSize, 100, 50, 2048, 1536, 0, 0, 1, 1, 1, 1, 1, 1, 20, 20, 100,
         50},
        {"above the maximum", PMaxSize, 5, 5, 300, 200, 0, 0, 1, 1, 1, 1, 1, 1, 900, 900, 300, 200},
        {"wider than the largest ratio, x above y", PAspect, 5, 5, 2048, 1536, 0, 0, 1, 1, 1, 1, 2,
         1, 400, 100, 400, 200},
        {"wider than the largest ratio, x below y", PAspect, 5, 5, 2048, 1536, 0, 0, 1, 1, 1, 4, 1,
         2, 400, 100, 50, 100},
        {"narrower than the smallest ratio, x above y", PAspect, 5, 5, 2048, 1536, 0, 0, 1, 1, 2, 1,
         4, 1, 100, 400, 100, 50},
        {"narrower than the smallest ratio, x below y", PAspect, 5, 5, 2048, 1536, 0, 0, 1, 1, 1, 2,
         1, 1, 100, 400, 200, 400},
        {"huge aspect values do not wrap", PAspect, 5, 5, 32767, 32767, 0, 0, 1, 1, 32767, 1, 32767,
         1, 30000, 30000, 32767, 5},
    };
    for (const ConstrainCase &c : cases) {
        SCOPED_TRACE(c.what);
        XSizeHints hints{};
        // Minimum and maximum are switched on for each row, so a ratio or increment result is also
        // held to the limits. The height of 5 in the last row comes from this.
        hints.flags = c.flags | PMinSize | PMaxSize;
        hints.min_width = c.minW, hints.min_height = c.minH;
        hints.max_width = c.maxW, hints.max_height = c.maxH;
        hints.base_width = c.baseW, hints.base_height = c.baseH;
        hints.width_inc = c.incW, hints.height_inc = c.incH;
        hints.min_aspect.x = c.minAx, hints.min_aspect.y = c.minAy;
        hints.max_aspect.x = c.maxAx, hints.max_aspect.y = c.maxAy;
        // A zeroed record is enough here because only the hints are filled in. The hints live on
        // the stack and are merely pointed to, so this record must not be handed to
        // wWindowDestroy, which frees what a record owns.
        ClientWindow cw{};
        cw.normal_hints = &hints;
        // The size is passed in and out through the same two variables, so the request is copied
        // first and the table row stays as it was.
        int w = c.width, h = c.height;
        wWindowConstrainSize(&cw, &w, &h);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
    }
}

// West and north give -1, the middle gives 0, east and south give 1. Static and Forget gravity
// have no side, so both factors are 0 for them, as for the centre.
TEST(WindowGravity, Factors)
{
    struct {
        int gravity, fx, fy;
    } cases[] = {{NorthWestGravity, -1, -1}, {NorthGravity, 0, -1},   {NorthEastGravity, 1, -1},
                 {WestGravity, -1, 0},       {CenterGravity, 0, 0},   {StaticGravity, 0, 0},
                 {ForgetGravity, 0, 0},      {EastGravity, 1, 0},     {SouthWestGravity, -1, 1},
                 {SouthGravity, 0, 1},       {SouthEastGravity, 1, 1}};
    for (auto &c : cases) {
        // Nine lies outside the range of -1 to 1, so a factor the function forgot to write would
        // show up as a failure even where 0 is expected.
        int fx = 9, fy = 9;
        wWindowGravityFactors(c.gravity, &fx, &fy);
        EXPECT_EQ(fx, c.fx) << c.gravity;
        EXPECT_EQ(fy, c.fy) << c.gravity;
    }
}

// Checks the correction of a frame's place with plain numbers. The screen record is zeroed except
// for its size, which is all this test gives the function to work with.
TEST(WindowReachable, OffScreenFramesComeBack)
{
    ManagedScreen scr{};
    scr.scr_width = 1024, scr.scr_height = 768;
    // A 200 wide frame lost beyond the right edge comes back at 1024 - 100 - 1 = 923, half of it
    // showing; lost on the left it comes to -100. A frame of 10 at 1014 lands at 1024 - 20 - 1 =
    // 1003, so for such a small one 20 stands in for the half. The two axes are corrected
    // independently: the second row keeps its y of 100.
    struct {
        int x, y, w, h, wantX, wantY;
        // The expected return value. It is false just in the row whose place comes back unchanged.
        bool moved;
    } cases[] = {{100, 100, 200, 100, 100, 100, false},
                 {-300, 100, 200, 100, -100, 100, true},
                 {2000, 5000, 200, 100, 923, 717, true},
                 {-15, -15, 10, 10, -20, -20, true},
                 {1014, 758, 10, 10, 1003, 747, true}};
    for (auto &c : cases) {
        int x = c.x, y = c.y;
        EXPECT_EQ(wKeepWindowReachable(&scr, &x, &y, c.w, c.h), c.moved);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
    }
}

// ---- under the window manager ----

class ManagedWindowTest : public testkit::ClientWmTest {
  protected:
    // Describes a client that asks for an exact place. The tests compare frame positions to the
    // pixel, so the place is given twice: as the window's own geometry and in the size hints,
    // marked as chosen by the user.
    ClientSpec at(int x, int y, unsigned w = 200, unsigned h = 100)
    {
        ClientSpec s;
        s.x = x, s.y = y, s.width = w, s.height = h;
        // USPosition says that the user chose the position, which keeps the window manager from
        // placing the window by its own rules. Tests that need more hints add their flags to this
        // set with |= and must not overwrite it.
        XSizeHints hints = testkit::sizeHints(USPosition);
        hints.x = x, hints.y = y;
        s.normalHints = hints;
        return s;
    }
    // Polls until the frame's top-level window stands at the given root position. A window without
    // a readable frame counts as not there yet, so this can be called before the frame exists; it
    // gives false once the time is up.
    bool frameAt(Window w, int x, int y, int timeoutMs = 5000)
    {
        return testkit::waitFor(
            [&] {
                Geometry g;
                return testkit::frameGeometryOf(dpy, w, g) && g.x == x && g.y == y;
            },
            timeoutMs);
    }
    // Reads the frame once, without waiting, and drops the success flag. Call it for a window
    // known to be framed, after waitManaged or a similar wait, or the numbers mean nothing.
    Geometry frameOf(Window w)
    {
        Geometry g;
        testkit::frameGeometryOf(dpy, w, g);
        return g;
    }
    // The window's own geometry. X reports the position relative to the parent, so x and y are
    // root coordinates only for a window lying on the root; for a framed client the tests use just
    // its size and border.
    Geometry geometry(Window w)
    {
        Geometry g;
        testkit::geometryOf(dpy, w, g);
        return g;
    }
};

// Follows one window through a full life under the manager: framed with both bars, then handed
// back on a normal exit with the position, size and border it came with.
TEST_F(ManagedWindowTest, MapRequestFramesTheWindowAndExitGivesItBack)
{
    ASSERT_TRUE(startWith());
    ClientSpec spec = at(100, 100);
    spec.borderWidth = 1;
    auto c = mapClient(spec);
    ASSERT_TRUE(testkit::waitManaged(*c));
    Geometry f = frameOf(c->window());
    EXPECT_EQ(f.x, 100); // border 1: the frame's border takes the client's place
    EXPECT_EQ(f.y, 100);
    EXPECT_EQ(f.width, 200u);
    int th = testkit::titleHeightOf(dpy, c->window());
    EXPECT_GT(th, 0);
    // The frame is as high as the title bar, the client's 100 and the resize bar together. The
    // title height depends on the font, so it is measured and not written as a number.
    EXPECT_EQ(f.height, unsigned(th) + 100u + RESIZEBAR_HEIGHT);
    // The client's own border is taken off while it is framed. The check after the exit expects it
    // to be 1 again.
    EXPECT_EQ(geometry(c->window()).border, 0u);
    EXPECT_EQ(testkit::framedWindowCount(dpy), 1);

    // The expected value is a clean exit status. The clients are given back before the process
    // ends, so the checks that follow only have to wait for the reparenting to show.
    EXPECT_EQ(stopWm(), 0);
    ASSERT_TRUE(testkit::waitOnRoot(dpy, c->window()));
    Geometry g = geometry(c->window());
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 100);
    EXPECT_EQ(g.width, 200u);
    EXPECT_EQ(g.height, 100u);
    EXPECT_EQ(g.border, 1u);
    EXPECT_TRUE(testkit::isMapped(dpy, c->window()));
    EXPECT_EQ(testkit::framedWindowCount(dpy), 0);
}

// Builds one window of each kind before the window manager starts and checks which of them it
// takes over: those that are mapped and not override-redirect. The others stay on the root until
// they are mapped.
TEST_F(ManagedWindowTest, WindowsThatExistAtStartUp)
{
    TestClient mapped(dpy, at(50, 60));
    mapped.map();
    TestClient unmapped(dpy, at(300, 60));
    TestClient withdrawn(dpy, at(300, 300));
    // This one is unmapped and also carries a WM_STATE of Withdrawn, as a client leaves behind
    // after withdrawing. The property must not cause it to be framed or shown.
    withdrawn.setProperty(testkit::raw32("WM_STATE", "WM_STATE", {WithdrawnState, 0}));
    // Menus and tooltips use override-redirect to stay out of a window manager's hands. The window
    // is mapped, so only this flag keeps it from being framed at start-up.
    TestClient override_(dpy, [] {
        ClientSpec s;
        s.overrideRedirect = true;
        return s;
    }());
    override_.map();
    ClientSpec w = at(600, 60);
    XWMHints hints{};
    hints.flags = StateHint;
    hints.initial_state = WithdrawnState;
    w.wmHints = hints;
    TestClient hintedWithdrawn(dpy, w);
    hintedWithdrawn.map();
    // All the windows above have to exist on the server before the manager looks for them, so the
    // requests are forced through first.
    XSync(dpy, False);

    ASSERT_TRUE(startWith());
    // Mapped with an initial state of Withdrawn, it is still shown.
    EXPECT_TRUE(testkit::waitManaged(hintedWithdrawn));
    ASSERT_TRUE(testkit::waitManaged(mapped));
    EXPECT_TRUE(frameAt(mapped.window(), 51, 61)); // no border: the frame sits one further
    // The windows managed at start-up have been waited for by now, so these parents are read after
    // the scan has done its work on the others.
    EXPECT_EQ(testkit::parentOf(dpy, unmapped.window()), root);
    EXPECT_EQ(testkit::parentOf(dpy, withdrawn.window()), root);
    EXPECT_FALSE(testkit::isMapped(dpy, withdrawn.window()));
    EXPECT_EQ(testkit::parentOf(dpy, override_.window()), root);

    // Mapped later, the unmapped one is managed at map time.
    unmapped.map();
    EXPECT_TRUE(testkit::waitManaged(unmapped));
    // The three are the mapped window, the one with the Withdrawn hint and the one mapped just
    // now.
    EXPECT_EQ(testkit::framedWindowCount(dpy), 3);

    // An input-only window has nothing to frame: it is mapped as asked.
    XSetWindowAttributes none{};
    // X refuses an input-only window with a border or a depth other than zero, hence the two zeros
    // after the size.
    Window inputOnly =
        XCreateWindow(dpy, root, 5, 5, 50, 50, 0, 0, InputOnly, CopyFromParent, 0, &none);
    XMapWindow(dpy, inputOnly);
    XFlush(dpy);
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::isMapped(dpy, inputOnly); }));
    // A frame would be added after the mapping, so seeing the window mapped is not enough. Only
    // when the manager has nothing left to handle does the root as parent prove that it was not
    // framed.
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(testkit::parentOf(dpy, inputOnly), root);

    // The same at map time: a mapped window never stays invisible.
    w.x = 600, w.y = 400;
    auto late = mapClient(w);
    EXPECT_TRUE(testkit::waitManaged(*late));
}

// Compares the two ways a client can leave. A withdrawn window survives on the root and can come
// back; a destroyed one just loses its frame.
TEST_F(ManagedWindowTest, WithdrawalAndDestruction)
{
    ASSERT_TRUE(startWith());
    auto a = mapClient(at(100, 100));
    auto b = mapClient(at(400, 100));
    ASSERT_TRUE(testkit::waitManaged(*a));
    ASSERT_TRUE(testkit::waitManaged(*b));

    a->withdraw();
    ASSERT_TRUE(testkit::waitOnRoot(dpy, a->window()));
    // The manager writes this state while it lets go, and that may come after the reparenting seen
    // above, so it is waited for separately.
    EXPECT_TRUE(a->waitForState(WithdrawnState));
    EXPECT_FALSE(testkit::isMapped(dpy, a->window()));
    // Mapped again, it is managed again.
    a->map();
    EXPECT_TRUE(testkit::waitManaged(*a));

    b->destroy();
    // The one frame left belongs to the first window, which was mapped again. The count going from
    // two to one shows that no empty frame stays behind.
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::framedWindowCount(dpy) == 1; }));
    EXPECT_TRUE(wm.running());
}

// Checks where the frame lands for several gravities and client borders, then that a normal exit
// undoes the shift exactly.
TEST_F(ManagedWindowTest, GravityMovesTheFrameWhenManaged)
{
    ASSERT_TRUE(startWith());
    struct Case {
        int gravity;
        unsigned border;
        // Each shift is the gravity factor times the client's border less the frame's border of 1.
        // North-west with border 3 gives -1 * (3 - 1) = -2, with border 0 it gives +1; north-east
        // with border 3 gives +2 and -2; a factor of 0 gives no shift.
        int dx, dy; // from the client's position, before the bars
        bool south; // the frame also moves up by title and resize bar
    } cases[] = {
        {NorthWestGravity, 0, 1, 1, false},   {NorthWestGravity, 1, 0, 0, false},
        {NorthWestGravity, 3, -2, -2, false}, {CenterGravity, 3, 0, 0, false},
        {NorthEastGravity, 3, 2, -2, false},  {SouthEastGravity, 3, 2, 2, true},
        {SouthGravity, 0, 0, -1, true},
    };
    // The clients have to outlive the loop, because their places are checked again after the exit.
    // They are kept in the order of the cases, and a failed assertion leaves the test, so index i
    // means the same case in both loops.
    std::vector<std::unique_ptr<TestClient>> kept;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gravity);
        ClientSpec s = at(200, 300);
        s.borderWidth = c.border;
        // Without this flag the gravity value would count as not given, and each case would be
        // treated alike.
        s.normalHints->flags |= PWinGravity;
        s.normalHints->win_gravity = c.gravity;
        auto client = mapClient(s);
        ASSERT_TRUE(testkit::waitManaged(*client));
        int th = testkit::titleHeightOf(dpy, client->window());
        // For southern gravity the bottom edge is the fixed one, so the bars push the frame
        // upwards. South-east with border 3 therefore expects y = 302 less the title and resize
        // bar heights.
        int up = c.south ? th + RESIZEBAR_HEIGHT : 0;
        EXPECT_TRUE(frameAt(client->window(), 200 + c.dx, 300 + c.dy - up));
        kept.push_back(std::move(client));
    }
    // Given back, each client is exactly where it asked to be.
    EXPECT_EQ(stopWm(), 0);
    for (size_t i = 0; i < kept.size(); i++) {
        SCOPED_TRACE(cases[i].gravity);
        ASSERT_TRUE(testkit::waitOnRoot(dpy, kept[i]->window()));
        Geometry g = geometry(kept[i]->window());
        EXPECT_EQ(g.x, 200);
        EXPECT_EQ(g.y, 300);
        EXPECT_EQ(g.border, cases[i].border);
    }
}

// Sends real configure requests for managed windows of different gravity, a size-only request, and
// one for a window that is not managed at all.
TEST_F(ManagedWindowTest, ConfigureRequests)
{
    ASSERT_TRUE(startWith());
    struct Case {
        int gravity;
        bool move;
        int x, y;
        unsigned w, h;
        // A requested x of 100 puts the frame at 99, since the frame's border of 1 lies before it.
        // The -1 values of the size-only row are placeholders: that branch compares the frame with
        // its earlier place.
        int frameX, frameY; // INT_MIN: the title bar height is subtracted from y
        // When set, the measured title height is taken off frameY, so that the title bar grows
        // upwards. Static gravity asking for y = 70 expects the frame at 69 less the title height.
        bool minusTitle;
    } cases[] = {
        {NorthWestGravity, true, 100, 100, 200, 100, 99, 99, false},
        {SouthWestGravity, true, 100, 100, 200, 100, 99, 99, true},
        {StaticGravity, true, 50, 70, 120, 90, 49, 69, true},
        {NorthWestGravity, false, 0, 0, 300, 150, -1, -1, false}, // size only: frame stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gravity);
        ClientSpec s = at(300, 300);
        s.normalHints->flags |= PWinGravity;
        s.normalHints->win_gravity = c.gravity;
        auto client = mapClient(s);
        ASSERT_TRUE(testkit::waitManaged(*client));
        Geometry before = frameOf(client->window());
        int th = testkit::titleHeightOf(dpy, client->window());
        // The two branches send different requests: the first names position and size, the second
        // carries only the size, so the manager has to leave the position alone and not read it as
        // zero.
        if (c.move) {
            client->configure(c.x, c.y, c.w, c.h);
            EXPECT_TRUE(frameAt(client->window(), c.frameX, c.frameY - (c.minusTitle ? th : 0)));
        } else {
            XResizeWindow(dpy, client->window(), c.w, c.h);
            XFlush(dpy);
            EXPECT_TRUE(testkit::waitFor([&] { return geometry(client->window()).width == c.w; }));
            // The frame would move after the client's resize.
            ASSERT_TRUE(testkit::waitWmIdle(dpy));
            Geometry after = frameOf(client->window());
            EXPECT_EQ(after.x, before.x);
            EXPECT_EQ(after.y, before.y);
        }
        EXPECT_TRUE(testkit::waitFor([&] {
            Geometry g = geometry(client->window());
            return g.width == c.w && g.height == c.h;
        }));
        // The frame follows the client's resize.
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        EXPECT_EQ(frameOf(client->window()).width, c.w);
        // Removes the client so that the next case starts without it on the screen.
        client->destroy();
    }

    // A window the window manager does not manage is configured as asked.
    ClientSpec s = at(10, 10);
    TestClient unmanaged(dpy, s);
    // The window was not mapped, so it is unmanaged, but the request still goes to the window
    // manager, which redirects configure requests on the root. If it dropped the request, the
    // window would stay at 10, 10.
    unmanaged.configure(33, 44, 55, 66);
    EXPECT_TRUE(testkit::waitFor([&] {
        Geometry g = geometry(unmanaged.window());
        return g.x == 33 && g.y == 44 && g.width == 55u && g.height == 66u;
    }));
}

// A client inside a frame cannot learn its root position from the server, whose events are
// relative to the frame. After a move without a resize the manager therefore has to send it a
// ConfigureNotify of its own.
TEST_F(ManagedWindowTest, MoveWithoutResizeSendsTheClientItsPlace)
{
    ASSERT_TRUE(startWith());
    ClientSpec s = at(100, 100);
    s.borderWidth = 2;
    auto c = mapClient(s);
    ASSERT_TRUE(testkit::waitManaged(*c));
    int th = testkit::titleHeightOf(dpy, c->window());
    XSync(dpy, False);
    XEvent e;
    // Throws away the notifications left over from framing the window. One of those could be a
    // sent one too, and would be taken for the answer to the move below. The XSync before it
    // brings them into the queue.
    while (XCheckTypedWindowEvent(dpy, c->window(), ConfigureNotify, &e))
        ;
    XMoveWindow(dpy, c->window(), 300, 200);
    XFlush(dpy);
    // Skips what the server reports itself and stops at the first event that was sent. The event
    // is declared outside, so when this succeeds its fields are still there for the checks below.
    bool got = testkit::waitFor([&] {
        while (XCheckTypedWindowEvent(dpy, c->window(), ConfigureNotify, &e))
            if (e.xconfigure.send_event)
                return true;
        return false;
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(e.xconfigure.x, 299);
    // The frame stands at 199 and the title bar lies above the client, so the title height is
    // added. The x value has no such part and is plainly 299.
    EXPECT_EQ(e.xconfigure.y, 199 + th);
    EXPECT_EQ(e.xconfigure.width, 200);
    EXPECT_EQ(e.xconfigure.height, 100);
    // The client is told the border it asked for, 2, although the manager keeps the real border at
    // 0 while the window is framed.
    EXPECT_EQ(e.xconfigure.border_width, 2);
    EXPECT_FALSE(e.xconfigure.override_redirect);
}

TEST_F(ManagedWindowTest, RestackRequestsMoveTheFrame)
{
    ASSERT_TRUE(startWith());
    auto a = mapClient(at(100, 100));
    auto b = mapClient(at(150, 150));
    ASSERT_TRUE(testkit::waitManaged(*a));
    ASSERT_TRUE(testkit::waitManaged(*b));
    // Tells whether the frame of x lies above that of y. The root's children are listed from
    // bottom to top, so a later place means higher. The clients themselves are not in that list,
    // which is why each is first turned into its top-level window.
    auto above = [&](Window x, Window y) {
        std::vector<Window> order = testkit::rootChildren(dpy);
        auto px = std::find(order.begin(), order.end(), testkit::topLevelOf(dpy, x));
        auto py = std::find(order.begin(), order.end(), testkit::topLevelOf(dpy, y));
        return px > py;
    };
    // Both are normal windows and the second was mapped last, so it starts on top. Each request
    // below then has to reverse the order to pass.
    ASSERT_TRUE(above(b->window(), a->window()));
    XRaiseWindow(dpy, a->window());
    XFlush(dpy);
    EXPECT_TRUE(testkit::waitFor([&] { return above(a->window(), b->window()); }));
    // Below a sibling named by its client window (the ICCCM way: a
    // synthetic request to the root, as the windows are no siblings).
    XWindowChanges changes;
    changes.sibling = b->window();
    changes.stack_mode = Below;
    XReconfigureWMWindow(dpy, a->window(), DefaultScreen(dpy), CWSibling | CWStackMode, &changes);
    XFlush(dpy);
    EXPECT_TRUE(testkit::waitFor([&] { return above(b->window(), a->window()); }));
    // A sibling that is no managed window is ignored, not an error.
    changes.sibling = root;
    changes.stack_mode = Above;
    XReconfigureWMWindow(dpy, b->window(), DefaultScreen(dpy), CWSibling | CWStackMode, &changes);
    // An X error or an exit in the manager would come after the request, so the test waits for it
    // to be idle again. No order is checked, since the request is expected to do nothing.
    XSync(dpy, False);
    EXPECT_TRUE(testkit::waitWmIdle(dpy));
}

// A client that floods the manager with configure requests for its window,
// without waiting for any answer. Only the last geometry matters, and the
// stacking requests among the moves are kept in their order; the manager
// catches up in the barrier's bound and goes on managing new windows.
TEST_F(ManagedWindowTest, ConfigureRequestFloodIsCaughtUp)
{
    ASSERT_TRUE(startWith());
    // Compares stacking by the position of the two frames in the bottom-to-top list of the root's
    // children.
    auto above = [&](Window x, Window y) {
        std::vector<Window> order = testkit::rootChildren(dpy);
        auto px = std::find(order.begin(), order.end(), testkit::topLevelOf(dpy, x));
        auto py = std::find(order.begin(), order.end(), testkit::topLevelOf(dpy, y));
        return px > py;
    };
    struct Case {
        const char *what;
        int restackEvery; // 0: moves only; n: a raise or a lower after every n-th move
        bool lastRaise;   // the last stacking request raises (else lowers)
    } cases[] = {
        {"moves and resizes only", 0, false},
        {"raises and lowers among the moves, the last a raise", 100, true},
        {"raises and lowers among the moves, the last a lower", 100, false},
    };
    // Applies to each case. With a restack after every 100th move this makes 200 stacking requests
    // among the moves, starting with the first move.
    const int requests = 20000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto a = mapClient(at(100, 100));
        ASSERT_TRUE(testkit::waitManaged(*a));
        auto b = mapClient(at(150, 150));
        ASSERT_TRUE(testkit::waitManaged(*b));
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        ASSERT_TRUE(above(b->window(), a->window()));

        // Alternates the stacking requests, beginning with a raise. The 200th is a lower, so the
        // final request sent after the loop is what sets the two restacking cases apart.
        int stacked = 0;
        for (int i = 0; i < requests; i++) {
            // Position and size change with each step in cycles of different lengths, so hardly
            // any request repeats the one before and none of these values equals the final
            // geometry.
            XMoveResizeWindow(dpy, a->window(), 10 + i % 500, 30 + i % 300, 100 + i % 200,
                              80 + i % 100);
            if (c.restackEvery && i % c.restackEvery == 0) {
                if (stacked++ % 2 == 0)
                    XRaiseWindow(dpy, a->window());
                else
                    XLowerWindow(dpy, a->window());
            }
        }
        if (c.restackEvery) {
            if (c.lastRaise)
                XRaiseWindow(dpy, a->window());
            else
                XLowerWindow(dpy, a->window());
            // Puts one more move behind the last stacking request. A manager that folds the moves
            // together must then not lose or reorder the stacking request in front of it.
            XMoveResizeWindow(dpy, a->window(), 15, 25, 90, 70);
        }
        /* The last place and the last size come in two requests. */
        XMoveWindow(dpy, a->window(), 321, 234);
        XResizeWindow(dpy, a->window(), 260, 140);
        XFlush(dpy);

        /* How fast the flood is folded is measured by bench/wm-compare's
         * flood case; here it only has to be caught up at all. */
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        Geometry f = frameOf(a->window());
        // The final x of 321 less the frame's border of 1; y follows the same way from 234. A
        // frame left at 14, 24 would mean that the move sent in between won.
        EXPECT_EQ(f.x, 320);
        EXPECT_EQ(f.y, 233);
        EXPECT_EQ(f.width, 260u);
        Geometry g = geometry(a->window());
        EXPECT_EQ(g.width, 260u);
        EXPECT_EQ(g.height, 140u);
        // Without stacking requests there is nothing to compare, and lastRaise has no meaning in
        // that case.
        if (c.restackEvery) {
            EXPECT_EQ(above(a->window(), b->window()), c.lastRaise);
        }

        // Shows that the manager still serves other clients after the flood. Its window and the
        // pair are then destroyed, so that the next case does not inherit them.
        auto fresh = mapClient(at(400, 300));
        EXPECT_TRUE(testkit::waitManaged(*fresh));
        fresh->destroy();
        a->destroy();
        b->destroy();
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
    }
}

// Checks that the hints take effect when the window is first managed, not just at a later resize:
// the size is rounded to the increments, and a window of fixed size gets no resize bar.
TEST_F(ManagedWindowTest, SizeHintsDecideTheFirstSizeAndTheResizeBar)
{
    ASSERT_TRUE(startWith());
    ClientSpec s = at(100, 100, 57, 90);
    s.normalHints->flags |= PResizeInc | PBaseSize;
    s.normalHints->width_inc = 10, s.normalHints->height_inc = 20;
    s.normalHints->base_width = 2, s.normalHints->base_height = 4;
    auto inc = mapClient(s);
    ASSERT_TRUE(testkit::waitManaged(*inc));
    Geometry g = geometry(inc->window());
    // The same numbers as in the direct table: (57 - 2) / 10 = 5 steps gives 52, and (90 - 4) / 20
    // = 4 steps gives 84.
    EXPECT_EQ(g.width, 52u);
    EXPECT_EQ(g.height, 84u);

    ClientSpec f = at(400, 100, 150, 80);
    f.normalHints->flags |= PMinSize | PMaxSize;
    // Minimum and maximum are equal in both directions, which leaves nothing to resize.
    f.normalHints->min_width = f.normalHints->max_width = 150;
    f.normalHints->min_height = f.normalHints->max_height = 80;
    auto fixed = mapClient(f);
    ASSERT_TRUE(testkit::waitManaged(*fixed));
    int th = testkit::titleHeightOf(dpy, fixed->window());
    EXPECT_EQ(frameOf(fixed->window()).height, unsigned(th) + 80u); // no resize bar
}

// In both title bar styles: the new one keeps the buttons beside the title
// bar, in the frame itself, where a hidden one must stay unmapped.
class Decorations : public ManagedWindowTest, public ::testing::WithParamInterface<bool> {};

// Runs through the ways a client can ask for its decorations, and through an attribute setting
// that overrules the client. It runs once for each title bar style.
TEST_P(Decorations, MotifAndGNUstepDecorations)
{
    // The second argument is the attributes domain. Its entry for bare2 gives the title bar back
    // to a client whose own hints refuse it.
    ASSERT_TRUE(startWith(GetParam() ? "{NewStyle = YES;}" : "{NewStyle = NO;}",
                          "{ bare2 = { NoTitlebar = No; }; }"));
    struct Case {
        // The instance name labels the case and is also what the attributes domain matches, so
        // bare and bare2 differ in their result although their hints are the same.
        const char *instance;
        // An absent value leaves the property unset. The first number says which items count: 2 is
        // decorations alone, 3 is functions and decorations. So {3, 0, 0} refuses everything, {2,
        // 0, 1} asks for all decorations and {2, 0, 8} for the title bar only.
        std::optional<testkit::MotifHints> motif;
        // Flag 1 makes the style count, as a mask: 1 is titled only, 15 is titled, closable,
        // miniaturizable and resizable. In the last row the attributes are present without a
        // style, and the window is fully decorated in spite of Motif hints that refuse everything.
        std::optional<testkit::GNUstepAttributes> gnustep;
        bool title, resizebar;
        // The visible title bar buttons, compared only for rows with a title bar.
        int buttons;
    } cases[] = {
        {"plain", std::nullopt, std::nullopt, true, true, 2},
        {"bare", testkit::MotifHints{3, 0, 0, 0, 0}, std::nullopt, false, false, 0},
        {"bare2", testkit::MotifHints{3, 0, 0, 0, 0}, std::nullopt, true, false, 0},
        {"motifall", testkit::MotifHints{2, 0, 1, 0, 0}, std::nullopt, true, true, 2},
        {"motiftitle", testkit::MotifHints{2, 0, 8, 0, 0}, std::nullopt, true, false, 1},
        {"gstitled", std::nullopt, testkit::GNUstepAttributes{1, 1}, true, false, 0},
        {"gsall", std::nullopt, testkit::GNUstepAttributes{1, 15}, true, true, 2},
        {"gsnostyle", testkit::MotifHints{3, 0, 0, 0, 0}, testkit::GNUstepAttributes{0, 0}, true,
         true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.instance);
        ClientSpec s = at(100, 100, 200, 100);
        s.instance = c.instance;
        s.motifHints = c.motif;
        s.gnustepAttributes = c.gnustep;
        auto client = mapClient(s);
        ASSERT_TRUE(testkit::waitManaged(*client));
        int th = testkit::titleHeightOf(dpy, client->window());
        EXPECT_EQ(th > 0, c.title);
        // A missing title bar measures 0, so the one formula covers all four combinations of the
        // two bars.
        unsigned want = (unsigned)th + 100u + (c.resizebar ? RESIZEBAR_HEIGHT : 0u);
        EXPECT_EQ(frameOf(client->window()).height, want);
        if (c.title) {
            EXPECT_EQ(testkit::visibleButtons(dpy, client->window()), c.buttons);
        }
        client->destroy();
    }
}

// False runs the old style and true the new one. The names below replace plain index numbers in
// the test report.
INSTANTIATE_TEST_SUITE_P(TitleBarStyles, Decorations, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "NewStyle" : "OldStyle");
                         });

// Checks how entries of the attributes domain combine, and that a floating level from the domain
// or from the client keeps a window above normal ones.
TEST_F(ManagedWindowTest, AttributesDomainDecidesDecorationsAndLevel)
{
    ASSERT_TRUE(startWith("", "{ ontop.Test = { KeepOnTop = Yes; NoResizebar = Yes; };"
                              "  \"*\" = { NoTitlebar = Yes; }; Titled = { NoTitlebar = No; }; }"));
    auto top = mapClient(at(100, 100));
    ClientSpec s = at(150, 150);
    s.instance = "ontop";
    auto ontop = mapClient(s);
    ClientSpec t = at(200, 200);
    t.className = "Titled";
    auto titled = mapClient(t);
    ASSERT_TRUE(testkit::waitManaged(*top));
    ASSERT_TRUE(testkit::waitManaged(*ontop));
    ASSERT_TRUE(testkit::waitManaged(*titled));
    EXPECT_EQ(testkit::titleHeightOf(dpy, top->window()), 0);
    // The entry for this window says nothing about the title bar, so the value comes from the "*"
    // entry. Its own NoResizebar applies at the same time, which leaves a frame exactly as high as
    // the client.
    EXPECT_EQ(testkit::titleHeightOf(dpy, ontop->window()), 0);
    EXPECT_EQ(frameOf(ontop->window()).height, 100u); // neither bar
    EXPECT_GT(testkit::titleHeightOf(dpy, titled->window()), 0);

    // A GNUstep client asking for the floating level gets it as well.
    ClientSpec g = at(170, 170);
    g.className = "Titled";
    // Flag 2 makes only the window level count, so the style of 0 is ignored and the title bar is
    // kept. The level asked for is 3.
    g.gnustepAttributes = testkit::GNUstepAttributes{2, 0, 3};
    auto gsFloating = mapClient(g);
    ASSERT_TRUE(testkit::waitManaged(*gsFloating));

    // The floating windows stay above a normal one mapped after them.
    auto later = mapClient(at(120, 120));
    ASSERT_TRUE(testkit::waitManaged(*later));
    std::vector<Window> order = testkit::rootChildren(dpy);
    // Gives the place of a window's frame in the bottom-to-top list, so a larger number means
    // higher on the screen.
    auto pos = [&](Window w) {
        Window f = testkit::topLevelOf(dpy, w);
        return std::find(order.begin(), order.end(), f) - order.begin();
    };
    EXPECT_GT(pos(ontop->window()), pos(later->window()));
    EXPECT_GT(pos(gsFloating->window()), pos(later->window()));
}

// Covers ordinary transients and the awkward ones: a window that names itself, two that name each
// other, and owners that change or vanish while managed. Following owners carelessly would loop
// forever on the cycles.
TEST_F(ManagedWindowTest, Transients)
{
    ASSERT_TRUE(startWith());
    auto owner = mapClient(at(100, 100));
    ASSERT_TRUE(testkit::waitManaged(*owner));
    ClientSpec s = at(150, 150);
    s.transientFor = owner->window();
    auto transient = mapClient(s);
    ASSERT_TRUE(testkit::waitManaged(*transient));
    EXPECT_EQ(testkit::visibleButtons(dpy, transient->window()), 1); // no miniaturize button

    // Naming itself: a transient of the root, with both buttons.
    TestClient self(dpy, at(300, 300));
    // The hint is set before the first map, so it is already there when the window is managed.
    // Keeping both buttons shows that it is not treated as a window with an owner.
    XSetTransientForHint(dpy, self.window(), self.window());
    self.map();
    ASSERT_TRUE(testkit::waitManaged(self));
    EXPECT_EQ(testkit::visibleButtons(dpy, self.window()), 2);

    // A cycle: A for B and B for A.
    TestClient a(dpy, at(500, 100)), b(dpy, at(500, 300));
    // Neither window is managed yet. When the first is mapped its owner is unknown to the manager;
    // the cycle closes only when the second one is taken under management.
    XSetTransientForHint(dpy, a.window(), b.window());
    XSetTransientForHint(dpy, b.window(), a.window());
    a.map();
    ASSERT_TRUE(testkit::waitManaged(a));
    b.map();
    ASSERT_TRUE(testkit::waitManaged(b));
    // The owner turns around while managed, and the leader vanishes first.
    XSetTransientForHint(dpy, a.window(), b.window());
    // Makes the owner a transient of its own transient, so these two form a cycle while both are
    // managed. The owner is then destroyed with that hint still in place.
    XSetTransientForHint(dpy, owner->window(), transient->window());
    XFlush(dpy);
    owner->destroy();
    // Names a window that has just been destroyed, so looking it up must fail without harm.
    XSetTransientForHint(dpy, transient->window(), owner->window());
    XSync(dpy, False);
    EXPECT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_TRUE(wm.running());
}

// A group can lose its leader while the members live on. The manager must not depend on the leader
// still existing when members change or leave.
TEST_F(ManagedWindowTest, GroupLeaderThatGoesFirst)
{
    ASSERT_TRUE(startWith());
    TestClient leader(dpy, at(0, 0, 10, 10));
    ClientSpec s = at(100, 100);
    XWMHints hints{};
    hints.flags = WindowGroupHint;
    hints.window_group = leader.window();
    s.wmHints = hints;
    // The same window is named as group leader and as client leader, so its destruction breaks
    // both links at once for both clients.
    s.clientLeader = leader.window();
    auto a = mapClient(s);
    auto b = mapClient(s);
    ASSERT_TRUE(testkit::waitManaged(*a));
    ASSERT_TRUE(testkit::waitManaged(*b));
    leader.destroy();
    // The group moves to a window that never existed, then goes away.
    hints.window_group = 0x7ffffff0;
    XSetWMHints(dpy, a->window(), &hints);
    // Deleting the hints takes the second window out of the group while the first one still names
    // a group that does not exist.
    XDeleteProperty(dpy, b->window(), XA_WM_HINTS);
    XSync(dpy, False);
    a->destroy();
    EXPECT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_TRUE(testkit::isManaged(dpy, b->window()));
}

// A restart gives each client back and takes it again. Both steps shift the window by borders and
// title bar, so any mismatch between them would show as a moved frame.
TEST_F(ManagedWindowTest, RestartKeepsWindowsWhereTheyWere)
{
    ASSERT_TRUE(startWith());
    auto a = mapClient(at(100, 100));
    auto b = mapClient(at(400, 200));
    ASSERT_TRUE(testkit::waitManaged(*a));
    ASSERT_TRUE(testkit::waitManaged(*b));
    Geometry fa = frameOf(a->window()), fb = frameOf(b->window());
    ASSERT_TRUE(testkit::restartAndWait(wm, dpy, a->window()));
    ASSERT_TRUE(testkit::waitManaged(*a, 10000));
    ASSERT_TRUE(testkit::waitManaged(*b, 10000));
    EXPECT_TRUE(frameAt(a->window(), fa.x, fa.y));
    EXPECT_TRUE(frameAt(b->window(), fb.x, fb.y));
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    // The state was written for the next manager, which removes it once read. If it stayed, an old
    // workspace or shade could be applied again later.
    EXPECT_FALSE(testkit::getProperty(dpy, a->window(), "_CORVANE_STATE", type, format, bytes));
    EXPECT_EQ(testkit::framedWindowCount(dpy), 2);
}

// A killed manager has no chance to give its frames back. The clients survive because they are in
// its save set: the server moves them to the root and maps them when the connection closes.
TEST_F(ManagedWindowTest, KilledWindowManagerLeavesWindowsReachable)
{
    ASSERT_TRUE(startWith());
    auto a = mapClient(at(100, 100));
    auto b = mapClient(at(400, 200));
    ASSERT_TRUE(testkit::waitManaged(*a));
    ASSERT_TRUE(testkit::waitManaged(*b));
    kill(wm.pid(), SIGKILL);
    // Waits for the process to be gone, so that the server has a closed connection to act on.
    wm.wait();
    for (TestClient *c : {a.get(), b.get()}) {
        EXPECT_TRUE(testkit::waitOnRoot(dpy, c->window()));
        EXPECT_TRUE(testkit::isMapped(dpy, c->window()));
    }
}

// Kills and restarts the manager several times and checks that the windows do not creep. Unlike a
// restart on request, nothing is restored by the manager itself in between.
TEST_F(ManagedWindowTest, WindowsKeepTheirPlaceAcrossKilledWindowManagers)
{
    ASSERT_TRUE(startWith());
    ClientSpec bordered = at(400, 200);
    bordered.borderWidth = 3;
    auto a = mapClient(at(100, 100));
    auto b = mapClient(bordered);
    ASSERT_TRUE(testkit::waitManaged(*a));
    ASSERT_TRUE(testkit::waitManaged(*b));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // The clients' root positions are compared here, not the frames', because the server keeps the
    // root position when it takes a client out of a dead manager's frame.
    std::vector<std::pair<int, int>> places;
    for (TestClient *c : {a.get(), b.get()}) {
        int x = 0, y = 0;
        ASSERT_TRUE(testkit::rootPositionOf(dpy, c->window(), x, y));
        places.emplace_back(x, y);
    }
    // Each round is compared with the first places and not with the round before, so an error of
    // one pixel per restart cannot hide.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        kill(wm.pid(), SIGKILL);
        wm.wait();
        ASSERT_TRUE(startWm());
        int i = 0;
        for (TestClient *c : {a.get(), b.get()}) {
            ASSERT_TRUE(testkit::waitManaged(*c, 10000));
            int x = 0, y = 0;
            ASSERT_TRUE(testkit::rootPositionOf(dpy, c->window(), x, y));
            EXPECT_EQ(x, places[i].first);
            EXPECT_EQ(y, places[i].second);
            i++;
        }
    }
}

// Follows a shaded window through start, restart and exit. A shaded client is unmapped inside its
// frame, so an exit that did not map it would leave it invisible.
TEST_F(ManagedWindowTest, ShadedWindowComesBackShadedAfterRestartAndMappedAfterExit)
{
    ASSERT_TRUE(startWith());
    ClientSpec s = at(100, 100);
    // Item 2 is the shaded mark, and item 0 puts the window on the first workspace.
    s.raw = {testkit::raw32("_CORVANE_STATE", "_CORVANE_STATE", {0, 0, 1, 0, 0, 0, 0, 0, 0})};
    auto c = mapClient(s);
    // Shaded means that the frame is mapped and no higher than its bars while the client itself is
    // unmapped. A title height of 0 is rejected, as it could also mean that there is no frame yet.
    auto shaded = [&] {
        Geometry f;
        int th = testkit::titleHeightOf(dpy, c->window());
        return testkit::frameGeometryOf(dpy, c->window(), f) && th > 0 &&
               f.height <= unsigned(th) + RESIZEBAR_HEIGHT &&
               testkit::isMapped(dpy, testkit::topLevelOf(dpy, c->window())) &&
               !testkit::isMapped(dpy, c->window());
    };
    ASSERT_TRUE(testkit::waitFor(shaded)) << frameOf(c->window()).height;
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(testkit::getProperty(dpy, c->window(), "_CORVANE_STATE", type, format, bytes));

    ASSERT_TRUE(testkit::restartAndWait(wm, dpy, c->window()));
    EXPECT_TRUE(testkit::waitFor(shaded))
        << frameOf(c->window()).height << " mapped " << testkit::isMapped(dpy, c->window())
        << " state " << c->wmState().value_or(-1);
    EXPECT_FALSE(testkit::getProperty(dpy, c->window(), "_CORVANE_STATE", type, format, bytes));

    EXPECT_EQ(stopWm(), 0);
    ASSERT_TRUE(testkit::waitOnRoot(dpy, c->window()));
    EXPECT_TRUE(testkit::isMapped(dpy, c->window()));
    EXPECT_EQ(c->wmState(), NormalState);
    // The state written for the next manager names workspace 0, shaded.
    ASSERT_TRUE(testkit::getProperty(dpy, c->window(), "_CORVANE_STATE", type, format, bytes));
    // Xlib hands out 32-bit items as longs, so the byte count goes by sizeof(long), also where a
    // long has 64 bits.
    ASSERT_EQ(bytes.size(), 9 * sizeof(long));
    const long *items = reinterpret_cast<const long *>(bytes.data());
    EXPECT_EQ(items[0], 0);
    EXPECT_EQ(items[2], 1);
    EXPECT_EQ(items[3], 0);
}

// Changes properties of a window that is already framed and checks that the decorations follow,
// while new size hints alone leave the geometry as it is.
TEST_F(ManagedWindowTest, PropertyChangesWhileManaged)
{
    ASSERT_TRUE(startWith());
    auto owner = mapClient(at(100, 100));
    auto c = mapClient(at(300, 300));
    ASSERT_TRUE(testkit::waitManaged(*owner));
    ASSERT_TRUE(testkit::waitManaged(*c));
    EXPECT_EQ(testkit::visibleButtons(dpy, c->window()), 2);
    // Becoming a transient takes the miniaturize button away, and back.
    XSetTransientForHint(dpy, c->window(), owner->window());
    XFlush(dpy);
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::visibleButtons(dpy, c->window()) == 1; }));
    XDeleteProperty(dpy, c->window(), XA_WM_TRANSIENT_FOR);
    XFlush(dpy);
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::visibleButtons(dpy, c->window()) == 2; }));

    // New size hints do not move or resize the window by themselves.
    Geometry before = frameOf(c->window());
    XSizeHints h = testkit::sizeHints(PMinSize | PResizeInc);
    // The new minimum lies above the present 200x100, and the increments are zero and negative.
    // The manager has to replace such increments before dividing by them, and apply the rest only
    // at the next resize.
    h.min_width = 400, h.min_height = 300, h.width_inc = 0, h.height_inc = -7;
    XSetWMNormalHints(dpy, c->window(), &h);
    c->setName("renamed");
    XSync(dpy, False);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    Geometry after = frameOf(c->window());
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
}

// Shapes a client before it is mapped, then removes the shape, and expects the frame to follow
// both times.
TEST_F(ManagedWindowTest, ShapedClientShapesItsFrame)
{
    int event, error;
    if (!XShapeQueryExtension(dpy, &event, &error))
        GTEST_SKIP() << "no Shape extension";
    ASSERT_TRUE(startWith());
    TestClient c(dpy, at(100, 100));
    XRectangle r = {0, 0, 50, 50};
    // A 50x50 bounding shape on a window of 200x100. It is set before the map, so the manager has
    // to ask for the shape and cannot wait for a notification.
    XShapeCombineRectangles(dpy, c.window(), ShapeBounding, 0, 0, &r, 1, ShapeSet, Unsorted);
    c.map();
    ASSERT_TRUE(testkit::waitManaged(c));
    auto frameShaped = [&] {
        int bShaped = 0, cShaped = 0, xb, yb, xc, yc;
        unsigned wb, hb, wc, hc;
        XShapeQueryExtents(dpy, testkit::topLevelOf(dpy, c.window()), &bShaped, &xb, &yb, &wb, &hb,
                           &cShaped, &xc, &yc, &wc, &hc);
        return bShaped != 0;
    };
    EXPECT_TRUE(testkit::waitFor(frameShaped)) << wm.err();
    // An empty mask with ShapeSet removes the bounding shape, so the window is a plain rectangle
    // again.
    XShapeCombineMask(dpy, c.window(), ShapeBounding, 0, 0, None, ShapeSet);
    XFlush(dpy);
    EXPECT_TRUE(testkit::waitFor([&] { return !frameShaped(); }));
}

// Checks the attribute both for the first placement and for a later request by the client itself.
TEST_F(ManagedWindowTest, KeepInsideScreenBringsAnOffScreenWindowBack)
{
    ASSERT_TRUE(startWith("", "{ stray = { KeepInsideScreen = Yes; }; }"));
    ClientSpec s = at(2000, 2000);
    s.instance = "stray";
    auto c = mapClient(s);
    ASSERT_TRUE(testkit::waitManaged(*c));
    Geometry f = frameOf(c->window());
    EXPECT_LT(f.x, 1024 - 10);
    EXPECT_LT(f.y, 768 - 10);
    EXPECT_GT(f.x, 0);
    // A request to move it off again is kept inside too.
    c->configure(-5000, 100, 200, 100);
    EXPECT_TRUE(testkit::waitFor([&] {
        Geometry g = frameOf(c->window());
        // The left edge may stay outside, as long as more than 10 pixels show. A 200 wide frame at
        // x = -100 ends at 100 and passes; at -5000 it would not.
        return g.x < 0 && g.x + int(g.width) > 10;
    }));
}

// With focus given to new windows, one that is marked as unfocusable must not take it from the
// window that has it.
TEST_F(ManagedWindowTest, AttributesDecideFocusability)
{
    ASSERT_TRUE(startWith("{ AutoFocus = Yes; }", "{ aloof = { Unfocusable = Yes; }; }"));
    auto focused = [&](Window w) {
        Window f;
        int revert;
        XGetInputFocus(dpy, &f, &revert);
        return f == w;
    };
    auto a = mapClient(at(100, 100));
    ASSERT_TRUE(testkit::waitManaged(*a));
    EXPECT_TRUE(testkit::waitFor([&] { return focused(a->window()); }));
    ClientSpec s = at(300, 100);
    s.instance = "aloof";
    auto b = mapClient(s);
    ASSERT_TRUE(testkit::waitManaged(*b));
    // The barrier's marker is aloof too, so that it does not take the focus.
    ASSERT_TRUE(testkit::waitWmIdle(dpy, 10000, "aloof"));
    EXPECT_TRUE(focused(a->window()));
}

// The saved state counts workspaces from 0 and the StartWorkspace attribute from 1. So an item of
// 4 is the fifth workspace, while an attribute of 2 is written back as 1.
TEST_F(ManagedWindowTest, WorkspaceFromTheSavedStateAndTheStartWorkspaceAttribute)
{
    ASSERT_TRUE(
        startWith("", "{ second = { StartWorkspace = 2; }; nowhere = { StartWorkspace = 40; }; }"));
    ClientSpec s = at(100, 100);
    s.raw = {testkit::raw32("_CORVANE_STATE", "_CORVANE_STATE", {4, 0, 0, 0, 0, 0, 0, 0, 0})};
    auto fifth = mapClient(s);
    ClientSpec t = at(300, 100);
    t.instance = "second";
    ClientSpec u = at(500, 100);
    u.instance = "nowhere";
    // This window is framed but not shown, so the test waits for the reparenting alone.
    ASSERT_TRUE(fifth->waitForReparent());
    auto second = mapClient(t);
    auto here = mapClient(u);
    ASSERT_TRUE(second->waitForReparent());
    // Not on the shown workspace: framed but not shown; a start workspace
    // that does not exist is the current one.
    EXPECT_TRUE(testkit::waitManaged(*here));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_FALSE(testkit::isMapped(dpy, testkit::topLevelOf(dpy, fifth->window())));
    EXPECT_FALSE(testkit::isMapped(dpy, testkit::topLevelOf(dpy, second->window())));

    // At exit every window comes back shown, and its workspace is written.
    EXPECT_EQ(stopWm(), 0);
    struct {
        TestClient *c;
        // The workspace number expected in item 0 of the state written at exit.
        long workspace;
    } want[] = {{fifth.get(), 4}, {second.get(), 1}, {here.get(), 0}};
    for (auto &w : want) {
        ASSERT_TRUE(testkit::waitOnRoot(dpy, w.c->window()));
        EXPECT_TRUE(testkit::isMapped(dpy, w.c->window()));
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(
            testkit::getProperty(dpy, w.c->window(), "_CORVANE_STATE", type, format, bytes));
        EXPECT_EQ(reinterpret_cast<const long *>(bytes.data())[0], w.workspace);
    }
}

// Properties with broken contents, shared by the two tests below: wrong formats, too few items,
// huge or negative numbers and ids without a window. A client can set any of them, so the manager
// must check format and length before it reads an item.
std::vector<testkit::RawProperty> hostileProperties()
{
    // Only the low 32 bits are sent, and read as a signed number they are the most negative one.
    // Negating it or subtracting from it overflows.
    const long big = 0x80000000L;
    std::vector<testkit::RawProperty> p;
    // All flags are set, with extreme increments, aspect ratios and base height, and a gravity of
    // 99 that does not exist.
    p.push_back(
        testkit::raw32("WM_NORMAL_HINTS", "WM_SIZE_HINTS",
                       {0x3ff, 0, 0, 0, 0, 0, 0, 0, 0, big, big, big, big, big, 1, 0, big, 99}));
    // Extreme width, height and minimum size, then zeros. Zero increments and zero aspect values
    // would be divided by if they were used as they are.
    p.push_back(testkit::raw32("WM_NORMAL_HINTS", "WM_SIZE_HINTS",
                               {0x3ff, 0, 0, big, big, big, big, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The flags promise a minimum and a maximum size, but the property ends before those items.
    p.push_back(testkit::raw32("WM_NORMAL_HINTS", "WM_SIZE_HINTS", {0x30, 1, 2}));
    // The 72 bytes are as many as 18 items of 32 bits, so only the format of 8 gives the wrong
    // shape away.
    p.push_back(testkit::raw8("WM_NORMAL_HINTS", "WM_SIZE_HINTS", std::string(72, '\xff')));
    p.push_back(testkit::raw8("WM_HINTS", "WM_HINTS", "garbage"));
    p.push_back(testkit::raw32("WM_HINTS", "WM_HINTS", {0x1ff, 0, 77, -1, -1, 0, 0, -1, 0}));
    p.push_back(testkit::raw8("WM_NAME", "STRING", std::string(1 << 20, 'M')));
    // Holds bytes that are not UTF-8, control characters, and a three-byte sequence cut off after
    // its second byte.
    p.push_back(testkit::raw8("WM_NAME", "UTF8_STRING", "\xff\xfe\n\t\x1b[31m broken \xe2\x82"));
    p.push_back(testkit::raw32("WM_NAME", "STRING", {1, 2, 3}));
    p.push_back(testkit::raw8("WM_CLASS", "STRING", std::string(100000, 'c')));
    p.push_back(testkit::raw8("WM_PROTOCOLS", "ATOM", "xx"));
    p.push_back(testkit::raw32("WM_PROTOCOLS", "ATOM", std::vector<long>(100000, 12345)));
    p.push_back(testkit::raw32("WM_TRANSIENT_FOR", "WINDOW", {}));
    p.push_back(testkit::raw32("WM_TRANSIENT_FOR", "WINDOW", {0x7fffffff}));
    p.push_back(testkit::raw8("WM_CLIENT_LEADER", "WINDOW", "abc"));
    p.push_back(
        testkit::raw32("WM_COLORMAP_WINDOWS", "WINDOW", std::vector<long>(10000, 0x1234567)));
    p.push_back(testkit::raw32("_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS", {3}));
    p.push_back(testkit::raw8("_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS", "0123456789"));
    p.push_back(testkit::raw32("_GNUSTEP_WM_ATTR", "_GNUSTEP_WM_ATTR", {3, 0}));
    p.push_back(testkit::raw32("_GNUSTEP_WM_ATTR", "_GNUSTEP_WM_ATTR",
                               {0xff, 0, big, 0, 0x12345, 0x12346, 0x12347, 0x12348, 0xff}));
    p.push_back(testkit::raw32("_CORVANE_STATE", "_CORVANE_STATE", {big, 0, 0, 1, 0, 0, 0, 0, 0}));
    // A negative workspace in a property of one item: the number must be checked before it is used
    // as an index, and the other items do not exist.
    p.push_back(testkit::raw32("_CORVANE_STATE", "_CORVANE_STATE", {-5}));
    return p;
}

// Manages one window for each broken property and requires a usable frame, then sets the property
// again while the window is managed.
TEST_F(ManagedWindowTest, HostilePropertiesNeverBreakTheFrame)
{
    ASSERT_TRUE(startWith());
    for (const testkit::RawProperty &prop : hostileProperties()) {
        SCOPED_TRACE(prop.name);
        ClientSpec s = at(100, 100, 150, 80);
        // Takes away the hints that at() sets, so that a raw WM_NORMAL_HINTS of this test is the
        // only one on the window.
        s.normalHints.reset();
        s.raw = {prop};
        auto c = mapClient(s);
        ASSERT_TRUE(testkit::waitManaged(*c)) << wm.err();
        Geometry f = frameOf(c->window()), g = geometry(c->window());
        EXPECT_GE(g.width, 1u);
        // X coordinates are signed 16-bit numbers, so 32767 is the largest size that still fits.
        EXPECT_LE(g.width, 32767u);
        EXPECT_GE(g.height, 1u);
        EXPECT_LE(g.height, 32767u);
        EXPECT_LT(f.x, 2048);
        EXPECT_LT(f.y, 2048);
        // Changing it again while managed is as harmless.
        c->setProperty(prop);
        c->setName(std::string(300000, 'n'));
        // Destroys the client without waiting, so the manager may meet the property changes when
        // the window is already gone.
        c->destroy();
    }
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::framedWindowCount(dpy) == 0; }));
    EXPECT_TRUE(wm.running());
}

// Creates, changes and destroys many windows without waiting for the manager, so its requests
// often hit windows that no longer exist. It must survive the errors and leave no frame behind.
TEST_F(ManagedWindowTest, StressManyWindowsWithRandomProperties)
{
    ASSERT_TRUE(startWith());
    // A connection of its own, so that closing it at the end does not touch the one used for the
    // checks.
    Display *c = server.open();
    ASSERT_NE(c, nullptr);
    std::vector<testkit::RawProperty> props = hostileProperties();
    // The fixed seed repeats the same stream of random numbers in each run. The timing against the
    // manager still varies.
    std::mt19937 rng(6);
    std::vector<Window> live;
    for (int i = 0; i < 400; i++) {
        XSetWindowAttributes a{};
        Window w = XCreateWindow(c, DefaultRootWindow(c), int(rng() % 900), int(rng() % 700),
                                 1 + rng() % 400, 1 + rng() % 300, rng() % 4, CopyFromParent,
                                 InputOutput, CopyFromParent, 0, &a);
        for (int k = int(rng() % 4); k > 0; k--) {
            const testkit::RawProperty &p = props[rng() % props.size()];
            // The last argument of XChangeProperty counts items, not bytes, and 32-bit items are
            // stored as longs. Three such items on a 64-bit system are 24 bytes, and 24 / 8 gives
            // 3.
            int unit = p.format == 32 ? int(sizeof(long)) : 1;
            XChangeProperty(c, w, XInternAtom(c, p.name.c_str(), False),
                            XInternAtom(c, p.type.c_str(), False), p.format, PropModeReplace,
                            p.bytes.data(), int(p.bytes.size() / unit));
        }
        if (rng() % 5)
            XMapWindow(c, w);
        if (rng() % 2)
            XMoveResizeWindow(c, w, int(rng() % 1200) - 100, int(rng() % 900) - 100,
                              1 + rng() % 2000, 1 + rng() % 2000);
        // One window in six is destroyed at once and not recorded; the rest go into the list, so
        // that later steps pick only windows this client has not destroyed.
        switch (rng() % 6) {
        case 0:
            XDestroyWindow(c, w);
            break;
        case 1:
            XUnmapWindow(c, w);
            live.push_back(w);
            break;
        case 2:
            XWithdrawWindow(c, w, DefaultScreen(c));
            live.push_back(w);
            break;
        default:
            live.push_back(w);
            break;
        }
        if (!live.empty() && rng() % 2 == 0) {
            // A property change on a window that may be managed by now.
            const testkit::RawProperty &p = props[rng() % props.size()];
            int unit = p.format == 32 ? int(sizeof(long)) : 1;
            XChangeProperty(c, live[rng() % live.size()], XInternAtom(c, p.name.c_str(), False),
                            XInternAtom(c, p.type.c_str(), False), p.format, PropModeReplace,
                            p.bytes.data(), int(p.bytes.size() / unit));
        }
        if (!live.empty() && rng() % 3 == 0) {
            size_t k = rng() % live.size();
            XDestroyWindow(c, live[k]);
            // The id leaves the list together with its window, which keeps later property changes
            // and the final clean-up off destroyed windows.
            live.erase(live.begin() + long(k));
        }
        if (i % 50 == 0)
            XFlush(c);
    }
    XSync(c, False);
    for (Window w : live)
        XDestroyWindow(c, w);
    XSync(c, False);
    XCloseDisplay(c);
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::framedWindowCount(dpy) == 0; }, 20000));
    ASSERT_TRUE(wm.running());
    EXPECT_TRUE(testkit::waitWmIdle(dpy));
}

// A client that takes its window back to the root while it is framed and
// maps it again: the unmap that the reparent makes, the server's own map
// request after it and the client's map request all come in a burst, with
// the unmaps the window manager makes itself while giving the first frame
// back. None of them may leave the window unmapped on the root.
struct ReparentRaceCase {
    const char *what;
    bool waitFramed; // map, wait until framed, then reparent and map again
    int windows;
    int batch; // windows mapped before the waits for them
};

// Runs the race for many windows and counts those that end up without a frame. The counts are high
// because the order of events differs from window to window.
TEST_F(ManagedWindowTest, ReparentToRootAndMapAgainLosesNoWindow)
{
    // The first case frames and takes back one window at a time. The second sends 50 maps and then
    // the reparents at once, so that many of them reach the manager while it is still framing.
    const ReparentRaceCase cases[] = {
        {"after the frame is there", true, 1500, 1},
        {"while the first map is on its way", false, 1500, 50},
    };
    ASSERT_TRUE(startWith());
    Display *c = server.open();
    ASSERT_NE(c, nullptr);
    for (const ReparentRaceCase &rc : cases) {
        SCOPED_TRACE(rc.what);
        std::vector<Window> windows;
        for (int first = 0; first < rc.windows; first += rc.batch) {
            std::vector<Window> batch;
            for (int i = first; i < first + rc.batch && i < rc.windows; i++) {
                int x = 50 + (i * 7) % 700, y = 50 + (i * 11) % 500;
                Window w = XCreateSimpleWindow(c, DefaultRootWindow(c), x, y, 60, 40, 0, 0, 0);
                XSizeHints hints = testkit::sizeHints(USPosition);
                hints.x = x, hints.y = y;
                XSetWMNormalHints(c, w, &hints);
                XMapWindow(c, w);
                batch.push_back(w);
            }
            XFlush(c);
            // In the first case the reparent must come after the frame, so a parent other than the
            // root is waited for. The second case skips this on purpose.
            if (rc.waitFramed) {
                for (Window w : batch)
                    ASSERT_TRUE(testkit::waitFor(
                        [&] { return testkit::parentOf(c, w) != DefaultRootWindow(c); }));
            }
            for (Window w : batch) {
                int i = int(windows.size());
                // Reparenting a mapped window makes the server unmap it, move it and ask for a map
                // again, and the XMapWindow that follows adds another request. The new place
                // differs from the first.
                XReparentWindow(c, w, DefaultRootWindow(c), 60 + (i * 13) % 700,
                                60 + (i * 5) % 500);
                XMapWindow(c, w);
                windows.push_back(w);
            }
            XFlush(c);
        }
        XSync(c, False);
        // Windows are counted only when the manager has handled the whole burst; before that an
        // unframed window may just be waiting for its turn.
        ASSERT_TRUE(testkit::waitWmIdle(c, 30000));
        int lost = 0;
        for (Window w : windows)
            if (!testkit::isManaged(c, w))
                lost++;
        EXPECT_EQ(lost, 0) << "of " << windows.size();
        for (Window w : windows)
            XDestroyWindow(c, w);
        XSync(c, False);
        EXPECT_TRUE(testkit::waitWmIdle(c, 30000));
    }
    XCloseDisplay(c);
    EXPECT_TRUE(wm.running());
}

// The same race for a framed window that does not show (its saved state
// puts it on another workspace): taken back to the root and mapped again,
// it is managed again and shows.
TEST_F(ManagedWindowTest, HiddenWindowTakenOutOfItsFrameIsManagedAgain)
{
    // The saved state names workspace 1 while 0 is shown, so the manager frames the window without
    // mapping the frame.
    ASSERT_TRUE(startWith());
    ClientSpec spec = at(150, 150);
    spec.raw = {testkit::raw32("_CORVANE_STATE", "_CORVANE_STATE", {1, 0, 0, 0, 0, 0, 0, 0, 0})};
    auto c = mapClient(spec);
    ASSERT_TRUE(c->waitForReparent());
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    ASSERT_FALSE(testkit::isMapped(dpy, c->frame()));
    XReparentWindow(dpy, c->window(), root, 200, 200);
    XMapWindow(dpy, c->window());
    XSync(dpy, False);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // The parent must be a frame again. A manager that took the map request for one of a window
    // still in its old frame would leave it on the root.
    EXPECT_NE(c->parent(), root);
    EXPECT_EQ(c->wmState(), std::optional<long>(NormalState));
    ASSERT_TRUE(wm.running());
}

// Any client may send events: a DestroyNotify it makes up for another
// client's window, to the root or to the frame, is no news of a real end,
// and the window stays managed, framed and alive.
TEST_F(ManagedWindowTest, AMadeUpDestroyNotifyEndsNoWindow)
{
    // XSendEvent lets any client address any window. The events are told apart by the mark the
    // server puts on a sent one, so the manager has to look at it before it believes an end.
    ASSERT_TRUE(startWith());
    auto victim = mapClient(at(120, 120));
    ASSERT_TRUE(testkit::waitManaged(*victim)) << wm.err();
    Window frame = victim->frame();
    Display *other = server.open();
    ASSERT_NE(other, nullptr);
    // The three targets are where a real DestroyNotify could reach the manager: selected on the
    // root, on the frame, or on the client window itself.
    for (Window to : {root, frame, victim->window()}) {
        XEvent ev = {};
        ev.xdestroywindow.type = DestroyNotify;
        ev.xdestroywindow.event = to;
        ev.xdestroywindow.window = victim->window();
        XSendEvent(other, to, False, SubstructureNotifyMask | StructureNotifyMask, &ev);
    }
    XSync(other, False);
    XCloseDisplay(other);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // Comparing the frame's id shows more than a frame being there: releasing the window and
    // managing it again would have made a new one.
    EXPECT_EQ(victim->frame(), frame);
    EXPECT_TRUE(testkit::isMapped(dpy, frame));
    EXPECT_EQ(victim->wmState(), std::optional<long>(NormalState));
    ASSERT_TRUE(wm.running());
}

// Only the server asks for a map: a MapRequest another client makes up
// neither brings in a window its owner keeps unmapped nor brings back a
// miniaturized one.
TEST_F(ManagedWindowTest, AMadeUpMapRequestMapsNoWindow)
{
    // Sets up one window that was never mapped and one that is miniaturized, as a false request
    // could do different harm to each.
    ASSERT_TRUE(startWith());
    auto hidden = std::make_unique<TestClient>(dpy, at(200, 200));
    auto mini = mapClient(at(300, 300));
    ASSERT_TRUE(testkit::waitManaged(*mini)) << wm.err();
    mini->requestIconic();
    ASSERT_TRUE(mini->waitForState(IconicState));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));

    Display *other = server.open();
    ASSERT_NE(other, nullptr);
    for (Window w : {hidden->window(), mini->window()}) {
        XEvent ev = {};
        ev.xmaprequest.type = MapRequest;
        ev.xmaprequest.parent = root;
        ev.xmaprequest.window = w;
        // With this mask the event reaches the client that redirects the root's substructure,
        // which is the window manager, just as a real request would.
        XSendEvent(other, root, False, SubstructureRedirectMask, &ev);
    }
    XSync(other, False);
    XCloseDisplay(other);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(hidden->parent(), root) << "a window nobody mapped was framed";
    EXPECT_FALSE(testkit::isMapped(dpy, hidden->window()));
    EXPECT_EQ(mini->wmState(), std::optional<long>(IconicState));
    EXPECT_FALSE(testkit::isMapped(dpy, mini->frame()));
    // The real request still works.
    mini->map();
    EXPECT_TRUE(mini->waitForState(NormalState));
    ASSERT_TRUE(wm.running());
}

// Runs whatever small X programs are installed, to meet properties set by real toolkits and not
// only by the test clients.
TEST_F(ManagedWindowTest, RealProgramsSmoke)
{
    ASSERT_TRUE(startWith());
    struct Program {
        const char *path, *className;
        std::vector<std::string> args;
    } programs[] = {
        {"/usr/bin/xterm", "XTerm", {"-geometry", "+120+130"}},
        {"/usr/bin/xclock", "XClock", {"-geometry", "+120+130"}},
        {"/usr/bin/xeyes", "XEyes", {"-geometry", "+120+130"}},
        {"/usr/bin/xlogo", "XLogo", {"-geometry", "+120+130"}},
        {"/usr/bin/xmessage", "Xmessage", {"-geometry", "+120+130", "hello"}},
    };
    std::vector<std::unique_ptr<testkit::Process>> running;
    std::vector<const Program *> started;
    for (const Program &p : programs) {
        // Programs that are not installed are left out; the test is skipped only when none is
        // found.
        if (access(p.path, X_OK) != 0)
            continue;
        auto proc = std::make_unique<testkit::Process>();
        std::vector<std::string> argv = {p.path};
        argv.insert(argv.end(), p.args.begin(), p.args.end());
        ASSERT_TRUE(proc->start(argv, {{"DISPLAY", server.display()}}));
        running.push_back(std::move(proc));
        // Points into the array above, which lives until the end of the test. The list matches the
        // started programs, so the search below expects no window of a program that was left out.
        started.push_back(&p);
    }
    if (started.empty())
        GTEST_SKIP() << "none of the programs is installed";
    std::vector<Window> windows;
    for (const Program *p : started) {
        SCOPED_TRACE(p->className);
        Window w = None;
        // The window id is assigned inside the condition and kept by reference, so after success
        // it holds the window found. On a timeout it is None, and the program is passed over
        // below.
        EXPECT_TRUE(testkit::waitFor(
            [&] { return (w = testkit::findClientByClass(dpy, p->className)) != None; }, 10000));
        if (w == None)
            continue;
        EXPECT_TRUE(testkit::waitManaged(dpy, w, 10000));
        windows.push_back(w);
    }
    EXPECT_EQ(stopWm(), 0);
    for (Window w : windows) {
        EXPECT_TRUE(testkit::waitOnRoot(dpy, w));
        EXPECT_TRUE(testkit::isMapped(dpy, w));
        Geometry g = geometry(w);
        // The position asked for on the command line. Framing shifts the window, so finding it at
        // 120, 130 after the exit shows that the shift was undone for these programs as well.
        EXPECT_EQ(g.x, 120) << w;
        EXPECT_EQ(g.y, 130) << w;
    }
}

} // namespace
