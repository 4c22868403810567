// Application icons with the real window manager on a private server: the
// pictures follow a changed attributes file, the icon's menu kills the
// application (asking first unless DontConfirmKill) and sets its icon with
// the icon chooser (the choice written into KVWindowAttributes), and
// hostile icon hints leave the manager answering and the pictures right.
#include "testkit/paneldriver.h"
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testkit::ClientSpec;
using testkit::TestClient;

// An XPM of size x size in one colour ("#rrggbb").
std::string solidXpm(int size, const std::string &colour)
{
    std::string text = "/* XPM */\nstatic char *i[] = {\n\"" + std::to_string(size) + " " +
                       std::to_string(size) + " 1 1\",\n\"a c " + colour + "\",\n";
    for (int y = 0; y < size; y++)
        text += "\"" + std::string((size_t)size, 'a') + "\"" + (y + 1 < size ? ",\n" : "\n");
    return text + "};\n";
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A client in a process of its own, so that the window manager may kill
// it: one window that is its own application's leader; it tells its id
// through a pipe and waits; it ends when its connection goes.
class OwnProcessApp {
  public:
    OwnProcessApp(const std::string &display, const std::string &instance)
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
            Window w =
                XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 200, 200, 100, 0, 0, 0xffffff);
            XStoreName(d, w, "own process");
            XClassHint hint = {const_cast<char *>(instance.c_str()), const_cast<char *>("AppTest")};
            XSetClassHint(d, w, &hint);
            XChangeProperty(d, w, XInternAtom(d, "WM_CLIENT_LEADER", False), XA_WINDOW, 32,
                            PropModeReplace, reinterpret_cast<unsigned char *>(&w), 1);
            XSizeHints hints{};
            hints.flags = USPosition;
            hints.x = 300;
            hints.y = 200;
            XSetWMNormalHints(d, w, &hints);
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
    ~OwnProcessApp()
    {
        if (pid_ > 0 && !ended(0)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Window window() const { return window_; }
    // True once the process has ended, waiting at most timeoutMs.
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

class AppIconWm : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        ClientWmTest::SetUp();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        move(1010, 10);
        iconDir = home->home() + "/icons";
        mkdir(iconDir.c_str(), 0755);
    }
    void settle() { ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err(); }

    // The icons at the top, so that the menu of one opens wholly on the
    // screen below the pointer; the clip, which would sit over the first
    // slot of the top-left corner, is left out.
    bool startIcons(const std::string &options = "", const std::string &attributes = "")
    {
        return startWith(
            "{IconPath = (\"~/icons\"); DisableAnimations = YES; IconPosition = tlh; " + options +
                "}",
            attributes, {"-noclip"});
    }
    void writeIcon(const std::string &name, const std::string &text)
    {
        std::ofstream(iconDir + "/" + name) << text;
    }
    // Rewrites KVWindowAttributes with a later modification time than the
    // one read, so that the next defaults check reloads it.
    void rewriteAttributes(const std::string &text)
    {
        std::string file = home->userDefaults("KVWindowAttributes");
        std::ofstream(file) << text;
        struct timespec times[2] = {{0, UTIME_NOW}, {time(nullptr) + 5, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    void move(int x, int y)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
        XSync(dpy, False);
    }

    // The application icons on the screen: the manager's mapped IconSize
    // squares on the root that hold no client and are no miniwindow.
    std::vector<Window> appIcons()
    {
        std::vector<Window> out;
        for (Window w : testkit::rootChildren(dpy)) {
            testkit::Geometry g;
            if (testkit::isMapped(dpy, w) && testkit::geometryOf(dpy, w, g) && g.width == 64 &&
                g.height == 64 && !testkit::holdsClient(dpy, w, 3) && !miniwindows.count(w))
                out.push_back(w);
        }
        return out;
    }
    // The application icon that came with a new application: the one not
    // among those seen before.
    Window newAppIcon(const std::vector<Window> &before)
    {
        Window found = None;
        testkit::waitFor([&] {
            for (Window w : appIcons())
                if (std::find(before.begin(), before.end(), w) == before.end())
                    found = w;
            return found != None;
        });
        return found;
    }

    // A client of two windows: an unmapped leader and one managed window.
    struct App {
        std::unique_ptr<TestClient> leader, window;
        Window icon = None;
    };
    App startApp(const std::string &instance, const std::vector<testkit::RawProperty> &raw = {})
    {
        std::vector<Window> before = appIcons();
        App app;
        ClientSpec leader;
        leader.instance = instance;
        leader.className = "AppTest";
        leader.width = leader.height = 1;
        app.leader = std::make_unique<TestClient>(dpy, leader);
        ClientSpec spec = leader;
        spec.width = 200;
        spec.height = 100;
        // Placed by the client, away from the icons.
        spec.x = 300;
        spec.y = 300;
        spec.normalHints = testkit::sizeHints(USPosition);
        spec.normalHints->x = spec.x;
        spec.normalHints->y = spec.y;
        spec.clientLeader = app.leader->window();
        spec.raw = raw;
        app.window = mapClient(spec);
        EXPECT_TRUE(testkit::waitManaged(*app.window));
        settle();
        app.icon = newAppIcon(before);
        EXPECT_NE(app.icon, None);
        return app;
    }

    // Within a step of quantisation, channel by channel.
    static bool near(unsigned long a, unsigned long b)
    {
        for (int shift = 0; shift < 24; shift += 8) {
            int d = (int)((a >> shift) & 0xff) - (int)((b >> shift) & 0xff);
            if (d < -4 || d > 4)
                return false;
        }
        return true;
    }
    // Pixels of a window (mapped, on the screen) of the colour rgb.
    int countPixels(Window w, unsigned long rgb)
    {
        testkit::Geometry g;
        if (!testkit::geometryOf(dpy, w, g))
            return -1;
        XImage *image = XGetImage(dpy, w, 0, 0, g.width, g.height, AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int n = 0;
        for (unsigned y = 0; y < g.height; y++)
            for (unsigned x = 0; x < g.width; x++)
                n += near(XGetPixel(image, (int)x, (int)y) & 0xffffff, rgb);
        XDestroyImage(image);
        return n;
    }

    // Button 3 on the application icon opens its menu; the drag to the
    // entry (0 "Unhide Here", 1 "(Un)Hide", 2 "Set Icon...", 3 "Kill") and
    // the release there chooses it.
    void chooseFromIconMenu(Window icon, int entry)
    {
        testkit::Geometry g;
        ASSERT_TRUE(testkit::geometryOf(dpy, icon, g));
        move(g.x + 32, g.y + 32);
        // The dock and the clip show windows of their own: the menu is the
        // one that was not there before the press.
        std::set<Window> shown;
        for (Window w : testkit::rootChildren(dpy))
            if (testkit::isMapped(dpy, w))
                shown.insert(w);
        XTestFakeButtonEvent(dpy, 3, True, 0);
        XSync(dpy, False);
        // The menu tracks the pointer in a loop of its own while the
        // button is held: the idle barrier is waited for only after.
        testkit::Geometry menu;
        ASSERT_TRUE(testkit::waitFor([&] {
            for (Window w : testkit::rootChildren(dpy)) {
                testkit::Geometry m;
                if (!shown.count(w) && testkit::isMapped(dpy, w) &&
                    testkit::geometryOf(dpy, w, m) && !(m.width == 64 && m.height == 64) &&
                    m.height > 20 && !testkit::holdsClient(dpy, w, 3)) {
                    menu = m;
                    return true;
                }
            }
            return false;
        }));
        int entryHeight = (int)menu.height / 4;
        move(menu.x + (int)menu.width / 2, menu.y + entryHeight * entry + entryHeight / 2);
        XTestFakeButtonEvent(dpy, 3, False, 0);
        XSync(dpy, False);
    }
    Window waitPanel(const char *instance)
    {
        Window panel = None;
        testkit::waitFor(
            [&] { return (panel = testkit::viewableOfInstance(dpy, instance)) != None; });
        return panel;
    }

    std::string iconDir;
    std::set<Window> miniwindows;
};

// ---- a changed attributes file ----

// Each application (or miniwindow) and the colour it shows before and
// after KVWindowAttributes changes from `before` to `after` below.
struct ReloadCase {
    const char *what;
    const char *instance;
    bool ownImage;     // the client gives a _NET_WM_ICON of its own (magenta)
    bool miniaturized; // the miniwindow is looked at, not the application icon
    unsigned long rgbBefore, rgbAfter;
    int countBefore, countAfter;
};

TEST_F(AppIconWm, PicturesFollowAChangedAttributesFile)
{
    writeIcon("red.xpm", solidXpm(8, "#ff0000"));
    writeIcon("green.xpm", solidXpm(6, "#00ff00"));
    writeIcon("blue.xpm", solidXpm(10, "#0000ff"));
    writeIcon("yellow.xpm", solidXpm(12, "#ffff00"));
    const std::string before = "{\"*\" = {Icon = blue.xpm;}; changed = {Icon = red.xpm;};"
                               " removed = {Icon = red.xpm;};}";
    const std::string after = "{\"*\" = {Icon = yellow.xpm;}; changed = {Icon = green.xpm;};}";
    const ReloadCase cases[] = {
        {"its own entry changed", "changed", false, false, 0xff0000, 0x00ff00, 64, 36},
        {"its own entry removed: the default", "removed", false, false, 0xff0000, 0xffff00, 64,
         144},
        {"no entry: the new default", "plain", false, false, 0x0000ff, 0xffff00, 100, 144},
        {"the client's own image stays", "own", true, false, 0xff00ff, 0xff00ff, 64, 64},
        {"a miniwindow's own image stays", "ownmini", true, true, 0xff00ff, 0xff00ff, 64, 64},
        {"a miniwindow's entry changed", "changed", false, true, 0xff0000, 0x00ff00, 64, 36},
    };
    ASSERT_TRUE(startIcons("", before));
    std::vector<long> magenta = {8, 8};
    magenta.insert(magenta.end(), 64, (long)0xffff00ffL);

    std::vector<App> apps;
    std::vector<Window> pictures;
    for (const ReloadCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<testkit::RawProperty> raw;
        if (c.ownImage)
            raw.push_back(testkit::raw32("_NET_WM_ICON", "CARDINAL", magenta));
        apps.push_back(startApp(c.instance, raw));
        Window picture = apps.back().icon;
        if (c.miniaturized) {
            apps.back().window->requestIconic();
            ASSERT_TRUE(apps.back().window->waitForState(IconicState));
            settle();
            Atom type;
            int format;
            std::vector<unsigned char> bytes;
            ASSERT_TRUE(testkit::getProperty(dpy, apps.back().window->window(), "WM_STATE", type,
                                             format, bytes));
            picture = (Window) reinterpret_cast<const long *>(bytes.data())[1];
            miniwindows.insert(picture);
        }
        pictures.push_back(picture);
        EXPECT_TRUE(testkit::waitFor([&] {
            return countPixels(picture, c.rgbBefore) == c.countBefore;
        })) << countPixels(picture, c.rgbBefore);
    }

    rewriteAttributes(after);
    // The defaults check comes every two seconds: those that change show
    // that it ran, and the others are looked at after.
    for (size_t i = 0; i < std::size(cases); i++) {
        const ReloadCase &c = cases[i];
        SCOPED_TRACE(c.what);
        if (c.rgbBefore == c.rgbAfter)
            continue;
        EXPECT_TRUE(testkit::waitFor(
            [&] { return countPixels(pictures[i], c.rgbAfter) == c.countAfter; }, 15000))
            << countPixels(pictures[i], c.rgbAfter);
        EXPECT_EQ(countPixels(pictures[i], c.rgbBefore), 0);
    }
    settle();
    for (size_t i = 0; i < std::size(cases); i++) {
        const ReloadCase &c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(countPixels(pictures[i], c.rgbAfter), c.countAfter);
        EXPECT_EQ(countPixels(pictures[i], 0xffff00), c.rgbAfter == 0xffff00 ? c.countAfter : 0);
    }
    EXPECT_TRUE(wm.running());
}

// ---- the icon's menu ----

struct KillCase {
    const char *what;
    bool dontConfirm; // DontConfirmKill
    bool answerYes;   // the answer on the question, when it is asked
    bool killed;
};

TEST_F(AppIconWm, KillAsksUnlessToldNotToAndEndsTheClient)
{
    const KillCase cases[] = {
        {"asked, No", false, false, false},
        {"asked, Yes", false, true, true},
        {"DontConfirmKill", true, false, true},
    };
    for (const KillCase &c : cases) {
        SCOPED_TRACE(c.what);
        if (wm.running()) {
            ASSERT_EQ(stopWm(), 0);
        }
        ASSERT_TRUE(
            startIcons(std::string("DontConfirmKill = ") + (c.dontConfirm ? "YES;" : "NO;")));
        std::vector<Window> before = appIcons();
        OwnProcessApp app(server.display(), "victim");
        ASSERT_NE(app.window(), None);
        ASSERT_TRUE(testkit::waitManaged(dpy, app.window()));
        settle();
        Window icon = newAppIcon(before);
        ASSERT_NE(icon, None);

        chooseFromIconMenu(icon, 3);
        if (!c.dontConfirm) {
            Window panel = waitPanel("alertPanel");
            ASSERT_NE(panel, None);
            settle();
            // The two buttons of the question's bottom row, Yes at the
            // right.
            std::vector<std::pair<int, Window>> row;
            for (Window b : testkit::viewableChildren(dpy, panel)) {
                testkit::Geometry g;
                if (testkit::geometryOf(dpy, b, g) && g.y == 144 && g.height == 24)
                    row.push_back({-g.x, b});
            }
            std::sort(row.begin(), row.end());
            ASSERT_EQ(row.size(), 2u);
            testkit::clickAt(dpy, row[c.answerYes ? 0 : 1].second, 10, 10);
            XSync(dpy, False);
            EXPECT_TRUE(testkit::waitFor(
                [&] { return testkit::windowsOfInstance(dpy, "alertPanel").empty(); }));
        } else {
            settle();
            EXPECT_TRUE(testkit::windowsOfInstance(dpy, "alertPanel").empty());
        }
        settle();
        if (c.killed) {
            EXPECT_TRUE(app.ended(5000));
            EXPECT_TRUE(testkit::waitFor([&] { return !testkit::isMapped(dpy, icon); }));
        } else {
            EXPECT_FALSE(app.ended(0));
            EXPECT_TRUE(testkit::isManaged(dpy, app.window()));
            EXPECT_TRUE(testkit::isMapped(dpy, icon));
        }
        move(1010, 10);
        settle();
    }
}

struct SetIconCase {
    const char *what;
    bool fileGoes; // the file is removed after it was picked, before OK
};

// "Set Icon..." opens the icon chooser; the picture picked there becomes
// the icon's and its name the application's Icon attribute. A file that
// cannot be opened any more when OK is pressed is reported and changes
// nothing.
TEST_F(AppIconWm, SetIconTakesTheChosenFileAndRecordsIt)
{
    const SetIconCase cases[] = {
        {"a picture", false},
        {"the file gone before OK", true},
    };
    for (const SetIconCase &c : cases) {
        SCOPED_TRACE(c.what);
        if (wm.running()) {
            ASSERT_EQ(stopWm(), 0);
        }
        writeIcon("green.xpm", solidXpm(6, "#00ff00"));
        std::string attributes = home->userDefaults("KVWindowAttributes");
        std::ofstream(attributes) << "{}";
        ASSERT_TRUE(startIcons());
        App app = startApp("setter");
        ASSERT_EQ(countPixels(app.icon, 0x00ff00), 0);

        chooseFromIconMenu(app.icon, 2);
        Window panel = waitPanel("iconChooser");
        ASSERT_NE(panel, None);
        settle();
        // The one directory, then its one file; the preview enables OK.
        Window dirs = None, files = None, ok = None;
        ASSERT_TRUE(testkit::waitFor(
            [&] { return (dirs = testkit::childAt(dpy, panel, 10, 30, 200, 170)) != None; }));
        testkit::clickAt(dpy, dirs, 60, 8);
        settle();
        ASSERT_TRUE(testkit::waitFor(
            [&] { return (files = testkit::childAt(dpy, panel, 215, 30, 140, 170)) != None; }));
        testkit::clickAt(dpy, files, 60, 8);
        settle();
        ASSERT_TRUE(testkit::waitFor(
            [&] { return (ok = testkit::childAt(dpy, panel, 360, 240, 80, 28)) != None; }));
        if (c.fileGoes) {
            ASSERT_EQ(unlink((iconDir + "/green.xpm").c_str()), 0);
        }
        testkit::clickAt(dpy, ok, 20, 10);
        XSync(dpy, False);
        EXPECT_TRUE(testkit::waitFor(
            [&] { return testkit::windowsOfInstance(dpy, "iconChooser").empty(); }));
        if (c.fileGoes) {
            ASSERT_NE(waitPanel("alertPanel"), None);
            settle();
            testkit::tapKey(dpy, XK_Return);
            XSync(dpy, False);
            EXPECT_TRUE(testkit::waitFor(
                [&] { return testkit::windowsOfInstance(dpy, "alertPanel").empty(); }));
            settle();
            EXPECT_EQ(countPixels(app.icon, 0x00ff00), 0);
            EXPECT_EQ(readFile(attributes).find("green.xpm"), std::string::npos)
                << readFile(attributes);
        } else {
            settle();
            EXPECT_TRUE(testkit::waitFor([&] { return countPixels(app.icon, 0x00ff00) == 36; }))
                << countPixels(app.icon, 0x00ff00);
            std::string text = readFile(attributes);
            EXPECT_NE(text.find("setter.AppTest"), std::string::npos) << text;
            EXPECT_NE(text.find("green.xpm"), std::string::npos) << text;
            // The reload that the written file causes keeps the picture.
            move(1010, 10);
        }
        settle();
        EXPECT_TRUE(wm.running());
    }
}

// ---- hostile icon hints ----

// A pixmap of the depth and fill colour (pixel value), as large as asked or,
// when the server refuses that, the largest square it allows (halving);
// only the corner an icon shows is filled. None when even a small one
// is refused.
Pixmap makePixmap(Display *dpy, unsigned side, unsigned depth, unsigned long pixel, unsigned *made)
{
    Window root = DefaultRootWindow(dpy);
    for (; side > 0; side = side > 16 ? side / 2 : 0) {
        Pixmap p = XCreatePixmap(dpy, root, side, side, depth);
        XSync(dpy, False);
        testkit::Geometry g;
        if (!testkit::geometryOf(dpy, p, g))
            continue;
        GC gc = XCreateGC(dpy, p, 0, nullptr);
        XSetForeground(dpy, gc, pixel);
        XFillRectangle(dpy, p, gc, 0, 0, std::min(side, 128u), std::min(side, 128u));
        XFreeGC(dpy, gc);
        XSync(dpy, False);
        *made = side;
        return p;
    }
    *made = 0;
    return None;
}

bool serverHasPixmapDepth(Display *dpy, int depth)
{
    int n = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(dpy, &n);
    bool found = false;
    for (int i = 0; i < n; i++)
        found = found || formats[i].depth == depth;
    if (formats)
        XFree(formats);
    return found;
}

// What the client's WM_HINTS give, and what happens to it while managed.
enum class Then { Nothing, FreePixmap, DestroyIconWindow };

struct HostileIconCase {
    const char *what;
    unsigned side, depth; // the icon pixmap (0: an icon window instead)
    unsigned long pixel;  // its fill
    unsigned long rgb;    // the colour it shows as
    Then then;
};

// The application icon shows the client's picture drawn as it should be
// (a pixmap of the screen's depth as it is, one of another depth as one
// plane in black and white, clipped to the icon); what the client takes
// away afterwards leaves the picture the icon already has and a
// miniwindow made later without it; the manager answers all along.
TEST_F(AppIconWm, HostileIconHintsAreDrawnRightOrLeftOut)
{
    const unsigned screenDepth = (unsigned)DefaultDepth(dpy, DefaultScreen(dpy));
    std::vector<HostileIconCase> cases = {
        {"32767 square pixmap of the screen's depth", 32767, screenDepth, 0x0000ff, 0x0000ff,
         Then::Nothing},
        {"32767 square pixmap of depth 1", 32767, 1, 1, 0x000000, Then::Nothing},
        {"pixmap freed after the hint was read", 30, screenDepth, 0x00ff00, 0x00ff00,
         Then::FreePixmap},
        {"icon window destroyed while the application icon shows it", 0, 0, 0xffff00, 0xffff00,
         Then::DestroyIconWindow},
    };
    if (screenDepth != 8 && serverHasPixmapDepth(dpy, 8))
        cases.push_back({"pixmap of depth 8", 40, 8, 1, 0x000000, Then::Nothing});
    else
        ADD_FAILURE() << "the server offers no pixmaps of depth 8 beside depth " << screenDepth;
    ASSERT_TRUE(startIcons());
    for (const HostileIconCase &c : cases) {
        SCOPED_TRACE(c.what);
        Pixmap pixmap = None;
        Window iconWindow = None;
        unsigned side = 0;
        XWMHints hints{};
        if (c.side) {
            pixmap = makePixmap(dpy, c.side, c.depth, c.pixel, &side);
            ASSERT_NE(pixmap, None);
            if (side != c.side)
                std::cout << c.what << ": the server allowed " << side << " square\n";
            hints.flags = IconPixmapHint;
            hints.icon_pixmap = pixmap;
        } else {
            iconWindow = XCreateSimpleWindow(dpy, root, 0, 0, 20, 20, 0, 0, c.pixel);
            side = 20;
            hints.flags = IconWindowHint;
            hints.icon_window = iconWindow;
        }
        std::vector<Window> before = appIcons();
        App app;
        {
            ClientSpec leader;
            leader.instance = "hostile";
            leader.className = "AppTest";
            leader.width = leader.height = 1;
            app.leader = std::make_unique<TestClient>(dpy, leader);
            ClientSpec spec = leader;
            spec.width = 200;
            spec.height = 100;
            spec.x = spec.y = 300;
            spec.normalHints = testkit::sizeHints(USPosition);
            spec.normalHints->x = spec.normalHints->y = 300;
            spec.clientLeader = app.leader->window();
            spec.wmHints = hints;
            app.window = mapClient(spec);
            ASSERT_TRUE(testkit::waitManaged(*app.window));
            settle();
            app.icon = newAppIcon(before);
            ASSERT_NE(app.icon, None);
        }
        const int shown = (int)(std::min(side, 64u) * std::min(side, 64u));
        EXPECT_TRUE(testkit::waitFor([&] { return countPixels(app.icon, c.rgb) >= shown; }))
            << countPixels(app.icon, c.rgb) << " of " << shown;

        if (c.then == Then::FreePixmap) {
            XFreePixmap(dpy, pixmap);
            pixmap = None;
        } else if (c.then == Then::DestroyIconWindow) {
            XDestroyWindow(dpy, iconWindow);
            iconWindow = None;
        }
        XSync(dpy, False);
        settle();

        // Into a miniwindow and back.
        app.window->requestIconic();
        ASSERT_TRUE(app.window->waitForState(IconicState));
        settle();
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(
            testkit::getProperty(dpy, app.window->window(), "WM_STATE", type, format, bytes));
        Window mini = (Window) reinterpret_cast<const long *>(bytes.data())[1];
        miniwindows.insert(mini);
        testkit::Geometry g;
        ASSERT_TRUE(testkit::geometryOf(dpy, mini, g));
        EXPECT_EQ(g.width, 64u);
        EXPECT_EQ(g.height, 64u);
        if (c.then == Then::Nothing) {
            EXPECT_GT(countPixels(mini, c.rgb), shown / 2) << countPixels(mini, c.rgb);
        } else if (c.rgb != 0) {
            EXPECT_EQ(countPixels(mini, c.rgb), 0);
        }
        if (c.then != Then::DestroyIconWindow) {
            EXPECT_GE(countPixels(app.icon, c.rgb), shown) << countPixels(app.icon, c.rgb);
        }
        app.window->map();
        XSync(dpy, False);
        ASSERT_TRUE(app.window->waitForState(NormalState));
        settle();
        EXPECT_TRUE(testkit::isMapped(dpy, app.icon));
        if (c.then != Then::DestroyIconWindow) {
            EXPECT_GE(countPixels(app.icon, c.rgb), shown) << countPixels(app.icon, c.rgb);
        }

        app.window.reset();
        app.leader.reset();
        XSync(dpy, False);
        settle();
        ASSERT_TRUE(wm.running());
        if (pixmap != None)
            XFreePixmap(dpy, pixmap);
        if (iconWindow != None)
            XDestroyWindow(dpy, iconWindow);
        miniwindows.erase(mini);
    }
    ASSERT_EQ(stopWm(), 0);
    EXPECT_TRUE(testkit::cleanOutput(wm.err())) << wm.err();
}

// An icon window the application icon shows stays there: the miniwindow
// of the same window does without it and the icon still shows it after
// the window comes back.
TEST_F(AppIconWm, TheApplicationIconKeepsItsIconWindow)
{
    ASSERT_TRUE(startIcons());
    Window iconWindow = XCreateSimpleWindow(dpy, root, 0, 0, 20, 20, 0, 0, 0xffff00);
    XWMHints hints{};
    hints.flags = IconWindowHint;
    hints.icon_window = iconWindow;
    std::vector<Window> before = appIcons();
    ClientSpec leader;
    leader.instance = "keeper";
    leader.className = "AppTest";
    leader.width = leader.height = 1;
    TestClient leaderWindow(dpy, leader);
    ClientSpec spec = leader;
    spec.width = 200;
    spec.height = 100;
    spec.x = spec.y = 300;
    spec.normalHints = testkit::sizeHints(USPosition);
    spec.normalHints->x = spec.normalHints->y = 300;
    spec.clientLeader = leaderWindow.window();
    spec.wmHints = hints;
    auto window = mapClient(spec);
    ASSERT_TRUE(testkit::waitManaged(*window));
    settle();
    Window icon = newAppIcon(before);
    ASSERT_NE(icon, None);
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, iconWindow) == icon; }));
    EXPECT_TRUE(testkit::waitFor([&] { return countPixels(icon, 0xffff00) == 400; }));

    window->requestIconic();
    ASSERT_TRUE(window->waitForState(IconicState));
    settle();
    EXPECT_EQ(testkit::parentOf(dpy, iconWindow), icon);
    EXPECT_EQ(countPixels(icon, 0xffff00), 400);
    window->map();
    XSync(dpy, False);
    ASSERT_TRUE(window->waitForState(NormalState));
    settle();
    EXPECT_EQ(testkit::parentOf(dpy, iconWindow), icon);
    EXPECT_TRUE(testkit::isMapped(dpy, iconWindow));
    EXPECT_EQ(countPixels(icon, 0xffff00), 400);
    window.reset();
    settle();
    XDestroyWindow(dpy, iconWindow);
}

