// The window inspector on the real window manager, driven by XTEST: opened
// from the window menu, each page shown by the pop-up button, every kind of
// attribute applied and read back from the window, Revert reading the
// database again, Save writing the domain file that the next window of the
// name takes, the panel going with its window and with a restart, saves
// that keep every entry the panel did not touch, the application page
// acting on the application of a program of two windows, and the panel
// hidden with its application and shown back with it.
#include "testkit/screenshot.h"
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/proplist/proplist.h"

namespace {

// The panel's geometry, as its layout puts the widgets.
constexpr int kPopUpX = 25, kPopUpY = 15, kPopUpW = 220, kPopUpH = 20;
constexpr int kButtonsY = 310;
constexpr int kSaveX = 15, kApplyX = 98, kRevertX = 181;

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// An attributes domain as the test reads it back: entry name -> key -> text.
struct Domain {
    proplist_t dict = nullptr;
    explicit Domain(const std::string &path) { dict = PLGetProplistWithPath(path.c_str()); }
    ~Domain()
    {
        if (dict)
            PLRelease(dict);
    }
    proplist_t entry(const std::string &name) const
    {
        if (!dict || !PLIsDictionary(dict))
            return nullptr;
        proplist_t key = PLMakeString(name.c_str());
        proplist_t e = PLGetDictionaryEntry(dict, key);
        PLRelease(key);
        return e;
    }
    std::string value(const std::string &name, const std::string &key) const
    {
        proplist_t e = entry(name);
        if (!e || !PLIsDictionary(e))
            return "<none>";
        proplist_t k = PLMakeString(key.c_str());
        proplist_t v = PLGetDictionaryEntry(e, k);
        PLRelease(k);
        return v && PLIsString(v) ? PLGetString(v) : "<none>";
    }
    int keyCount(const std::string &name) const
    {
        proplist_t e = entry(name);
        if (!e || !PLIsDictionary(e))
            return -1;
        proplist_t keys = PLGetAllDictionaryKeys(e);
        int n = (int)PLGetNumberOfElements(keys);
        PLRelease(keys);
        return n;
    }
};

class InspectorWm : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        ClientWmTest::SetUp();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        PLSetStringCmpHook(nullptr);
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
    void settle() { ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err(); }
    void click(int x, int y)
    {
        motion(x, y);
        button(1, true);
        button(1, false);
        settle();
    }

    std::unique_ptr<testkit::TestClient> client(const std::string &instance, const std::string &cls,
                                                int x = 40, int y = 40, Window leader = None)
    {
        testkit::ClientSpec spec;
        spec.x = x;
        spec.y = y;
        spec.width = 300;
        spec.height = 150;
        spec.instance = instance;
        spec.className = cls;
        spec.clientLeader = leader;
        spec.protocols = {"WM_DELETE_WINDOW"};
        auto c = mapClient(spec);
        EXPECT_TRUE(testkit::waitManaged(*c));
        settle();
        return c;
    }

