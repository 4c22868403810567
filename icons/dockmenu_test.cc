// The mouse on the dock and the clip of the real window manager, driven
// by XTEST: docked icons dragged between cells, to the other dock and out
// of it (a stopped application's icon is destroyed, a running one's leaves
// only with ModifierKey), the dock dragged along its edge and over to the
// other one, the clip dragged and kept on the screen, its arrows switching
// workspaces (the last one, cycling, making new ones up to the limit), a
// double click collapsing it; and the dock and clip menus: their entries
// and what each does, read back from the screen, the root properties and
// the state file written at the exit.
#include "testkit/paneldriver.h"
#include "testkit/screenshot.h"
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/proplist/proplist.h"

namespace {

constexpr int S = 64; // IconSize by default

// ---- the state file read back ----

struct State {
    proplist_t pl = nullptr;
    explicit State(const std::string &path) : pl(PLGetProplistWithPath(path.c_str())) {}
    ~State()
    {
        if (pl)
            PLRelease(pl);
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;
};

proplist_t entry(proplist_t dict, const char *key)
{
    if (!dict || !PLIsDictionary(dict))
        return nullptr;
    proplist_t k = PLMakeString(key);
    proplist_t v = PLGetDictionaryEntry(dict, k);
    PLRelease(k);
    return v;
}

std::string text(proplist_t pl)
{
    return pl && PLIsString(pl) ? std::string(PLGetString(pl)) : std::string();
}

// The workspace's clip dictionary, or null.
proplist_t clipOf(proplist_t state, unsigned workspace)
{
    proplist_t list = entry(state, "Workspaces");
    if (!list || !PLIsArray(list) || workspace >= PLGetNumberOfElements(list))
        return nullptr;
    return entry(PLGetArrayElement(list, workspace), "Clip");
}

// "Name" -> "Position" of the icons a dock dictionary keeps.
std::vector<std::pair<std::string, std::string>> iconsOf(proplist_t dock)
{
    std::vector<std::pair<std::string, std::string>> out;
    proplist_t apps = entry(dock, "Applications");
    if (!apps || !PLIsArray(apps))
        return out;
    for (unsigned i = 0; i < PLGetNumberOfElements(apps); i++) {
        proplist_t app = PLGetArrayElement(apps, i);
        out.push_back({text(entry(app, "Name")), text(entry(app, "Position"))});
    }
    return out;
}

std::string positionOf(proplist_t dock, const std::string &name)
{
    for (auto &[n, p] : iconsOf(dock))
        if (n == name)
            return p;
    return "";
}

// ---- a client in a process of its own ----

// An application of one window led by an unmapped leader, in a process of
// its own so that the window manager may kill it; it ends when its
// connection goes.
class AppProcess {
  public:
    AppProcess(const std::string &display, const std::string &instance,
               const std::string &className, bool withCommand = true)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            XSetIOErrorHandler([](Display *) -> int { _exit(3); });
            Display *d = XOpenDisplay(display.c_str());
            if (!d)
                _exit(2);
            Window root = DefaultRootWindow(d);
            Window leader = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
            // Clear of the clip and the dock the tests place.
            Window w = XCreateSimpleWindow(d, root, 20, 450, 300, 150, 0, 0, 0xffffff);
            XClassHint hint;
            hint.res_name = const_cast<char *>(instance.c_str());
            hint.res_class = const_cast<char *>(className.c_str());
            XSetClassHint(d, leader, &hint);
            XSetClassHint(d, w, &hint);
            XChangeProperty(d, w, XInternAtom(d, "WM_CLIENT_LEADER", False), XA_WINDOW, 32,
                            PropModeReplace, reinterpret_cast<unsigned char *>(&leader), 1);
            XWMHints hints{};
            hints.flags = WindowGroupHint;
            hints.window_group = leader;
            XSetWMHints(d, w, &hints);
            XSizeHints size{};
            size.flags = USPosition;
            size.x = 20;
            size.y = 450;
            XSetWMNormalHints(d, w, &size);
            XStoreName(d, w, instance.c_str());
            // A command of its own, so that docking it asks for none.
            char *argv[] = {const_cast<char *>(instance.c_str())};
            if (withCommand) {
                XSetCommand(d, leader, argv, 1);
                XSetCommand(d, w, argv, 1);
            }
            XMapWindow(d, w);
            XSync(d, False);
            if (write(fds[1], &w, sizeof w) != (ssize_t)sizeof w)
                _exit(2);
            for (;;) {
                XEvent event;
                XNextEvent(d, &event);
            }
        }
        close(fds[1]);
        if (pid_ > 0 && read(fds[0], &window_, sizeof window_) != (ssize_t)sizeof window_)
            window_ = None;
        close(fds[0]);
    }
    ~AppProcess()
    {
        if (pid_ > 0 && !ended(0)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Window window() const { return window_; }
    bool ended(int timeoutMs)
    {
        if (done_)
            return true;
        return testkit::waitFor(
            [&] {
                int status;
                if (waitpid(pid_, &status, WNOHANG) != pid_)
                    return false;
                done_ = true;
                return true;
            },
            timeoutMs);
    }

  private:
    pid_t pid_ = -1;
    Window window_ = None;
    bool done_ = false;
};

// ---- the fixture ----

// A docked icon as the state file names it.
struct Docked {
    std::string name; // "instance.Class"
    std::string position;
    std::string command = "true";
};

std::string iconText(const Docked &d)
{
    return "{Command = \"" + d.command + "\"; Name = \"" + d.name + "\"; Position = \"" +
           d.position + "\"; AutoLaunch = No; Forced = No; BuggyApplication = No;}";
}

std::string iconsText(const std::vector<Docked> &icons)
{
    std::string out = "(";
    for (size_t i = 0; i < icons.size(); i++)
        out += (i ? ", " : "") + iconText(icons[i]);
    return out + ")";
}

// The clip of the first workspace sits here unless a case moves it.
constexpr int ClipX = 400, ClipY = 300;

class DockUi : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        ClientWmTest::SetUp();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        width = DisplayWidth(dpy, DefaultScreen(dpy));
        height = DisplayHeight(dpy, DefaultScreen(dpy));
    }

    // Starts with a dock on the right holding dock icons (the logo in cell
    // 0 comes by itself) and the first workspace's clip at (ClipX, ClipY)
    // holding clip icons.
    bool startWithIcons(const std::vector<Docked> &dock, const std::vector<Docked> &clip,
                        const std::string &options = "{}", const std::string &extraWorkspaces = "")
    {
        std::string clipText = "{Lowered = Yes; Position = \"" + std::to_string(ClipX) + "," +
                               std::to_string(ClipY) + "\"; Applications = " + iconsText(clip) +
                               ";}";
        // The dock's first entry is its logo's, which stands for no
        // application.
        std::vector<Docked> withLogo = {{"Logo.KVDock", "0,0", "-"}};
        withLogo.insert(withLogo.end(), dock.begin(), dock.end());
        std::string state =
            "{Dock = {Position = \"-64,0\"; Lowered = Yes; Applications = " + iconsText(withLogo) +
            ";}; Clip = {Position = \"" + std::to_string(ClipX) + "," + std::to_string(ClipY) +
            "\";}; Workspaces = ({Name = \"Workspace 1\"; Clip = " + clipText + ";}" +
            extraWorkspaces + ");}";
        writeUserDefaults("KVState", state);
        if (!startWith(options))
            return false;
        idle();
        return logo() != None;
    }

