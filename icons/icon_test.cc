// Miniwindows with the real window manager on a private server: the ways
// into a miniwindow (the button, MiniaturizeKey, WM_CHANGE_STATE, an
// iconic start) and back (a double click, a map request), the slots of
// every IconPosition and the tidying, dragging, the pictures (the client's
// pixmap and mask, its icon window, the configured image, the default
// icon, a packaged image by class), restart and exit, and hostile input.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include "client/framewin.h"
#include "client/window.h"
#include "config/preferences.h"
#include "core/screen.h"
#include "icons/icon.h"
#include "raster/lumra.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// ---- without the window manager: the arithmetic on records ----

TEST(IconFit, SquareFitsLargerShrinksToTheSizeLessFour)
{
    const int saved = wPreferences.icon_size;
    wPreferences.icon_size = 64;
    const struct {
        unsigned w, h, wantW, wantH;
    } cases[] = {
        {64, 64, 64, 64},   // exactly the icon size: kept
        {10, 64, 10, 64},   // inside
        {65, 64, 60, 59},   // one pixel wider: the long side becomes 60
        {64, 65, 59, 60},   //
        {200, 200, 60, 60}, // square
        {1000, 10, 60, 1},  // a sliver keeps a row
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        RImage *image = RCreateImage(c.w, c.h, 0);
        ASSERT_NE(image, nullptr);
        RImage *fitted = wIconFitImage(nullptr, image);
        ASSERT_NE(fitted, nullptr);
        EXPECT_EQ(fitted->width, c.wantW);
        EXPECT_EQ(fitted->height, c.wantH);
        RDestroyImage(fitted);
    }
    EXPECT_EQ(wIconFitImage(nullptr, nullptr), nullptr);
    wPreferences.icon_size = saved;
}

