/* Applications on a real server with the real window manager: windows
 * sharing a leader are hidden and shown back together, other applications
 * are hidden around one, and the hidden state lives through a restart and
 * is given up at the exit. */
#include "testkit/testkit.h"
#include "testkit/wmclients.h"
#include "testkit/wmglobals.h"

#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "icons/appicon.h"
#include "icons/application.h"
#include "toolkit/ostrel.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

/* A client of two top-level windows led by one unmapped leader window, the
 * way toolkits group the windows of a program. */
struct TwoWindowApp {
    std::unique_ptr<testkit::TestClient> leader, first, second;
};

class AppWm : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        ClientWmTest::SetUp();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
    }

    void settle() { ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err(); }

    TwoWindowApp startApp(const std::string &instance, int x)
    {
        TwoWindowApp app;
        testkit::ClientSpec leader;
        leader.instance = instance;
        leader.className = "AppTest";
        leader.width = leader.height = 1;
        app.leader = std::make_unique<testkit::TestClient>(dpy, leader);
        for (int i = 0; i < 2; i++) {
            testkit::ClientSpec spec;
            spec.instance = instance;
            spec.className = "AppTest";
            spec.x = x;
            spec.y = 40 + 160 * i;
            spec.clientLeader = app.leader->window();
            (i == 0 ? app.first : app.second) = mapClient(spec);
        }
        EXPECT_TRUE(testkit::waitManaged(*app.first));
        EXPECT_TRUE(testkit::waitManaged(*app.second));
        return app;
    }

    std::unique_ptr<testkit::TestClient> startLoneWindow(int x)
    {
        testkit::ClientSpec spec;
        spec.instance = "lone";
        spec.className = "Lone";
        spec.x = x;
        spec.y = 40;
        auto c = mapClient(spec);
        EXPECT_TRUE(testkit::waitManaged(*c));
        return c;
    }

    bool shown(const testkit::TestClient &c) { return testkit::isMapped(dpy, c.window()); }
    bool bothShown(const TwoWindowApp &app) { return shown(*app.first) && shown(*app.second); }
    bool bothHidden(const TwoWindowApp &app) { return !shown(*app.first) && !shown(*app.second); }
    bool waitHidden(const TwoWindowApp &app)
    {
        return testkit::waitFor([&] { return bothHidden(app); });
    }
    bool waitShown(const TwoWindowApp &app)
    {
        return testkit::waitFor([&] { return bothShown(app); });
    }

    void sendFunction(Window to, long code)
    {
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = to;
        ev.xclient.message_type = testkit::atom(dpy, "_CORVANE_WM_FUNCTION");
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = code;
        XSendEvent(dpy, root, False, SubstructureRedirectMask, &ev);
        XSync(dpy, False);
    }

    void clickOn(const testkit::TestClient &c)
    {
        int x, y;
        ASSERT_TRUE(testkit::rootPositionOf(dpy, c.window(), x, y));
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x + 20, y + 20, 0);
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XTestFakeButtonEvent(dpy, 1, False, 0);
        XSync(dpy, False);
        settle();
    }

    void controlKey(KeySym sym)
    {
        KeyCode control = XKeysymToKeycode(dpy, XK_Control_L);
        KeyCode code = XKeysymToKeycode(dpy, sym);
        ASSERT_NE(control, 0);
        ASSERT_NE(code, 0);
        XTestFakeKeyEvent(dpy, control, True, 0);
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        XTestFakeKeyEvent(dpy, control, False, 0);
        XSync(dpy, False);
        settle();
    }

    // SIGHUP, then the new instance ready after it consumed the restart
    // state that the old one left on the root.
    void restart()
    {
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
    }
};

// Ways to hide the application of the focused window.
enum class HideBy { Key, FunctionToLeader, FunctionToWindow };

struct HideCase {
    const char *what;
    HideBy by;
};

void PrintTo(const HideCase &c, std::ostream *os)
{
    *os << c.what;
}

class HideApp : public AppWm, public ::testing::WithParamInterface<HideCase> {};