    // Every window named windowInspector (the toolkit windows of open
    // panels) that is shown.
    std::vector<Window> panels()
    {
        std::vector<Window> out;
        std::vector<Window> todo = testkit::rootChildren(dpy);
        for (size_t i = 0; i < todo.size() && i < 4096; i++) {
            Window w = todo[i];
            XClassHint hint{};
            if (XGetClassHint(dpy, w, &hint)) {
                if (hint.res_name && std::string(hint.res_name) == "windowInspector" &&
                    testkit::isMapped(dpy, w))
                    out.push_back(w);
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            Window r, p, *children = nullptr;
            unsigned n = 0;
            if (XQueryTree(dpy, w, &r, &p, &children, &n)) {
                for (unsigned k = 0; k < n; k++)
                    todo.push_back(children[k]);
                if (children)
                    XFree(children);
            }
        }
        return out;
    }

    size_t shownTopLevels()
    {
        size_t n = 0;
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable)
                n++;
        }
        return n;
    }

    // Opens the inspector of a client from its window menu ("Attributes...",
    // the eighth entry) and waits for the panel.
    Window openInspector(const testkit::TestClient &c, size_t panelsBefore = 0,
                         int timeoutMs = 5000)
    {
        testkit::Geometry f;
        EXPECT_TRUE(testkit::frameGeometryOf(dpy, c.window(), f));
        int t = testkit::titleHeightOf(dpy, c.window());
        motion(f.x + 60, f.y + t / 2);
        size_t shown = shownTopLevels();
        button(3, true);
        // The menu tracks the pointer in its own loop until the release:
        // the idle barrier waits for that; the menu's window is waited for.
        testkit::waitFor([&] { return shownTopLevels() > shown; });
        // The menu opens under the title bar with rows of the title height
        // less two.
        int row = t - 2;
        motion(f.x + 60, f.y + t + 7 * row + row / 2);
        button(3, false);
        settle();
        std::vector<Window> seen;
        testkit::waitFor(
            [&] {
                seen = panels();
                return seen.size() > panelsBefore;
            },
            timeoutMs);
        page = 0;
        return seen.size() > panelsBefore ? newest(seen) : None;
    }
    Window newest(const std::vector<Window> &seen)
    {
        for (Window w : seen)
            if (std::find(known.begin(), known.end(), w) == known.end()) {
                known.push_back(w);
                return w;
            }
        return seen.back();
    }

    // Root position of a point of the panel.
    void at(Window panel, int x, int y, int &rx, int &ry)
    {
        testkit::rootPositionOf(dpy, panel, rx, ry);
        rx += x;
        ry += y;
    }
    void clickPanel(Window panel, int x, int y)
    {
        int rx, ry;
        at(panel, x, y, rx, ry);
        click(rx, ry);
    }
    // Chooses a page with the pop-up button: the menu opens with the
    // selected item over the button, items one button high.
    void choosePage(Window panel, int index)
    {
        int rx, ry;
        at(panel, kPopUpX + kPopUpW / 2, kPopUpY + kPopUpH / 2, rx, ry);
        motion(rx, ry);
        button(1, true);
        settle();
        motion(rx, ry + (index - page) * kPopUpH);
        motion(rx + 1, ry + (index - page) * kPopUpH);
        button(1, false);
        settle();
    }
    // Toggles check box i of a frame at (fx, fy) (boxes at (10, 20(i+1))).
    void toggleBox(Window panel, int fx, int fy, int i)
    {
        clickPanel(panel, fx + 10 + 8, fy + 20 * (i + 1) + 10);
    }
    void apply(Window panel) { clickPanel(panel, kApplyX + 36, kButtonsY + 14); }
    void revert(Window panel) { clickPanel(panel, kRevertX + 36, kButtonsY + 14); }
    void save(Window panel) { clickPanel(panel, kSaveX + 36, kButtonsY + 14); }

    // The mapped children of a window with their geometry.
    std::vector<std::pair<Window, Rect>> shownChildren(Window w)
    {
        std::vector<std::pair<Window, Rect>> out;
        Window r, p, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, w, &r, &p, &children, &n))
            return out;
        for (unsigned i = 0; i < n; i++) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable)
                out.push_back({children[i], Rect{a.x, a.y, a.width, a.height}});
        }
        if (children)
            XFree(children);
        return out;
    }
    bool hasChild(Window w, Rect rect)
    {
        for (auto &c : shownChildren(w))
            if (c.second == rect)
                return true;
        return false;
    }

    // The page the panel shows, from the frames mapped: -1 when what is
    // shown is no page or more than one.
    int shownPage(Window panel)
    {
        int found = -1, count = 0;
        for (auto &c : shownChildren(panel)) {
            const Rect &g = c.second;
            int p = -1;
            if (g == Rect{15, 65, 240, 105} && hasChild(c.first, {10, 78, 220, 20}))
                p = 0;
            else if (g == Rect{15, 50, 240, 240} && hasChild(c.first, {10, 160, 225, 20}))
                p = 1;
            else if (g == Rect{15, 50, 240, 240} && hasChild(c.first, {5, 160, 230, 60}))
                p = 2;
            else if (g == Rect{15, 50, 240, 170} || g == Rect{15, 225, 240, 70})
                p = 3;
            else if (g == Rect{15, 50, 240, 240} && hasChild(c.first, {10, 40, 205, 20}))
                p = 4;
            if (p < 0)
                continue;
            if (found >= 0 && found != p)
                return -1;
            found = p;
            count++;
        }
        return found;
    }

    // Bottom-to-top position of a client's frame among the root's children.
    int stackIndex(Window client)
    {
        Window top = testkit::topLevelOf(dpy, client);
        std::vector<Window> all = testkit::rootChildren(dpy);
        for (size_t i = 0; i < all.size(); i++)
            if (all[i] == top)
                return (int)i;
        return -1;
    }

    long desktopOf(Window w)
    {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        long value = -2;
        if (XGetWindowProperty(dpy, w, testkit::atom(dpy, "_NET_WM_DESKTOP"), 0, 1, False,
                               XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
            data && n == 1)
            value = (long)(unsigned)reinterpret_cast<long *>(data)[0];
        if (data)
            XFree(data);
        return value;
    }

    bool focused(Window w)
    {
        Window focus;
        int revert;
        XGetInputFocus(dpy, &focus, &revert);
        return focus == w;
    }

    std::string attributesPath() { return home->userDefaults("KVWindowAttributes"); }

    int page = 0;
    std::vector<Window> known;
};

TEST_F(InspectorWm, EachPageIsShownByThePopUpButton)
{
    ASSERT_TRUE(startWith());
    Window leader = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    auto a = client("pages", "Pages", 40, 40, leader);
    Window panel = openInspector(*a);
    ASSERT_NE(panel, None);
    EXPECT_EQ(shownPage(panel), 0);
    const char *names[] = {"specification", "attributes", "advanced", "icon-and-workspace",
                           "application"};
    for (int i : {1, 2, 3, 4, 0}) {
        SCOPED_TRACE(names[i]);
        choosePage(panel, i);
        page = i;
        EXPECT_TRUE(testkit::waitFor([&] { return shownPage(panel) == i; }))
            << "shown " << shownPage(panel);
        testkit::saveScreenshot(dpy, panel, std::string("inspector-") + names[i]);
    }
    XDestroyWindow(dpy, leader);
}