// The application icon follows its window's WM_HINTS as the client
// changes them: a new icon pixmap, an icon window instead, none at all.
TEST_F(AppIconWm, TheApplicationIconFollowsChangedHints)
{
    ASSERT_TRUE(startIcons());
    App app = startApp("hinted");
    ASSERT_EQ(countPixels(app.icon, 0x0000ff), 0);
    unsigned side = 0;
    Pixmap pixmap =
        makePixmap(dpy, 12, (unsigned)DefaultDepth(dpy, DefaultScreen(dpy)), 0x0000ff, &side);
    ASSERT_EQ(side, 12u);
    Window iconWindow = XCreateSimpleWindow(dpy, root, 0, 0, 20, 20, 0, 0, 0xffff00);
    const struct {
        const char *what;
        long flags;
        unsigned long rgb;
        int count;
    } steps[] = {
        {"an icon pixmap", IconPixmapHint, 0x0000ff, 144},
        {"an icon window", IconWindowHint, 0xffff00, 400},
        {"none", 0, 0xffff00, 0},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        XWMHints hints{};
        hints.flags = step.flags;
        hints.icon_pixmap = pixmap;
        hints.icon_window = iconWindow;
        XSetWMHints(dpy, app.window->window(), &hints);
        XSync(dpy, False);
        settle();
        EXPECT_TRUE(testkit::waitFor([&] { return countPixels(app.icon, step.rgb) == step.count; }))
            << countPixels(app.icon, step.rgb);
        EXPECT_EQ(testkit::parentOf(dpy, iconWindow) == app.icon,
                  (step.flags & IconWindowHint) != 0);
    }
    EXPECT_EQ(countPixels(app.icon, 0x0000ff), 0);
    app.window.reset();
    settle();
    XDestroyWindow(dpy, iconWindow);
    XFreePixmap(dpy, pixmap);
}

