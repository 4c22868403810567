// The dispatcher in-process on a private Xvfb, with a screen record made by
// hand: routing to descriptor callbacks, crossing pairs that cancel out,
// double clicks, the last timestamp, shortcut matching and the workspace
// actions, and the delayed work done by a call without an event.
#include "testkit/testkit.h"
#include "testkit/wmglobals.h"

#include <X11/keysym.h>
#include <string.h>

#include "config/keybind.h"
#include "config/preferences.h"
#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "core/startup.h"

namespace {

// Tallies what the callbacks below receive. The counters add up over a test, while doubleClick
// holds only the answer for the latest press. SetUp assigns a fresh Seen, so no count carries over
// to the next test.
struct Seen {
    int expose = 0, mousedown = 0, enter = 0, leave = 0;
    bool doubleClick = false;
};
// At namespace scope because the descriptor callbacks are plain functions that get only a
// descriptor and an event, so they have no way to reach the fixture.
Seen seen;

void onExpose(ObjDescriptor *, XEvent *)
{
    seen.expose++;
}
void onEnter(ObjDescriptor *, XEvent *)
{
    seen.enter++;
}
void onLeave(ObjDescriptor *, XEvent *)
{
    seen.leave++;
}
// Asks wIsDoubleClick while the press is still being dispatched, as a real mouse handler does.
// Asking after wDispatchEvent returns would be too late for the screen's double-click flag, which
// the tests expect to be cleared by then. The cast relies on self pointing back to the CoreWindow
// that holds the descriptor.
void onMouseDown(ObjDescriptor *desc, XEvent *event)
{
    seen.mousedown++;
    seen.doubleClick = wIsDoubleClick(static_cast<CoreWindow *>(desc->self)->screen, event);
}

// Each test gets a zeroed screen record and one registered top-level window, whose descriptor
// leads to the callbacks above. Events are built by hand and passed straight to wDispatchEvent, so
// no pointer or keyboard input from the server is needed.
class Dispatch : public testkit::WmGlobalsTest {
  protected:
    void SetUp() override
    {
        testkit::WmGlobalsTest::SetUp();
        wCreateContexts();
        // The record has no initialisers, so without this the fields not set below would be
        // indeterminate. Clearing it bytewise is valid only while ManagedScreen stays a plain
        // struct.
        memset(&scr, 0, sizeof scr);
        int n = DefaultScreen(dpy);
        scr.screen_number = n;
        scr.root_win = RootWindow(dpy, n);
        scr.scr_width = DisplayWidth(dpy, n);
        scr.scr_height = DisplayHeight(dpy, n);
        scr.w_visual = DefaultVisual(dpy, n);
        scr.w_depth = DefaultDepth(dpy, n);
        scr.w_colormap = scr.root_colormap = DefaultColormap(dpy, n);
        scr.workspace_count = 1;
        wScreen = &scr;
        memset(&wPreferences, 0, sizeof wPreferences);
        wPreferences.double_click_time = 250;
        // The hand-made screen has neither a clip nor a dock, and the preferences have to agree
        // with that.
        wPreferences.flags = WPREF_NOCLIP | WPREF_NODOCK;
        // 0xFD is the eight modifier bits without LockMask; taking out Mod2Mask (0x10) as well
        // leaves 0xED. Shift, Control, Mod1 and Mod3 to Mod5 thus count for shortcuts, while Caps
        // Lock and Num Lock do not.
        ValidModMask = 0xFD & ~Mod2Mask;
        NumLockMask = Mod2Mask;
        wClearShortcuts();
        seen = Seen();

        core = wCoreCreateTopLevel(&scr, 10, 10, 50, 40, 0);
        core->descriptor.handle_expose = onExpose;
        core->descriptor.handle_mousedown = onMouseDown;
        core->descriptor.handle_enternotify = onEnter;
        core->descriptor.handle_leavenotify = onLeave;
        core->descriptor.parent_type = WCLASS_FRAME;
    }
    void TearDown() override
    {
        // Destroying the window needs the X connection, so it comes before the base class's
        // TearDown.
        wCoreDestroy(core);
        wClearShortcuts();
        testkit::WmGlobalsTest::TearDown();
    }