TEST_F(InspectorWm, ThePanelOpensOverItsWindowAndAboveTheBottomOfTheScreen)
{
    ASSERT_TRUE(startWith());
    int sh = DisplayHeight(dpy, DefaultScreen(dpy));
    struct Case {
        const char *what;
        int y;
        bool nearBottom;
    } cases[] = {{"high up", 40, false}, {"near the bottom", sh - 200, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testkit::ClientSpec spec;
        spec.x = 40;
        spec.y = c.y;
        spec.width = 300;
        spec.height = 150;
        spec.instance = "placed" + std::to_string(c.y);
        spec.className = "Placed";
        // Where the client asks to be: no placement moves it.
        spec.normalHints = testkit::sizeHints(USPosition);
        auto a = mapClient(spec);
        ASSERT_TRUE(testkit::waitManaged(*a));
        settle();
        testkit::Geometry f;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, a->window(), f));
        int t = testkit::titleHeightOf(dpy, a->window());
        Window panel = openInspector(*a, panels().size());
        ASSERT_NE(panel, None);
        testkit::Geometry p;
        ASSERT_TRUE(testkit::geometryOf(dpy, testkit::topLevelOf(dpy, panel), p));
        EXPECT_NEAR(p.x, f.x + (int)f.width / 2, 2);
        EXPECT_NEAR(p.y, c.nearBottom ? sh - 380 : f.y + 2 * t, 2)
            << "window at " << f.x << "," << f.y << " title " << t << " panel " << p.x << ","
            << p.y;
    }
}

TEST_F(InspectorWm, WithoutALeaderTheApplicationPageCannotBeChosen)
{
    ASSERT_TRUE(startWith());
    auto a = client("alone", "Alone");
    Window panel = openInspector(*a);
    ASSERT_NE(panel, None);
    choosePage(panel, 4);
    EXPECT_EQ(shownPage(panel), 0);
    // The window name radios: instance and class, instance, class, defaults.
    Window spec = None;
    for (auto &c : shownChildren(panel))
        if (c.second == Rect{15, 65, 240, 105})
            spec = c.first;
    ASSERT_NE(spec, None);
    EXPECT_EQ(shownChildren(spec).size(), 4u);
}

TEST_F(InspectorWm, AWindowWithOnlyAClassSavesNothingUntilANameIsChosen)
{
    ASSERT_TRUE(startWith("", "{ Other = { NoTitlebar = Yes; }; }"));
    auto a = client("", "OnlyClass");
    Window panel = openInspector(*a);
    ASSERT_NE(panel, None);
    Window spec = None;
    for (auto &c : shownChildren(panel))
        if (c.second == Rect{15, 65, 240, 105})
            spec = c.first;
    ASSERT_NE(spec, None);
    // The class radio and the defaults radio.
    EXPECT_EQ(shownChildren(spec).size(), 2u);
    std::string before = readFile(attributesPath());
    choosePage(panel, 1);
    page = 1;
    toggleBox(panel, 15, 50, 0);
    save(panel);
    EXPECT_EQ(readFile(attributesPath()), before);
    // Choosing the class radio names the entry.
    choosePage(panel, 0);
    page = 0;
    clickPanel(panel, 15 + 10 + 8, 65 + 58 + 10);
    save(panel);
    Domain d(attributesPath());
    EXPECT_EQ(d.value("OnlyClass", "NoTitlebar"), "Yes");
    EXPECT_EQ(d.value("Other", "NoTitlebar"), "Yes");
}

// One box applied on a live window and read back from the window.
struct ApplyCase {
    const char *what;
    int frameX, frameY; // the box's frame in the panel
    int pageIndex;
    int box;
};

void PrintTo(const ApplyCase &c, std::ostream *os)
{
    *os << c.what;
}

class InspectorApply : public InspectorWm, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(InspectorApply, ChangesTheRunningWindow)
{
    const ApplyCase &c = GetParam();
    ASSERT_TRUE(startWith());
    auto a = client("applied", "Applied");
    Window w = a->window();
    testkit::Geometry before;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, w, before));
    int titleBefore = testkit::titleHeightOf(dpy, w);
    int buttonsBefore = testkit::visibleButtons(dpy, w);
    ASSERT_GT(titleBefore, 0);
    Window panel = openInspector(*a);
    ASSERT_NE(panel, None);
    choosePage(panel, c.pageIndex);
    page = c.pageIndex;
    ASSERT_EQ(shownPage(panel), c.pageIndex);
    toggleBox(panel, c.frameX, c.frameY, c.box);
    apply(panel);
    testkit::Geometry after;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, w, after));
    std::string what = c.what;
    if (what == "no title bar") {
        EXPECT_EQ(testkit::titleHeightOf(dpy, w), 0);
    } else if (what == "no resize bar") {
        EXPECT_LT(after.height, before.height);
        EXPECT_EQ(testkit::titleHeightOf(dpy, w), titleBefore);
    } else if (what == "no close button" || what == "no miniaturize button") {
        EXPECT_EQ(testkit::visibleButtons(dpy, w), buttonsBefore - 1);
    } else if (what == "keep on top") {
        // A window mapped after it stays below it.
        auto later = client("later", "Later", 60, 60);
        EXPECT_GT(stackIndex(w), stackIndex(later->window()));
        // Cleared again: the level is the normal one at once, and the next
        // window goes above it.
        toggleBox(panel, c.frameX, c.frameY, c.box);
        apply(panel);
        auto last = client("last", "Last", 80, 80);
        EXPECT_LT(stackIndex(w), stackIndex(last->window()));
    } else if (what == "omnipresent") {
        EXPECT_TRUE(testkit::waitFor([&] { return desktopOf(w) == 0xFFFFFFFFL; })) << desktopOf(w);
        toggleBox(panel, c.frameX, c.frameY, c.box);
        apply(panel);
        EXPECT_TRUE(testkit::waitFor([&] { return desktopOf(w) == 0; })) << desktopOf(w);
    } else if (what == "unfocusable") {
        click(after.x + 20, after.y + (int)after.height - 30);
        EXPECT_FALSE(focused(w));
        // And focusable again takes the click's focus.
        toggleBox(panel, c.frameX, c.frameY, c.box);
        apply(panel);
        click(after.x + 20, after.y + (int)after.height - 30);
        EXPECT_TRUE(testkit::waitFor([&] { return focused(w); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, InspectorApply,
                         ::testing::Values(ApplyCase{"no title bar", 15, 50, 1, 0},
                                           ApplyCase{"no resize bar", 15, 50, 1, 1},
                                           ApplyCase{"no close button", 15, 50, 1, 2},
                                           ApplyCase{"no miniaturize button", 15, 50, 1, 3},
                                           ApplyCase{"keep on top", 15, 50, 1, 4},
                                           ApplyCase{"omnipresent", 15, 50, 1, 5},
                                           ApplyCase{"unfocusable", 15, 50, 2, 4}));

TEST_F(InspectorWm, KeyboardShortcutsGoAndComeBackWithTheirBox)
{
    ASSERT_TRUE(startWith("{ MaximizeKey = F9; }"));
    auto a = client("keys", "Keys");
    Window w = a->window();
    testkit::Geometry before;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, w, before));
    Window panel = openInspector(*a);
    ASSERT_NE(panel, None);
    choosePage(panel, 2);
    page = 2;
    auto tapF9 = [&] {
        KeyCode code = XKeysymToKeycode(dpy, XK_F9);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XSync(dpy, False);
        settle();
    };
    auto focusIt = [&] {
        click(before.x + 20, before.y + (int)before.height - 30);
        ASSERT_TRUE(testkit::waitFor([&] { return focused(w); }));
    };
    toggleBox(panel, 15, 50, 1); // Don't bind keyboard shortcuts
    apply(panel);
    focusIt();
    tapF9();
    testkit::Geometry g;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, w, g));
    EXPECT_EQ(g.width, before.width);
    // Bound again: the key maximizes.
    toggleBox(panel, 15, 50, 1);
    apply(panel);
    focusIt();
    tapF9();
    EXPECT_TRUE(testkit::waitFor(
        [&] { return testkit::frameGeometryOf(dpy, w, g) && g.width > before.width; }));
}

