// The window menu and the window list menu on the real window manager,
// driven by XTEST: the window list at the pointer, a second click closing
// it, its entries following the windows, choosing an entry bringing a window
// from another workspace; the window menu from a title bar, its placement
// on the frame, entries that act and entries that are disabled, the "Move
// To" list; the workspace menu creating, renaming in place and destroying
// workspaces; the window list, the root menu and the workspace menu torn
// off and back at their places after a restart.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A menu as seen from outside: its top-level window and the entry window
// below the title bar.
struct SeenMenu {
    Window top = None;
    testkit::Geometry frame;
    int title = 0;       // title bar height (0 untitled)
    int entryHeight = 0; // the entry window's rows
    int entries = 0;
    Window entryWindow = None;
};

class MenuWm : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        ClientWmTest::SetUp();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        sw = DisplayWidth(dpy, DefaultScreen(dpy));
        sh = DisplayHeight(dpy, DefaultScreen(dpy));
    }

    void motion(int x, int y)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
        XSync(dpy, False);
    }
    void button(unsigned b, bool down)
    {
        XTestFakeButtonEvent(dpy, b, down ? True : False, 0);
        XSync(dpy, False);
    }
    void click(unsigned b, int x, int y)
    {
        motion(x, y);
        button(b, true);
        button(b, false);
        settle();
    }
    void key(const char *name)
    {
        KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(name));
        ASSERT_NE(code, 0) << name;
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XSync(dpy, False);
    }
    void settle() { ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err(); }

    // The mapped top levels of the window manager that hold no client:
    // menus (and the geometry display, which is not shown here).
    std::vector<SeenMenu> menus()
    {
        std::vector<SeenMenu> out;
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable ||
                !a.override_redirect || a.c_class != InputOutput)
                continue;
            Window r, p, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(dpy, w, &r, &p, &children, &n) || n == 0) {
                if (children)
                    XFree(children);
                continue;
            }
            SeenMenu m;
            m.top = w;
            bool client = false;
            testkit::geometryOf(dpy, w, m.frame);
            // The entry window is the lowest mapped child at the left edge;
            // what is above it is the title bar.
            for (unsigned i = 0; i < n; i++) {
                if (testkit::wmStateOf(dpy, children[i]) >= 0)
                    client = true;
                testkit::Geometry g;
                XWindowAttributes ca;
                if (!testkit::geometryOf(dpy, children[i], g) ||
                    !XGetWindowAttributes(dpy, children[i], &ca) || ca.map_state != IsViewable ||
                    g.x != 0)
                    continue;
                if (m.entryWindow == None || g.y > m.title) {
                    m.entryWindow = children[i];
                    m.title = g.y;
                    m.entryHeight = (int)g.height;
                }
            }
            if (children)
                XFree(children);
            if (client || m.entryWindow == None)
                continue;
            out.push_back(m);
        }
        return out;
    }
    // The one menu mapped now (waiting a little for it).
    bool oneMenu(SeenMenu &m, int titleHeightIfUntitled)
    {
        std::vector<SeenMenu> seen;
        bool ok = testkit::waitFor([&] {
            seen = menus();
            return seen.size() == 1;
        });
        if (!ok)
            return false;
        m = seen[0];
        int row = (m.title ? m.title : titleHeightIfUntitled) - 2;
        m.entries = row > 0 ? (m.entryHeight + 1) / row : 0;
        return true;
    }
    // Root position of the middle of entry i of a menu.
    void entryPoint(const SeenMenu &m, int i, int row, int &x, int &y)
    {
        int ex, ey;
        testkit::rootPositionOf(dpy, m.entryWindow, ex, ey);
        x = ex + 10;
        y = ey + i * row + row / 2;
    }

    std::unique_ptr<testkit::TestClient> client(const std::string &name, int x = 100, int y = 100,
                                                std::vector<std::string> protocols = {})
    {
        testkit::ClientSpec spec;
        spec.x = x;
        spec.y = y;
        spec.width = 300;
        spec.height = 150;
        spec.name = name;
        spec.protocols = protocols;
        auto c = mapClient(spec);
        EXPECT_TRUE(testkit::waitManaged(*c));
        return c;
    }

    // Title bar height of a managed client: the window menu has rows of
    // the title bar height less two with the default fonts.
    int titleOf(const testkit::TestClient &c) { return testkit::titleHeightOf(dpy, c.window()); }

    int sw = 0, sh = 0;
};