TEST_P(HideApp, HidesBothWindowsAndAMapBringsThemBack)
{
    ASSERT_TRUE(startWith("{HideKey = \"Control+h\";}"));
    TwoWindowApp app = startApp("app", 40);
    auto lone = startLoneWindow(400);
    settle();
    clickOn(*app.second);

    switch (GetParam().by) {
    case HideBy::Key:
        controlKey(XK_h);
        break;
    case HideBy::FunctionToLeader:
        sendFunction(app.leader->window(), 12);
        break;
    case HideBy::FunctionToWindow:
        sendFunction(app.first->window(), 12);
        break;
    }
    settle();
    ASSERT_TRUE(waitHidden(app)) << wm.err();
    EXPECT_TRUE(shown(*lone));
    // Still managed: in their frames, not given back to the root.
    EXPECT_NE(testkit::parentOf(dpy, app.first->window()), root);
    EXPECT_NE(testkit::parentOf(dpy, app.second->window()), root);

    // The client asking for one of its windows brings the application back.
    app.first->map();
    XSync(dpy, False);
    settle();
    EXPECT_TRUE(waitShown(app)) << wm.err();
    EXPECT_TRUE(shown(*lone));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HideApp,
    ::testing::Values(HideCase{"HideKey", HideBy::Key},
                      HideCase{"function 12 to the leader", HideBy::FunctionToLeader},
                      HideCase{"function 12 to a window", HideBy::FunctionToWindow}));

TEST_F(AppWm, HideOthersLeavesOnlyTheAskingApplication)
{
    ASSERT_TRUE(startWith());
    TwoWindowApp mine = startApp("mine", 20);
    TwoWindowApp other = startApp("other", 300);
    auto lone = startLoneWindow(600);
    settle();
    clickOn(*mine.first);
    sendFunction(mine.leader->window(), 10);
    settle();
    EXPECT_TRUE(waitHidden(other)) << wm.err();
    EXPECT_TRUE(bothShown(mine));
    // A window of no application goes into its miniwindow instead.
    EXPECT_TRUE(testkit::waitFor([&] { return !shown(*lone); }));
    EXPECT_EQ(testkit::wmStateOf(dpy, lone->window()), IconicState);
    EXPECT_EQ(testkit::wmStateOf(dpy, other.first->window()), NormalState);
}

TEST_F(AppWm, HiddenApplicationStaysHiddenAcrossARestart)
{
    ASSERT_TRUE(startWith());
    TwoWindowApp app = startApp("app", 40);
    auto lone = startLoneWindow(400);
    settle();
    sendFunction(app.leader->window(), 12);
    settle();
    ASSERT_TRUE(waitHidden(app));

    restart();
    EXPECT_TRUE(testkit::waitFor([&] { return shown(*lone); }));
    EXPECT_TRUE(bothHidden(app));
    EXPECT_NE(testkit::parentOf(dpy, app.first->window()), root);
    EXPECT_NE(testkit::parentOf(dpy, app.second->window()), root);

    // The new instance knows them as one hidden application.
    app.second->map();
    XSync(dpy, False);
    settle();
    EXPECT_TRUE(waitShown(app)) << wm.err();
}

TEST_F(AppWm, ExitGivesHiddenWindowsBackMapped)
{
    ASSERT_TRUE(startWith());
    TwoWindowApp app = startApp("app", 40);
    settle();
    sendFunction(app.leader->window(), 12);
    settle();
    ASSERT_TRUE(waitHidden(app));

    EXPECT_EQ(stopWm(), 0);
    EXPECT_TRUE(testkit::cleanOutput(wm.err()));
    for (testkit::TestClient *c : {app.first.get(), app.second.get()}) {
        EXPECT_EQ(testkit::parentOf(dpy, c->window()), root);
        EXPECT_TRUE(shown(*c));
    }
}

// The application icons on the screen: the window manager's mapped
// IconSize squares on the root that hold no client, leaving out the dock's
// column at the right edge and the clip icon in the top-left corner.
std::vector<testkit::Geometry> appIcons(Display *dpy)
{
    std::vector<testkit::Geometry> out;
    int dockX = DisplayWidth(dpy, DefaultScreen(dpy)) - 64 - 2;
    for (Window w : testkit::rootChildren(dpy)) {
        testkit::Geometry g;
        if (testkit::isMapped(dpy, w) && testkit::geometryOf(dpy, w, g) && g.width == 64 &&
            g.height == 64 && !testkit::holdsClient(dpy, w, 3) && g.x != dockX &&
            !(g.x == 0 && g.y == 0))
            out.push_back(g);
    }
    return out;
}

struct IconCase {
    const char *what;
    std::string attributes; // KVWindowAttributes
    size_t icons;           // while the application runs
};

void PrintTo(const IconCase &c, std::ostream *os)
{
    *os << c.what;
}

class AppIconShown : public AppWm, public ::testing::WithParamInterface<IconCase> {};

