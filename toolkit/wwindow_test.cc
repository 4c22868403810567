// Top-level windows as a window manager sees them: the class, hints, group
// leader, protocols, GNUstep attributes and size hints a realized window
// publishes, read back with Xlib; and the close action and size limits.
#include "testkit/toolkit.h"

#include <X11/Xatom.h>

#include <string>
#include <vector>

using testkit::ToolkitTest;

namespace {

// Each test creates its windows on the fixture's screen and reads back through dpy what the X
// server holds, so it checks published properties and not only toolkit state.
class WindowTest : public ToolkitTest {
  protected:
    // Returns the property's items in order, or an empty vector when the property is absent, so a
    // comparison with a nine-item list then fails. The type and format checks are non-fatal and
    // the items are still returned.
    std::vector<long> gnustepAttributes(Window w)
    {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        std::vector<long> values;
        if (!testkit::getProperty(dpy, w, "_GNUSTEP_WM_ATTR", type, format, bytes))
            return values;
        EXPECT_EQ(type, testkit::atom(dpy, "_GNUSTEP_WM_ATTR"));
        EXPECT_EQ(format, 32);
        // Xlib delivers format 32 data as an array of C long, even where long is 64 bits wide, so
        // the item count comes from sizeof(long) and not from 4.
        const long *items = reinterpret_cast<const long *>(bytes.data());
        values.assign(items, items + bytes.size() / sizeof(long));
        return values;
    }
};

TEST_F(WindowTest, RealizedWindowPublishesWhatAWindowManagerReads)
{
    KVWindow *win = KVCreateWindow(screen, "windowInspector");
    ASSERT_NE(win, nullptr);
    KVSetWindowTitle(win, "Inspector");
    // No size has been set, so these are the dimensions a new window starts with, already valid
    // before it is realized.
    EXPECT_EQ(KVWidgetWidth(win), 400u);
    EXPECT_EQ(KVWidgetHeight(win), 180u);
    KVRealizeWidget(win);
    Window w = KVWidgetXID(win);
    // XSync waits until the server has processed the requests sent on dpy.
    XSync(dpy, False);

    XClassHint classHint;
    ASSERT_TRUE(XGetClassHint(dpy, w, &classHint));
    EXPECT_STREQ(classHint.res_name, "windowInspector");
    EXPECT_STREQ(classHint.res_class, "OstrelTest");
    // Xlib allocates the two strings separately, and the structure itself is on the stack, so each
    // string needs its own XFree.
    XFree(classHint.res_name);
    XFree(classHint.res_class);

    XWMHints *hints = XGetWMHints(dpy, w);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->flags & WindowGroupHint);
    // Copied out because hints is freed next and the leader is inspected again below.
    Window leader = hints->window_group;
    XFree(hints);
    EXPECT_EQ(leader, screen->groupLeader);

    char *name = nullptr;
    ASSERT_TRUE(XFetchName(dpy, w, &name));
    EXPECT_STREQ(name, "Inspector");
    XFree(name);

    // The second item is the style, here 15 with all four low bits set, and the third is the
    // level, 0 by default.
    std::vector<long> expected = {131, 15, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(gnustepAttributes(w), expected);

    // No close action and no size constraint: neither property.
    Atom *protocols = nullptr;
    int count = 0;
    // Either a failed call or an empty list counts as no protocols.
    EXPECT_FALSE(XGetWMProtocols(dpy, w, &protocols, &count) && count > 0);
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(testkit::getProperty(dpy, w, "WM_NORMAL_HINTS", type, format, bytes));

    // The group leader: never mapped, 1 x 1, its own group, the command line.
    ASSERT_TRUE(XGetClassHint(dpy, leader, &classHint));
    EXPECT_STREQ(classHint.res_name, "groupLeader");
    EXPECT_STREQ(classHint.res_class, "OstrelTest");
    XFree(classHint.res_name);
    XFree(classHint.res_class);
    hints = XGetWMHints(dpy, leader);
    ASSERT_NE(hints, nullptr);
    EXPECT_EQ(hints->window_group, leader);
    XFree(hints);
    char **argv = nullptr;
    int argc = 0;
    ASSERT_TRUE(XGetCommand(dpy, leader, &argv, &argc));
    ASSERT_EQ(argc, 2);
    EXPECT_STREQ(argv[0], "ostreltest");
    EXPECT_STREQ(argv[1], "-flag");
    // One call releases the whole list that XGetCommand returned.
    XFreeStringList(argv);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(dpy, leader, &attributes));
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    EXPECT_EQ(attributes.width, 1);
    EXPECT_EQ(attributes.x, -1);

    KVDestroyWidget(win);
}