// The free slot among records of miniaturized windows: the first free cell
// from the corner, icons placed off the grid taking the cells they cover,
// and (0, 0) for a full screen.
TEST(IconSlot, FirstFreeCellAndAFullScreen)
{
    const int savedSize = wPreferences.icon_size, savedPos = wPreferences.icon_position;
    wPreferences.icon_size = 64;
    wPreferences.icon_position = IY_TOP; // top left, rows
    ManagedScreen scr{};
    scr.scr_width = 256; // 4 x 3 cells
    scr.scr_height = 192;
    std::vector<std::unique_ptr<ClientWindow>> windows;
    std::vector<std::unique_ptr<FrameWindow>> frames;
    Icon *anyIcon = reinterpret_cast<Icon *>(&scr); // only tested for null
    auto add = [&](int x, int y) {
        auto wwin = std::make_unique<ClientWindow>();
        auto frame = std::make_unique<FrameWindow>();
        wwin->frame = frame.get();
        wwin->screen = &scr;
        wwin->flags = WFLAG_MINIATURIZED;
        wwin->icon = anyIcon;
        wwin->icon_x = x;
        wwin->icon_y = y;
        wwin->next = scr.focused_window;
        scr.focused_window = wwin.get();
        windows.push_back(std::move(wwin));
        frames.push_back(std::move(frame));
    };
    int x, y;
    wFindIconSlot(&scr, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    add(0, 0);
    add(100, 0); // covers the cells of 64 and 128 (its middle reaches 132)
    wFindIconSlot(&scr, &x, &y);
    EXPECT_EQ(x, 192);
    EXPECT_EQ(y, 0);
    add(192, 0);
    wFindIconSlot(&scr, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 64);
    for (int cy = 1; cy < 3; cy++)
        for (int cx = 0; cx < 4; cx++)
            add(cx * 64, cy * 64);
    wFindIconSlot(&scr, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    wPreferences.icon_size = savedSize;
    wPreferences.icon_position = savedPos;
}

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

class IconWm : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        testkit::ClientWmTest::SetUp();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        move(1010, 10);
    }

    // The user's own options with the icons' folder in the home first and
    // no system folder, so that the pictures are the test's own.
    bool startIcons(const std::string &options = "", const std::string &attributes = "")
    {
        iconDir = home->home() + "/icons";
        // Absolute paths are read below X11ROOT: the home's are named by ~.
        return startWith("{IconPath = (\"~/icons\"); FocusMode = semiauto; " + options + "}",
                         attributes);
    }
    std::string writeIcon(const std::string &name, const std::string &text)
    {
        std::string path = iconDir.empty() ? home->home() + "/icons/" + name : iconDir + "/" + name;
        FILE *f = fopen(path.c_str(), "w");
        if (!f) {
            std::string dir = path.substr(0, path.rfind('/'));
            std::string cmd = "mkdir -p '" + dir + "'";
            if (system(cmd.c_str()) != 0)
                return path;
            f = fopen(path.c_str(), "w");
        }
        if (f) {
            fputs(text.c_str(), f);
            fclose(f);
        }
        return path;
    }

    void move(int x, int y)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
        XSync(dpy, False);
    }
    void press(int button)
    {
        XTestFakeButtonEvent(dpy, (unsigned)button, True, 0);
        XSync(dpy, False);
    }
    void release(int button)
    {
        XTestFakeButtonEvent(dpy, (unsigned)button, False, 0);
        XSync(dpy, False);
    }
    // Drags a miniwindow by the point (x, y) on it by (dx, dy) in steps,
    // each waited for until the icon follows: the press freezes the
    // pointer until the window manager takes it, and motions faked before
    // that would all report where the pointer is at the thaw.
    bool dragIcon(Window icon, int x, int y, int dx, int dy, int steps = 10)
    {
        testkit::Geometry g;
        if (!testkit::geometryOf(dpy, icon, g))
            return false;
        move(x, y);
        press(1);
        bool followed = true;
        for (int i = 1; i <= steps && followed; i++) {
            move(x + dx * i / steps, y + dy * i / steps);
            followed = testkit::waitFor([&] {
                testkit::Geometry now;
                return testkit::geometryOf(dpy, icon, now) && now.x == g.x + dx * i / steps &&
                       now.y == g.y + dy * i / steps;
            });
        }
        release(1);
        move(1010, 10);
        return followed;
    }
    void click(int button = 1)
    {
        press(button);
        release(button);
    }
    void tap(KeySym sym)
    {
        KeyCode code = XKeysymToKeycode(dpy, sym);
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        XSync(dpy, False);
    }

    static ClientSpec at(int x, int y, const std::string &instance = "test")
    {
        ClientSpec spec;
        spec.x = x;
        spec.y = y;
        spec.instance = instance;
        spec.normalHints = testkit::sizeHints(USPosition);
        spec.normalHints->x = x;
        spec.normalHints->y = y;
        return spec;
    }
    std::unique_ptr<TestClient> managed(const ClientSpec &spec)
    {
        auto c = mapClient(spec);
        EXPECT_TRUE(testkit::waitManaged(*c)) << "not managed";
        EXPECT_TRUE(testkit::waitWmIdle(dpy));
        return c;
    }

    // The miniwindow named in the client's WM_STATE, or None.
    Window miniwindowOf(const TestClient &c)
    {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        if (!testkit::getProperty(dpy, c.window(), "WM_STATE", type, format, bytes) ||
            bytes.size() < 2 * sizeof(long))
            return None;
        const long *v = reinterpret_cast<const long *>(bytes.data());
        return v[0] == IconicState ? (Window)v[1] : None;
    }
    bool waitIconic(const TestClient &c)
    {
        return testkit::waitFor([&] {
            Window icon = miniwindowOf(c);
            return icon != None && testkit::isMapped(dpy, icon) &&
                   !testkit::isMapped(dpy, c.window());
        });
    }
    bool waitNormal(const TestClient &c)
    {
        return testkit::waitFor([&] {
            return c.wmState() == NormalState && testkit::isMapped(dpy, c.window()) &&
                   testkit::isMapped(dpy, c.frame());
        });
    }
    bool iconPosition(const TestClient &c, int &x, int &y)
    {
        Window icon = miniwindowOf(c);
        testkit::Geometry g;
        if (icon == None || !testkit::geometryOf(dpy, icon, g))
            return false;
        x = g.x, y = g.y;
        return true;
    }
    void sendChangeState(const TestClient &c) { c.requestIconic(); }
    void clickMiniaturizeButton(const TestClient &c)
    {
        testkit::Geometry f;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, c.window(), f));
        int title = testkit::titleHeightOf(dpy, c.window());
        int size = title - 7;
        move(f.x + 3 + size / 2, f.y + title / 2);
        click(1);
        move(1010, 10);
    }
    void focusByPointer(const TestClient &c)
    {
        testkit::Geometry f;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, c.window(), f));
        move(f.x + (int)f.width / 2, f.y + (int)f.height / 2);
        ASSERT_TRUE(testkit::waitFor([&] {
            Window w;
            int revert;
            XGetInputFocus(dpy, &w, &revert);
            return w == c.window();
        }));
        move(1010, 10);
    }
    void doubleClickOn(Window icon)
    {
        testkit::Geometry g;
        ASSERT_TRUE(testkit::geometryOf(dpy, icon, g));
        move(g.x + (int)g.width / 2, g.y + (int)g.height / 2);
        click(1);
        click(1);
        move(1010, 10);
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
    bool waitPixels(Window w, unsigned long rgb, int count)
    {
        return testkit::waitFor([&] { return countPixels(w, rgb) == count; });
    }

    std::string iconDir;
};