TEST_F(MenuWm, WindowListOpensAtThePointerAndASecondClickClosesIt)
{
    ASSERT_TRUE(startWith());
    auto a = client("alpha", 50, 50);
    auto b = client("beta", 400, 50);
    int t = titleOf(*a);
    settle();

    click(2, 500, 400);
    SeenMenu m;
    ASSERT_TRUE(oneMenu(m, t));
    EXPECT_GT(m.title, 0);
    EXPECT_EQ(m.entries, 2);
    // Centred on the pointer, its title bar under it.
    EXPECT_NEAR(m.frame.x, 500 - (int)m.frame.width / 2, 2);
    EXPECT_NEAR(m.frame.y, 400 - m.title / 2, 2);

    // A window more: the open list grows.
    auto c = client("gamma", 100, 400);
    settle();
    ASSERT_TRUE(oneMenu(m, t));
    EXPECT_EQ(m.entries, 3);
    c.reset();
    settle();
    ASSERT_TRUE(testkit::waitFor([&] { return oneMenu(m, t) && m.entries == 2; }));

    click(2, 900, 700);
    EXPECT_TRUE(testkit::waitFor([&] { return menus().empty(); }));
}

TEST_F(MenuWm, ChoosingAWindowOfAnotherWorkspaceShowsIt)
{
    ASSERT_TRUE(startWith("{Workspace1Key = F1; Workspace2Key = F2;}"));
    auto a = client("alpha", 50, 50);
    int t = titleOf(*a);
    Window frame = testkit::topLevelOf(dpy, a->window());
    key("F2");
    settle();
    ASSERT_TRUE(testkit::waitFor([&] { return !testkit::isMapped(dpy, frame); }));

    // Press, drag onto the only entry, release: the window's workspace
    // comes back.
    motion(500, 400);
    button(2, true);
    SeenMenu m;
    ASSERT_TRUE(oneMenu(m, t));
    ASSERT_EQ(m.entries, 1);
    int x, y;
    entryPoint(m, 0, m.title - 2, x, y);
    motion(x, y);
    button(2, false);
    settle();
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::isMapped(dpy, frame); }));
    EXPECT_TRUE(testkit::waitFor([&] { return menus().empty(); }));
}

TEST_F(MenuWm, WindowMenuSitsOnTheFrameUnderTheTitleBar)
{
    ASSERT_TRUE(startWith());
    auto a = client("alpha", 200, 100);
    int t = titleOf(*a);
    testkit::Geometry f;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, a->window(), f));
    struct Case {
        const char *what;
        int px;     // pointer x in the title bar, from the frame's left edge
        int expect; // 0: centred on the pointer, -1: left edges, 1: right edges
    } cases[] = {
        {"near the left edge", 30, -1},
        {"in the middle", (int)f.width / 2, 0},
        {"near the right edge", (int)f.width - 30, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        click(3, f.x + c.px, f.y + t / 2);
        SeenMenu m;
        ASSERT_TRUE(oneMenu(m, t));
        EXPECT_EQ(m.title, 0);
        EXPECT_EQ(m.entries, 10);
        EXPECT_EQ(m.frame.y, f.y + t);
        int want = c.expect < 0   ? f.x
                   : c.expect > 0 ? f.x + (int)f.width - (int)m.frame.width
                                  : f.x + c.px - (int)m.frame.width / 2;
        EXPECT_NEAR(m.frame.x, want, 1);
        // A click elsewhere on the frame closes it.
        click(1, f.x + 30, f.y + t / 2);
        ASSERT_TRUE(testkit::waitFor([&] { return menus().empty(); }));
    }
}

// Press on the title bar with button 3, drag onto an entry, release: the
// entry acts and the menu closes; a disabled entry (or one that opens a
// list) does nothing and the menu stays.
struct EntryCase {
    const char *what;
    int entry;
    std::vector<std::string> protocols;
    bool acts;
};