    // Passing None for w selects the fixture's own window. Fields not set here, such as the
    // coordinates and the modifier state, are zero.
    XEvent button(Time time, unsigned b = Button1, Window w = None)
    {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.type = ButtonPress;
        e.xbutton.display = dpy;
        e.xbutton.window = w ? w : core->window;
        e.xbutton.button = b;
        e.xbutton.time = time;
        return e;
    }
    // With the default mode and detail, an Enter and a Leave made here match each other; a test
    // changes one argument to break the match.
    XEvent crossing(int type, int mode = NotifyNormal, int detail = NotifyAncestor)
    {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.type = type;
        e.xcrossing.display = dpy;
        e.xcrossing.window = core->window;
        e.xcrossing.mode = mode;
        e.xcrossing.detail = detail;
        e.xcrossing.time = 5;
        return e;
    }
    XEvent key(KeyCode code, unsigned state, Time time = 9)
    {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.type = KeyPress;
        e.xkey.display = dpy;
        e.xkey.window = scr.root_win;
        e.xkey.root = scr.root_win;
        e.xkey.keycode = code;
        e.xkey.state = state;
        e.xkey.time = time;
        return e;
    }

    ManagedScreen scr;
    CoreWindow *core = nullptr;
};

TEST_F(Dispatch, CoreWindowsAreRegisteredAndConfigured)
{
    EXPECT_EQ(wDescriptorFor(core->window), &core->descriptor);
    EXPECT_EQ(core->descriptor.self, core);
    XWindowAttributes attr;
    ASSERT_TRUE(XGetWindowAttributes(dpy, core->window, &attr));
    EXPECT_TRUE(attr.override_redirect);
    EXPECT_TRUE(attr.your_event_mask & ExposureMask);

    CoreWindow *child = wCoreCreate(core, 2, 3, 8, 9);
    wCoreConfigure(child, 4, 5, 0, 20); // width below 1 keeps the current one
    EXPECT_EQ(child->width, 8);
    EXPECT_EQ(child->height, 20);
    // Kept aside because child must not be read after wCoreDestroy, yet the lookup below still
    // needs the window's id.
    Window childWindow = child->window;
    // The call waits for the server's reply, so the earlier configure request has been carried out
    // by then and no XSync is needed.
    XGetWindowAttributes(dpy, childWindow, &attr);
    EXPECT_EQ(attr.x, 4);
    EXPECT_EQ(attr.width, 8);
    EXPECT_EQ(attr.height, 20);
    wCoreDestroy(child);
    EXPECT_EQ(wDescriptorFor(childWindow), nullptr);
}

TEST_F(Dispatch, ExposeReachesTheOwnerForTheLastOfASeries)
{
    XEvent e;
    memset(&e, 0, sizeof e);
    e.type = Expose;
    e.xexpose.window = core->window;
    // In an Expose, count is the number of further Expose events still to follow, so 2 means wait
    // and 0 marks the last of the series.
    e.xexpose.count = 2;
    wDispatchEvent(&e);
    EXPECT_EQ(seen.expose, 0);
    e.xexpose.count = 0;
    wDispatchEvent(&e);
    EXPECT_EQ(seen.expose, 1);
    // A window that is not registered reaches nobody.
    e.xexpose.window = scr.root_win;
    wDispatchEvent(&e);
    EXPECT_EQ(seen.expose, 1);
}

TEST_F(Dispatch, EnterCancelledByAQueuedMatchingLeave)
{
    XEvent leave = crossing(LeaveNotify);
    // Puts the Leave at the head of the client-side queue, where the dispatcher can find it when
    // it handles the Enter. It has to be queued before the Enter is dispatched.
    XPutBackEvent(dpy, &leave);
    XEvent enter = crossing(EnterNotify);
    wDispatchEvent(&enter);
    EXPECT_EQ(seen.enter, 0);
    EXPECT_EQ(XPending(dpy), 0); // the Leave was taken too

    // A Leave of another mode does not cancel; it stays queued.
    XEvent grabLeave = crossing(LeaveNotify, NotifyGrab);
    XPutBackEvent(dpy, &grabLeave);
    wDispatchEvent(&enter);
    EXPECT_EQ(seen.enter, 1);
    ASSERT_EQ(XPending(dpy), 1);
    XEvent queued;
    XNextEvent(dpy, &queued);
    wDispatchEvent(&queued);
    EXPECT_EQ(seen.leave, 1);
}

TEST_F(Dispatch, DoubleClicksNeedTheSameButtonWindowAndTime)
{
    struct Press {
        Time time;
        unsigned button;
        bool expected;
    };
    // The limit of 250 ms is inclusive: 1250 - 1000 passes, 1251 - 1000 does not. A completed pair
    // clears the record, so the press at 1200 starts anew and 1300 completes it. Server time is 32
    // bits wide: from 0xFFFFFFF0 to 0x40 is 0x50, or 80 ms, although a plain subtraction in a
    // 64-bit Time would give a huge number.
    struct {
        const char *what;
        std::vector<Press> presses;
    } const cases[] = {
        {"within the time", {{1000, 1, false}, {1200, 1, true}}},
        {"at the limit", {{1000, 1, false}, {1250, 1, true}}},
        {"too slow", {{1000, 1, false}, {1251, 1, false}}},
        {"another button", {{1000, 1, false}, {1100, 3, false}}},
        {"third click starts a new pair",
         {{1000, 1, false}, {1100, 1, true}, {1200, 1, false}, {1300, 1, true}}},
        {"time wraps around", {{0xFFFFFFF0UL, 1, false}, {0x40, 1, true}}},
    };
    for (const auto &c : cases) {
        // Forgets the last press of the previous case, so that the first press of this one cannot
        // complete a pair.
        scr.last_click_time = 0;
        scr.last_click_window = None;
        scr.flags2 = 0;
        for (size_t i = 0; i < c.presses.size(); i++) {
            XEvent e = button(c.presses[i].time, c.presses[i].button);
            wDispatchEvent(&e);
            EXPECT_EQ(seen.doubleClick, c.presses[i].expected) << c.what << " press " << i;
            EXPECT_EQ(scr.flags2 & SCREEN_DOUBLE_CLICK, 0u)
                << "the flag is cleared after the press";
        }
    }
    // A press on another window is not the second of a pair.
    CoreWindow *other = wCoreCreateTopLevel(&scr, 0, 0, 5, 5, 0);
    other->descriptor.handle_mousedown = onMouseDown;
    // Same button and only 100 ms apart, so the window alone decides the result.
    XEvent first = button(5000), second = button(5100, Button1, other->window);
    wDispatchEvent(&first);
    wDispatchEvent(&second);
    EXPECT_FALSE(seen.doubleClick);
    wCoreDestroy(other);
}

TEST_F(Dispatch, LastTimestampFollowsTheEvent)
{
    XEvent k = key(1, 0, 4321);
    k.xkey.keycode = 255; // bound to nothing
    wDispatchEvent(&k);
    EXPECT_EQ(LastTimestamp, 4321u);
    XEvent msg;
    memset(&msg, 0, sizeof msg);
    msg.type = ClientMessage;
    msg.xclient.window = scr.root_win;
    wDispatchEvent(&msg);
    // A ClientMessage carries no time, so the stamp becomes CurrentTime instead of keeping 4321
    // from the key press.
    EXPECT_EQ(LastTimestamp, (Time)CurrentTime);
    XEvent c = crossing(LeaveNotify);
    c.xcrossing.time = 77;
    wDispatchEvent(&c);
    EXPECT_EQ(LastTimestamp, 77u);
}

TEST_F(Dispatch, ShortcutsIgnoreLocksAndTheLowerIndexWins)
{
    scr.workspace_count = 10;
    KeyCode code = XKeysymToKeycode(dpy, XK_F3);
    // The higher index is bound first, so a result of 2 cannot come from the order of binding.
    // Workspaces count from zero, so WKBD_WORKSPACE1 + 2 leads to workspace 2.
    wSetShortcut(WKBD_WORKSPACE1 + 4, Mod1Mask, code);
    wSetShortcut(WKBD_WORKSPACE1 + 2, Mod1Mask, code);
    struct {
        unsigned state;
        int expected;
    } const cases[] = {
        {Mod1Mask, 2},
        {Mod1Mask | LockMask, 2},
        {Mod1Mask | Mod2Mask | LockMask, 2},
        {Mod1Mask | ShiftMask, 0},
        {0, 0},
    };
    for (const auto &c : cases) {
        // Starting from 0 tells the outcomes apart: a match moves to 2, and a state that matches
        // nothing, such as Mod1 with Shift, leaves 0.
        scr.current_workspace = 0;
        XEvent e = key(code, c.state);
        wDispatchEvent(&e);
        EXPECT_EQ(scr.current_workspace, c.expected) << std::hex << c.state;
    }
}

TEST_F(Dispatch, WorkspaceShortcuts)
{
    KeyCode code = XKeysymToKeycode(dpy, XK_F4);
    // Workspace numbers count from zero and a layer is ten of them: from 3 the next layer gives
    // 13, but from 17 it would give 27, which 25 workspaces do not have, so nothing moves. With
    // 100 workspaces advancing adds no further one, so 99 stays unless cycling leads back to 0.
    struct {
        const char *what;
        int shortcut, count, current;
        bool cycle, advance;
        int expected;
    } const cases[] = {
        {"next", WKBD_NEXTWORKSPACE, 5, 1, false, false, 2},
        {"next on the last", WKBD_NEXTWORKSPACE, 5, 4, false, false, 4},
        {"next on the last, cycling", WKBD_NEXTWORKSPACE, 5, 4, true, false, 0},
        {"next on 99 of 100 with advance", WKBD_NEXTWORKSPACE, 100, 99, false, true, 99},
        {"next on 99 of 100 with advance and cycle", WKBD_NEXTWORKSPACE, 100, 99, true, true, 0},
        {"previous", WKBD_PREVWORKSPACE, 5, 3, false, false, 2},
        {"previous on the first", WKBD_PREVWORKSPACE, 5, 0, false, false, 0},
        {"previous on the first, cycling", WKBD_PREVWORKSPACE, 5, 0, true, false, 4},
        {"next layer", WKBD_NEXTWSLAYER, 25, 3, false, false, 13},
        {"next layer missing", WKBD_NEXTWSLAYER, 25, 17, false, false, 17},
        {"previous layer", WKBD_PREVWSLAYER, 25, 13, false, false, 3},
        {"previous layer from the first", WKBD_PREVWSLAYER, 25, 7, false, false, 7},
        {"workspace 10", WKBD_WORKSPACE10, 12, 0, false, false, 9},
        {"workspace 10 missing", WKBD_WORKSPACE10, 5, 1, false, false, 1},
    };
    for (const auto &c : cases) {
        // All cases use the same key, and a lower index left bound from an earlier case would win
        // over the one under test.
        wClearShortcuts();
        wSetShortcut(c.shortcut, ControlMask, code);
        scr.workspace_count = c.count;
        scr.current_workspace = c.current;
        wPreferences.cycle_workspaces = c.cycle;
        wPreferences.advance_to_new_workspace = c.advance;
        XEvent e = key(code, ControlMask);
        wDispatchEvent(&e);
        EXPECT_EQ(scr.current_workspace, c.expected) << c.what;
    }
}

// Not reset by SetUp; the expected count of 1 relies on this handler being used by a single test.
int deaths = 0;
void onDeath(pid_t, unsigned, void *)
{
    deaths++;
}

TEST_F(Dispatch, WithoutAnEventOnlyTheDelayedWorkIsDone)
{
    wAddDeathHandler(4242, onDeath, nullptr);
    // This only queues the death. The handler registered for the same pid runs in the
    // wDispatchEvent call, which must also empty the queue.
    wPushDeadProcess(4242, 0);
    wDispatchEvent(nullptr);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(wDeadProcessCount(), 0);
}

} // namespace