// Every way in, each with both ways back: WM_STATE Iconic naming the
// miniwindow, the client and its frame unmapped; then Normal and mapped.
TEST_F(IconWm, IntoAMiniwindowAndBack)
{
    // A loaded machine can put more than the usual quarter second between
    // the two clicks of a double click the test sends.
    ASSERT_TRUE(
        startIcons("MiniaturizeKey = F12; DisableAnimations = YES; DoubleClickTime = 1000;"));
    enum { BUTTON, KEY, CHANGE_STATE };
    enum { DOUBLE_CLICK, MAP_REQUEST };
    const struct {
        const char *name;
        int in, back;
    } cases[] = {
        {"button, double click", BUTTON, DOUBLE_CLICK},
        {"button, map request", BUTTON, MAP_REQUEST},
        {"key, double click", KEY, DOUBLE_CLICK},
        {"key, map request", KEY, MAP_REQUEST},
        {"WM_CHANGE_STATE, double click", CHANGE_STATE, DOUBLE_CLICK},
        {"WM_CHANGE_STATE, map request", CHANGE_STATE, MAP_REQUEST},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        auto c = managed(at(300, 200));
        ASSERT_TRUE(waitNormal(*c));
        switch (k.in) {
        case BUTTON:
            clickMiniaturizeButton(*c);
            break;
        case KEY:
            focusByPointer(*c);
            tap(XK_F12);
            break;
        case CHANGE_STATE:
            sendChangeState(*c);
            break;
        }
        ASSERT_TRUE(waitIconic(*c));
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        EXPECT_FALSE(testkit::isMapped(dpy, c->frame()));
        Window icon = miniwindowOf(*c);
        testkit::Geometry g;
        ASSERT_TRUE(testkit::geometryOf(dpy, icon, g));
        EXPECT_EQ(g.width, 64u);
        EXPECT_EQ(g.height, 64u);
        // The first free slot of the default corner: bottom left.
        EXPECT_EQ(g.x, 0);
        EXPECT_EQ(g.y, 768 - 64);

        if (k.back == DOUBLE_CLICK)
            doubleClickOn(icon);
        else
            c->map();
        EXPECT_TRUE(waitNormal(*c));
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        XWindowAttributes a;
        EXPECT_FALSE(XGetWindowAttributes(dpy, icon, &a)) << "the miniwindow is not destroyed";
        c->destroy();
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
    }
}

// A client that withdraws or destroys its window while it is miniaturized
// takes the miniwindow with it; a withdrawn one is back on the root.
TEST_F(IconWm, WithdrawnOrDestroyedWhileMiniaturized)
{
    ASSERT_TRUE(startIcons("DisableAnimations = YES;"));
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "withdrawn");
        auto c = managed(at(100, 100));
        sendChangeState(*c);
        ASSERT_TRUE(waitIconic(*c));
        Window icon = miniwindowOf(*c);
        Window w = c->window();
        if (destroy)
            c->destroy();
        else
            c->withdraw();
        EXPECT_TRUE(testkit::waitFor([&] {
            XWindowAttributes a;
            return !XGetWindowAttributes(dpy, icon, &a);
        }));
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        if (!destroy) {
            EXPECT_EQ(testkit::parentOf(dpy, w), root);
            EXPECT_EQ(c->wmState(), WithdrawnState);
        }
    }
}

// A window whose hints ask to start iconic, and one whose attributes say
// StartMiniaturized, come up as miniwindows; each comes back when asked.
TEST_F(IconWm, IconicStart)
{
    ASSERT_TRUE(startIcons("", "{started = {StartMiniaturized = Yes;};}"));
    ClientSpec hinted = at(100, 100, "hinted");
    XWMHints hints{};
    hints.flags = StateHint;
    hints.initial_state = IconicState;
    hinted.wmHints = hints;
    ClientSpec started = at(200, 200, "started");
    for (ClientSpec *spec : {&hinted, &started}) {
        SCOPED_TRACE(spec->instance);
        auto c = mapClient(*spec);
        ASSERT_TRUE(waitIconic(*c));
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        EXPECT_FALSE(testkit::isMapped(dpy, c->frame()));
        c->map();
        EXPECT_TRUE(waitNormal(*c));
    }
}

