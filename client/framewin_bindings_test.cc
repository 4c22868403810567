// The mouse bindings of client frames, driven with XTEST against the real
// window manager: title bar clicks, drags and double clicks with their
// modifiers, the buttons, the resize bar and the modifier bindings on the
// client window itself. Resizing grabs the server, which holds XTEST input
// back until the grab ends, so only the opaque moves are dragged here.
#include "testkit/testkit.h"

#include "testkit/wmclients.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <string.h>

namespace {

using testkit::Geometry;

class FrameBindingsTest : public testkit::ClientWmTest {
  protected:
    // The inside of the frame around client in root coordinates.
    struct Frame {
        int x = 0, y = 0, width = 0, height = 0, title = 0;
    };
    Frame frameOf(const testkit::TestClient &c)
    {
        Frame f;
        Geometry g;
        if (!testkit::frameGeometryOf(dpy, c.window(), g))
            return f;
        f.x = g.x + (int)g.border;
        f.y = g.y + (int)g.border;
        f.width = (int)g.width;
        f.height = (int)g.height;
        f.title = testkit::titleHeightOf(dpy, c.window());
        return f;
    }
    void pointerTo(int x, int y)
    {
        XTestFakeMotionEvent(dpy, -1, x, y, 0);
        XSync(dpy, False);
    }
    void press(unsigned button)
    {
        XTestFakeButtonEvent(dpy, button, True, 0);
        XSync(dpy, False);
    }
    void release(unsigned button)
    {
        XTestFakeButtonEvent(dpy, button, False, 0);
        XSync(dpy, False);
    }
    void click(unsigned button)
    {
        press(button);
        release(button);
    }
    // Holds the keys down around fn.
    void withKeys(std::initializer_list<KeySym> keys, const std::function<void()> &fn)
    {
        for (KeySym k : keys)
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, k), True, 0);
        XSync(dpy, False);
        fn();
        for (KeySym k : keys)
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, k), False, 0);
        XSync(dpy, False);
    }
    // Lets the window manager handle what was sent, and lets the
    // double-click time pass on the server's clock, so that the next click
    // starts afresh.
    void settle(int doubleClickMs = 100)
    {
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        ASSERT_TRUE(testkit::waitServerClock(dpy, (unsigned long)doubleClickMs + 50));
    }

    std::unique_ptr<testkit::TestClient> managed(testkit::ClientSpec spec)
    {
        auto c = mapClient(spec);
        EXPECT_TRUE(testkit::waitManaged(*c));
        return c;
    }
    // A message that must come is waited for long; after settle(), one that
    // must not would be here already (timeoutMs 0 looks once).
    bool gotDeleteWindow(Window w, int timeoutMs = 10000)
    {
        return gotProtocol(w, "WM_DELETE_WINDOW", timeoutMs);
    }
    bool gotProtocol(Window w, const char *name, int timeoutMs = 10000)
    {
        Atom protocols = testkit::atom(dpy, "WM_PROTOCOLS");
        Atom del = testkit::atom(dpy, name);
        return testkit::waitFor(
            [&] {
                XEvent ev;
                while (XCheckTypedWindowEvent(dpy, w, ClientMessage, &ev))
                    if (ev.xclient.message_type == protocols && (Atom)ev.xclient.data.l[0] == del)
                        return true;
                return false;
            },
            timeoutMs);
    }
};

TEST_F(FrameBindingsTest, TitleBarDragMovesTheWindow)
{
    ASSERT_TRUE(startWith("{OpaqueMove = YES; WindowPlacement = manual; }"));
    testkit::ClientSpec spec;
    spec.x = 100, spec.y = 100;
    spec.normalHints = testkit::sizeHints(USPosition);
    auto c = managed(spec);
    Frame f = frameOf(*c);
    ASSERT_GT(f.title, 0);
    pointerTo(f.x + f.width / 2, f.y + f.title / 2);
    press(1);
    for (int i = 1; i <= 10; i++)
        pointerTo(f.x + f.width / 2 + 8 * i, f.y + f.title / 2 + 5 * i);
    release(1);
    EXPECT_TRUE(testkit::waitFor([&] {
        Frame g = frameOf(*c);
        return g.x == f.x + 80 && g.y == f.y + 50;
    })) << frameOf(*c).x
        << "," << frameOf(*c).y;
}