TEST_F(InspectorWm, SaveWritesTheDomainAndTheNextWindowTakesIt)
{
    ASSERT_TRUE(startWith("", "{ \"*\" = { NoResizebar = No; }; Kept = { Omnipresent = Yes; }; }"));
    auto a = client("saved", "Saved");
    Window panel = openInspector(*a);
    ASSERT_NE(panel, None);
    // The entry by the instance alone.
    clickPanel(panel, 15 + 10 + 8, 65 + 38 + 10);
    choosePage(panel, 1);
    page = 1;
    toggleBox(panel, 15, 50, 0); // Disable titlebar
    toggleBox(panel, 15, 50, 4); // Keep on top
    save(panel);
    {
        Domain d(attributesPath());
        EXPECT_EQ(d.value("saved", "NoTitlebar"), "Yes");
        EXPECT_EQ(d.value("saved", "KeepOnTop"), "Yes");
        // Only what differs from the defaults entry is written.
        EXPECT_EQ(d.keyCount("saved"), 2);
        EXPECT_EQ(d.keyCount("saved.Saved"), -1);
        EXPECT_EQ(d.value("Kept", "Omnipresent"), "Yes");
        EXPECT_EQ(d.value("*", "NoResizebar"), "No");
    }
    // The window itself took the change on Save.
    EXPECT_EQ(testkit::titleHeightOf(dpy, a->window()), 0);
    // A new window of that instance takes the attributes at once.
    auto b = client("saved", "Another");
    EXPECT_EQ(testkit::titleHeightOf(dpy, b->window()), 0);
    auto later = client("later", "Later", 90, 90);
    EXPECT_GT(stackIndex(b->window()), stackIndex(later->window()));

    // All boxes back to the defaults: the entry goes.
    toggleBox(panel, 15, 50, 0);
    toggleBox(panel, 15, 50, 4);
    save(panel);
    Domain d(attributesPath());
    EXPECT_EQ(d.keyCount("saved"), -1);
    EXPECT_EQ(d.value("Kept", "Omnipresent"), "Yes");
}

TEST_F(InspectorWm, TheStartWorkspaceIsShownSavedAndTakenByTheNextWindow)
{
    ASSERT_TRUE(startWith("", "{ ws.Ws = { StartWorkspace = \"2\"; }; }"));
    // Three workspaces and the second shown, by the pagers' messages.
    auto send = [&](const char *type, long value) {
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = root;
        ev.xclient.message_type = testkit::atom(dpy, type);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = value;
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XFlush(dpy);
        settle();
    };
    send("_NET_NUMBER_OF_DESKTOPS", 3);
    send("_NET_CURRENT_DESKTOP", 1);
    auto a = client("ws", "Ws");
    Window panel = openInspector(*a);
    ASSERT_NE(panel, None);
    // The workspace radio is selected and the field names the workspace:
    // Save writes that name where the number stood.
    save(panel);
    {
        Domain d(attributesPath());
        EXPECT_EQ(d.value("ws.Ws", "StartWorkspace"), "Workspace 2");
    }
    // Mapped while the first workspace shows, it goes to the second.
    send("_NET_CURRENT_DESKTOP", 0);
    testkit::ClientSpec spec;
    spec.instance = "ws";
    spec.className = "Ws";
    auto b = mapClient(spec);
    EXPECT_TRUE(testkit::waitFor([&] { return desktopOf(b->window()) == 1; }))
        << desktopOf(b->window());
    send("_NET_CURRENT_DESKTOP", 1);
    // "Nowhere in particular" with no defaults entry: the entry goes.
    choosePage(panel, 3);
    page = 3;
    clickPanel(panel, 15 + 10 + 8, 225 + 15 + 10);
    save(panel);
    Domain d(attributesPath());
    EXPECT_EQ(d.keyCount("ws.Ws"), -1);
}