TEST_P(AppIconShown, ComesWithTheFirstWindowAndGoesWithTheLast)
{
    const IconCase &c = GetParam();
    ASSERT_TRUE(startWith("", c.attributes));
    EXPECT_TRUE(appIcons(dpy).empty());
    TwoWindowApp app = startApp("app", 200);
    settle();
    EXPECT_EQ(appIcons(dpy).size(), c.icons);
    app.first->destroy();
    XSync(dpy, False);
    settle();
    EXPECT_EQ(appIcons(dpy).size(), c.icons);
    app.second->destroy();
    XSync(dpy, False);
    settle();
    EXPECT_TRUE(testkit::waitFor([&] { return appIcons(dpy).empty(); })) << wm.err();
}

INSTANTIATE_TEST_SUITE_P(Attributes, AppIconShown,
                         ::testing::Values(IconCase{"by default", "", 1},
                                           IconCase{"NoAppIcon on the class",
                                                    "{AppTest = {NoAppIcon = Yes;};}", 0}));

TEST_F(AppWm, TwoApplicationIconsTakeTwoSlots)
{
    ASSERT_TRUE(startWith());
    TwoWindowApp one = startApp("one", 200);
    TwoWindowApp two = startApp("two", 400);
    settle();
    std::vector<testkit::Geometry> icons = appIcons(dpy);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_TRUE(icons[0].x != icons[1].x || icons[0].y != icons[1].y);
}

TEST_F(AppWm, DoubleClickOnTheIconUnhidesTheApplication)
{
    ASSERT_TRUE(startWith());
    TwoWindowApp app = startApp("app", 200);
    settle();
    sendFunction(app.leader->window(), 12);
    settle();
    ASSERT_TRUE(waitHidden(app));
    std::vector<testkit::Geometry> icons = appIcons(dpy);
    ASSERT_EQ(icons.size(), 1u);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), icons[0].x + 32, icons[0].y + 32, 0);
    for (int i = 0; i < 2; i++) {
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XTestFakeButtonEvent(dpy, 1, False, 0);
    }
    XSync(dpy, False);
    settle();
    EXPECT_TRUE(waitShown(app)) << wm.err();
}

// The entries of the application icon's menu, chosen by a drag from the
// press on the icon to the entry.
struct MenuCase {
    const char *what;
    int entry;         // 0 "Unhide Here", 1 "(Un)Hide"
    bool hiddenBefore; // the application is hidden when the menu opens
    bool hiddenAfter;
};

void PrintTo(const MenuCase &c, std::ostream *os)
{
    *os << c.what;
}

class AppIconMenu : public AppWm, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(AppIconMenu, EntryActsOnTheApplication)
{
    const MenuCase &c = GetParam();
    ASSERT_TRUE(startWith());
    TwoWindowApp app = startApp("app", 200);
    settle();
    if (c.hiddenBefore) {
        sendFunction(app.leader->window(), 12);
        settle();
        ASSERT_TRUE(waitHidden(app));
    }
    std::vector<testkit::Geometry> icons = appIcons(dpy);
    ASSERT_EQ(icons.size(), 1u);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), icons[0].x + 32, icons[0].y + 32, 0);
    XTestFakeButtonEvent(dpy, 3, True, 0);
    XSync(dpy, False);
    // The menu tracks the pointer in a loop of its own while the button is
    // held: the idle barrier is waited for only once it is let go.
    // The menu: the one mapped window of the manager's own that is no icon.
    testkit::Geometry menu;
    ASSERT_TRUE(testkit::waitFor([&] {
        for (Window w : testkit::rootChildren(dpy)) {
            testkit::Geometry g;
            if (testkit::isMapped(dpy, w) && testkit::geometryOf(dpy, w, g) &&
                !(g.width == 64 && g.height == 64) && g.height > 20 &&
                !testkit::holdsClient(dpy, w, 3)) {
                menu = g;
                return true;
            }
        }
        return false;
    }));
    int entryHeight = (int)menu.height / 4;
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), menu.x + (int)menu.width / 2,
                         menu.y + entryHeight * c.entry + entryHeight / 2, 0);
    XSync(dpy, False);
    XTestFakeButtonEvent(dpy, 3, False, 0);
    XSync(dpy, False);
    settle();
    if (c.hiddenAfter)
        EXPECT_TRUE(waitHidden(app)) << wm.err();
    else
        EXPECT_TRUE(waitShown(app)) << wm.err();
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AppIconMenu,
    ::testing::Values(MenuCase{"unhide here shows a hidden application", 0, true, false},
                      MenuCase{"(un)hide hides a shown application", 1, false, true},
                      MenuCase{"(un)hide shows a hidden application", 1, true, false}));