TEST_F(WindowTest, StyleAndLevelReachTheAttributesAndOneLeaderServesAll)
{
    KVWindow *alert = KVCreateWindowWithStyle(screen, "alertPanel", KVTitledWindowMask);
    // Read once the first window exists, so that creating the second can be shown to leave it
    // unchanged.
    Window leader = screen->groupLeader;
    // 0x35 is binary 110101; keeping the low four bits leaves 0101, the 5 expected below.
    KVWindow *other = KVCreateWindowWithStyle(screen, "other", 0x35); // low four bits only
    KVSetWindowLevel(other, 3);
    EXPECT_EQ(screen->groupLeader, leader);
    // The newest window is at the head of the list.
    EXPECT_EQ(screen->windowList, other);
    KVRealizeWidget(alert);
    KVRealizeWidget(other);
    XSync(dpy, False);

    std::vector<long> expected = {131, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(gnustepAttributes(KVWidgetXID(alert)), expected);
    expected = {131, 5, 3, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(gnustepAttributes(KVWidgetXID(other)), expected);

    for (KVWindow *win : {alert, other}) {
        XWMHints *hints = XGetWMHints(dpy, KVWidgetXID(win));
        ASSERT_NE(hints, nullptr);
        EXPECT_EQ(hints->window_group, leader);
        XFree(hints);
    }

    // Destruction ends the records (the list empties).
    KVDestroyWidget(alert);
    // Removing the older window, which is behind the head, must leave the head in place.
    EXPECT_EQ(screen->windowList, other);
    KVDestroyWidget(other);
    EXPECT_EQ(screen->windowList, nullptr);
}

TEST_F(WindowTest, CloseActionAdvertisesAndAnswersDeleteWindow)
{
    KVWindow *win = KVCreateWindow(screen, "info");
    // Static storage lets the lambda use the counter without capturing it, so it can still convert
    // to a plain function pointer.
    static int closed;
    // The static keeps its value if the test runs again in the same process, hence the explicit
    // reset.
    closed = 0;
    // The condition adds 1 only when self is non-null and data is the pointer registered here; a
    // call with wrong arguments adds 0.
    KVSetWindowCloseAction(
        win, [](void *self, void *data) { closed += self && data == &closed; }, &closed);
    KVRealizeWidget(win);
    Window w = KVWidgetXID(win);
    XSync(dpy, False);

    Atom *protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(dpy, w, &protocols, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(protocols[0], testkit::atom(dpy, "WM_DELETE_WINDOW"));
    XFree(protocols);

    // What a window manager sends when the close button is pressed.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = testkit::atom(dpy, "WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)testkit::atom(dpy, "WM_DELETE_WINDOW");
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the server delivers the event to the client that created the
    // window.
    XSendEvent(dpy, w, False, 0, &event);
    // Another protocol does not close it.
    event.xclient.data.l[0] = (long)testkit::atom(dpy, "WM_TAKE_FOCUS");
    // The rest of the event is reused. Both messages are sent before drain(), so a final count of
    // 1 means that just one of them ran the action.
    XSendEvent(dpy, w, False, 0, &event);
    drain();
    EXPECT_EQ(closed, 1);
    KVDestroyWidget(win);
}

TEST_F(WindowTest, SizeLimitsClampResizingAndBecomeNormalHints)
{
    KVWindow *win = KVCreateWindow(screen, "applicationSettings");
    KVSetWindowMinSize(win, 100, 50);
    KVSetWindowMaxSize(win, 300, 200);
    // Out of range both ways: 10 is raised to the minimum width 100, and 1000 is lowered to the
    // maximum height 200. The window is not yet realized, so the limits apply without a window
    // manager.
    KVResizeWidget(win, 10, 1000);
    EXPECT_EQ(KVWidgetWidth(win), 100u);
    EXPECT_EQ(KVWidgetHeight(win), 200u);
    KVRealizeWidget(win);
    XSync(dpy, False);

    XSizeHints hints;
    long supplied;
    ASSERT_TRUE(XGetWMNormalHints(dpy, KVWidgetXID(win), &hints, &supplied));
    // The mask also covers base size and resize increments, which must be unset; other flags are
    // ignored.
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize | PBaseSize | PResizeInc), PMinSize | PMaxSize);
    EXPECT_EQ(hints.min_width, 100);
    EXPECT_EQ(hints.max_height, 200);
    KVDestroyWidget(win);
}

TEST_F(WindowTest, ApplicationIconReachesTheGroupLeader)
{
    KVWindow *win = KVCreateWindow(screen, "legal");
    KVPixmap *icon = KVGetSystemPixmap(screen, KVSIArrowUp); // has a mask
    KVSetApplicationIconImage(screen, icon);
    // The test gives up its own reference here but goes on using icon below, so the pixmap has to
    // outlive this release.
    KVReleasePixmap(icon);
    EXPECT_EQ(KVGetApplicationIconImage(screen), icon);
    XSync(dpy, False);
    XWMHints *hints = XGetWMHints(dpy, screen->groupLeader);
    ASSERT_NE(hints, nullptr);
    // Icon and group share the one WM_HINTS property, and writing it replaces the whole value, so
    // setting the icon must carry the group hint along.
    EXPECT_EQ(hints->flags & (IconPixmapHint | IconMaskHint | WindowGroupHint),
              IconPixmapHint | IconMaskHint | WindowGroupHint);
    EXPECT_EQ(hints->icon_pixmap, KVGetPixmapXID(icon));
    EXPECT_EQ(hints->icon_mask, KVGetPixmapMaskXID(icon));
    XFree(hints);
    // Passing null takes the icon off again before the window is destroyed.
    KVSetApplicationIconImage(screen, nullptr);
    KVDestroyWidget(win);
}

} // namespace