void PrintTo(const EntryCase &c, std::ostream *os)
{
    *os << c.what;
}

class WindowMenuEntry : public MenuWm, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(WindowMenuEntry, ActsWhenEnabled)
{
    const EntryCase &c = GetParam();
    ASSERT_TRUE(startWith());
    auto a = client("alpha", 200, 100, c.protocols);
    int t = titleOf(*a);
    testkit::Geometry f0;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, a->window(), f0));
    motion(f0.x + 100, f0.y + t / 2);
    button(3, true);
    SeenMenu m;
    ASSERT_TRUE(oneMenu(m, t));
    int x, y;
    entryPoint(m, c.entry, t - 2, x, y);
    motion(x, y);
    button(3, false);
    settle();
    if (!c.acts) {
        EXPECT_FALSE(menus().empty());
        click(1, f0.x + 30, f0.y + t / 2);
        return;
    }
    EXPECT_TRUE(testkit::waitFor([&] { return menus().empty(); }));
    testkit::Geometry f;
    switch (c.entry) {
    case 0: // (Un)Maximize
        EXPECT_TRUE(testkit::waitFor([&] {
            return testkit::frameGeometryOf(dpy, a->window(), f) && (int)f.width >= sw - 2;
        }));
        break;
    case 2: // (Un)Shade
        EXPECT_TRUE(testkit::waitFor([&] { return !testkit::isMapped(dpy, a->window()); }));
        break;
    case 8: { // Close: the client is asked
        bool asked = testkit::waitFor([&] {
            XEvent ev;
            while (XCheckTypedWindowEvent(dpy, a->window(), ClientMessage, &ev))
                if ((Atom)ev.xclient.data.l[0] == testkit::atom(dpy, "WM_DELETE_WINDOW"))
                    return true;
            return false;
        });
        EXPECT_TRUE(asked);
        break;
    }
    default:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, WindowMenuEntry,
    ::testing::Values(EntryCase{"maximize", 0, {}, true}, EntryCase{"shade", 2, {}, true},
                      EntryCase{"close with WM_DELETE_WINDOW", 8, {"WM_DELETE_WINDOW"}, true},
                      EntryCase{"close without WM_DELETE_WINDOW", 8, {}, false},
                      EntryCase{"hide without an application icon", 3, {}, false},
                      EntryCase{"move to opens its list and stays", 6, {}, false}));

// Kill asks first; the question's panel answers Cancel until the panels are
// built, so only DontConfirmKill lets it go through.
TEST_F(MenuWm, KillAsksUnlessConfirmationIsOff)
{
    const struct {
        const char *options;
        bool killed;
    } cases[] = {{"{DontConfirmKill = NO;}", false}, {"{DontConfirmKill = YES;}", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_TRUE(startWith(c.options));
        Display *other = server.open();
        ASSERT_NE(other, nullptr);
        // A plain window of its own connection, which the kill ends.
        Window w =
            XCreateSimpleWindow(other, DefaultRootWindow(other), 200, 100, 300, 150, 0, 0, 0);
        XStoreName(other, w, "victim");
        XMapWindow(other, w);
        XSync(other, False);
        ASSERT_TRUE(testkit::waitManaged(dpy, w));
        int t = testkit::titleHeightOf(dpy, w);
        testkit::Geometry f;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, w, f));
        motion(f.x + 100, f.y + t / 2);
        button(3, true);
        SeenMenu m;
        ASSERT_TRUE(oneMenu(m, t));
        int x, y;
        entryPoint(m, 9, t - 2, x, y);
        motion(x, y);
        button(3, false);
        settle();
        bool gone = testkit::waitFor(
            [&] {
                XWindowAttributes a;
                return !XGetWindowAttributes(dpy, w, &a);
            },
            c.killed ? 5000 : 300);
        EXPECT_EQ(gone, c.killed);
        EXPECT_TRUE(menus().empty());
        // A killed client's connection is gone: it is not closed again.
        if (!c.killed)
            XCloseDisplay(other);
        stopWm();
    }
}