TEST_F(InspectorWm, SavingTheDefaultsEntryKeepsExactlyWhatIsSet)
{
    ASSERT_TRUE(startWith("", "{ \"*\" = { NoMiniaturizeButton = Yes; }; }"));
    auto a = client("defaults", "Defaults");
    Window panel = openInspector(*a);
    ASSERT_NE(panel, None);
    clickPanel(panel, 15 + 10 + 8, 65 + 78 + 10); // Defaults for all windows
    choosePage(panel, 2);
    page = 2;
    toggleBox(panel, 15, 50, 0); // Ignore HideOthers
    save(panel);
    Domain d(attributesPath());
    EXPECT_EQ(d.value("*", "NoMiniaturizeButton"), "Yes");
    EXPECT_EQ(d.value("*", "NoHideOthers"), "Yes");
    EXPECT_EQ(d.keyCount("*"), 2);
}

TEST_F(InspectorWm, RevertReadsTheDatabaseAgain)
{
    ASSERT_TRUE(startWith("", "{ reverted.Reverted = { KeepOnTop = Yes; }; }"));
    auto a = client("reverted", "Reverted");
    Window w = a->window();
    Window panel = openInspector(*a);
    ASSERT_NE(panel, None);
    choosePage(panel, 1);
    page = 1;
    toggleBox(panel, 15, 50, 4); // clears Keep on top
    toggleBox(panel, 15, 50, 0); // sets Disable titlebar
    apply(panel);
    ASSERT_EQ(testkit::titleHeightOf(dpy, w), 0);
    auto above = client("above", "Above", 70, 70);
    ASSERT_LT(stackIndex(w), stackIndex(above->window()));
    revert(panel);
    // The level follows the database at once; the boxes show it.
    EXPECT_GT(stackIndex(w), stackIndex(above->window()));
    // The boxes are the database's again: applying them gives the title
    // bar back.
    apply(panel);
    EXPECT_GT(testkit::titleHeightOf(dpy, w), 0);
    EXPECT_GT(stackIndex(w), stackIndex(above->window()));
    // Nothing was written.
    Domain d(attributesPath());
    EXPECT_EQ(d.keyCount("reverted.Reverted"), 1);
}

TEST_F(InspectorWm, OneInspectorPerWindowAndItGoesWithItsWindow)
{
    ASSERT_TRUE(startWith());
    auto a = client("closing", "Closing");
    auto b = client("other", "Other", 400, 300);
    Window panel = openInspector(*a);
    ASSERT_NE(panel, None);
    Window panelFrame = testkit::topLevelOf(dpy, panel);
    // Asked again: the entry is disabled, still one panel; a click on the
    // title bar closes the menu that stays.
    openInspector(*a, 1, 1000);
    EXPECT_EQ(panels().size(), 1u);
    {
        testkit::Geometry f;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, a->window(), f));
        click(f.x + 30, f.y + testkit::titleHeightOf(dpy, a->window()) / 2);
    }
    // Another window gets its own.
    Window second = openInspector(*b, 1);
    EXPECT_NE(second, None);
    EXPECT_EQ(panels().size(), 2u);
    a->destroy();
    settle();
    EXPECT_TRUE(testkit::waitFor([&] { return panels().size() == 1; }));
    // The panel's frame went too: no frame is left without a client.
    EXPECT_FALSE(testkit::isMapped(dpy, panelFrame));
    // The close button of the other panel closes it.
    testkit::Geometry f;
    Window frame = testkit::topLevelOf(dpy, second);
    ASSERT_TRUE(testkit::geometryOf(dpy, frame, f));
    int t = 0;
    {
        int px, py, fx, fy;
        testkit::rootPositionOf(dpy, second, px, py);
        testkit::rootPositionOf(dpy, frame, fx, fy);
        t = py - fy;
    }
    click(f.x + (int)f.width - t / 2, f.y + t / 2);
    EXPECT_TRUE(testkit::waitFor([&] { return panels().empty(); }));
    EXPECT_TRUE(testkit::isManaged(dpy, b->window()));
}

TEST_F(InspectorWm, ARestartWithAnInspectorOpenComesBackWithoutIt)
{
    ASSERT_TRUE(startWith());
    auto a = client("restarted", "Restarted");
    Window panel = openInspector(*a);
    ASSERT_NE(panel, None);
    ASSERT_TRUE(testkit::restartAndWait(wm, dpy, a->window()));
    settle();
    EXPECT_TRUE(panels().empty());
    EXPECT_EQ(testkit::framedWindowCount(dpy), 1);
    // And it opens again on the restarted manager.
    EXPECT_NE(openInspector(*a), None);
}