    void idle() { ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err(); }

    // Mapped top levels of one icon's size at (x, y): the icons there, top
    // last.
    std::vector<Window> iconsAt(int x, int y)
    {
        std::vector<Window> out;
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable &&
                a.override_redirect && a.x == x && a.y == y && a.width == S && a.height == S)
                out.push_back(w);
        }
        return out;
    }
    Window iconAt(int x, int y)
    {
        std::vector<Window> found = iconsAt(x, y);
        return found.empty() ? None : found.back();
    }
    // The dock's logo: the icon at the top of the right edge, where the
    // state puts the dock.
    Window logo()
    {
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable &&
                a.override_redirect && a.width == S && a.height == S && a.y == 0 &&
                a.x >= width - S - 4)
                return w;
        }
        return None;
    }
    // Every mapped top level of one icon's size.
    std::vector<Window> allIcons()
    {
        std::vector<Window> out;
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable &&
                a.override_redirect && a.width == S && a.height == S)
                out.push_back(w);
        }
        return out;
    }
    // The icon that came with a new application: one not among before.
    Window newIcon(const std::vector<Window> &before)
    {
        Window found = None;
        testkit::waitFor([&] {
            for (Window w : allIcons())
                if (std::find(before.begin(), before.end(), w) == before.end())
                    found = w;
            return found != None;
        });
        return found;
    }
    bool position(Window w, int &x, int &y)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, w, &a))
            return false;
        x = a.x;
        y = a.y;
        return true;
    }
    bool exists(Window w)
    {
        XWindowAttributes a;
        return XGetWindowAttributes(dpy, w, &a) != 0;
    }
    bool viewable(Window w)
    {
        XWindowAttributes a;
        return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
    }

    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
        XSync(dpy, False);
    }
    void button(unsigned b, bool down)
    {
        XTestFakeButtonEvent(dpy, b, down, CurrentTime);
        XSync(dpy, False);
    }
    void key(KeySym sym, bool down)
    {
        KeyCode code = XKeysymToKeycode(dpy, sym);
        ASSERT_NE(code, 0);
        XTestFakeKeyEvent(dpy, code, down, CurrentTime);
        XSync(dpy, False);
    }
    // A press at (x, y), the pointer in steps to (tx, ty), the release
    // there; with mods held (key syms) all along.
    void drag(int x, int y, int tx, int ty, const std::vector<KeySym> &mods = {},
              unsigned b = Button1)
    {
        // Far enough from the press before not to make a double click.
        ASSERT_TRUE(testkit::waitServerClock(dpy, 600));
        for (KeySym m : mods)
            key(m, true);
        moveTo(x, y);
        button(b, true);
        const int steps = 6;
        for (int i = 1; i <= steps; i++)
            moveTo(x + (tx - x) * i / steps, y + (ty - y) * i / steps);
        button(b, false);
        for (KeySym m : mods)
            key(m, false);
        idle();
    }
    void click(int x, int y, const std::vector<KeySym> &mods = {}, unsigned b = Button1)
    {
        // Far enough from any click before not to make a double click.
        ASSERT_TRUE(testkit::waitServerClock(dpy, 600));
        for (KeySym m : mods)
            key(m, true);
        moveTo(x, y);
        button(b, true);
        button(b, false);
        for (KeySym m : mods)
            key(m, false);
        idle();
    }
    void doubleClick(int x, int y)
    {
        ASSERT_TRUE(testkit::waitServerClock(dpy, 600));
        moveTo(x, y);
        for (int i = 0; i < 2; i++) {
            button(Button1, true);
            button(Button1, false);
        }
        idle();
    }

    // The menus on the screen: mapped override-redirect children of the
    // root that hold windows and no client, bottom first.
    std::vector<Window> menus()
    {
        std::vector<Window> found;
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable ||
                !a.override_redirect || a.width < 8 || a.height < 8)
                continue;
            if (testkit::holdsClient(dpy, w, 3))
                continue;
            if (testkit::viewableChildren(dpy, w).empty())
                continue;
            found.push_back(w);
        }
        return found;
    }
    bool waitMenus(size_t n)
    {
        // A menu follows the pointer in a loop of its own, which the idle
        // barrier does not reach: the screen is waited for.
        return testkit::waitFor([&] { return menus().size() == n; });
    }
    // The entry area of a menu frame: its lowest child, in root terms.
    bool entryArea(Window frame, int &x, int &y, int &w, int &h)
    {
        int fx, fy;
        if (!position(frame, fx, fy))
            return false;
        int best = -1;
        for (Window child : testkit::viewableChildren(dpy, frame)) {
            testkit::Geometry g;
            if (testkit::geometryOf(dpy, child, g) && g.y > best) {
                best = g.y;
                x = fx + g.x;
                y = fy + g.y;
                w = (int)g.width;
                h = (int)g.height;
            }
        }
        return best >= 0;
    }
    void pointAtEntry(Window menu, int index, int count)
    {
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(entryArea(menu, x, y, w, h));
        int entryHeight = (h + 1) / count;
        moveTo(x + w / 2, y + entryHeight * index + entryHeight / 2);
    }
    // Button 3 held on (x, y), then through the entries (index of count,
    // one per menu level), let go over the last.
    void chooseFromMenu(int x, int y, const std::vector<std::pair<int, int>> &path,
                        const std::string &screenshot = "")
    {
        ASSERT_TRUE(testkit::waitServerClock(dpy, 600));
        moveTo(x, y);
        button(Button3, true);
        ASSERT_TRUE(waitMenus(1));
        if (!screenshot.empty())
            testkit::saveScreenshot(dpy, menus()[0], screenshot);
        std::vector<Window> known;
        for (size_t level = 0; level < path.size(); level++) {
            std::vector<Window> open = menus();
            ASSERT_EQ(open.size(), level + 1);
            Window fresh = None;
            for (Window m : open)
                if (std::find(known.begin(), known.end(), m) == known.end())
                    fresh = m;
            ASSERT_NE(fresh, None);
            known.push_back(fresh);
            pointAtEntry(fresh, path[level].first, path[level].second);
            if (level + 1 < path.size()) {
                ASSERT_TRUE(waitMenus(level + 2)) << "level " << level;
            }
        }
        button(Button3, false);
    }

    long rootCardinal(const char *name)
    {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        if (!testkit::getProperty(dpy, root, name, type, format, bytes) || format != 32 ||
            bytes.size() < sizeof(long))
            return -1;
        return *reinterpret_cast<long *>(bytes.data());
    }
    void sendRoot(const char *message, long value)
    {
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = root;
        ev.xclient.message_type = testkit::atom(dpy, message);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = value;
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XSync(dpy, False);
        idle();
    }
    std::string statePath() { return home->userDefaults("KVState"); }

    int width = 0, height = 0;
};