TEST_F(FrameBindingsTest, DoubleClickOnTheTitleBarShadesAndUnshades)
{
    ASSERT_TRUE(startWith("{DoubleClickTime = 400; }"));
    auto c = managed({});
    Frame f = frameOf(*c);
    pointerTo(f.x + f.width / 2, f.y + f.title / 2);
    click(1);
    click(1);
    EXPECT_TRUE(testkit::waitFor([&] { return frameOf(*c).height < f.height - 50; }))
        << frameOf(*c).height;
    settle(400);
    click(1);
    click(1);
    EXPECT_TRUE(testkit::waitFor([&] { return frameOf(*c).height == f.height; }))
        << frameOf(*c).height;
}

TEST_F(FrameBindingsTest, ControlDoubleClickMaximizesVerticallyAndRestores)
{
    ASSERT_TRUE(startWith("{DoubleClickTime = 400; }"));
    auto c = managed({});
    Frame f = frameOf(*c);
    pointerTo(f.x + f.width / 2, f.y + f.title / 2);
    withKeys({XK_Control_L}, [&] {
        click(1);
        click(1);
    });
    EXPECT_TRUE(testkit::waitFor([&] {
        Frame g = frameOf(*c);
        return g.height > 600 && g.width == f.width;
    })) << frameOf(*c).height;
    Frame m = frameOf(*c);
    settle(400);
    pointerTo(m.x + m.width / 2, m.y + m.title / 2);
    withKeys({XK_Control_L}, [&] {
        click(1);
        click(1);
    });
    EXPECT_TRUE(testkit::waitFor([&] { return frameOf(*c).height == f.height; }))
        << frameOf(*c).height;
}

TEST_F(FrameBindingsTest, ShiftClickTogglesTheSelectionBorder)
{
    // Two Shift clicks within the double-click time maximize horizontally.
    ASSERT_TRUE(startWith("{DoubleClickTime = 300; }"));
    testkit::ClientSpec spec;
    spec.x = 200, spec.y = 200;
    spec.normalHints = testkit::sizeHints(USPosition);
    auto c = managed(spec);
    Frame f = frameOf(*c);
    Window root = DefaultRootWindow(dpy);
    unsigned long before = testkit::readPixelRGB(dpy, root, f.x - 1, f.y + 5);
    pointerTo(f.x + f.width / 2, f.y + f.title / 2);
    withKeys({XK_Shift_L}, [&] { click(1); });
    EXPECT_TRUE(testkit::waitFor(
        [&] { return testkit::readPixelRGB(dpy, root, f.x - 1, f.y + 5) == 0xffffffu; }));
    settle(300);
    withKeys({XK_Shift_L}, [&] { click(1); });
    EXPECT_TRUE(testkit::waitFor(
        [&] { return testkit::readPixelRGB(dpy, root, f.x - 1, f.y + 5) == before; }));
    // Neither press moved the window.
    EXPECT_EQ(frameOf(*c).x, f.x);

    // A double click of button 2 toggles the mark too.
    settle(300);
    click(2);
    click(2);
    EXPECT_TRUE(testkit::waitFor(
        [&] { return testkit::readPixelRGB(dpy, root, f.x - 1, f.y + 5) == 0xffffffu; }));
}

// In the new style the buttons are squares as high as the title bar at the
// frame's ends.
TEST_F(FrameBindingsTest, NewStyleCloseButtonAtTheRightEnd)
{
    ASSERT_TRUE(startWith("{NewStyle = YES; DoubleClickTime = 100; }"));
    testkit::ClientSpec spec;
    spec.protocols = {"WM_DELETE_WINDOW"};
    auto c = managed(spec);
    Frame f = frameOf(*c);
    pointerTo(f.x + f.width - f.title / 2, f.y + f.title / 2);
    click(1);
    EXPECT_TRUE(gotDeleteWindow(c->window()));
}