// The application menu of the focused application shows while it has the
// focus and the entry chosen in it is told to the client.
TEST_F(AppWm, ApplicationMenuShowsWithTheFocusAndTellsTheChoice)
{
    ASSERT_TRUE(startWith());
    testkit::ClientSpec leaderSpec;
    leaderSpec.instance = "menu";
    leaderSpec.className = "AppTest";
    leaderSpec.width = leaderSpec.height = 1;
    const char text[] = "KVMenu 0\0"
                        "1 1 Main\0"
                        "10 1 42 0 Answer";
    leaderSpec.raw.push_back(
        testkit::raw8("_CORVANE_MENU", "STRING", std::string(text, sizeof text - 1)));
    auto leader = std::make_unique<testkit::TestClient>(dpy, leaderSpec);
    testkit::ClientSpec spec;
    spec.instance = "menu";
    spec.className = "AppTest";
    spec.x = 300;
    spec.y = 100;
    spec.clientLeader = leader->window();
    auto window = mapClient(spec);
    ASSERT_TRUE(testkit::waitManaged(*window));
    settle();
    clickOn(*window);

    auto menuGeometry = [&](testkit::Geometry &menu) {
        for (Window w : testkit::rootChildren(dpy)) {
            testkit::Geometry g;
            if (testkit::isMapped(dpy, w) && testkit::geometryOf(dpy, w, g) &&
                !(g.width == 64 && g.height == 64) && g.height > 20 &&
                !testkit::holdsClient(dpy, w, 3)) {
                menu = g;
                return true;
            }
        }
        return false;
    };
    testkit::Geometry menu;
    ASSERT_TRUE(testkit::waitFor([&] { return menuGeometry(menu); })) << wm.err();

    // The one entry is the menu's lowest line.
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), menu.x + (int)menu.width / 2,
                         menu.y + (int)menu.height - 4, 0);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XSync(dpy, False);
    settle();
    Atom type = testkit::atom(dpy, "_CORVANE_MENU");
    bool told = testkit::waitFor([&] {
        XEvent ev;
        while (XCheckTypedWindowEvent(dpy, leader->window(), ClientMessage, &ev))
            if (ev.xclient.message_type == type && ev.xclient.data.l[1] == 1 &&
                ev.xclient.data.l[2] == 42 && ev.xclient.data.l[3] == 0)
                return true;
        return false;
    });
    EXPECT_TRUE(told) << wm.err();
}

// Lining the icons up (here after a deiconify, with AutoArrangeIcons)
// keeps the application icons first and the miniwindows after them, never
// on them.
TEST_F(AppWm, ArrangedMiniwindowsKeepOffTheApplicationIcons)
{
    ASSERT_TRUE(startWith("{AutoArrangeIcons = Yes;}"));
    TwoWindowApp one = startApp("one", 200);
    TwoWindowApp two = startApp("two", 400);
    auto first = startLoneWindow(600);
    auto second = startLoneWindow(700);
    settle();
    ASSERT_EQ(appIcons(dpy).size(), 2u);
    for (testkit::TestClient *c : {first.get(), second.get()}) {
        c->requestIconic();
        settle();
        ASSERT_TRUE(c->waitForState(IconicState));
    }
    first->map();
    XSync(dpy, False);
    settle();
    ASSERT_TRUE(first->waitForState(NormalState));
    settle();
    std::vector<testkit::Geometry> all = appIcons(dpy);
    ASSERT_EQ(all.size(), 3u);
    for (size_t i = 0; i < all.size(); i++)
        for (size_t j = i + 1; j < all.size(); j++)
            EXPECT_TRUE(all[i].x != all[j].x || all[i].y != all[j].y)
                << all[i].x << "," << all[i].y;
}