// ---- dragging docked icons ----

TEST_F(DockUi, DockedIconMovesBetweenCellsAndOverToTheClipAndBack)
{
    ASSERT_TRUE(startWithIcons({{"stopped.Stopped", "0,1"}}, {{"inclip.InClip", "1,0"}}));
    int dx, dy;
    ASSERT_TRUE(position(logo(), dx, dy));
    Window icon = iconAt(dx, dy + S);
    ASSERT_NE(icon, None);

    // Row 1 to row 4 of the dock.
    drag(dx + S / 2, dy + S + S / 2, dx + S / 2, dy + 4 * S + S / 2);
    int x, y;
    ASSERT_TRUE(position(icon, x, y));
    EXPECT_EQ(x, dx);
    EXPECT_EQ(y, dy + 4 * S);

    // Over to the clip, below the clip icon.
    drag(dx + S / 2, dy + 4 * S + S / 2, ClipX + S / 2, ClipY + S + S / 2);
    ASSERT_TRUE(position(icon, x, y));
    EXPECT_EQ(x, ClipX);
    EXPECT_EQ(y, ClipY + S);
    Window inclip = iconAt(ClipX + S, ClipY);
    ASSERT_NE(inclip, None);

    // The clip's own icon into the dock's row 2.
    drag(ClipX + S + S / 2, ClipY + S / 2, dx + S / 2, dy + 2 * S + S / 2);
    ASSERT_TRUE(position(inclip, x, y));
    EXPECT_EQ(x, dx);
    EXPECT_EQ(y, dy + 2 * S);

    ASSERT_EQ(stopWm(), 0) << wm.err();
    State state(statePath());
    ASSERT_NE(state.pl, nullptr);
    proplist_t dock = entry(state.pl, "Dock");
    EXPECT_EQ(positionOf(dock, "inclip.InClip"), "0,2");
    EXPECT_EQ(positionOf(dock, "stopped.Stopped"), "");
    EXPECT_EQ(positionOf(clipOf(state.pl, 0), "stopped.Stopped"), "0,1");
    EXPECT_EQ(positionOf(clipOf(state.pl, 0), "inclip.InClip"), "");
}

struct OutCase {
    const char *what;
    bool running;
    bool modifier;
    bool superfluous;
    bool stays_docked;
    bool icon_left; // the icon window is still there
};

void PrintTo(const OutCase &c, std::ostream *os)
{
    *os << c.what;
}

class DraggedOut : public DockUi, public ::testing::WithParamInterface<OutCase> {};

TEST_P(DraggedOut, OfTheDock)
{
    const OutCase &c = GetParam();
    std::string options = c.superfluous ? "{Superfluous = Yes;}" : "{}";
    ASSERT_TRUE(startWithIcons({{"app.DockedApp", "0,1"}}, {}, options));
    std::unique_ptr<AppProcess> app;
    if (c.running) {
        app = std::make_unique<AppProcess>(server.display(), "app", "DockedApp");
        ASSERT_TRUE(testkit::waitManaged(dpy, app->window()));
        idle();
    }
    int dx, dy;
    ASSERT_TRUE(position(logo(), dx, dy));
    Window icon = iconAt(dx, dy + S);
    ASSERT_NE(icon, None);
    size_t before = testkit::rootChildren(dpy).size();

    std::vector<KeySym> mods;
    if (c.modifier)
        mods.push_back(XK_Alt_L);
    drag(dx + S / 2, dy + S + S / 2, 300, 500, mods);

    EXPECT_EQ(exists(icon), c.icon_left);
    if (c.stays_docked) {
        int x, y;
        ASSERT_TRUE(position(icon, x, y));
        EXPECT_EQ(x, dx);
        EXPECT_EQ(y, dy + S);
    }
    // No piece of an explosion is left behind.
    EXPECT_LE(testkit::rootChildren(dpy).size(), before);
    ASSERT_EQ(stopWm(), 0) << wm.err();
    State state(statePath());
    EXPECT_EQ(positionOf(entry(state.pl, "Dock"), "app.DockedApp"), c.stays_docked ? "0,1" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Icons, DraggedOut,
    ::testing::Values(OutCase{"stopped application destroyed", false, false, false, false, false},
                      OutCase{"stopped application destroyed with the explosion", false, false,
                              true, false, false},
                      OutCase{"running application snaps back", true, false, false, true, true},
                      OutCase{"running application leaves with ModifierKey", true, true, false,
                              false, true}),
    [](const ::testing::TestParamInfo<OutCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p; p++)
            name += isalnum((unsigned char)*p) ? *p : '_';
        return name;
    });

TEST_F(DockUi, ApplicationIconsDraggedOntoTheDockAndTheClipStay)
{
    ASSERT_TRUE(startWithIcons({}, {}));
    int dx, dy;
    ASSERT_TRUE(position(logo(), dx, dy));
    struct {
        const char *instance, *className;
        int to_x, to_y; // the cell's root position
        const char *cell;
        bool clip;
    } cases[] = {
        {"first", "FirstApp", dx, dy + S, "0,1", false},
        {"second", "SecondApp", ClipX + S, ClipY, "1,0", true},
    };
    std::vector<std::unique_ptr<AppProcess>> apps;
    for (auto &c : cases) {
        SCOPED_TRACE(c.instance);
        std::vector<Window> before = allIcons();
        apps.push_back(std::make_unique<AppProcess>(server.display(), c.instance, c.className));
        ASSERT_TRUE(testkit::waitManaged(dpy, apps.back()->window()));
        idle();
        Window icon = newIcon(before);
        ASSERT_NE(icon, None);
        int x, y;
        ASSERT_TRUE(position(icon, x, y));
        drag(x + S / 2, y + S / 2, c.to_x + S / 2, c.to_y + S / 2);
        ASSERT_TRUE(position(icon, x, y));
        EXPECT_EQ(x, c.to_x);
        EXPECT_EQ(y, c.to_y);
    }
    ASSERT_EQ(stopWm(), 0) << wm.err();
    State state(statePath());
    for (auto &c : cases) {
        proplist_t dock = c.clip ? clipOf(state.pl, 0) : entry(state.pl, "Dock");
        EXPECT_EQ(positionOf(dock, std::string(c.instance) + "." + c.className), c.cell)
            << c.instance;
    }
}