// Toolkits put the application's icon on the unmapped leader: the
// application icon shows the leader's icon pixmap or window rather than
// its window's own, follows the leader's WM_HINTS as they change, and
// shows the window's again once the leader names none.
TEST_F(AppIconWm, TheApplicationIconShowsTheLeadersIconFirst)
{
    ASSERT_TRUE(startIcons());
    const unsigned depth = (unsigned)DefaultDepth(dpy, DefaultScreen(dpy));
    unsigned side = 0;
    Pixmap own = makePixmap(dpy, 12, depth, 0x0000ff, &side);
    ASSERT_EQ(side, 12u);
    Pixmap red = makePixmap(dpy, 16, depth, 0xff0000, &side);
    ASSERT_EQ(side, 16u);
    Pixmap green = makePixmap(dpy, 20, depth, 0x00ff00, &side);
    ASSERT_EQ(side, 20u);
    Window iconWindow = XCreateSimpleWindow(dpy, root, 0, 0, 24, 24, 0, 0, 0xffff00);

    std::vector<Window> before = appIcons();
    ClientSpec leaderSpec;
    leaderSpec.instance = "led";
    leaderSpec.className = "AppTest";
    leaderSpec.width = leaderSpec.height = 1;
    XWMHints leaderHints{};
    leaderHints.flags = IconPixmapHint;
    leaderHints.icon_pixmap = red;
    leaderSpec.wmHints = leaderHints;
    TestClient leader(dpy, leaderSpec);
    ClientSpec spec = leaderSpec;
    spec.width = 200;
    spec.height = 100;
    spec.x = spec.y = 300;
    spec.normalHints = testkit::sizeHints(USPosition);
    spec.normalHints->x = spec.normalHints->y = 300;
    spec.clientLeader = leader.window();
    XWMHints ownHints{};
    ownHints.flags = IconPixmapHint;
    ownHints.icon_pixmap = own;
    spec.wmHints = ownHints;
    auto window = mapClient(spec);
    ASSERT_TRUE(testkit::waitManaged(*window));
    settle();
    Window icon = newAppIcon(before);
    ASSERT_NE(icon, None);

    // The leader's hints at each step (the first as the client started),
    // and the colours the icon shows then.
    const struct {
        const char *what;
        long flags;
        Pixmap pixmap;
        unsigned long rgb;
        int count;
    } steps[] = {
        {"the leader's pixmap", IconPixmapHint, red, 0xff0000, 256},
        {"another pixmap on the leader", IconPixmapHint, green, 0x00ff00, 400},
        {"an icon window on the leader", IconWindowHint, None, 0xffff00, 576},
        {"nothing on the leader: the window's own", 0, None, 0x0000ff, 144},
        {"the leader's pixmap again", IconPixmapHint, red, 0xff0000, 256},
    };
    const unsigned long colours[] = {0xff0000, 0x00ff00, 0xffff00, 0x0000ff};
    bool first = true;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        if (!first) {
            XWMHints hints{};
            hints.flags = step.flags;
            hints.icon_pixmap = step.pixmap;
            hints.icon_window = iconWindow;
            XSetWMHints(dpy, leader.window(), &hints);
            XSync(dpy, False);
            settle();
        }
        first = false;
        EXPECT_TRUE(testkit::waitFor([&] { return countPixels(icon, step.rgb) == step.count; }))
            << countPixels(icon, step.rgb);
        for (unsigned long rgb : colours)
            if (rgb != step.rgb) {
                EXPECT_EQ(countPixels(icon, rgb), 0) << std::hex << rgb;
            }
        EXPECT_EQ(testkit::parentOf(dpy, iconWindow) == icon, (step.flags & IconWindowHint) != 0);
    }
    window.reset();
    settle();
    ASSERT_TRUE(wm.running());
    XDestroyWindow(dpy, iconWindow);
    for (Pixmap p : {own, red, green})
        XFreePixmap(dpy, p);
}