// Three miniwindows in each corner and direction take the first three
// slots from the corner along the line.
TEST_F(IconWm, PlacementFollowsIconPosition)
{
    // The dock's column at the right edge is kept free.
    const int s = 64, w = 1024 - s - 2, h = 768;
    const struct {
        const char *position;
        int x0, y0, dx, dy; // first slot, then the step along the line
    } cases[] = {
        {"blh", 0, h - s, s, 0},      {"blv", 0, h - s, 0, -s}, {"brh", w - s, h - s, -s, 0},
        {"brv", w - s, h - s, 0, -s}, {"tlh", 0, 0, s, 0},      {"tlv", 0, 0, 0, s},
        {"trh", w - s, 0, -s, 0},     {"trv", w - s, 0, 0, s},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.position);
        if (wm.running()) {
            ASSERT_EQ(stopWm(), 0);
        }
        ASSERT_TRUE(
            startIcons(std::string("IconPosition = ") + k.position + "; DisableAnimations = YES;"));
        std::vector<std::unique_ptr<TestClient>> clients;
        for (int i = 0; i < 3; i++) {
            clients.push_back(managed(at(100 + 40 * i, 100 + 30 * i)));
            sendChangeState(*clients.back());
            ASSERT_TRUE(waitIconic(*clients.back()));
            ASSERT_TRUE(testkit::waitWmIdle(dpy));
        }
        for (int i = 0; i < 3; i++) {
            int x, y;
            ASSERT_TRUE(iconPosition(*clients[i], x, y));
            EXPECT_EQ(x, k.x0 + i * k.dx) << "icon " << i;
            EXPECT_EQ(y, k.y0 + i * k.dy) << "icon " << i;
        }
    }
}

// A miniwindow dragged away stays where it was put; a new one takes the
// slot it left; deiconifying with AutoArrangeIcons lines up the others
// and leaves the placed one; a press without moving changes nothing.
TEST_F(IconWm, DragAndTidy)
{
    ASSERT_TRUE(startIcons("AutoArrangeIcons = YES; DisableAnimations = YES;"));
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; i++) {
        clients.push_back(managed(at(100 + 40 * i, 100 + 30 * i)));
        sendChangeState(*clients.back());
        ASSERT_TRUE(waitIconic(*clients.back()));
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
    }
    // Slots 0, 64, 128 along the bottom. A still press on the first.
    move(10, 768 - 30);
    click(1);
    move(1010, 10);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    int x, y;
    ASSERT_TRUE(iconPosition(*clients[0], x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 768 - 64);

    // The second is dragged to the middle of the screen.
    ASSERT_TRUE(dragIcon(miniwindowOf(*clients[1]), 64 + 10, 768 - 30, 400, -300));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    ASSERT_TRUE(iconPosition(*clients[1], x, y));
    EXPECT_EQ(x, 64 + 400);
    EXPECT_EQ(y, 768 - 64 - 300);

    // The first comes back: the third slides into slot 0, the placed one
    // stays.
    clients[0]->map();
    ASSERT_TRUE(waitNormal(*clients[0]));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_TRUE(testkit::waitFor([&] {
        int tx, ty;
        return iconPosition(*clients[2], tx, ty) && tx == 0 && ty == 768 - 64;
    }));
    ASSERT_TRUE(iconPosition(*clients[1], x, y));
    EXPECT_EQ(x, 64 + 400);

    // A new miniwindow takes the first free slot, beside the third.
    sendChangeState(*clients[0]);
    ASSERT_TRUE(waitIconic(*clients[0]));
    ASSERT_TRUE(iconPosition(*clients[0], x, y));
    EXPECT_EQ(x, 64);
    EXPECT_EQ(y, 768 - 64);
}