TEST_F(DockUi, ShadowShowsWhereTheDragWouldLand)
{
    ASSERT_TRUE(startWithIcons({{"stopped.Stopped", "0,1"}}, {}));
    int dx, dy;
    ASSERT_TRUE(position(logo(), dx, dy));
    // A mapped window of the given size at (x, y): the shadow, which the
    // window manager shows from inside its drag loop (no idle barrier
    // reaches there, so the screen is waited for).
    auto shownAt = [&](int x, int y, int w, int h) {
        for (Window win : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, win, &a) && a.map_state == IsViewable && a.x == x &&
                a.y == y && a.width == w && a.height == h)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(testkit::waitServerClock(dpy, 600));
    // An icon held a little off row 3: the shadow marks row 3.
    moveTo(dx + S / 2, dy + S + S / 2);
    button(Button1, true);
    for (int step = 1; step <= 4; step++)
        moveTo(dx + S / 2 + 5, dy + S + S / 2 + step * S / 2 + 7);
    EXPECT_TRUE(testkit::waitFor([&] { return shownAt(dx, dy + 3 * S, S, S); }));
    button(Button1, false);
    idle();
    // The icon is there, the shadow gone.
    EXPECT_EQ(iconsAt(dx, dy + 3 * S).size(), 1u);

    // The dock held far from its edge: the shadow of its column at the
    // other edge, as high as the dock with its lowest icon.
    ASSERT_TRUE(testkit::waitServerClock(dpy, 600));
    moveTo(dx + S / 2, dy + S / 2);
    button(Button1, true);
    for (int step = 1; step <= 4; step++)
        moveTo(dx + S / 2 - step * 150, dy + S / 2);
    EXPECT_TRUE(testkit::waitFor([&] { return shownAt(2, dy, S, 4 * S); }));
    // Back near its own edge the change is called off.
    moveTo(dx, dy + S / 2);
    EXPECT_TRUE(testkit::waitFor([&] { return !shownAt(2, dy, S, 4 * S); }));
    button(Button1, false);
    idle();
    int x, y;
    ASSERT_TRUE(position(logo(), x, y));
    EXPECT_EQ(x, dx);
}

TEST_F(DockUi, ButtonOneRaisesTheDockAndWithModifierKeyLowersIt)
{
    ASSERT_TRUE(startWithIcons({}, {}));
    testkit::ClientSpec spec;
    spec.x = 100;
    spec.y = 100;
    auto client = mapClient(spec);
    ASSERT_TRUE(testkit::waitManaged(*client));
    idle();
    Window dock = logo(), frame = testkit::topLevelOf(dpy, client->window());
    // Bottom to top: where each stands among the root's children.
    auto above = [&] {
        std::vector<Window> order = testkit::rootChildren(dpy);
        return std::find(order.begin(), order.end(), dock) >
               std::find(order.begin(), order.end(), frame);
    };
    int dx, dy;
    ASSERT_TRUE(position(dock, dx, dy));
    struct {
        const char *what;
        std::vector<KeySym> mods;
        bool above;
    } cases[] = {
        {"ModifierKey lowers", {XK_Alt_L}, false},
        {"a plain click raises", {}, true},
        {"lowered again", {XK_Alt_L}, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        click(dx + S / 2, dy + S / 2, c.mods);
        EXPECT_EQ(above(), c.above);
    }
}

// ---- moving the dock and the clip ----

// With Superfluous the outline at the other edge pictures the dock.
class DockMoves : public DockUi, public ::testing::WithParamInterface<bool> {};

TEST_P(DockMoves, AlongItsEdgeAndOverToTheOther)
{
    ASSERT_TRUE(startWithIcons({{"stopped.Stopped", "0,1"}}, {},
                               GetParam() ? "{Superfluous = Yes;}" : "{}"));
    Window dock = logo();
    int dx, dy;
    ASSERT_TRUE(position(dock, dx, dy));
    Window icon = iconAt(dx, dy + S);
    ASSERT_NE(icon, None);
    struct {
        const char *what;
        int to_x, to_y; // where the pointer lets go, the press being the logo's centre
        int x, y;       // where the logo ends
    } cases[] = {
        {"down its edge", dx + S / 2, 200 + S / 2, dx, 200},
        {"past the bottom", dx + S / 2, height + 300, dx, height - S},
        {"back up, a little off the edge", dx - S / 2, 100 + S / 2, dx, 100},
        {"over to the left edge", 300, 100 + S / 2, 2, 100},
        {"along the left edge", 2 + S / 2, 40 + S / 2, 2, 40},
        {"back to the right", width - 200, 40 + S / 2, dx, 40},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        int x, y;
        ASSERT_TRUE(position(dock, x, y));
        drag(x + S / 2, y + S / 2, c.to_x, c.to_y);
        ASSERT_TRUE(position(dock, x, y));
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        int ix, iy;
        ASSERT_TRUE(position(icon, ix, iy));
        EXPECT_EQ(ix, c.x);
        EXPECT_EQ(iy, c.y + S);
    }
}

INSTANTIATE_TEST_SUITE_P(Superfluous, DockMoves, ::testing::Values(false, true));

TEST_F(DockUi, ClipFollowsThePointerWithinTheScreen)
{
    ASSERT_TRUE(startWithIcons({}, {{"inclip.InClip", "1,0"}}));
    Window clip = iconAt(ClipX, ClipY);
    Window icon = iconAt(ClipX + S, ClipY);
    ASSERT_NE(clip, None);
    ASSERT_NE(icon, None);
    struct {
        const char *what;
        int dx, dy; // pointer displacement from the press
        int x, y;   // expected clip position
    } cases[] = {
        {"to the middle", 100, 50, ClipX + 100, ClipY + 50},
        {"past the bottom right", 2000, 2000, width - S, height - S},
        {"past the top left", -3000, -3000, 0, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        int x, y;
        ASSERT_TRUE(position(clip, x, y));
        // Pressed away from the arrow corners.
        int px = x + S / 2, py = y + S / 2;
        drag(px, py, std::clamp(px + c.dx, 0, width - 1), std::clamp(py + c.dy, 0, height - 1));
        ASSERT_TRUE(position(clip, x, y));
        int ex = std::clamp(c.x, 0, width - S), ey = std::clamp(c.y, 0, height - S);
        // The pointer stops at the screen edge: the clip is kept on it.
        EXPECT_EQ(x, ex);
        EXPECT_EQ(y, ey);
        int ix, iy;
        ASSERT_TRUE(position(icon, ix, iy));
        EXPECT_EQ(ix, x + S);
        EXPECT_EQ(iy, y);
    }
}

// ---- the clip's arrows and collapsing ----

enum Arrow { Next, Previous };

struct ArrowCase {
    const char *what;
    const char *options;
    int count;   // workspaces made first
    int current; // shown first
    Arrow arrow;
    bool control;
    long expected_current;
    long expected_count;
};

void PrintTo(const ArrowCase &c, std::ostream *os)
{
    *os << c.what;
}

class ClipArrows : public DockUi, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ClipArrows, SwitchWorkspaces)
{
    const ArrowCase &c = GetParam();
    ASSERT_TRUE(startWithIcons({}, {}, c.options));
    if (c.count > 1)
        sendRoot("_NET_NUMBER_OF_DESKTOPS", c.count);
    if (c.current > 0)
        sendRoot("_NET_CURRENT_DESKTOP", c.current);
    ASSERT_EQ(rootCardinal("_NET_CURRENT_DESKTOP"), c.current);
    ASSERT_EQ(rootCardinal("_NET_NUMBER_OF_DESKTOPS"), c.count);
    std::vector<KeySym> mods;
    if (c.control)
        mods.push_back(XK_Control_L);
    if (c.arrow == Next)
        click(ClipX + S - 5, ClipY + 4, mods);
    else
        click(ClipX + 4, ClipY + S - 5, mods);
    EXPECT_EQ(rootCardinal("_NET_CURRENT_DESKTOP"), c.expected_current);
    EXPECT_EQ(rootCardinal("_NET_NUMBER_OF_DESKTOPS"), c.expected_count);
    // The clip icon stays where it is, shown on the new workspace.
    EXPECT_NE(iconAt(ClipX, ClipY), None);
}

INSTANTIATE_TEST_SUITE_P(
    Corners, ClipArrows,
    ::testing::Values(
        ArrowCase{"next", "{}", 3, 0, Next, false, 1, 3},
        ArrowCase{"next on the last does nothing", "{}", 3, 2, Next, false, 2, 3},
        ArrowCase{"next on the last cycles", "{CycleWorkspaces = Yes;}", 3, 2, Next, false, 0, 3},
        ArrowCase{"next with Control makes one", "{}", 1, 0, Next, true, 1, 2},
        ArrowCase{"next makes one with AdvanceToNewWorkspace", "{AdvanceToNewWorkspace = Yes;}", 2,
                  1, Next, false, 2, 3},
        ArrowCase{"no workspace past the hundredth", "{AdvanceToNewWorkspace = Yes;}", 100, 99,
                  Next, true, 99, 100},
        ArrowCase{"the hundredth cycles", "{CycleWorkspaces = Yes;}", 100, 99, Next, true, 0, 100},
        ArrowCase{"previous", "{}", 3, 2, Previous, false, 1, 3},
        ArrowCase{"previous on the first does nothing", "{}", 3, 0, Previous, false, 0, 3},
        ArrowCase{"previous on the first cycles", "{CycleWorkspaces = Yes;}", 3, 0, Previous, false,
                  2, 3}),
    [](const ::testing::TestParamInfo<ArrowCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p; p++)
            name += isalnum((unsigned char)*p) ? *p : '_';
        return name;
    });