// A client's icon window that takes button presses itself, shown in the
// application icon, gets the plain clicks; a ModifierKey drag still moves
// the icon, whatever lock keys are on: none, Num Lock, Caps Lock.
TEST_F(AppIconWm, ModifierDragOnAClientIconWindowWhateverTheLocks)
{
    ASSERT_TRUE(startIcons());
    Window iconWindow = XCreateSimpleWindow(dpy, root, 0, 0, 20, 20, 0, 0, 0xffff00);
    XSelectInput(dpy, iconWindow, ButtonPressMask);
    XSync(dpy, False);
    std::vector<Window> before = appIcons();
    ClientSpec leader;
    leader.instance = "clicked";
    leader.className = "AppTest";
    leader.width = leader.height = 1;
    TestClient leaderWindow(dpy, leader);
    ClientSpec spec = leader;
    spec.width = 200;
    spec.height = 100;
    spec.x = spec.y = 300;
    spec.normalHints = testkit::sizeHints(USPosition);
    spec.normalHints->x = spec.normalHints->y = 300;
    spec.clientLeader = leaderWindow.window();
    XWMHints hints{};
    hints.flags = IconWindowHint;
    hints.icon_window = iconWindow;
    spec.wmHints = hints;
    auto window = mapClient(spec);
    ASSERT_TRUE(testkit::waitManaged(*window));
    settle();
    Window icon = newAppIcon(before);
    ASSERT_NE(icon, None);
    ASSERT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, iconWindow) == icon; }));

    auto modifierOf = [&](KeySym sym) {
        KeyCode code = XKeysymToKeycode(dpy, sym);
        unsigned mask = 0;
        XModifierKeymap *map = XGetModifierMapping(dpy);
        for (int m = 0; m < 8; m++)
            for (int k = 0; k < map->max_keypermod; k++)
                if (code && map->modifiermap[m * map->max_keypermod + k] == code)
                    mask = 1u << m;
        XFreeModifiermap(map);
        return mask;
    };
    auto pointerState = [&] {
        Window r, ch;
        int rx, ry, wx, wy;
        unsigned mask = 0;
        XQueryPointer(dpy, root, &r, &ch, &rx, &ry, &wx, &wy, &mask);
        return mask;
    };
    auto tap = [&](KeySym sym) {
        KeyCode code = XKeysymToKeycode(dpy, sym);
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        XSync(dpy, False);
    };
    const struct {
        const char *what;
        KeySym lock; // NoSymbol: none
    } cases[] = {{"no lock", NoSymbol}, {"Num Lock", XK_Num_Lock}, {"Caps Lock", XK_Caps_Lock}};
    KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unsigned lockMask = c.lock == NoSymbol ? 0 : modifierOf(c.lock);
        if (c.lock != NoSymbol) {
            ASSERT_NE(lockMask, 0u);
            tap(c.lock);
            ASSERT_TRUE(testkit::waitFor([&] { return (pointerState() & lockMask) != 0; }));
        }
        // A plain click is the client's.
        int x, y;
        ASSERT_TRUE(testkit::rootPositionOf(dpy, iconWindow, x, y));
        move(x + 10, y + 10);
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XTestFakeButtonEvent(dpy, 1, False, 0);
        XSync(dpy, False);
        XEvent ev;
        EXPECT_TRUE(testkit::waitFor(
            [&] { return XCheckTypedWindowEvent(dpy, iconWindow, ButtonPress, &ev) == True; }));
        settle();

        // A drag with ModifierKey held moves the icon to the right, step
        // by step (each case from where the last one left it); the press
        // comes too late to make a double click with the last case's.
        ASSERT_TRUE(testkit::waitServerClock(dpy, 1000));
        testkit::Geometry start;
        ASSERT_TRUE(testkit::geometryOf(dpy, icon, start));
        XTestFakeKeyEvent(dpy, alt, True, 0);
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XSync(dpy, False);
        bool followed = true;
        for (int i = 1; i <= 5 && followed; i++) {
            move(x + 10 + 12 * i, y + 10);
            followed = testkit::waitFor([&] {
                testkit::Geometry now;
                return testkit::geometryOf(dpy, icon, now) && now.x == start.x + 12 * i &&
                       now.y == start.y;
            });
        }
        XTestFakeButtonEvent(dpy, 1, False, 0);
        XTestFakeKeyEvent(dpy, alt, False, 0);
        XSync(dpy, False);
        EXPECT_TRUE(followed);
        move(1010, 10);
        if (c.lock != NoSymbol) {
            tap(c.lock);
            EXPECT_TRUE(testkit::waitFor([&] { return (pointerState() & lockMask) == 0; }));
        }
        settle();
        EXPECT_FALSE(XCheckTypedWindowEvent(dpy, iconWindow, ButtonPress, &ev));
    }
    window.reset();
    settle();
    XDestroyWindow(dpy, iconWindow);
}