TEST_F(MenuWm, MoveToSendsTheWindowToTheWorkspaceChosen)
{
    ASSERT_TRUE(startWith("{Workspace1Key = F1; Workspace3Key = F3;}"));
    key("F3"); // makes workspaces 2 and 3
    key("F1");
    settle();
    auto a = client("alpha", 200, 100);
    int t = titleOf(*a);
    Window frame = testkit::topLevelOf(dpy, a->window());
    testkit::Geometry f;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, a->window(), f));
    motion(f.x + 100, f.y + t / 2);
    button(3, true);
    SeenMenu m;
    ASSERT_TRUE(oneMenu(m, t));
    int x, y;
    entryPoint(m, 6, t - 2, x, y);
    motion(x, y);
    // The "Move To" list opens beside the menu: three workspaces.
    std::vector<SeenMenu> seen;
    ASSERT_TRUE(testkit::waitFor([&] {
        seen = menus();
        return seen.size() == 2;
    }));
    SeenMenu list = seen[0].top == m.top ? seen[1] : seen[0];
    EXPECT_EQ((list.entryHeight + 1) / (t - 2), 3);
    EXPECT_EQ(list.frame.x, m.frame.x + (int)m.frame.width + 2);
    // The third workspace's entry.
    entryPoint(list, 2, t - 2, x, y);
    motion(x, y);
    button(3, false);
    settle();
    ASSERT_TRUE(testkit::waitFor([&] { return menus().empty(); }));
    EXPECT_TRUE(testkit::waitFor([&] { return !testkit::isMapped(dpy, frame); }));
    key("F3");
    settle();
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::isMapped(dpy, frame); }));
}