TEST_F(DockUi, DoubleClickCollapsesTheClipAndOpensItAgain)
{
    ASSERT_TRUE(startWithIcons({}, {{"inclip.InClip", "1,0"}}));
    Window icon = iconAt(ClipX + S, ClipY);
    ASSERT_NE(icon, None);
    doubleClick(ClipX + S / 2, ClipY + S / 2);
    EXPECT_FALSE(viewable(icon));
    doubleClick(ClipX + S / 2, ClipY + S / 2);
    EXPECT_TRUE(viewable(icon));
    doubleClick(ClipX + S / 2, ClipY + S / 2);
    ASSERT_EQ(stopWm(), 0) << wm.err();
    State state(statePath());
    EXPECT_EQ(text(entry(clipOf(state.pl, 0), "Collapsed")), "Yes");
}

// ---- the menus ----

// Entries of the dock menu and of the clip menu.
enum { DOCK_FLOATING = 0, DOCK_LAUNCH, DOCK_UNHIDE_HERE, DOCK_HIDE, DOCK_SETTINGS, DOCK_KILL };
constexpr int DockEntries = 6;
enum {
    CLIP_OPTIONS = 0,
    CLIP_RENAME,
    CLIP_SELECT,
    CLIP_SELECT_ALL,
    CLIP_KEEP,
    CLIP_MOVE_TO,
    CLIP_REMOVE,
    CLIP_ATTRACT,
    CLIP_LAUNCH,
    CLIP_UNHIDE_HERE,
    CLIP_HIDE,
    CLIP_SETTINGS,
    CLIP_KILL
};
constexpr int ClipEntries = 13, OptionEntries = 5;

TEST_F(DockUi, MenusOpenBesideTheDockOrAtThePointer)
{
    ASSERT_TRUE(startWithIcons({{"stopped.Stopped", "0,1"}}, {}));
    int dx, dy;
    ASSERT_TRUE(position(logo(), dx, dy));
    Window dock = logo();
    // Where the menu opened by button 3 at (x, y) stands: its left and
    // right edges and its top.
    auto menuAt = [&](int x, int y, int &left, int &right, int &top, const char *screenshot) {
        ASSERT_TRUE(testkit::waitServerClock(dpy, 600));
        moveTo(x, y);
        button(Button3, true);
        ASSERT_TRUE(waitMenus(1));
        Window menu = menus()[0];
        testkit::Geometry g;
        ASSERT_TRUE(testkit::geometryOf(dpy, menu, g));
        left = g.x;
        right = g.x + (int)g.width;
        top = g.y;
        if (screenshot)
            testkit::saveScreenshot(dpy, menu, screenshot);
        moveTo(10, 10);
        button(Button3, false);
        ASSERT_TRUE(waitMenus(0));
    };
    int left, right, top;
    // The dock on the right: the menu at the right edge, below the
    // pointer.
    menuAt(dx + S / 2, dy + S + S / 2, left, right, top, "dock-menu");
    EXPECT_EQ(right, width - 2);
    EXPECT_EQ(top, dy + S + S / 2 + 2);
    // The clip's at the pointer.
    menuAt(ClipX + S / 2, ClipY + S / 2, left, right, top, "clip-menu-at-the-pointer");
    EXPECT_EQ(left, ClipX + S / 2 + 2);
    EXPECT_EQ(top, ClipY + S / 2 + 2);
    // The dock on the left: the menu at the left edge.
    drag(dx + S / 2, dy + S / 2, 300, dy + S / 2);
    int x, y;
    ASSERT_TRUE(position(dock, x, y));
    ASSERT_EQ(x, 2);
    menuAt(x + S / 2, y + S / 2, left, right, top, nullptr);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, y + S / 2 + 2);

    chooseFromMenu(x + S / 2, y + S + S / 2, {{DOCK_FLOATING, DockEntries}});
    idle();
    ASSERT_EQ(stopWm(), 0) << wm.err();
    State state(statePath());
    EXPECT_EQ(text(entry(entry(state.pl, "Dock"), "Lowered")), "No");
}