// ---- real programs ----

// xterm and xclock: each goes into a miniwindow by its frame's miniaturize
// button and comes back by a double click on the miniwindow; xterm's
// application is hidden from its icon's menu and shown back by a double
// click on the icon.
TEST_F(AppIconWm, RealProgramsMiniaturizeHideAndComeBack)
{
    struct Program {
        const char *path, *className;
    } programs[] = {{"/usr/bin/xterm", "XTerm"}, {"/usr/bin/xclock", "XClock"}};
    for (const Program &p : programs)
        if (access(p.path, X_OK) != 0)
            GTEST_SKIP() << p.path << " is not installed (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(startIcons());
    auto click = [&] {
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XTestFakeButtonEvent(dpy, 1, False, 0);
        XSync(dpy, False);
    };
    auto doubleClick = [&](Window w) {
        testkit::Geometry g;
        ASSERT_TRUE(testkit::geometryOf(dpy, w, g));
        move(g.x + (int)g.width / 2, g.y + (int)g.height / 2);
        click();
        click();
        move(1010, 10);
        settle();
    };
    std::vector<std::unique_ptr<testkit::Process>> running;
    for (const Program &p : programs) {
        SCOPED_TRACE(p.className);
        std::vector<Window> iconsBefore = appIcons();
        auto proc = std::make_unique<testkit::Process>();
        ASSERT_TRUE(
            proc->start({p.path, "-geometry", "+300+300"}, {{"DISPLAY", server.display()}}));
        running.push_back(std::move(proc));
        Window w = None;
        ASSERT_TRUE(testkit::waitFor(
            [&] { return (w = testkit::findClientByClass(dpy, p.className)) != None; }, 10000));
        ASSERT_TRUE(testkit::waitManaged(dpy, w, 10000));
        settle();

        // The miniaturize button at the left end of the title bar.
        testkit::Geometry f;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, w, f));
        int title = testkit::titleHeightOf(dpy, w);
        move(f.x + 3 + (title - 7) / 2, f.y + title / 2);
        click();
        move(1010, 10);
        Window mini = None;
        ASSERT_TRUE(testkit::waitFor([&] {
            Atom type;
            int format;
            std::vector<unsigned char> bytes;
            if (!testkit::getProperty(dpy, w, "WM_STATE", type, format, bytes) ||
                bytes.size() < 2 * sizeof(long))
                return false;
            const long *v = reinterpret_cast<const long *>(bytes.data());
            mini = (Window)v[1];
            return v[0] == IconicState && mini != None && testkit::isMapped(dpy, mini);
        }));
        miniwindows.insert(mini);
        settle();
        EXPECT_FALSE(testkit::isMapped(dpy, w));
        testkit::Geometry g;
        ASSERT_TRUE(testkit::geometryOf(dpy, mini, g));
        EXPECT_EQ(g.width, 64u);
        doubleClick(mini);
        EXPECT_TRUE(testkit::waitFor([&] { return testkit::isManaged(dpy, w); }));
        EXPECT_FALSE(testkit::isMapped(dpy, mini));
        miniwindows.erase(mini);

        if (strcmp(p.className, "XTerm") != 0)
            continue;
        Window icon = newAppIcon(iconsBefore);
        ASSERT_NE(icon, None) << "xterm's application has no icon";
        chooseFromIconMenu(icon, 1);
        settle();
        EXPECT_TRUE(testkit::waitFor([&] { return !testkit::isMapped(dpy, w); }));
        EXPECT_TRUE(testkit::isMapped(dpy, icon));
        doubleClick(icon);
        EXPECT_TRUE(testkit::waitFor([&] { return testkit::isManaged(dpy, w); }));
    }
    EXPECT_EQ(stopWm(), 0);
}

} // namespace