TEST_F(FrameBindingsTest, ClickFocusesAndRaisesModifierClickLowers)
{
    ASSERT_TRUE(
        startWith("{FocusMode = manual; DoubleClickTime = 100; "
                  "FTitleBack = (solid, \"#ff0000\"); UTitleBack = (solid, \"#0000ff\"); }"));
    testkit::ClientSpec a, b;
    a.x = 100, a.y = 100, b.x = 150, b.y = 120;
    a.normalHints = b.normalHints = testkit::sizeHints(USPosition);
    a.wmHints = b.wmHints = XWMHints{};
    a.wmHints->flags = b.wmHints->flags = InputHint;
    a.wmHints->input = b.wmHints->input = True;
    auto ca = managed(a);
    auto cb = managed(b);
    auto order = [&] {
        std::vector<Window> top = testkit::rootChildren(dpy);
        Window fa = testkit::topLevelOf(dpy, ca->window());
        Window fb = testkit::topLevelOf(dpy, cb->window());
        int ia = -1, ib = -1;
        for (size_t i = 0; i < top.size(); i++) {
            if (top[i] == fa)
                ia = (int)i;
            if (top[i] == fb)
                ib = (int)i;
        }
        return ia - ib; // > 0: a above b
    };
    ASSERT_LT(order(), 0);
    Frame fa = frameOf(*ca);
    // Click a's title bar where b does not cover it.
    pointerTo(fa.x + 30, fa.y + fa.title / 2);
    click(1);
    EXPECT_TRUE(testkit::waitFor([&] { return order() > 0; }));
    EXPECT_TRUE(testkit::waitFor([&] {
        Window focus;
        int revert;
        XGetInputFocus(dpy, &focus, &revert);
        return focus == ca->window();
    }));
    // The focused title bar shows the focused texture, the other one the
    // unfocused texture (read off the screen near the title bars' right
    // ends, away from the text and the buttons).
    Window root = DefaultRootWindow(dpy);
    Frame fb = frameOf(*cb);
    EXPECT_TRUE(testkit::waitFor([&] {
        return testkit::readPixelRGB(dpy, root, fa.x + 40, fa.y + 4) == 0xff0000u &&
               testkit::readPixelRGB(dpy, root, fb.x + fb.width - fb.title, fb.y + 4) == 0x0000ffu;
    })) << std::hex
        << testkit::readPixelRGB(dpy, root, fa.x + 40, fa.y + 4) << " "
        << testkit::readPixelRGB(dpy, root, fb.x + fb.width - fb.title, fb.y + 4);
    settle();
    withKeys({XK_Alt_L}, [&] { click(1); });
    EXPECT_TRUE(testkit::waitFor([&] { return order() < 0; }));
}

TEST_F(FrameBindingsTest, CloseButtonSendsDeleteWindowAndControlClickKills)
{
    ASSERT_TRUE(startWith("{DoubleClickTime = 100; }"));
    testkit::ClientSpec spec;
    spec.x = 100, spec.y = 100;
    spec.normalHints = testkit::sizeHints(USPosition);
    spec.protocols = {"WM_DELETE_WINDOW"};
    auto c = managed(spec);
    Frame f = frameOf(*c);
    int size = f.title - 7;
    int bx = f.x + f.width - size - 3 + size / 2, by = f.y + f.title / 2;
    pointerTo(bx, by);
    click(1);
    EXPECT_TRUE(gotDeleteWindow(c->window()));

    // Pressed, then released outside the button: nothing.
    settle();
    press(1);
    pointerTo(bx - 60, by);
    release(1);
    settle();
    EXPECT_FALSE(gotDeleteWindow(c->window(), 0));

    // A client on its own connection, killed by Control and the close button.
    Display *other = server.open();
    ASSERT_NE(other, nullptr);
    testkit::ClientSpec victimSpec = spec;
    victimSpec.x = 400, victimSpec.y = 300;
    victimSpec.protocols = {};
    Window victim =
        XCreateSimpleWindow(other, DefaultRootWindow(other), 400, 300, 200, 100, 0, 0, 0);
    XSizeHints hints = testkit::sizeHints(USPosition);
    hints.x = 400, hints.y = 300;
    XSetWMNormalHints(other, victim, &hints);
    XStoreName(other, victim, "victim");
    XMapWindow(other, victim);
    XSync(other, False);
    ASSERT_TRUE(testkit::waitManaged(dpy, victim));
    Geometry g;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, victim, g));
    pointerTo(g.x + 1 + (int)g.width - size - 3 + size / 2, g.y + 1 + f.title / 2);
    withKeys({XK_Control_L}, [&] { click(1); });
    EXPECT_TRUE(testkit::waitFor([&] {
        XWindowAttributes a;
        return !XGetWindowAttributes(dpy, victim, &a);
    }));
    // The killed connection is not touched again (its Xlib would end the
    // test on the broken pipe); it is left open.
}

TEST_F(FrameBindingsTest, DoubleClickOnCloseKillsAClientWithoutDeleteWindow)
{
    ASSERT_TRUE(startWith("{DoubleClickTime = 400; }"));
    Display *other = server.open();
    ASSERT_NE(other, nullptr);
    Window victim =
        XCreateSimpleWindow(other, DefaultRootWindow(other), 300, 300, 200, 100, 0, 0, 0);
    XSizeHints hints = testkit::sizeHints(USPosition);
    hints.x = 300, hints.y = 300;
    XSetWMNormalHints(other, victim, &hints);
    XMapWindow(other, victim);
    XSync(other, False);
    ASSERT_TRUE(testkit::waitManaged(dpy, victim));
    Geometry g;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, victim, g));
    int title = testkit::titleHeightOf(dpy, victim);
    int size = title - 7;
    pointerTo(g.x + 1 + (int)g.width - size - 3 + size / 2, g.y + 1 + title / 2);
    // A single click does nothing: the client does not take WM_DELETE_WINDOW.
    click(1);
    settle(400);
    XWindowAttributes a;
    EXPECT_TRUE(XGetWindowAttributes(dpy, victim, &a));
    click(1);
    click(1);
    EXPECT_TRUE(testkit::waitFor([&] {
        XWindowAttributes b;
        return !XGetWindowAttributes(dpy, victim, &b);
    }));
}