// A window whose WM_CLIENT_LEADER changes moves to the application of
// the new leader: the new leader's hiding hides it, the old one's no
// longer does; without a leader it belongs to none and has no icon.
TEST_F(AppWm, ANewClientLeaderMovesTheWindowToItsApplication)
{
    ASSERT_TRUE(startWith());
    TwoWindowApp app = startApp("old", 200);
    testkit::ClientSpec otherSpec;
    otherSpec.instance = "new";
    otherSpec.className = "AppTest";
    otherSpec.width = otherSpec.height = 1;
    testkit::TestClient newLeader(dpy, otherSpec);
    settle();
    ASSERT_EQ(appIcons(dpy).size(), 1u);
    auto setLeader = [&](Window w, Window leader) {
        if (leader == None)
            XDeleteProperty(dpy, w, testkit::atom(dpy, "WM_CLIENT_LEADER"));
        else
            XChangeProperty(dpy, w, testkit::atom(dpy, "WM_CLIENT_LEADER"), XA_WINDOW, 32,
                            PropModeReplace, reinterpret_cast<unsigned char *>(&leader), 1);
        XSync(dpy, False);
        settle();
    };
    setLeader(app.second->window(), newLeader.window());
    EXPECT_EQ(appIcons(dpy).size(), 2u);
    sendFunction(newLeader.window(), 12);
    settle();
    EXPECT_TRUE(testkit::waitFor([&] { return !shown(*app.second); })) << wm.err();
    EXPECT_TRUE(shown(*app.first));
    sendFunction(newLeader.window(), 12); // a second time changes nothing
    settle();
    app.second->map();
    XSync(dpy, False);
    settle();
    ASSERT_TRUE(testkit::waitFor([&] { return shown(*app.second); }));
    sendFunction(app.leader->window(), 12);
    settle();
    EXPECT_TRUE(testkit::waitFor([&] { return !shown(*app.first); }));
    EXPECT_TRUE(shown(*app.second));

    // No leader at all: the new leader's application ends with its icon.
    setLeader(app.second->window(), None);
    EXPECT_TRUE(testkit::waitFor([&] { return appIcons(dpy).size() == 1u; }))
        << appIcons(dpy).size();
    EXPECT_TRUE(wm.running());
}

// The sound server: the first application of class "KVSoundServer" hears
// what happens to the others as _CORVANE_WM_FUNCTION messages sent to its
// leader; a second one waits; when the first goes (its leader window still
// there) it hears nothing more and the second one takes over.
TEST_F(AppWm, SoundServerHearsOtherApplicationsUntilItGoes)
{
    ASSERT_TRUE(startWith());
    // Each sound server on a connection of its own: the messages go to the
    // client that made the leader window.
    struct Server {
        Display *connection = nullptr;
        std::unique_ptr<testkit::TestClient> leader, window;
    };
    auto startServer = [&](Server &s, const std::string &instance) {
        s.connection = server.open();
        ASSERT_NE(s.connection, nullptr);
        testkit::ClientSpec leader;
        leader.instance = instance;
        leader.className = "KVSoundServer";
        leader.width = leader.height = 1;
        s.leader = std::make_unique<testkit::TestClient>(s.connection, leader);
        testkit::ClientSpec spec = leader;
        spec.width = 100;
        spec.height = 50;
        spec.x = 500;
        spec.clientLeader = s.leader->window();
        s.window = std::make_unique<testkit::TestClient>(s.connection, spec);
        s.window->map();
        XSync(s.connection, False);
        ASSERT_TRUE(testkit::waitManaged(s.connection, s.window->window()));
        settle();
    };
    // The codes the server heard up to the idle barrier.
    auto heard = [&](Server &s) {
        settle();
        XSync(s.connection, False);
        std::vector<long> codes;
        Atom type = testkit::atom(s.connection, "_CORVANE_WM_FUNCTION");
        XEvent ev;
        while (XCheckTypedEvent(s.connection, ClientMessage, &ev))
            if (ev.xclient.message_type == type && ev.xclient.window == s.leader->window() &&
                ev.xclient.format == 32)
                codes.push_back(ev.xclient.data.l[0]);
        return codes;
    };
    const std::vector<long> start = {1009}, end = {1010};

    Server first, second;
    startServer(first, "first");
    EXPECT_EQ(heard(first), start); // its own
    startServer(second, "second");
    EXPECT_EQ(heard(first), start);
    EXPECT_TRUE(heard(second).empty());
    {
        TwoWindowApp other = startApp("other", 200);
        EXPECT_EQ(heard(first), start);
        other.first->destroy();
        other.second->destroy();
        XSync(dpy, False);
        EXPECT_EQ(heard(first), end);
    }
    EXPECT_TRUE(heard(second).empty());

    // The first server's window goes (its leader stays): the second one
    // hears of it already.
    first.window->destroy();
    XSync(first.connection, False);
    EXPECT_TRUE(heard(first).empty());
    EXPECT_EQ(heard(second), end);
    {
        TwoWindowApp later = startApp("later", 200);
        EXPECT_TRUE(heard(first).empty());
        EXPECT_EQ(heard(second), start);
    }
    for (Server *s : {&first, &second}) {
        s->window.reset();
        s->leader.reset();
        XCloseDisplay(s->connection);
    }
    settle();
    EXPECT_TRUE(wm.running());
}