TEST_F(DockUi, ClipOptionsAreSetFromTheClipMenu)
{
    ASSERT_TRUE(startWithIcons({}, {{"inclip.InClip", "1,0"}}));
    Window icon = iconAt(ClipX + S, ClipY);
    ASSERT_NE(icon, None);
    // "AutoCollapse" last: once on, the pointer over the clip would open
    // it again.
    for (int option : {0, 3, 4, 1, 2})
        chooseFromMenu(ClipX + S / 2, ClipY + S / 2,
                       {{CLIP_OPTIONS, ClipEntries}, {option, OptionEntries}},
                       option == 0 ? "clip-menu" : "");
    idle();
    EXPECT_FALSE(viewable(icon)); // "Collapsed"
    ASSERT_EQ(stopWm(), 0) << wm.err();
    State state(statePath());
    proplist_t clip = clipOf(state.pl, 0);
    const std::pair<const char *, const char *> expected[] = {
        {"Lowered", "No"},           {"Collapsed", "Yes"},     {"AutoCollapse", "Yes"},
        {"AutoAttractIcons", "Yes"}, {"KeepAttracted", "Yes"},
    };
    for (auto &[k, v] : expected)
        EXPECT_EQ(text(entry(clip, k)), v) << k;
}

TEST_F(DockUi, RenameWorkspaceAsksOnTheInputPanel)
{
    ASSERT_TRUE(startWithIcons({}, {}));
    chooseFromMenu(ClipX + S / 2, ClipY + S / 2, {{CLIP_RENAME, ClipEntries}});
    Window panel = None;
    ASSERT_TRUE(testkit::waitFor(
        [&] { return (panel = testkit::viewableOfInstance(dpy, "inputPanel")) != None; }));
    idle();
    // The field holds the name, selected: typing replaces it.
    for (int i = 0; i < 12; i++)
        testkit::tapKey(dpy, XK_BackSpace);
    testkit::typeText(dpy, "mail");
    testkit::tapKey(dpy, XK_Return);
    ASSERT_TRUE(
        testkit::waitFor([&] { return testkit::viewableOfInstance(dpy, "inputPanel") == None; }));
    idle();
    ASSERT_EQ(stopWm(), 0) << wm.err();
    State state(statePath());
    proplist_t list = entry(state.pl, "Workspaces");
    ASSERT_TRUE(list && PLIsArray(list));
    EXPECT_EQ(text(entry(PLGetArrayElement(list, 0), "Name")), "mail");
}

TEST_F(DockUi, RemoveIconsTakesTheClickedIconOrTheSelection)
{
    ASSERT_TRUE(
        startWithIcons({}, {{"one.One", "1,0"}, {"two.Two", "0,1"}, {"three.Three", "-1,0"}}));
    Window one = iconAt(ClipX + S, ClipY), two = iconAt(ClipX, ClipY + S),
           three = iconAt(ClipX - S, ClipY);
    ASSERT_NE(one, None);
    ASSERT_NE(two, None);
    ASSERT_NE(three, None);

    // On the clip icon with nothing selected: nothing goes.
    chooseFromMenu(ClipX + S / 2, ClipY + S / 2, {{CLIP_REMOVE, ClipEntries}});
    idle();
    EXPECT_TRUE(exists(one) && exists(two) && exists(three));

    // On one icon: that one goes (its application is not running).
    chooseFromMenu(ClipX + S + S / 2, ClipY + S / 2, {{CLIP_REMOVE, ClipEntries}});
    idle();
    EXPECT_FALSE(exists(one));
    EXPECT_TRUE(exists(two) && exists(three));

    // Shift and a click select; the selection goes after the question,
    // which Cancel answers first.
    click(ClipX + S / 2, ClipY + S + S / 2, {XK_Shift_L});
    for (bool ok : {false, true}) {
        chooseFromMenu(ClipX - S + S / 2, ClipY + S / 2, {{CLIP_REMOVE, ClipEntries}});
        Window panel = None;
        ASSERT_TRUE(testkit::waitFor(
            [&] { return (panel = testkit::viewableOfInstance(dpy, "alertPanel")) != None; }));
        idle();
        if (ok)
            testkit::saveScreenshot(dpy, testkit::topLevelOf(dpy, panel), "clip-remove-question");
        testkit::tapKey(dpy, ok ? XK_Return : XK_Escape);
        ASSERT_TRUE(testkit::waitFor(
            [&] { return testkit::viewableOfInstance(dpy, "alertPanel") == None; }));
        idle();
        EXPECT_EQ(exists(two), !ok);
        EXPECT_TRUE(exists(three)); // clicked, but not selected
    }
    ASSERT_EQ(stopWm(), 0) << wm.err();
    State state(statePath());
    auto kept = iconsOf(clipOf(state.pl, 0));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].first, "three.Three");
}

TEST_F(DockUi, RemovedIconOfARunningApplicationGoesOnOnTheRoot)
{
    ASSERT_TRUE(startWithIcons({}, {{"app.DockedApp", "1,0"}}));
    AppProcess app(server.display(), "app", "DockedApp");
    ASSERT_TRUE(testkit::waitManaged(dpy, app.window()));
    idle();
    Window icon = iconAt(ClipX + S, ClipY);
    ASSERT_NE(icon, None);
    chooseFromMenu(ClipX + S + S / 2, ClipY + S / 2, {{CLIP_REMOVE, ClipEntries}});
    idle();
    // Out of the clip, at a free place for icons, and shown.
    EXPECT_TRUE(viewable(icon));
    int x, y;
    ASSERT_TRUE(position(icon, x, y));
    EXPECT_FALSE(x == ClipX + S && y == ClipY);
    ASSERT_EQ(stopWm(), 0) << wm.err();
    State state(statePath());
    EXPECT_TRUE(iconsOf(clipOf(state.pl, 0)).empty());
}

TEST_F(DockUi, SelectAllThenMoveIconsToAnotherWorkspace)
{
    ASSERT_TRUE(startWithIcons({}, {{"one.One", "1,0"}, {"two.Two", "0,1"}}, "{}",
                               ", {Name = \"Second\"; Clip = {Position = \"" +
                                   std::to_string(ClipX) + "," + std::to_string(ClipY) +
                                   "\"; Applications = ();};}"));
    Window one = iconAt(ClipX + S, ClipY), two = iconAt(ClipX, ClipY + S);
    ASSERT_NE(one, None);
    ASSERT_NE(two, None);
    chooseFromMenu(ClipX + S / 2, ClipY + S / 2, {{CLIP_SELECT_ALL, ClipEntries}});
    idle();
    chooseFromMenu(ClipX + S / 2, ClipY + S / 2, {{CLIP_MOVE_TO, ClipEntries}, {1, 2}});
    idle();
    EXPECT_FALSE(viewable(one));
    EXPECT_FALSE(viewable(two));
    // They show with the second workspace's clip.
    sendRoot("_NET_CURRENT_DESKTOP", 1);
    EXPECT_TRUE(testkit::waitFor([&] { return viewable(one) && viewable(two); }));
    ASSERT_EQ(stopWm(), 0) << wm.err();
    State state(statePath());
    EXPECT_TRUE(iconsOf(clipOf(state.pl, 0)).empty());
    EXPECT_EQ(iconsOf(clipOf(state.pl, 1)).size(), 2u);
}