// A client that takes the miniaturize protocol is asked to miniaturize
// itself; with Control the click is no request of it.
TEST_F(FrameBindingsTest, MiniaturizeButtonAsksAClientThatTakesTheProtocol)
{
    ASSERT_TRUE(startWith("{DoubleClickTime = 100; }"));
    testkit::ClientSpec spec;
    spec.protocols = {"_CORVANE_WM_MINIATURIZE_WINDOW"};
    auto c = managed(spec);
    Frame f = frameOf(*c);
    int size = f.title - 7;
    pointerTo(f.x + 3 + size / 2, f.y + f.title / 2);
    click(1);
    EXPECT_TRUE(gotProtocol(c->window(), "_CORVANE_WM_MINIATURIZE_WINDOW"));
    settle();
    withKeys({XK_Control_L}, [&] { click(1); });
    settle();
    EXPECT_FALSE(gotProtocol(c->window(), "_CORVANE_WM_MINIATURIZE_WINDOW", 0));
}

TEST_F(FrameBindingsTest, ModifierDragOnTheClientMoves)
{
    ASSERT_TRUE(startWith("{OpaqueMove = YES; }"));
    testkit::ClientSpec spec;
    spec.x = 100, spec.y = 100;
    spec.normalHints = testkit::sizeHints(USPosition);
    auto c = managed(spec);
    Frame f = frameOf(*c);
    pointerTo(f.x + f.width / 2, f.y + f.title + 40);
    withKeys({XK_Alt_L}, [&] {
        press(1);
        for (int i = 1; i <= 10; i++)
            pointerTo(f.x + f.width / 2 + 6 * i, f.y + f.title + 40 + 4 * i);
        release(1);
    });
    EXPECT_TRUE(testkit::waitFor([&] {
        return frameOf(*c).x == f.x + 60 && frameOf(*c).y == f.y + 40;
    })) << frameOf(*c).x
        << "," << frameOf(*c).y;
}

TEST_F(FrameBindingsTest, ModifierDragOnTheResizeBarMoves)
{
    ASSERT_TRUE(startWith("{OpaqueMove = YES; DoubleClickTime = 100; }"));
    testkit::ClientSpec spec;
    spec.x = 100, spec.y = 100;
    spec.normalHints = testkit::sizeHints(USPosition);
    auto c = managed(spec);
    // Resizing grabs the server, which holds back XTEST input until it
    // ends: only the opaque move of the resize bar is driven here.
    Frame r = frameOf(*c);
    pointerTo(r.x + r.width / 2, r.y + r.height - 4);
    withKeys({XK_Alt_L}, [&] {
        press(1);
        for (int i = 1; i <= 10; i++)
            pointerTo(r.x + r.width / 2 + 5 * i, r.y + r.height - 4 + 2 * i);
        release(1);
    });
    EXPECT_TRUE(testkit::waitFor([&] {
        Frame g = frameOf(*c);
        return g.x == r.x + 50 && g.y == r.y + 20 && g.height == r.height;
    })) << frameOf(*c).x
        << "," << frameOf(*c).y;
}

TEST_F(FrameBindingsTest, RightClickOnTheTitleBarNeitherMovesNorShades)
{
    ASSERT_TRUE(startWith("{DoubleClickTime = 400; }"));
    auto c = managed({});
    Frame f = frameOf(*c);
    pointerTo(f.x + f.width / 2, f.y + f.title / 2);
    press(3);
    // Along the title bar: the window menu opened by the press lies below
    // it, and a release on one of its entries would choose it.
    pointerTo(f.x + f.width / 2 + 50, f.y + f.title / 2);
    release(3);
    click(3);
    settle(400);
    Frame g = frameOf(*c);
    EXPECT_EQ(g.x, f.x);
    EXPECT_EQ(g.y, f.y);
    EXPECT_EQ(g.height, f.height);
    EXPECT_TRUE(testkit::isManaged(dpy, c->window()));
}

} // namespace