// The window manager's own code in this process, on the test's server: a
// client on another connection is managed by the real dispatcher, so that
// what its application keeps can be read.
class AppInProcess : public testkit::WmGlobalsTest {
  protected:
    void SetUp() override
    {
        WmGlobalsTest::SetUp();
        home.emplace();
        internAtoms(dpy);
        static bool toolkit = false;
        if (!toolkit) {
            static char name[] = "application_test";
            static char *argv[] = {name, nullptr};
            int argc = 1;
            KVInitializeApplication("Corvane", &argc, argv);
            wCreateContexts();
            toolkit = true;
        }
        std::ofstream(home->userDefaults("Corvane")) << "{DisableAnimations = YES;}";
        scr = wScreenInit(DefaultScreen(dpy));
        ASSERT_NE(scr, nullptr);
        wScreen = scr;
        // A screen lives as long as the process, as in the program.
        static auto *screens = new std::vector<ManagedScreen *>;
        screens->push_back(scr);
        KVHookEventHandler(wDispatchEvent);
        clients = server.open();
        ASSERT_NE(clients, nullptr);
    }
    void TearDown() override
    {
        if (clients)
            XCloseDisplay(clients);
        if (scr && scr->defaults_timer)
            KVDeleteTimerHandler(scr->defaults_timer);
        WmGlobalsTest::TearDown();
    }
    bool pumpUntil(const std::function<bool()> &cond, int timeoutMs = 5000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            XSync(clients, False);
            testkit::pumpEvents(dpy, 10, [](XEvent *ev) { KVHandleEvent(ev); });
        }
        return true;
    }
    void setCommand(Window w, std::vector<std::string> words)
    {
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        XSetCommand(clients, w, argv.data(), (int)argv.size());
        XSync(clients, False);
    }
    const char *iconCommand(Window leader)
    {
        Application *app = wAppLookup(leader);
        return app && app->app_icon ? app->app_icon->command : nullptr;
    }
    bool commandIs(Window leader, const char *want)
    {
        const char *have = iconCommand(leader);
        return want ? have && strcmp(have, want) == 0 : have == nullptr;
    }

    std::optional<testkit::TempHome> home;
    ManagedScreen *scr = nullptr;
    Display *clients = nullptr;
};

// The application icon keeps the leader's command line as it is when the
// application starts and as the client changes it (the one docking the
// icon takes); without the leader's own it is the changed window's.
TEST_F(AppInProcess, TheIconFollowsTheCommandOfItsApplication)
{
    testkit::ClientSpec leaderSpec;
    leaderSpec.instance = "cmd";
    leaderSpec.className = "AppTest";
    leaderSpec.width = leaderSpec.height = 1;
    testkit::TestClient leader(clients, leaderSpec);
    setCommand(leader.window(), {"first", "-title", "a b"});
    testkit::ClientSpec spec = leaderSpec;
    spec.width = 200;
    spec.height = 100;
    spec.clientLeader = leader.window();
    testkit::TestClient window(clients, spec);
    window.map();
    XSync(clients, False);
    Window l = leader.window();
    ASSERT_TRUE(pumpUntil([&] { return wAppLookup(l) && wAppLookup(l)->app_icon; }));
    EXPECT_TRUE(commandIs(l, "first -title \"a b\"")) << iconCommand(l);

    const struct {
        const char *what;
        bool onLeader; // else on the window
        std::vector<std::string> words;
        const char *want;
    } cases[] = {
        {"the leader's new command", true, {"second", "--x"}, "second --x"},
        {"a window's own while the leader has one", false, {"mine"}, "second --x"},
        {"the leader's taken away, the window's counts", true, {}, "mine"},
        {"the window's changed", false, {"yours", "1"}, "yours 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Window target = c.onLeader ? l : window.window();
        if (c.words.empty())
            XDeleteProperty(clients, target, XA_WM_COMMAND);
        else
            setCommand(target, c.words);
        XSync(clients, False);
        EXPECT_TRUE(pumpUntil([&] { return commandIs(l, c.want); })) << iconCommand(l);
    }
}

} // namespace