TEST_F(MenuWm, TornOffWindowListComesBackAtItsPlaceAfterARestart)
{
    ASSERT_TRUE(startWith());
    auto a = client("alpha", 50, 50);
    int t = titleOf(*a);
    click(2, 500, 400);
    SeenMenu m;
    ASSERT_TRUE(oneMenu(m, t));
    // Drag by the title: torn off, it stays where it was dropped.
    motion(m.frame.x + 10, m.frame.y + m.title / 2);
    button(1, true);
    motion(m.frame.x + 60, m.frame.y + m.title / 2 + 40);
    button(1, false);
    settle();
    SeenMenu torn;
    ASSERT_TRUE(oneMenu(torn, t));
    EXPECT_EQ(torn.frame.x, m.frame.x + 50);
    EXPECT_EQ(torn.frame.y, m.frame.y + 40);
    // Another middle click shows the brother, the torn-off one stays.
    click(2, 200, 500);
    ASSERT_TRUE(testkit::waitFor([&] { return menus().size() == 2; }));
    click(2, 900, 700);
    ASSERT_TRUE(testkit::waitFor([&] { return menus().size() == 1; }));

    // The restarting instance writes the restart state on the root and the
    // new one consumes it at its start-up.
    XSelectInput(dpy, root, PropertyChangeMask);
    Atom state = testkit::atom(dpy, "_CORVANE_STATE");
    ASSERT_EQ(kill(wm.pid(), SIGHUP), 0);
    bool written = false, consumed = false;
    ASSERT_TRUE(testkit::waitFor(
        [&] {
            while (XPending(dpy)) {
                XEvent e;
                XNextEvent(dpy, &e);
                if (e.type == PropertyNotify && e.xproperty.atom == state) {
                    if (e.xproperty.state == PropertyNewValue)
                        written = true;
                    else if (written)
                        consumed = true;
                }
            }
            return consumed && wmReady();
        },
        15000));
    XSelectInput(dpy, root, 0);
    settle();
    SeenMenu back;
    ASSERT_TRUE(
        testkit::waitFor([&] { return oneMenu(back, t) && back.frame.x == torn.frame.x; }, 10000));
    EXPECT_EQ(back.frame.y, torn.frame.y);
    std::ifstream stateFile(home->userDefaults("KVState"));
    std::string text((std::istreambuf_iterator<char>(stateFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("SwitchMenu"), std::string::npos) << text;
}

TEST_F(MenuWm, WorkspaceMenuCreatesRenamesInPlaceAndDestroys)
{
    writeUserDefaults("KVRootMenu", "(Top, (Workspaces, WORKSPACE_MENU), (Other, EXEC, true))");
    ASSERT_TRUE(startWith());
    auto a = client("alpha", 50, 50);
    int t = titleOf(*a);
    int row = t - 2;
    auto cardinal = [&](const char *name) {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        if (!testkit::getProperty(dpy, root, name, type, format, bytes) ||
            bytes.size() < sizeof(long))
            return -1L;
        return *reinterpret_cast<const long *>(bytes.data());
    };
    auto names = [&] {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        testkit::getProperty(dpy, root, "_NET_DESKTOP_NAMES", type, format, bytes);
        return std::string(bytes.begin(), bytes.end());
    };
    // Opens the workspace menu from the root menu by clicks and points at
    // one of its entries: New, Destroy Last, then the workspaces.
    SeenMenu workspaces;
    auto pointAt = [&](int entry) {
        click(3, 300, 300);
        SeenMenu rootMenu;
        ASSERT_TRUE(oneMenu(rootMenu, t));
        int x, y;
        entryPoint(rootMenu, 0, row, x, y);
        click(1, x, y);
        ASSERT_TRUE(testkit::waitFor([&] {
            for (const SeenMenu &m : menus())
                if (m.top != rootMenu.top) {
                    workspaces = m;
                    return true;
                }
            return false;
        }));
        entryPoint(workspaces, entry, row, x, y);
        motion(x, y);
    };
    auto choose = [&](int entry) {
        pointAt(entry);
        button(1, true);
        button(1, false);
        ASSERT_TRUE(testkit::waitFor([&] { return menus().empty(); }));
        settle();
    };
    ASSERT_EQ(cardinal("_NET_NUMBER_OF_DESKTOPS"), 1);

    choose(0); // New: made and shown
    EXPECT_TRUE(testkit::waitFor([&] { return cardinal("_NET_NUMBER_OF_DESKTOPS") == 2; }));
    EXPECT_EQ(cardinal("_NET_CURRENT_DESKTOP"), 1);

    // Control and a click on a workspace's entry edit its name in place;
    // the keyboard is the editor's until Return. The editor is seen by the
    // focus on its field inside the menu, which takes the keys even before
    // its grab: a probe that grabbed the keyboard itself could hold it just
    // when the editor asks, and the editor then gives up.
    pointAt(3);
    KeyCode control = XKeysymToKeycode(dpy, XK_Control_L);
    XTestFakeKeyEvent(dpy, control, True, CurrentTime);
    button(1, true);
    button(1, false);
    XTestFakeKeyEvent(dpy, control, False, CurrentTime);
    XSync(dpy, False);
    ASSERT_TRUE(testkit::waitFor([&] {
        Window focus = None;
        int revert;
        XGetInputFocus(dpy, &focus, &revert);
        if (focus == None || focus == PointerRoot || focus == root ||
            focus == workspaces.entryWindow)
            return false;
        Window r, parent = None, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, focus, &r, &parent, &children, &n))
            return false;
        if (children)
            XFree(children);
        return parent == workspaces.entryWindow;
    })) << wm.err();
    for (const char *k :
         {"BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
          "BackSpace", "BackSpace", "BackSpace", "BackSpace", "p", "l", "a", "n", "s", "Return"})
        key(k);
    EXPECT_TRUE(testkit::waitFor([&] { return names().find("plans") != std::string::npos; }))
        << names();
    click(3, 900, 700); // the root menu is still open: a second click closes it
    ASSERT_TRUE(testkit::waitFor([&] { return menus().empty(); }));
    settle();

    // Destroy Last works once the last one is no longer shown.
    choose(2);
    EXPECT_TRUE(testkit::waitFor([&] { return cardinal("_NET_CURRENT_DESKTOP") == 0; }));
    choose(1);
    EXPECT_TRUE(testkit::waitFor([&] { return cardinal("_NET_NUMBER_OF_DESKTOPS") == 1; }));
    EXPECT_EQ(names().find("plans"), std::string::npos) << names();
}