// The picture: the client's pixmap through its mask, its icon window
// (which goes back to the root after), the configured image, the default
// image of "*", and the packaged image found by class in an icon theme,
// the size nearest IconSize first.
TEST_F(IconWm, Pictures)
{
    iconDir = home->home() + "/icons";
    writeIcon("red.xpm", solidXpm(8, "#ff0000"));
    writeIcon("green.xpm", solidXpm(6, "#00ff00"));
    std::string theme = home->home() + "/theme";
    iconDir = theme;
    writeIcon("index.theme", "[Icon Theme]\nName=t\n");
    writeIcon("64x64/apps/packaged.xpm", solidXpm(10, "#0000ff"));
    writeIcon("48x48/apps/packaged.xpm", solidXpm(12, "#ff00ff"));
    iconDir = home->home() + "/icons";
    ASSERT_TRUE(startWith("{IconPath = (\"~/icons\", \"~/theme\"); DisableAnimations = YES;}",
                          "{\"*\" = {Icon = green.xpm;}; configured = {Icon = red.xpm;};}"));

    // Pixmap and mask: a blue 16 x 16 square of which the mask keeps the
    // left half.
    Pixmap pixmap = XCreatePixmap(dpy, root, 16, 16, (unsigned)DefaultDepth(dpy, 0));
    GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    XSetForeground(dpy, gc, 0x0000ff);
    XFillRectangle(dpy, pixmap, gc, 0, 0, 16, 16);
    Pixmap mask = XCreatePixmap(dpy, root, 16, 16, 1);
    GC mgc = XCreateGC(dpy, mask, 0, nullptr);
    XSetForeground(dpy, mgc, 0);
    XFillRectangle(dpy, mask, mgc, 0, 0, 16, 16);
    XSetForeground(dpy, mgc, 1);
    XFillRectangle(dpy, mask, mgc, 0, 0, 8, 16);
    ClientSpec withPixmap = at(100, 100, "configured"); // the client's own comes first
    XWMHints hints{};
    hints.flags = IconPixmapHint | IconMaskHint;
    hints.icon_pixmap = pixmap;
    hints.icon_mask = mask;
    withPixmap.wmHints = hints;
    auto p = managed(withPixmap);
    sendChangeState(*p);
    ASSERT_TRUE(waitIconic(*p));
    EXPECT_TRUE(waitPixels(miniwindowOf(*p), 0x0000ff, 8 * 16));

    // An icon window of the client's own, shown inside the miniwindow.
    Window iconWindow = XCreateSimpleWindow(dpy, root, 0, 0, 20, 20, 0, 0, 0xffff00);
    ClientSpec withWindow = at(150, 150);
    hints.flags = IconWindowHint;
    hints.icon_window = iconWindow;
    withWindow.wmHints = hints;
    auto iw = managed(withWindow);
    sendChangeState(*iw);
    ASSERT_TRUE(waitIconic(*iw));
    EXPECT_TRUE(
        testkit::waitFor([&] { return testkit::parentOf(dpy, iconWindow) == miniwindowOf(*iw); }));
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::isMapped(dpy, iconWindow); }));
    iw->map();
    ASSERT_TRUE(waitNormal(*iw));
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, iconWindow) == root; }));

    // Configured, default and packaged images.
    const struct {
        const char *instance, *className;
        unsigned long rgb;
        int count;
    } cases[] = {
        {"configured", "Test", 0xff0000, 64},
        {"plain", "Test", 0x00ff00, 36},
        {"other", "Packaged", 0x0000ff, 100}, // the class, in lower case, 64x64 first
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.instance);
        ClientSpec spec = at(200, 200, k.instance);
        spec.className = k.className;
        auto c = managed(spec);
        sendChangeState(*c);
        ASSERT_TRUE(waitIconic(*c));
        EXPECT_TRUE(waitPixels(miniwindowOf(*c), k.rgb, k.count))
            << countPixels(miniwindowOf(*c), k.rgb);
    }
    XFreeGC(dpy, gc);
    XFreeGC(dpy, mgc);
}