// A domain the panel did not make: entries of every wrong kind, thousands
// of entries and a megabyte-long icon path all survive a save.
TEST_F(InspectorWm, ASaveKeepsEveryEntryItDidNotTouch)
{
    std::string text = "{ Wrong = ( a, b ); Kinds = { KeepOnTop = ( x ); Icon = { a = b; }; };"
                       " \"*\" = { StartWorkspace = ( 1 ); };";
    text += " Long = { Icon = \"" + std::string(1 << 20, 'i') + ".xpm\"; };";
    for (int i = 0; i < 3000; i++)
        text += " many" + std::to_string(i) + " = { NoTitlebar = Yes; };";
    text += " }";
    ASSERT_TRUE(startWith("", text));
    std::string file = readFile(attributesPath());
    // The window with the megabyte icon: the icon is not found, so Save
    // writes nothing.
    auto longIcon = client("Long", "Hostile");
    Window panel = openInspector(*longIcon);
    ASSERT_NE(panel, None);
    choosePage(panel, 1);
    page = 1;
    toggleBox(panel, 15, 50, 0);
    save(panel);
    EXPECT_EQ(readFile(attributesPath()), file);

    proplist_t before = PLGetProplistWithPath(attributesPath().c_str());
    ASSERT_NE(before, nullptr);
    auto a = client("Kinds", "Hostile", 400, 300);
    panel = openInspector(*a, 1);
    ASSERT_NE(panel, None);
    choosePage(panel, 1);
    page = 1;
    toggleBox(panel, 15, 50, 0);
    save(panel);
    Domain d(attributesPath());
    ASSERT_NE(d.dict, nullptr);
    EXPECT_EQ(d.value("Kinds.Hostile", "NoTitlebar"), "Yes");
    proplist_t keys = PLGetAllDictionaryKeys(before);
    unsigned n = PLGetNumberOfElements(keys);
    EXPECT_GT(n, 3000u);
    for (unsigned i = 0; i < n; i++) {
        proplist_t key = PLGetArrayElement(keys, i);
        proplist_t now = PLGetDictionaryEntry(d.dict, key);
        ASSERT_NE(now, nullptr) << PLGetString(key);
        EXPECT_TRUE(PLIsEqual(now, PLGetDictionaryEntry(before, key))) << PLGetString(key);
    }
    PLRelease(keys);
    PLRelease(before);
}

// The Defaults directory made read-only: by its mode, or for the superuser,
// who writes through modes, by the immutable attribute.
// The application icons on the screen: the window manager's mapped
// IconSize squares on the root that hold no client, leaving out the dock's
// column at the right edge and the clip icon in the top-left corner.
std::vector<Window> appIconWindows(Display *dpy)
{
    std::vector<Window> out;
    int dockX = DisplayWidth(dpy, DefaultScreen(dpy)) - 64 - 2;
    for (Window w : testkit::rootChildren(dpy)) {
        testkit::Geometry g;
        if (testkit::isMapped(dpy, w) && testkit::geometryOf(dpy, w, g) && g.width == 64 &&
            g.height == 64 && !testkit::holdsClient(dpy, w, 3) && g.x != dockX &&
            !(g.x == 0 && g.y == 0))
            out.push_back(w);
    }
    return out;
}

size_t appIconCount(Display *dpy)
{
    return appIconWindows(dpy).size();
}

// A program of two windows led by an unmapped leader of a class of its own,
// the way toolkits group the windows of a program.
struct TwoWindowApp {
    std::unique_ptr<testkit::TestClient> leader, first, second;
};

class InspectorApplication : public InspectorWm {
  protected:
    TwoWindowApp startApp(int x)
    {
        TwoWindowApp app;
        testkit::ClientSpec leader;
        leader.instance = "lead";
        leader.className = "Leader";
        leader.width = leader.height = 1;
        app.leader = std::make_unique<testkit::TestClient>(dpy, leader);
        app.first = client("twoapp", "TwoApp", x, 40, app.leader->window());
        app.second = client("twoapp", "TwoApp", x, 240, app.leader->window());
        return app;
    }
    void hideApplication(const TwoWindowApp &app)
    {
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = app.leader->window();
        ev.xclient.message_type = testkit::atom(dpy, "_CORVANE_WM_FUNCTION");
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 12;
        XSendEvent(dpy, root, False, SubstructureRedirectMask, &ev);
        XSync(dpy, False);
        settle();
    }
    bool viewable(Window w)
    {
        XWindowAttributes a;
        return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
    }
    static constexpr int kAppFrameX = 15, kAppFrameY = 50;
    static constexpr int kStartHiddenBox = 0, kNoAppIconBox = 1;
};