TEST_F(MenuWm, TornOffRootWorkspaceAndWindowMenusComeBackAfterARestart)
{
    writeUserDefaults("KVRootMenu", "(Top, (Workspaces, WORKSPACE_MENU), (Other, EXEC, true))");
    ASSERT_TRUE(startWith());
    auto a = client("alpha", 50, 50);
    int t = titleOf(*a);
    auto positions = [&] {
        std::vector<std::pair<int, int>> at;
        for (const SeenMenu &m : menus())
            at.push_back({m.frame.x, m.frame.y});
        std::sort(at.begin(), at.end());
        return at;
    };
    // Dragged by its title bar, a menu is torn off where it is dropped.
    auto tearOff = [&](const SeenMenu &m, int dx, int dy) {
        motion(m.frame.x + 10, m.frame.y + m.title / 2);
        button(1, true);
        motion(m.frame.x + 10 + dx, m.frame.y + m.title / 2 + dy);
        button(1, false);
        settle();
    };
    auto menuNot = [&](Window known, SeenMenu &found) {
        return testkit::waitFor([&] {
            for (const SeenMenu &m : menus())
                if (m.top != known && m.title > 0) {
                    found = m;
                    return true;
                }
            return false;
        });
    };

    // The root menu, and its workspace submenu opened by a click.
    click(3, 300, 300);
    SeenMenu rootMenu;
    ASSERT_TRUE(oneMenu(rootMenu, t));
    int x, y;
    entryPoint(rootMenu, 0, rootMenu.title - 2, x, y);
    click(1, x, y);
    SeenMenu workspaces;
    ASSERT_TRUE(menuNot(rootMenu.top, workspaces));
    tearOff(workspaces, 200, 250);
    tearOff(rootMenu, -150, -100);
    // The window list.
    click(2, 700, 200);
    ASSERT_TRUE(testkit::waitFor([&] { return menus().size() == 3; }));
    SeenMenu list;
    for (const SeenMenu &m : menus())
        if (m.frame.x < 700 && m.frame.x + (int)m.frame.width > 700 && m.frame.y < 200)
            list = m;
    ASSERT_NE(list.top, None);
    tearOff(list, 100, 300);
    std::vector<std::pair<int, int>> before = positions();
    ASSERT_EQ(before.size(), 3u);

    ASSERT_TRUE(testkit::restartAndWait(wm, dpy, a->window()));
    settle();
    EXPECT_TRUE(testkit::waitFor([&] { return positions() == before; }, 10000))
        << positions().size() << " menus\n"
        << wm.err();
    // Opened again, the root menu and its workspace submenu are their
    // brothers: the torn-off ones stay where they are.
    std::vector<Window> torn;
    for (const SeenMenu &m : menus())
        torn.push_back(m.top);
    click(3, 150, 650);
    SeenMenu again;
    ASSERT_TRUE(testkit::waitFor([&] {
        for (const SeenMenu &m : menus())
            if (std::find(torn.begin(), torn.end(), m.top) == torn.end()) {
                again = m;
                return true;
            }
        return false;
    }));
    entryPoint(again, 0, again.title - 2, x, y);
    click(1, x, y);
    ASSERT_TRUE(testkit::waitFor([&] { return menus().size() == 5; }));
    for (const std::pair<int, int> &at : before) {
        std::vector<std::pair<int, int>> now = positions();
        EXPECT_NE(std::find(now.begin(), now.end(), at), now.end()) << at.first << "," << at.second;
    }
    // Choosing an entry of the brother closes its chain only.
    entryPoint(again, 1, again.title - 2, x, y);
    click(1, x, y);
    EXPECT_TRUE(testkit::waitFor([&] { return positions() == before; })) << [&] {
        std::string said;
        for (auto p : positions())
            said += std::to_string(p.first) + "," + std::to_string(p.second) + " ";
        said += "| ";
        for (auto p : before)
            said += std::to_string(p.first) + "," + std::to_string(p.second) + " ";
        return said;
    }();

    std::ifstream stateFile(home->userDefaults("KVState"));
    std::string text((std::istreambuf_iterator<char>(stateFile)), std::istreambuf_iterator<char>());
    for (const char *key : {"RootMenu", "SwitchMenu", "WorkspaceMenu"})
        EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
}

} // namespace