// A KVWindowAttributes file changed while running gives a miniwindow the
// new image of its window.
TEST_F(IconWm, ChangedAttributesGiveMiniwindowsTheirNewImage)
{
    iconDir = home->home() + "/icons";
    writeIcon("red.xpm", solidXpm(8, "#ff0000"));
    writeIcon("green.xpm", solidXpm(6, "#00ff00"));
    ASSERT_TRUE(startIcons("DisableAnimations = YES;", "{changing = {Icon = red.xpm;};}"));
    auto c = managed(at(100, 100, "changing"));
    sendChangeState(*c);
    ASSERT_TRUE(waitIconic(*c));
    Window icon = miniwindowOf(*c);
    ASSERT_TRUE(waitPixels(icon, 0xff0000, 64));
    std::string file = home->userDefaults("KVWindowAttributes");
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("{changing = {Icon = green.xpm;};}", f);
    fclose(f);
    // A later modification time than the one read at start.
    struct timespec times[2] = {{0, UTIME_NOW}, {time(nullptr) + 5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_TRUE(testkit::waitFor([&] { return countPixels(icon, 0x00ff00) == 36; }, 15000));
    EXPECT_EQ(countPixels(icon, 0xff0000), 0);
}

// A client's _NET_WM_ICON given while its window is miniaturized (and no
// other image comes first) shows in the miniwindow at once.
TEST_F(IconWm, ALaterClientIconImageShowsInTheMiniwindow)
{
    ASSERT_TRUE(startIcons("DisableAnimations = YES;"));
    auto c = managed(at(100, 100, "latericon"));
    sendChangeState(*c);
    ASSERT_TRUE(waitIconic(*c));
    Window icon = miniwindowOf(*c);
    ASSERT_EQ(countPixels(icon, 0xff00ff), 0);
    std::vector<long> image = {8, 8};
    image.insert(image.end(), 64, (long)0xffff00ffL);
    c->setProperty(testkit::raw32("_NET_WM_ICON", "CARDINAL", image));
    XSync(dpy, False);
    EXPECT_TRUE(testkit::waitFor([&] { return countPixels(icon, 0xff00ff) >= 64; }, 5000))
        << countPixels(icon, 0xff00ff);
}

// With the default IconPath a window of a packaged application shows the
// package's icon from the system's folders, by its WM_CLASS instance: a
// window named as xterm beside one of no package (both without icons of
// their own). The system's folders are absolute paths, so the global tree
// is not moved for this test.
TEST_F(IconWm, PackagedIconsComeFromTheSystemFolders)
{
    if (access("/usr/share/icons/hicolor/48x48/apps/xterm.png", R_OK) != 0 &&
        access("/usr/share/pixmaps/xterm.xpm", R_OK) != 0)
        GTEST_SKIP() << "no packaged xterm icon";
    ASSERT_TRUE(startWith("{DisableAnimations = YES;}", "", {}, {{"X11ROOT", ""}}));
    ClientSpec named = at(100, 100, "xterm");
    named.className = "XTerm";
    auto packaged = managed(named);
    auto plain = managed(at(300, 300, "nopackage"));
    for (TestClient *c : {packaged.get(), plain.get()}) {
        sendChangeState(*c);
        ASSERT_TRUE(waitIconic(*c));
    }
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // The lower half of the pictures, below any title.
    XImage *a = XGetImage(dpy, miniwindowOf(*packaged), 0, 36, 64, 24, AllPlanes, ZPixmap);
    XImage *b = XGetImage(dpy, miniwindowOf(*plain), 0, 36, 64, 24, AllPlanes, ZPixmap);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int differ = 0;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 64; x++)
            differ += XGetPixel(a, x, y) != XGetPixel(b, x, y);
    XDestroyImage(a);
    XDestroyImage(b);
    EXPECT_GT(differ, 200);
}

// Shift and a click select a miniwindow with its window: the frame is
// drawn at the edge of the icon, steady with DisableBlinking and changing
// with time otherwise; a second one takes it away.
TEST_F(IconWm, SelectionFrame)
{
    for (bool steady : {true, false}) {
        SCOPED_TRACE(steady ? "DisableBlinking" : "blinking");
        if (wm.running()) {
            ASSERT_EQ(stopWm(), 0);
        }
        ASSERT_TRUE(startIcons(std::string("DisableAnimations = YES; DisableBlinking = ") +
                               (steady ? "YES;" : "NO;")));
        auto c = managed(at(100, 100));
        sendChangeState(*c);
        ASSERT_TRUE(waitIconic(*c));
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        Window icon = miniwindowOf(*c);
        auto edge = [&] {
            std::vector<unsigned long> row;
            for (int x = 0; x < 64; x += 3)
                row.push_back(testkit::readPixelRGB(dpy, icon, x, 63));
            return row;
        };
        std::vector<unsigned long> plain = edge();
        auto shiftClick = [&] {
            KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
            move(32, 768 - 20);
            XTestFakeKeyEvent(dpy, shift, True, 0);
            click(1);
            XTestFakeKeyEvent(dpy, shift, False, 0);
            move(1010, 10);
        };
        shiftClick();
        EXPECT_TRUE(testkit::waitFor([&] { return edge() != plain; }));
        if (steady) {
            std::vector<unsigned long> first = edge();
            ASSERT_TRUE(testkit::waitServerClock(dpy, 700));
            EXPECT_EQ(edge(), first);
        } else {
            std::vector<unsigned long> first = edge();
            EXPECT_TRUE(testkit::waitFor([&] { return edge() != first && edge() != plain; }));
        }
        shiftClick();
        EXPECT_TRUE(testkit::waitFor([&] { return edge() == plain; }));
    }
}

// A miniwindow follows its client: a new icon pixmap in WM_HINTS and a new
// icon name while miniaturized.
TEST_F(IconWm, FollowsChangedHintsAndIconName)
{
    ASSERT_TRUE(startIcons("DisableAnimations = YES;"));
    auto c = managed(at(100, 100));
    sendChangeState(*c);
    ASSERT_TRUE(waitIconic(*c));
    Window icon = miniwindowOf(*c);
    Pixmap pixmap = XCreatePixmap(dpy, root, 12, 12, (unsigned)DefaultDepth(dpy, 0));
    GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    XSetForeground(dpy, gc, 0x0000ff);
    XFillRectangle(dpy, pixmap, gc, 0, 0, 12, 12);
    XWMHints hints{};
    hints.flags = IconPixmapHint;
    hints.icon_pixmap = pixmap;
    XSetWMHints(dpy, c->window(), &hints);
    XSync(dpy, False);
    EXPECT_TRUE(waitPixels(icon, 0x0000ff, 144));
    hints.flags = 0;
    XSetWMHints(dpy, c->window(), &hints);
    XSync(dpy, False);
    EXPECT_TRUE(waitPixels(icon, 0x0000ff, 0));

    // The title: the strip at the top changes with the name.
    auto strip = [&] {
        std::vector<unsigned long> row;
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 64; x += 2)
                row.push_back(testkit::readPixelRGB(dpy, icon, x, y));
        return row;
    };
    std::vector<unsigned long> before = strip();
    XSetIconName(dpy, c->window(), "WWWWWWWW");
    XSync(dpy, False);
    EXPECT_TRUE(testkit::waitFor([&] { return strip() != before; }));
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pixmap);
}