TEST_F(InspectorApplication, TheApplicationBoxesActOnTheApplicationOfBothWindows)
{
    ASSERT_TRUE(startWith());
    TwoWindowApp app = startApp(40);
    ASSERT_EQ(appIconCount(dpy), 1u);
    Window panel = openInspector(*app.first);
    ASSERT_NE(panel, None);
    choosePage(panel, 4);
    page = 4;
    ASSERT_EQ(shownPage(panel), 4);

    // No application icon: the icon of the application goes at once.
    toggleBox(panel, kAppFrameX, kAppFrameY, kNoAppIconBox);
    apply(panel);
    EXPECT_TRUE(testkit::waitFor([&] { return appIconCount(dpy) == 0; }));
    // The application keeps it: a box changed and not applied is set back
    // from the application by Revert, and applying again keeps it gone.
    toggleBox(panel, kAppFrameX, kAppFrameY, kNoAppIconBox);
    revert(panel);
    apply(panel);
    EXPECT_EQ(appIconCount(dpy), 0u);
    // Cleared and applied: the icon comes back.
    toggleBox(panel, kAppFrameX, kAppFrameY, kNoAppIconBox);
    apply(panel);
    EXPECT_TRUE(testkit::waitFor([&] { return appIconCount(dpy) == 1; }));

    // Start Hidden saved goes into the application's own entry, by the
    // leader's name, and not into the window's.
    toggleBox(panel, kAppFrameX, kAppFrameY, kStartHiddenBox);
    save(panel);
    {
        Domain d(attributesPath());
        EXPECT_EQ(d.value("lead.Leader", "StartHidden"), "Yes");
        EXPECT_EQ(d.value("lead.Leader", "NoAppIcon"), "<none>");
        EXPECT_EQ(d.value("twoapp.TwoApp", "StartHidden"), "<none>");
    }
    // The running application is not hidden by it; the next one of that
    // leader starts hidden.
    EXPECT_TRUE(testkit::isMapped(dpy, app.second->window()));
    testkit::ClientSpec leaderSpec;
    leaderSpec.instance = "lead";
    leaderSpec.className = "Leader";
    leaderSpec.width = leaderSpec.height = 1;
    testkit::TestClient nextLeader(dpy, leaderSpec);
    testkit::ClientSpec spec;
    spec.x = 400;
    spec.y = 40;
    spec.instance = "twoapp";
    spec.className = "TwoApp";
    spec.clientLeader = nextLeader.window();
    auto next = mapClient(spec);
    EXPECT_TRUE(next->waitForReparent());
    settle();
    EXPECT_FALSE(testkit::isMapped(dpy, next->window()));
    EXPECT_NE(testkit::parentOf(dpy, next->window()), root);
}

TEST_F(InspectorApplication, ADockedApplicationIconStaysInTheDockAndIsBoundAgain)
{
    writeUserDefaults("KVState",
                      "{ Dock = { Position = \"-64,0\"; Applications = ("
                      "{ Command = \"-\"; Name = Logo.KVDock; Position = \"0,0\"; }, "
                      "{ Command = lead; Name = lead.Leader; Position = \"0,1\"; }); }; }");
    ASSERT_TRUE(startWith());
    int dockX = DisplayWidth(dpy, DefaultScreen(dpy)) - 64 - 2;
    auto dockedShown = [&] {
        for (Window w : testkit::rootChildren(dpy)) {
            testkit::Geometry g;
            if (testkit::isMapped(dpy, w) && testkit::geometryOf(dpy, w, g) && g.x == dockX &&
                g.y == 64 && g.width == 64)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(dockedShown());
    TwoWindowApp app = startApp(40);
    // The docked icon stands for the application: no free icon of its own.
    EXPECT_EQ(appIconCount(dpy), 0u);
    Window panel = openInspector(*app.first);
    ASSERT_NE(panel, None);
    choosePage(panel, 4);
    page = 4;
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "no application icon" : "an application icon again");
        toggleBox(panel, kAppFrameX, kAppFrameY, kNoAppIconBox);
        apply(panel);
        EXPECT_TRUE(dockedShown());
        EXPECT_EQ(appIconCount(dpy), 0u);
    }
    // Bound again: the application's end leaves it in the dock.
    app.first->destroy();
    app.second->destroy();
    XSync(dpy, False);
    settle();
    EXPECT_TRUE(dockedShown());
    EXPECT_EQ(appIconCount(dpy), 0u);
}

TEST_F(InspectorApplication, AnIconGivenBackGoesIntoTheClipThatAttractsIcons)
{
    writeUserDefaults("KVState", "{ Clip = { Position = \"400,320\"; }; Workspaces = ({ Name = "
                                 "\"Workspace 1\"; Clip = { AutoAttractIcons = Yes; "
                                 "Applications = (); }; }); }");
    ASSERT_TRUE(startWith("", "{ Leader = { NoAppIcon = Yes; }; }"));
    // The squares of an icon's size around the clip icon, itself left out.
    auto besideClip = [&] {
        size_t n = 0;
        for (Window w : testkit::rootChildren(dpy)) {
            testkit::Geometry g;
            if (testkit::isMapped(dpy, w) && testkit::geometryOf(dpy, w, g) && g.width == 64 &&
                g.height == 64 && !(g.x == 400 && g.y == 320) && std::abs(g.x - 400) <= 64 &&
                std::abs(g.y - 320) <= 64)
                n++;
        }
        return n;
    };
    TwoWindowApp app = startApp(40);
    EXPECT_EQ(besideClip(), 0u);
    Window panel = openInspector(*app.first);
    ASSERT_NE(panel, None);
    choosePage(panel, 4);
    page = 4;
    // The box shows the application's attribute: clicked, it clears.
    toggleBox(panel, kAppFrameX, kAppFrameY, kNoAppIconBox);
    apply(panel);
    EXPECT_TRUE(testkit::waitFor([&] { return besideClip() == 1; }));
}