TEST_F(DockUi, AttractIconsTakesTheFreeApplicationIcons)
{
    ASSERT_TRUE(startWithIcons({}, {}));
    AppProcess app(server.display(), "free", "FreeApp");
    ASSERT_TRUE(testkit::waitManaged(dpy, app.window()));
    idle();
    chooseFromMenu(ClipX + S / 2, ClipY + S / 2, {{CLIP_ATTRACT, ClipEntries}});
    idle();
    // A clip in the middle of the screen takes its first icon at its left.
    EXPECT_NE(iconAt(ClipX - S, ClipY), None);
}

TEST_F(DockUi, HideAndKillFromTheDockMenuOfARunningApplication)
{
    ASSERT_TRUE(startWithIcons({{"app.DockedApp", "0,1"}}, {}));
    AppProcess app(server.display(), "app", "DockedApp");
    ASSERT_TRUE(testkit::waitManaged(dpy, app.window()));
    idle();
    int dx, dy;
    ASSERT_TRUE(position(logo(), dx, dy));
    Window frame = testkit::topLevelOf(dpy, app.window());
    chooseFromMenu(dx + S / 2, dy + S + S / 2, {{DOCK_HIDE, DockEntries}});
    EXPECT_TRUE(testkit::waitFor([&] { return !viewable(frame); }));
    chooseFromMenu(dx + S / 2, dy + S + S / 2, {{DOCK_HIDE, DockEntries}});
    EXPECT_TRUE(testkit::waitFor([&] { return viewable(testkit::topLevelOf(dpy, app.window())); }));

    for (bool yes : {false, true}) {
        chooseFromMenu(dx + S / 2, dy + S + S / 2, {{DOCK_KILL, DockEntries}});
        ASSERT_TRUE(testkit::waitFor(
            [&] { return testkit::viewableOfInstance(dpy, "alertPanel") != None; }));
        idle();
        testkit::tapKey(dpy, yes ? XK_Return : XK_Escape);
        ASSERT_TRUE(testkit::waitFor(
            [&] { return testkit::viewableOfInstance(dpy, "alertPanel") == None; }));
        idle();
        EXPECT_EQ(app.ended(yes ? 5000 : 0), yes);
    }
}

struct LaunchCase {
    const char *what;
    bool in_clip;
    bool by_menu; // else a double click
};

TEST_F(DockUi, LaunchAndDoubleClickRunTheIconsCommand)
{
    const LaunchCase cases[] = {
        {"Launch from the dock menu", false, true},
        {"a double click on the dock", false, false},
        {"Launch from the clip menu", true, true},
    };
    std::vector<std::string> files;
    for (size_t i = 0; i < std::size(cases); i++)
        files.push_back(home->home() + "/launched" + std::to_string(i));
    ASSERT_TRUE(startWithIcons(
        {{"one.One", "0,1", "touch " + files[0]}, {"two.Two", "0,2", "touch " + files[1]}},
        {{"three.Three", "1,0", "touch " + files[2]}}));
    int dx, dy;
    ASSERT_TRUE(position(logo(), dx, dy));
    int row = 1;
    for (size_t i = 0; i < std::size(cases); i++) {
        const LaunchCase &c = cases[i];
        SCOPED_TRACE(c.what);
        int x = c.in_clip ? ClipX + S + S / 2 : dx + S / 2;
        int y = c.in_clip ? ClipY + S / 2 : dy + row++ * S + S / 2;
        int entry = c.in_clip ? (int)CLIP_LAUNCH : (int)DOCK_LAUNCH;
        if (c.by_menu)
            chooseFromMenu(x, y, {{entry, c.in_clip ? ClipEntries : DockEntries}});
        else
            doubleClick(x, y);
        EXPECT_TRUE(testkit::waitFor([&] { return access(files[i].c_str(), F_OK) == 0; }, 10000));
    }
}