// A new IconBack read while running redraws the miniwindows on it.
TEST_F(IconWm, NewIconTileRedrawsMiniwindows)
{
    ASSERT_TRUE(startIcons("DisableAnimations = YES; IconBack = (solid, \"#0000ff\");"));
    auto c = managed(at(100, 100));
    sendChangeState(*c);
    ASSERT_TRUE(waitIconic(*c));
    Window icon = miniwindowOf(*c);
    ASSERT_TRUE(testkit::waitFor([&] { return countPixels(icon, 0x0000ff) > 1000; }));
    std::string file = home->userDefaults("Corvane");
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("{IconPath = (\"~/icons\"); FocusMode = semiauto; DisableAnimations = YES; "
          "IconBack = (solid, \"#00ff00\");}",
          f);
    fclose(f);
    struct timespec times[2] = {{0, UTIME_NOW}, {time(nullptr) + 5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_TRUE(testkit::waitFor([&] { return countPixels(icon, 0x00ff00) > 1000; }, 15000));
    EXPECT_LT(countPixels(icon, 0x0000ff), 100);
}

// With MiniwindowTitleBalloons the pointer resting on a miniwindow shows
// a balloon (one more override-redirect window shown on the root).
TEST_F(IconWm, TitleBalloonOverAMiniwindow)
{
    ASSERT_TRUE(startIcons("DisableAnimations = YES; MiniwindowTitleBalloons = YES;"));
    ClientSpec spec = at(100, 100);
    spec.iconName = std::string("a balloon title");
    auto c = managed(spec);
    sendChangeState(*c);
    ASSERT_TRUE(waitIconic(*c));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    auto shownOverrides = [&] {
        int n = 0;
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            n += XGetWindowAttributes(dpy, w, &a) && a.override_redirect &&
                 a.map_state == IsViewable;
        }
        return n;
    };
    int before = shownOverrides();
    move(32, 768 - 20);
    EXPECT_TRUE(testkit::waitFor([&] { return shownOverrides() == before + 1; }));
    // Going to the root (a press there would start a selection, which
    // holds the server) hides it.
    move(1010, 10);
    EXPECT_TRUE(testkit::waitFor([&] { return shownOverrides() == before; }));
}

// A restart keeps a miniaturized window miniaturized (a new miniwindow);
// the end gives it back mapped and Normal.
TEST_F(IconWm, RestartKeepsAndExitGivesBack)
{
    ASSERT_TRUE(startIcons("DisableAnimations = YES;"));
    auto shown = managed(at(400, 300));
    auto mini = managed(at(100, 100));
    sendChangeState(*mini);
    ASSERT_TRUE(waitIconic(*mini));
    Window before = miniwindowOf(*mini);
    ASSERT_TRUE(testkit::restartAndWait(wm, dpy, shown->window()));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_TRUE(waitIconic(*mini));
    EXPECT_NE(miniwindowOf(*mini), before);
    EXPECT_TRUE(waitNormal(*shown));

    ASSERT_EQ(stopWm(), 0);
    EXPECT_EQ(testkit::parentOf(dpy, mini->window()), root);
    EXPECT_TRUE(testkit::isMapped(dpy, mini->window()));
    EXPECT_EQ(mini->wmState(), NormalState);
    EXPECT_EQ(shown->wmState(), NormalState);
}

// Hostile hints and names: a huge pixmap, one of another depth, one freed
// before it is read, an icon window destroyed while shown, a megabyte of
// icon name, invalid UTF-8, a configured file that is missing or corrupt.
// The window manager goes on, warns where it should, and the windows come
// back.
TEST_F(IconWm, HostileIconsAreSurvived)
{
    iconDir = home->home() + "/icons";
    writeIcon("corrupt.png", "\x89PNG\r\n\x1a\nnot really");
    ASSERT_TRUE(startIcons("DisableAnimations = YES;",
                           "{missing = {Icon = nowhere.png;}; corrupt = {Icon = corrupt.png;};}"));
    Pixmap huge = XCreatePixmap(dpy, root, 32767, 32767, 1);
    Pixmap deep = XCreatePixmap(dpy, root, 30, 30, 1);
    Pixmap freed = XCreatePixmap(dpy, root, 30, 30, (unsigned)DefaultDepth(dpy, 0));
    XFreePixmap(dpy, freed);
    XSync(dpy, False);
    Window iconWindow = XCreateSimpleWindow(dpy, root, 0, 0, 5000, 5000, 0, 0, 0);

    struct Case {
        const char *name;
        ClientSpec spec;
    };
    std::vector<Case> cases;
    auto withPixmap = [&](const char *name, Pixmap p, Pixmap mask) {
        ClientSpec spec = at(100, 100);
        XWMHints h{};
        h.flags = IconPixmapHint | (mask ? IconMaskHint : 0);
        h.icon_pixmap = p;
        h.icon_mask = mask;
        spec.wmHints = h;
        cases.push_back({name, spec});
    };
    withPixmap("huge pixmap", huge, None);
    withPixmap("depth 1 pixmap, a pixmap as mask", deep, freed);
    withPixmap("freed pixmap", freed, None);
    {
        ClientSpec spec = at(100, 100);
        XWMHints h{};
        h.flags = IconWindowHint;
        h.icon_window = iconWindow;
        spec.wmHints = h;
        cases.push_back({"oversize icon window destroyed while shown", spec});
    }
    auto bystander = managed(at(600, 400, "bystander"));
    for (Window stolen : {root, bystander->window(), bystander->frame()}) {
        ClientSpec spec = at(100, 100);
        XWMHints h{};
        h.flags = IconWindowHint;
        h.icon_window = stolen;
        spec.wmHints = h;
        cases.push_back({"another's window as icon window", spec});
    }
    {
        ClientSpec spec = at(100, 100);
        spec.iconName = std::string(1 << 20, 'm');
        cases.push_back({"a megabyte of icon name", spec});
    }
    {
        ClientSpec spec = at(100, 100);
        spec.raw = {testkit::raw8("_NET_WM_ICON_NAME", "UTF8_STRING", "bad \xff\xfe\xc3 utf")};
        cases.push_back({"invalid UTF-8", spec});
    }
    cases.push_back({"missing file", at(100, 100, "missing")});
    cases.push_back({"corrupt file", at(100, 100, "corrupt")});

    for (Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto c = managed(k.spec);
        sendChangeState(*c);
        ASSERT_TRUE(waitIconic(*c));
        Window icon = miniwindowOf(*c);
        testkit::Geometry g;
        ASSERT_TRUE(testkit::geometryOf(dpy, icon, g));
        EXPECT_EQ(g.width, 64u);
        if (k.spec.wmHints && (k.spec.wmHints->flags & IconWindowHint) &&
            k.spec.wmHints->icon_window == iconWindow) {
            EXPECT_TRUE(
                testkit::waitFor([&] { return testkit::parentOf(dpy, iconWindow) == icon; }));
            testkit::Geometry ig;
            ASSERT_TRUE(testkit::geometryOf(dpy, iconWindow, ig));
            EXPECT_LE(ig.width, 64u);
            XDestroyWindow(dpy, iconWindow);
            XSync(dpy, False);
        }
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        EXPECT_NE(testkit::parentOf(dpy, bystander->window()), icon);
        EXPECT_NE(testkit::parentOf(dpy, bystander->frame()), icon);
        c->map();
        ASSERT_TRUE(waitNormal(*c));
        c->destroy();
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        ASSERT_TRUE(wm.running());
    }
    ASSERT_EQ(stopWm(), 0);
    std::string err = wm.err();
    EXPECT_NE(err.find("could not find icon file \"nowhere.png\""), std::string::npos) << err;
    EXPECT_NE(err.find("error loading image file"), std::string::npos) << err;
    EXPECT_TRUE(testkit::cleanOutput(err));
    XFreePixmap(dpy, huge);
    XFreePixmap(dpy, deep);
}

} // namespace