TEST_F(InspectorApplication, AWindowThatLeadsItselfGivesItsApplicationIconTheImageApplied)
{
    mkdir((home->home() + "/icons").c_str(), 0755);
    {
        std::ofstream out(home->home() + "/icons/red.ppm", std::ios::binary);
        out << "P6\n48 48\n255\n";
        for (int i = 0; i < 48 * 48; i++)
            out << (char)200 << (char)0 << (char)0;
    }
    ASSERT_TRUE(startWith("{ IconPath = (\"~/icons\"); }"));
    testkit::ClientSpec spec;
    spec.x = 40;
    spec.y = 40;
    spec.width = 300;
    spec.height = 150;
    spec.instance = "solo";
    spec.className = "Solo";
    spec.protocols = {"WM_DELETE_WINDOW"};
    testkit::TestClient solo(dpy, spec);
    unsigned long self = solo.window();
    std::vector<unsigned char> bytes(sizeof self);
    memcpy(bytes.data(), &self, sizeof self);
    solo.setProperty({"WM_CLIENT_LEADER", "WINDOW", 32, bytes});
    solo.map();
    XSync(dpy, False);
    ASSERT_TRUE(testkit::waitManaged(solo));
    settle();
    std::vector<Window> icons = appIconWindows(dpy);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_NE(testkit::readPixelRGB(dpy, icons[0], 32, 32), 0xc80000ul);

    Window panel = openInspector(solo);
    ASSERT_NE(panel, None);
    choosePage(panel, 3);
    page = 3;
    // The icon file field of the "Miniwindow Image" frame.
    clickPanel(panel, 15 + 20 + 50, 50 + 115 + 10);
    for (char c : std::string("red.ppm")) {
        KeyCode code = XKeysymToKeycode(dpy, c == '.' ? XK_period : (KeySym)(unsigned char)c);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    }
    XSync(dpy, False);
    settle();
    apply(panel);
    EXPECT_TRUE(testkit::waitFor([&] {
        return testkit::readPixelRGB(dpy, icons[0], 32, 32) == 0xc80000ul;
    })) << std::hex
        << testkit::readPixelRGB(dpy, icons[0], 32, 32);
}

TEST_F(InspectorApplication, ThePanelHidesWithItsApplicationAndComesBackWithIt)
{
    ASSERT_TRUE(startWith());
    TwoWindowApp app = startApp(40);
    Window panel = openInspector(*app.second);
    ASSERT_NE(panel, None);
    ASSERT_TRUE(viewable(panel));
    hideApplication(app);
    ASSERT_TRUE(testkit::waitFor([&] { return !testkit::isMapped(dpy, app.first->window()); }));
    EXPECT_TRUE(testkit::waitFor([&] { return !viewable(panel); }));
    // Still the same panel, not closed.
    EXPECT_EQ(panels().size(), 0u);
    EXPECT_TRUE(testkit::topLevelOf(dpy, panel) != None);

    app.first->map();
    XSync(dpy, False);
    settle();
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::isMapped(dpy, app.second->window()); }));
    EXPECT_TRUE(testkit::waitFor([&] { return viewable(panel); }));
    EXPECT_EQ(panels().size(), 1u);
}

struct ReadOnlyDir {
    std::string dir;
    bool immutable = false;
    bool made = false;
    explicit ReadOnlyDir(const std::string &d) : dir(d)
    {
        if (geteuid() == 0) {
            immutable = true;
            made = testkit::run({"chattr", "+i", dir}).status == 0;
        } else {
            made = chmod(dir.c_str(), 0555) == 0;
        }
    }
    ~ReadOnlyDir()
    {
        if (!made)
            return;
        if (immutable)
            testkit::run({"chattr", "-i", dir});
        else
            chmod(dir.c_str(), 0755);
    }
};

TEST_F(InspectorWm, ASaveOntoAReadOnlyHomeIsReportedAndLeavesTheFileWhole)
{
    ASSERT_TRUE(startWith("", "{ untouched = { NoTitlebar = Yes; }; }"));
    auto a = client("readonly", "ReadOnly");
    Window panel = openInspector(*a);
    ASSERT_NE(panel, None);
    std::string path = attributesPath();
    std::string dir = path.substr(0, path.rfind('/'));
    std::string before = readFile(path);
    // The writers' lock file is there already: the save itself fails.
    std::ofstream(path + ".lock").close();
    {
        ReadOnlyDir readOnly(dir);
        if (!readOnly.made)
            GTEST_SKIP() << "the directory cannot be made read-only here";
        choosePage(panel, 1);
        page = 1;
        toggleBox(panel, 15, 50, 0);
        /* The failure is told on a message panel, which holds the manager
         * in its loop until it is answered: Return answers it once it has
         * the keyboard. */
        Window focusBefore;
        int revert;
        XGetInputFocus(dpy, &focusBefore, &revert);
        int rx, ry;
        at(panel, kSaveX + 36, kButtonsY + 14, rx, ry);
        motion(rx, ry);
        button(1, true);
        button(1, false);
        ASSERT_TRUE(testkit::waitFor(
            [&] {
                Window f;
                XGetInputFocus(dpy, &f, &revert);
                return f != focusBefore && f != None && f != PointerRoot;
            },
            5000));
        KeyCode ret = XKeysymToKeycode(dpy, XK_Return);
        XTestFakeKeyEvent(dpy, ret, True, 0);
        XTestFakeKeyEvent(dpy, ret, False, 0);
        XSync(dpy, False);
        settle();
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_NE(wm.err().find("could not save the window attributes"), std::string::npos) << wm.err();
    // The window took the change all the same, and the manager goes on.
    EXPECT_EQ(testkit::titleHeightOf(dpy, a->window()), 0);
    // With the directory writable again the same Save goes through.
    save(panel);
    Domain d(path);
    EXPECT_EQ(d.value("readonly.ReadOnly", "NoTitlebar"), "Yes");
    EXPECT_EQ(d.value("untouched", "NoTitlebar"), "Yes");
}

} // namespace