TEST_F(DockUi, HiddenApplicationShownByADoubleClickOrUnhideHere)
{
    ASSERT_TRUE(startWithIcons({{"app.DockedApp", "0,1"}}, {}));
    sendRoot("_NET_NUMBER_OF_DESKTOPS", 2);
    AppProcess app(server.display(), "app", "DockedApp");
    ASSERT_TRUE(testkit::waitManaged(dpy, app.window()));
    idle();
    int dx, dy;
    ASSERT_TRUE(position(logo(), dx, dy));
    auto shown = [&] { return viewable(testkit::topLevelOf(dpy, app.window())); };
    struct {
        const char *what;
        bool by_menu;   // "Unhide Here", else a double click
        long workspace; // shown after
    } cases[] = {
        {"a double click goes to its workspace", false, 0},
        {"Unhide Here brings it to the shown one", true, 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        chooseFromMenu(dx + S / 2, dy + S + S / 2, {{DOCK_HIDE, DockEntries}});
        ASSERT_TRUE(testkit::waitFor([&] { return !shown(); }));
        idle();
        sendRoot("_NET_CURRENT_DESKTOP", 1);
        if (c.by_menu)
            chooseFromMenu(dx + S / 2, dy + S + S / 2, {{DOCK_UNHIDE_HERE, DockEntries}});
        else
            doubleClick(dx + S / 2, dy + S + S / 2);
        EXPECT_TRUE(testkit::waitFor(shown));
        idle();
        EXPECT_EQ(rootCardinal("_NET_CURRENT_DESKTOP"), c.workspace);
        sendRoot("_NET_CURRENT_DESKTOP", 0);
    }
}

TEST_F(DockUi, AttractedIconsMadePermanentByKeepIconsOrKeepAttracted)
{
    enum How { Nothing, KeepIcons, KeepAttractedOnAndOff };
    struct {
        const char *what;
        How how;
        bool stays;
    } cases[] = {
        {"left attracted", Nothing, false},
        {"Keep Icon(s)", KeepIcons, true},
        {"Keep Attracted Icons on, then off again", KeepAttractedOnAndOff, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startWithIcons({}, {}, "{}"));
        // The clip attracts the icons of new applications.
        chooseFromMenu(ClipX + S / 2, ClipY + S / 2,
                       {{CLIP_OPTIONS, ClipEntries}, {3, OptionEntries}});
        idle();
        AppProcess app(server.display(), "attracted", "Attracted");
        ASSERT_TRUE(testkit::waitManaged(dpy, app.window()));
        idle();
        // A clip in the middle of the screen takes its first icon at its
        // left.
        ASSERT_TRUE(testkit::waitFor([&] { return iconAt(ClipX - S, ClipY) != None; }));
        if (c.how == KeepIcons)
            chooseFromMenu(ClipX - S + S / 2, ClipY + S / 2, {{CLIP_KEEP, ClipEntries}});
        if (c.how == KeepAttractedOnAndOff)
            for (int i = 0; i < 2; i++)
                chooseFromMenu(ClipX + S / 2, ClipY + S / 2,
                               {{CLIP_OPTIONS, ClipEntries}, {4, OptionEntries}});
        idle();
        ASSERT_EQ(stopWm(), 0) << wm.err();
        // A clip that does not keep attracted icons saves only the others.
        State state(statePath());
        EXPECT_EQ(text(entry(clipOf(state.pl, 0), "KeepAttracted")), "No");
        EXPECT_EQ(positionOf(clipOf(state.pl, 0), "attracted.Attracted"), c.stays ? "-1,0" : "");
    }
}

TEST_F(DockUi, KeepIconAsksForTheCommandOfAnIconWithout)
{
    struct {
        const char *what;
        bool answer;         // typed and Return, else Escape
        std::string command; // what the state keeps, empty for no entry
    } cases[] = {
        {"cancelled", false, ""},
        {"answered", true, "kept"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startWithIcons({}, {}, "{}"));
        chooseFromMenu(ClipX + S / 2, ClipY + S / 2,
                       {{CLIP_OPTIONS, ClipEntries}, {3, OptionEntries}});
        idle();
        AppProcess app(server.display(), "bare", "Bare", false);
        ASSERT_TRUE(testkit::waitManaged(dpy, app.window()));
        ASSERT_TRUE(testkit::waitFor([&] { return iconAt(ClipX - S, ClipY) != None; }));
        idle();
        chooseFromMenu(ClipX - S + S / 2, ClipY + S / 2, {{CLIP_KEEP, ClipEntries}});
        ASSERT_TRUE(testkit::waitFor(
            [&] { return testkit::viewableOfInstance(dpy, "inputPanel") != None; }));
        idle();
        if (c.answer) {
            testkit::typeText(dpy, c.command);
            testkit::tapKey(dpy, XK_Return);
        } else {
            testkit::tapKey(dpy, XK_Escape);
        }
        ASSERT_TRUE(testkit::waitFor(
            [&] { return testkit::viewableOfInstance(dpy, "inputPanel") == None; }));
        idle();
        ASSERT_EQ(stopWm(), 0) << wm.err();
        State state(statePath());
        std::string kept;
        proplist_t apps = entry(clipOf(state.pl, 0), "Applications");
        for (unsigned i = 0; apps && PLIsArray(apps) && i < PLGetNumberOfElements(apps); i++)
            if (text(entry(PLGetArrayElement(apps, i), "Name")) == "bare.Bare")
                kept = text(entry(PLGetArrayElement(apps, i), "Command"));
        EXPECT_EQ(kept, c.command);
    }
}

TEST_F(DockUi, SelectIconFromTheMenuThenRemoveTheSelection)
{
    ASSERT_TRUE(startWithIcons({}, {{"one.One", "1,0"}, {"two.Two", "0,1"}}));
    Window one = iconAt(ClipX + S, ClipY), two = iconAt(ClipX, ClipY + S);
    ASSERT_NE(one, None);
    ASSERT_NE(two, None);
    chooseFromMenu(ClipX + S + S / 2, ClipY + S / 2, {{CLIP_SELECT, ClipEntries}});
    idle();
    // From the clip icon: the selection goes, once confirmed.
    chooseFromMenu(ClipX + S / 2, ClipY + S / 2, {{CLIP_REMOVE, ClipEntries}});
    ASSERT_TRUE(
        testkit::waitFor([&] { return testkit::viewableOfInstance(dpy, "alertPanel") != None; }));
    idle();
    testkit::tapKey(dpy, XK_Return);
    ASSERT_TRUE(
        testkit::waitFor([&] { return testkit::viewableOfInstance(dpy, "alertPanel") == None; }));
    idle();
    EXPECT_FALSE(exists(one));
    EXPECT_TRUE(exists(two));
}

TEST_F(DockUi, MoveIconsToListFollowsTheWorkspaces)
{
    ASSERT_TRUE(startWithIcons({}, {{"one.One", "1,0"}}));
    // The entries of the "Move Icon(s) To" list, counted by its height.
    auto countMoveTargets = [&](int &count) {
        count = -1;
        moveTo(ClipX + S / 2, ClipY + S / 2);
        button(Button3, true);
        ASSERT_TRUE(waitMenus(1));
        Window menu = menus()[0];
        int x, y, w, h;
        ASSERT_TRUE(entryArea(menu, x, y, w, h));
        int entryHeight = (h + 1) / ClipEntries;
        pointAtEntry(menu, CLIP_MOVE_TO, ClipEntries);
        ASSERT_TRUE(waitMenus(2));
        for (Window m : menus())
            if (m != menu && entryArea(m, x, y, w, h))
                count = (h + 1) / entryHeight;
        moveTo(10, 10);
        button(Button3, false);
        ASSERT_TRUE(waitMenus(0));
    };
    struct {
        const char *what;
        long workspaces;
    } cases[] = {{"three made", 3}, {"one destroyed", 2}, {"five made", 5}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        sendRoot("_NET_NUMBER_OF_DESKTOPS", c.workspaces);
        ASSERT_EQ(rootCardinal("_NET_NUMBER_OF_DESKTOPS"), c.workspaces);
        ASSERT_TRUE(testkit::waitServerClock(dpy, 600));
        int count = 0;
        countMoveTargets(count);
        EXPECT_EQ(count, c.workspaces);
    }
}

TEST_F(DockUi, ButtonTwoOnTheClipOpensTheWorkspaceMenu)
{
    ASSERT_TRUE(startWithIcons({}, {}));
    ASSERT_TRUE(testkit::waitServerClock(dpy, 600));
    moveTo(ClipX + S / 2, ClipY + S / 2);
    button(Button2, true);
    ASSERT_TRUE(waitMenus(1));
    Window menu = menus()[0];
    int x, y;
    ASSERT_TRUE(position(menu, x, y));
    EXPECT_EQ(x, ClipX + S / 2 + 2);
    EXPECT_EQ(y, ClipY + S / 2 + 2);
    // "New", "Destroy Last" and one workspace: "New" makes and shows one.
    pointAtEntry(menu, 0, 3);
    button(Button2, false);
    idle();
    EXPECT_EQ(rootCardinal("_NET_NUMBER_OF_DESKTOPS"), 2);
    EXPECT_EQ(rootCardinal("_NET_CURRENT_DESKTOP"), 1);
}

} // namespace
