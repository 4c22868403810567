// The extended window manager hints under the real window manager on a
// private server: what the root advertises and lists, the messages a pager
// sends, window types and states, full screen, struts, UTF-8 titles and
// hostile properties and messages, with our own clients setting exact
// properties and with wmctrl, xdotool and a GTK program where installed.
// The parsers are also checked directly.
#include "testkit/paneldriver.h"
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "client/netwm.h"

namespace {

using testkit::ClientSpec;
using testkit::Geometry;
using testkit::raw32;
using testkit::raw8;
using testkit::RawProperty;
using testkit::TestClient;

// ---- the parsers, directly ----

std::vector<unsigned long>
iconItems(const std::vector<std::pair<unsigned long, unsigned long>> &sizes)
{
    // Builds the layout the icon parser reads: a width, a height, then width times height pixels,
    // image after image. Each pixel carries the size of its own image, so 16x16 gives 258 items,
    // the last 256 of them 0xff001010.
    std::vector<unsigned long> items;
    for (auto [w, h] : sizes) {
        items.push_back(w);
        items.push_back(h);
        // A zero side gives no pixels, so {0, 16} adds its two header items and nothing more. That
        // is how the row with a zero side gets its input.
        for (unsigned long i = 0; i < w * h; i++)
            items.push_back(0xff000000UL | (w << 8) | h);
    }
    return items;
}

// Each row hands wNetPickIcon a raw item list and a wanted size, and says whether an image is
// found and with what dimensions. The rows cover the choice between whole images as well as lists
// whose headers promise more than they hold.
TEST(NetPickIcon, Table)
{
    struct Case {
        const char *what;
        std::vector<unsigned long> items;
        int size;
        bool found;
        // Compared only when an image is both expected and found. The zeros in the rows that
        // expect none are fillers.
        int width, height;
    };
    // The 16x16 image takes 258 items and the 48x48 one 2306, so 2564 in all. Cutting five leaves
    // the second header claiming 2304 pixels with only 2299 behind it, and the parser has to
    // settle for the first image.
    std::vector<unsigned long> truncated = iconItems({{16, 16}, {48, 48}});
    truncated.resize(truncated.size() - 5);
    // 0x8000 times 0x10000 is 2^31, one more than a signed 32-bit int can hold, while only three
    // pixels follow. A product taken in int would overflow here before it could be compared with
    // the length of the list.
    std::vector<unsigned long> huge = {0x8000UL, 0x10000UL, 1, 2, 3};
    // The width alone is 2^31. The parser hands sizes back as int, so a side like this has to be
    // refused and not converted.
    std::vector<unsigned long> wide = {0x80000000UL, 1, 7};
    // A width without a height: reading a full header here would run past the end of the list.
    std::vector<unsigned long> headerOnly = {16};
    // The wanted size is a lower bound first: for 48 out of 16, 128 and 64 the answer is 64, the
    // smallest that reaches it. When none reaches it, the largest wins, as 32 does for 64. The
    // 20x70 image counts as 70, so it beats 80x80 for a wanted 64.
    const Case cases[] = {
        {"the smallest at least the size", iconItems({{16, 16}, {128, 128}, {64, 64}}), 48, true,
         64, 64},
        {"the largest when all are smaller", iconItems({{16, 16}, {32, 32}, {24, 24}}), 64, true,
         32, 32},
        {"the exact size", iconItems({{48, 48}, {64, 64}}), 64, true, 64, 64},
        {"a rectangle by its longer side", iconItems({{20, 70}, {80, 80}}), 64, true, 20, 70},
        {"shorter than its header says: the whole images before it", truncated, 64, true, 16, 16},
        {"2^31 pixels claimed", huge, 64, false, 0, 0},
        {"a side of 2^31", wide, 64, false, 0, 0},
        {"a header alone", headerOnly, 64, false, 0, 0},
        {"a zero side ends the list", iconItems({{0, 16}}), 64, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set by the parser to the index of the chosen image's first pixel, counted in items from
        // the start of the list and not in bytes.
        unsigned long offset = 0;
        int w = 0, h = 0;
        bool found = wNetPickIcon(c.items.data(), c.items.size(), c.size, &offset, &w, &h);
        EXPECT_EQ(found, c.found);
        // Both must hold before the offset is used. With an offset still at 0, the index offset -
        // 2 would wrap round to a huge number.
        if (found && c.found) {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
            // The two items before the first pixel are the header, so offset - 2 is the width. In
            // the first row the images before the 64x64 one take 258 and 16386 items, its header
            // starts at 16644 and the offset is 16646.
            EXPECT_EQ(c.items[offset - 2], (unsigned long)w);
            // The caller will read width times height items from the offset, so the block has to
            // end within the list.
            EXPECT_LE(offset + (unsigned long)(w * h), c.items.size());
        }
    }
}

// The items are the widths reserved at left, right, top and bottom, then a start and an end for
// each edge in the same order. The last two of twelve are therefore the range along the bottom
// edge. The screen in these rows is 1024x768.
TEST(NetParseStrut, Table)
{
    struct Case {
        const char *what;
        std::vector<long> items;
        // The parser's return value. It is false both for a list too short to hold four items and
        // for one that reserves nothing.
        bool usable;
        long left, right, top, bottom;
        long bottom_start, bottom_end;
    };
    // An edge may take at most half of the screen: 5000 at the left becomes 1024 / 2 = 512 and
    // 0x7fffffff at the bottom 768 / 2 = 384. A -1 is read as the unsigned 4294967295 and so ends
    // at 512 too. A range end of 99999 is brought back to 1024.
    const Case cases[] = {
        {"a bottom panel, partial",
         {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 100, 499},
         true,
         0,
         0,
         0,
         30,
         100,
         499},
        {"the old four items span the whole edge", {10, 0, 0, 30}, true, 10, 0, 0, 30, 0, 1024},
        {"larger than the screen is half of it",
         {5000, 0, 0, 0x7fffffffL},
         true,
         512,
         0,
         0,
         384,
         0,
         1024},
        {"negative (as 32 bits) is huge, then halved", {-1, 0, 0, 0}, true, 512, 0, 0, 0, 0, 1024},
        {"ranges past the screen end at it",
         {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 900, 99999},
         true,
         0,
         0,
         0,
         30,
         900,
         1024},
        {"nothing reserved", {0, 0, 0, 0}, false, 0, 0, 0, 0, 0, 0},
        {"too short", {10, 10}, false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NetStrut s = {};
        // The struct is zeroed for each row, so nothing left by the row before can make a field
        // match.
        bool usable = wNetParseStrut(c.items.data(), c.items.size(), 1024, 768, &s);
        EXPECT_EQ(usable, c.usable);
        // What the parser leaves in the struct when it returns false is not part of the contract
        // tested here.
        if (!usable)
            continue;
        EXPECT_EQ(s.left, c.left);
        EXPECT_EQ(s.right, c.right);
        EXPECT_EQ(s.top, c.top);
        EXPECT_EQ(s.bottom, c.bottom);
        EXPECT_EQ(s.bottom_start_x, c.bottom_start);
        EXPECT_EQ(s.bottom_end_x, c.bottom_end);
    }
}

// The validator has to accept whole characters of one to four bytes and refuse byte sequences that
// look like UTF-8 but encode nothing valid. The title tests further down depend on the same
// function to judge what the window manager publishes.
TEST(NetValidUtf8, Table)
{
    struct Case {
        const char *what;
        std::string bytes;
        bool valid;
    };
    // The refused rows decode to something when read carelessly: c0 af gives 0x2f, a slash spelled
    // in two bytes, ed a0 80 gives U+D800 and f4 90 80 80 gives U+110000. The literal with the
    // sharp s is split because a hex escape takes as many hex digits as follow, and "\x9fe" would
    // swallow the e.
    const Case cases[] = {
        {"ascii", "plain title", true},
        {"two, three and four bytes",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x98\x80",
         true},
        {"a lone continuation", "a\x80z", false},
        {"cut in the middle of a character", "ab\xe2\x82", false},
        {"overlong slash", "\xc0\xaf", false},
        {"a surrogate", "\xed\xa0\x80", false},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", false},
        {"a five-byte lead", "\xf8\x88\x80\x80\x80", false},
        {"empty", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            wNetValidUtf8(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size()),
            c.valid);
    }
}

// ---- under the window manager ----

class NetWm : public testkit::ClientWmTest {
  protected:
    // Creates the atom when it does not exist yet, so a comparison with a property's type is made
    // against a real atom and not None.
    Atom atom(const char *name) { return XInternAtom(dpy, name, False); }

    // Reads a property of 32-bit items whole. A missing property, another format and another type
    // all give an empty list, so an empty result alone does not prove that the property exists;
    // hasProperty tells that. The type parameter lets windows() and atomNames() share the reading.
    std::vector<long> cardinals(Window w, const char *name, const char *type = "CARDINAL")
    {
        Atom actual;
        int format;
        std::vector<unsigned char> bytes;
        std::vector<long> out;
        if (!testkit::getProperty(dpy, w, name, actual, format, bytes) || format != 32 ||
            actual != atom(type))
            return out;
        // Format 32 items come from Xlib as longs, eight bytes each on a 64-bit system, so the
        // count is the byte length over sizeof(long) and not over four.
        out.resize(bytes.size() / sizeof(long));
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!out.empty())
            memcpy(out.data(), bytes.data(), out.size() * sizeof(long));
        // Xlib hands 32-bit items over in longs, sign-extended.
        for (long &v : out)
            v = (long)((unsigned long)v & 0xffffffffUL);
        // The value for "every desktop" arrives as -1 and leaves as 4294967295. Tests therefore
        // compare with 0xFFFFFFFFL, and a -1 in an expected list would never match.
        return out;
    }

    // Keeps the order of the property, which the tests of the client lists rely on. As with
    // cardinals(), empty can also mean missing or of another type.
    std::vector<Window> windows(Window w, const char *name)
    {
        std::vector<long> items = cardinals(w, name, "WINDOW");
        return std::vector<Window>(items.begin(), items.end());
    }

    // A set, so order and repeats in the property are lost: it answers whether a name is there,
    // not where or how often. Each name costs a round trip to the server.
    std::set<std::string> atomNames(Window w, const char *name)
    {
        std::set<std::string> out;
        for (long a : cardinals(w, name, "ATOM")) {
            char *text = XGetAtomName(dpy, (Atom)a);
            if (text) {
                out.insert(text);
                XFree(text);
            }
        }
        return out;
    }

    std::string utf8(Window w, const char *name)
    {
        Atom actual;
        int format;
        std::vector<unsigned char> bytes;
        if (!testkit::getProperty(dpy, w, name, actual, format, bytes) || format != 8 ||
            actual != atom("UTF8_STRING"))
            return "<none>";
        return std::string(bytes.begin(), bytes.end());
    }

    // True for a property of whatever type and format, unlike the typed readers above. Checks that
    // a property has been removed need this one, since an empty list from cardinals() would also
    // come from a wrong type.
    bool hasProperty(Window w, const char *name)
    {
        Atom actual;
        int format;
        std::vector<unsigned char> bytes;
        return testkit::getProperty(dpy, w, name, actual, format, bytes);
    }

    // A client message of the hints, as a pager sends it to the root.
    void send(Window about, const char *type, std::vector<long> data, int format = 32)
    {
        // Zeroed first, so items the caller leaves out go as 0: {2, 0, 0} and {2} send the same
        // message.
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        // The window the message is about. The event itself is sent to the root, so this field is
        // how the window manager learns which client is meant.
        ev.xclient.window = about;
        ev.xclient.message_type = atom(type);
        // 8 here makes a malformed message out of the same data; the garbage test uses that.
        ev.xclient.format = format;
        // A client message carries at most five longs, so anything after the fifth is dropped.
        for (size_t i = 0; i < data.size() && i < 5; i++)
            ev.xclient.data.l[i] = data[i];
        // A client that selected either of the two masks on the root gets the event, and the
        // window manager holds the redirect one.
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        // Only pushes the request out. The caller still has to wait until the manager is idle
        // before looking at the result.
        XFlush(dpy);
    }

    // The action is 0 to remove, 1 to add and 2 to toggle, applied to one or two states in the
    // same message. The 2 in the fourth item names a pager as the source.
    void setState(Window w, long action, const char *first, const char *second = nullptr)
    {
        send(w, "_NET_WM_STATE",
             {action, (long)atom(first), second ? (long)atom(second) : 0, 2, 0});
    }

    // Starts the window manager and then waits until it is idle, so a test that gets true can read
    // the root properties at once. When the start fails the wait is not tried. The default locale
    // is a UTF-8 one.
    bool start(const std::string &defaults = "",
               const std::map<std::string, std::string> &env = {{"LANG", "C.UTF-8"}})
    {
        return startWith(defaults, "", {}, env) && testkit::waitWmIdle(dpy);
    }

    // Maps a client and returns once it is managed and the manager has settled. The checks are
    // EXPECT and not ASSERT because an ASSERT returns without a value, which a function with a
    // result cannot do; a failure is recorded and the test goes on.
    std::unique_ptr<TestClient> managed(const ClientSpec &spec)
    {
        auto c = mapClient(spec);
        EXPECT_TRUE(testkit::waitManaged(*c));
        EXPECT_TRUE(testkit::waitWmIdle(dpy));
        return c;
    }

    // The client's place on the root (inside its own border) and size.
    Geometry clientRect(Window w)
    {
        // Only the size and border from geometryOf are kept. Its x and y are replaced by the root
        // position, because the window sits inside a frame.
        Geometry g;
        testkit::geometryOf(dpy, w, g);
        int x = 0, y = 0;
        testkit::rootPositionOf(dpy, w, x, y);
        g.x = x, g.y = y;
        return g;
    }

    // Asks the server who has the input focus, so it checks the real focus and not what the window
    // manager claims in _NET_ACTIVE_WINDOW. Tests often check both.
    bool focusIs(Window w)
    {
        Window focus;
        int revert;
        XGetInputFocus(dpy, &focus, &revert);
        return focus == w;
    }

    // Bottom to top: front() is the lowest window and back() the topmost.
    std::vector<Window> stacking() { return windows(root, "_NET_CLIENT_LIST_STACKING"); }

    // Reads the property afresh on each call. A window without the property has none of the
    // states, so this is false for it.
    bool stateHas(Window w, const char *state)
    {
        return atomNames(w, "_NET_WM_STATE").count(state) > 0;
    }

    // Runs a tool (skipping the test when it is not installed).
    testkit::RunResult tool(const std::vector<std::string> &argv)
    {
        // The tool is pointed at the private server and gets fifteen seconds.
        return testkit::run(argv, {{"DISPLAY", server.display()}}, "", 15000);
    }

    // A window of a connection of its own that is killed with it: never
    // touched again from that connection (the connection is left open).
    Window doomedWindow(const char *name)
    {
        Display *d = XOpenDisplay(server.display().c_str());
        if (!d)
            return None;
        // No WM_PROTOCOLS is set on it, so a request to close it cannot be passed on as
        // WM_DELETE_WINDOW. Killing the client is what remains, and that takes the whole
        // connection, which is why it must not be the test's own.
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
        XStoreName(d, w, name);
        XMapWindow(d, w);
        // The map request has to be at the server before this returns, since nothing flushes this
        // connection afterwards.
        XSync(d, False);
        return w;
    }

    // Waits up to five seconds for the server to stop knowing the window. Probing a destroyed
    // window raises a BadWindow error, so this needs an error handler that does not end the
    // process.
    bool waitGone(Window w)
    {
        return testkit::waitFor(
            [&] {
                XWindowAttributes a;
                return !XGetWindowAttributes(dpy, w, &a);
            },
            5000);
    }

    // Asks the shell, whose "command -v" succeeds for a program found on the path. The name goes
    // into the command line as it is, so pass a bare program name.
    static bool installed(const char *program)
    {
        std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
        return system(command.c_str()) == 0;
    }
};

// Checks the root properties of a manager that has no clients yet, then stops it and checks that
// they are gone. Left behind, they would tell a pager that a manager is still there.
TEST_F(NetWm, RootAdvertisesTheHintsAndTakesThemAwayAtExit)
{
    ASSERT_TRUE(start());
    std::vector<Window> check = windows(root, "_NET_SUPPORTING_WM_CHECK");
    ASSERT_EQ(check.size(), 1u);
    // The root names a window, and that window must name itself in the same property. A client
    // that finds both knows the root's entry is not a leftover from a manager that has ended.
    EXPECT_EQ(windows(check[0], "_NET_SUPPORTING_WM_CHECK"), check);
    EXPECT_EQ(utf8(check[0], "_NET_WM_NAME"), "Corvane");

    std::set<std::string> supported = atomNames(root, "_NET_SUPPORTED");
    // Equal counts together with the loop below prove that the two lists are the same. As the set
    // drops repeats, a name listed twice in the manager's table would show up here.
    EXPECT_EQ((int)supported.size(), wNetSupportedCount());
    for (int i = 0; i < wNetSupportedCount(); i++)
        EXPECT_TRUE(supported.count(wNetSupportedName(i))) << wNetSupportedName(i);
    for (const char *name : {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STRUT_PARTIAL",
                             "_NET_ACTIVE_WINDOW", "_NET_WM_MOVERESIZE", "_NET_FRAME_EXTENTS"})
        EXPECT_TRUE(supported.count(name)) << name;
    EXPECT_FALSE(supported.count("_NET_WM_BYPASS_COMPOSITOR"));

    struct RootCase {
        const char *name;
        std::vector<long> want;
    };
    // With no panel there is nothing reserved, so the work area is the whole screen. There is one
    // workspace, so it is a single group of four numbers.
    const RootCase cases[] = {
        {"_NET_NUMBER_OF_DESKTOPS", {1}},       {"_NET_CURRENT_DESKTOP", {0}},
        {"_NET_DESKTOP_GEOMETRY", {1024, 768}}, {"_NET_DESKTOP_VIEWPORT", {0, 0}},
        {"_NET_WORKAREA", {0, 0, 1024, 768}},   {"_NET_SHOWING_DESKTOP", {0}},
    };
    for (const RootCase &c : cases)
        EXPECT_EQ(cardinals(root, c.name), c.want) << c.name;
    // The names are each ended by a NUL and the last one is no exception: eleven characters and
    // the NUL make twelve bytes. The length is given because a plain C string would stop before
    // it.
    EXPECT_EQ(utf8(root, "_NET_DESKTOP_NAMES"), std::string("Workspace 1\0", 12));
    EXPECT_EQ(windows(root, "_NET_CLIENT_LIST"), std::vector<Window>{});

    // Zero means the manager ended by itself with success, so the removal below is the work of its
    // normal exit.
    ASSERT_EQ(stopWm(), 0);
    for (const char *name :
         {"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW"})
        EXPECT_FALSE(hasProperty(root, name)) << name;
}

// Follows both lists through managing, raising, lowering, destroying and withdrawing.
// _NET_CLIENT_LIST keeps the order of managing throughout, while the stacking list changes with
// every restack.
TEST_F(NetWm, ClientListsFollowManagingStackingAndGoing)
{
    ASSERT_TRUE(start());
    ClientSpec spec;
    spec.x = 10, spec.y = 10;
    // A position the user gave, so the manager puts the windows at the coordinates of the spec and
    // not where its own placement would.
    spec.normalHints = testkit::sizeHints(USPosition);
    auto a = managed(spec);
    spec.x = 60;
    auto b = managed(spec);
    spec.x = 110;
    auto c = managed(spec);
    std::vector<Window> order = {a->window(), b->window(), c->window()};
    EXPECT_EQ(windows(root, "_NET_CLIENT_LIST"), order);
    // Each new window is put on top of those before it, so for now the stacking order and the
    // order of managing are the same.
    EXPECT_EQ(stacking(), order);

    // A pager raises the first; a restack puts the last at the bottom.
    send(a->window(), "_NET_ACTIVE_WINDOW", {2, 0, 0});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(stacking().back(), a->window());
    EXPECT_EQ(windows(root, "_NET_ACTIVE_WINDOW"), std::vector<Window>{a->window()});
    EXPECT_TRUE(focusIs(a->window()));
    EXPECT_TRUE(stateHas(a->window(), "_NET_WM_STATE_FOCUSED"));
    // The sibling in the second item is 0, so Below is meant against all windows and not one of
    // them: the window goes to the bottom.
    send(c->window(), "_NET_RESTACK_WINDOW", {2, 0, Below});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(stacking().front(), c->window());
    // Every window it writes on a managed client.
    for (const char *name :
         {"_NET_WM_DESKTOP", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_STATE"})
        EXPECT_TRUE(hasProperty(b->window(), name)) << name;
    // The order is left, right, top, bottom. The left side is the one-pixel border, and the top is
    // that border plus the title bar.
    std::vector<long> extents = cardinals(b->window(), "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_EQ(extents[0], 1);
    EXPECT_EQ(extents[2], 1 + testkit::titleHeightOf(dpy, b->window()));

    b->destroy();
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    order = {a->window(), c->window()};
    EXPECT_EQ(windows(root, "_NET_CLIENT_LIST"), order);
    // Only the count is compared, because the restack above left c below a, which is not the order
    // of managing.
    EXPECT_EQ(stacking().size(), 2u);

    // Withdrawn: the properties the window manager wrote go with it.
    a->withdraw();
    // The withdrawn window must be a child of the root again before its properties are read. They
    // are removed while the manager lets go of it, so reading earlier could still find them.
    ASSERT_TRUE(testkit::waitOnRoot(dpy, a->window()));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_FALSE(hasProperty(a->window(), "_NET_WM_STATE"));
    EXPECT_FALSE(hasProperty(a->window(), "_NET_WM_DESKTOP"));
    // The window still exists, but a client that has withdrawn is no longer listed.
    EXPECT_EQ(windows(root, "_NET_CLIENT_LIST"), std::vector<Window>{c->window()});
}

// The windows found mapped at start are taken over while the server is
// held: the two lists are written for all of them at once, not rewritten
// for each window taken (which made the take-over quadratic). The test
// kit's barriers write them too, a few times whatever the windows.
TEST_F(NetWm, WindowsFoundAtStartAreNotListedOneByOne)
{
    // Large enough to tell one write per window from a few writes for all: rewriting the list for
    // each window would give at least thirty.
    const int count = 30;
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<Window> order;
    for (int i = 0; i < count; i++) {
        ClientSpec spec;
        spec.x = 10 + 20 * i, spec.y = 20 + 10 * i;
        clients.push_back(mapClient(spec));
        order.push_back(clients.back()->window());
    }
    // A connection of its own, so its event queue holds the root's property changes and is not
    // emptied by the helpers that work on dpy.
    Display *watch = server.open();
    ASSERT_NE(watch, nullptr);
    XSelectInput(watch, DefaultRootWindow(watch), PropertyChangeMask);
    // The event selection has to be in force at the server before the manager starts. Otherwise
    // the first writes would be missed and the count come out too low.
    XSync(watch, False);

    ASSERT_TRUE(start());
    for (auto &c : clients)
        ASSERT_TRUE(testkit::waitManaged(*c));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // The windows were made and mapped in this order, so the server's stacking, bottom to top, is
    // the same, and taking them over must not change it.
    EXPECT_EQ(windows(root, "_NET_CLIENT_LIST"), order);
    EXPECT_EQ(stacking(), order);

    const Atom list = XInternAtom(watch, "_NET_CLIENT_LIST", False);
    const Atom stack = XInternAtom(watch, "_NET_CLIENT_LIST_STACKING", False);
    int listWrites = 0, stackWrites = 0;
    // After this round trip the events of all earlier writes are in the queue, so XPending counts
    // them to the end.
    XSync(watch, False);
    while (XPending(watch)) {
        XEvent e;
        XNextEvent(watch, &e);
        // A removed property also sends a PropertyNotify, with the state PropertyDelete. Only
        // writes count.
        if (e.type != PropertyNotify || e.xproperty.state != PropertyNewValue)
            continue;
        // The comparison is 0 or 1, so it adds one for a write of this property and nothing for
        // others.
        listWrites += e.xproperty.atom == list;
        stackWrites += e.xproperty.atom == stack;
    }
    XCloseDisplay(watch);
    EXPECT_LT(listWrites, count);
    EXPECT_LT(stackWrites, count);
}

namespace {

// Counts the writes of the two client lists on the root, seen by a
// connection of its own as property changes.
struct ListWrites {
    int clients = 0, stacking = 0;
};

// Empties the queue of the watching connection, so a call counts the writes since the one before
// it. The connection must have selected PropertyChangeMask on the root beforehand.
ListWrites takeListWrites(Display *watch)
{
    const Atom list = XInternAtom(watch, "_NET_CLIENT_LIST", False);
    const Atom stack = XInternAtom(watch, "_NET_CLIENT_LIST_STACKING", False);
    ListWrites seen;
    XSync(watch, False);
    while (XPending(watch)) {
        XEvent e;
        XNextEvent(watch, &e);
        if (e.type != PropertyNotify || e.xproperty.state != PropertyNewValue)
            continue;
        seen.clients += e.xproperty.atom == list;
        seen.stacking += e.xproperty.atom == stack;
    }
    return seen;
}

} // namespace

// A client maps many windows in one burst, then raises every one of them
// in another order, without waiting in between. Each list names every
// managed window, so writing both for every window managed or raised made
// such a burst quadratic in work and traffic: they are written a few times
// for the whole burst, and hold the final state, the order managed and the
// server's stacking order of the frames.
TEST_F(NetWm, ClientListsAreWrittenOnceForABurst)
{
    ASSERT_TRUE(start());
    Display *watch = server.open();
    // A separate connection, so the requests of a burst go out together with no round trip of a
    // helper in between.
    Display *burst = server.open();
    ASSERT_NE(watch, nullptr);
    ASSERT_NE(burst, nullptr);
    XSelectInput(watch, DefaultRootWindow(watch), PropertyChangeMask);
    XSync(watch, False);

    // The limits at the end are a tenth of this, 30 writes for 300 windows. Writing once for each
    // window would be ten times over.
    const int count = 300;
    std::vector<Window> made;
    for (int i = 0; i < count; i++) {
        // Spreads the windows over the screen: x runs from 10 to 909 and y from 10 to 659. Window
        // 1 is at 47, 33, and window 25 is at 35, 585 because 925 wraps round at 900.
        int x = 10 + (i * 37) % 900, y = 10 + (i * 23) % 650;
        Window w = XCreateSimpleWindow(burst, DefaultRootWindow(burst), x, y, 80, 50, 0, 0, 0);
        XSizeHints hints = testkit::sizeHints(USPosition);
        hints.x = x, hints.y = y;
        // Set before the map request, so the hints are there when the manager reads them to place
        // the window.
        XSetWMNormalHints(burst, w, &hints);
        XMapWindow(burst, w);
        made.push_back(w);
    }
    XSync(burst, False);
    for (Window w : made)
        ASSERT_TRUE(testkit::waitManaged(dpy, w, 20000)) << wm.err();
    ASSERT_TRUE(testkit::waitWmIdle(dpy, 20000));
    // Takes the writes of the mapping phase and empties the queue. Without this they would be
    // counted as writes of the restacking below.
    ListWrites mapping = takeListWrites(watch);

    // The frames bottom to top, as the server has them, named by client.
    auto serverOrder = [&] {
        // The root's children are frames and not clients, so each client is first traced up to its
        // top-level window. Children of the root that hold none of our windows are passed over.
        std::map<Window, Window> clientOf;
        for (Window w : made)
            clientOf[testkit::topLevelOf(dpy, w)] = w;
        std::vector<Window> order;
        for (Window frame : testkit::rootChildren(dpy))
            if (clientOf.count(frame))
                order.push_back(clientOf[frame]);
        return order;
    };
    EXPECT_EQ(windows(root, "_NET_CLIENT_LIST"), made);
    EXPECT_EQ(stacking(), serverOrder());

    std::vector<Window> raised;
    // 7 and 300 have no common factor, so i * 7 % 300 meets each index once: 0, 7, 14 up to 294,
    // then 1, 8 and so on. The order is thus a true shuffle with no window raised twice.
    for (int i = 0; i < count; i++)
        raised.push_back(made[(size_t)(i * 7 % count)]);
    // The windows are managed, so the server does not raise them itself but passes each request to
    // the window manager, which restacks the frame.
    for (Window w : raised)
        XRaiseWindow(burst, w);
    XSync(burst, False);
    ASSERT_TRUE(testkit::waitWmIdle(dpy, 20000));
    ListWrites restacking = takeListWrites(watch);
    // Each raise puts its window on top, so the last one raised ends topmost and the final order,
    // bottom to top, is the order of raising.
    EXPECT_EQ(serverOrder(), raised);
    EXPECT_EQ(stacking(), raised);
    // Raising changes only the stacking; the order of managing must be as before.
    EXPECT_EQ(windows(root, "_NET_CLIENT_LIST"), made);

    // The barriers themselves manage and drop a few windows, each a
    // change of both lists.
    EXPECT_LT(mapping.clients, count / 10) << mapping.clients;
    EXPECT_LT(mapping.stacking, count / 10) << mapping.stacking;
    EXPECT_LT(restacking.clients, count / 10) << restacking.clients;
    EXPECT_LT(restacking.stacking, count / 10) << restacking.stacking;
    // Puts the counts in the test report, so their size can be followed even while they stay under
    // the limits.
    RecordProperty("mapping_writes", mapping.clients);
    RecordProperty("mapping_stacking_writes", mapping.stacking);
    RecordProperty("restacking_stacking_writes", restacking.stacking);
    XCloseDisplay(burst);
    XCloseDisplay(watch);
}

// While a modal panel asks its question the manager runs a loop of the
// panel's own, which the main loop's writing of the lists never reaches:
// windows mapped meanwhile are listed all the same, by the time the
// manager is idle, not once the question is answered.
TEST_F(NetWm, ClientListsFollowWhileAPanelAsks)
{
    // Binds F8 to the EXIT command of a root menu. That gives the test a key that brings up the
    // question without walking through a menu.
    writeUserDefaults("KVRootMenu", "(Top, (Quit, SHORTCUT, F8, EXIT))");
    ASSERT_TRUE(start());
    // A screen of -1 means the one the pointer is on. The corner is bare root, so the key press
    // does not go to a client.
    XTestFakeMotionEvent(dpy, -1, 2, 2, 0);
    testkit::tapKey(dpy, XK_F8);
    Window panel = None;
    // The assignment inside the condition keeps the window found by the last try, so the panel's
    // id is known once the wait succeeds.
    ASSERT_TRUE(testkit::waitFor([&] {
        return (panel = testkit::viewableOfInstance(dpy, "alertPanel")) != None;
    })) << wm.err();
    ASSERT_TRUE(testkit::waitWmIdle(dpy));

    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<Window> made;
    for (int i = 0; i < 5; i++) {
        ClientSpec spec;
        spec.x = 10 + 40 * i, spec.y = 10;
        spec.normalHints = testkit::sizeHints(USPosition);
        clients.push_back(mapClient(spec));
        made.push_back(clients.back()->window());
    }
    for (auto &c : clients)
        ASSERT_TRUE(testkit::waitManaged(*c));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // The rest of the test means something only while the question is still open, and it must be
    // the same panel and not a new one.
    ASSERT_EQ(testkit::viewableOfInstance(dpy, "alertPanel"), panel) << "the question went";
    // Keeps the windows made here in the order of the given list. Anything else that is listed
    // while the panel is up does not disturb the comparison.
    auto ours = [&](const std::vector<Window> &list) {
        std::vector<Window> out;
        for (Window w : list)
            if (std::find(made.begin(), made.end(), w) != made.end())
                out.push_back(w);
        return out;
    };
    EXPECT_EQ(ours(windows(root, "_NET_CLIENT_LIST")), made);
    EXPECT_EQ(ours(stacking()), made);

    // Cancel, the left one of the two buttons along the bottom.
    std::vector<std::pair<int, Window>> row;
    // The buttons are found by their place, y 144 and height 24 within the panel, since nothing
    // else tells them apart here. Sorting the pairs by x puts the left one first.
    for (Window b : testkit::viewableChildren(dpy, panel)) {
        testkit::Geometry g;
        if (testkit::geometryOf(dpy, b, g) && g.y == 144 && g.height == 24)
            row.push_back({g.x, b});
    }
    std::sort(row.begin(), row.end());
    // If the layout of the panel changes, this stops the test before it clicks on some other
    // child.
    ASSERT_EQ(row.size(), 2u);
    testkit::clickAt(dpy, row[0].second, 10, 10);
    EXPECT_TRUE(
        testkit::waitFor([&] { return testkit::windowsOfInstance(dpy, "alertPanel").empty(); }));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // Cancelling has to leave the manager running, as the question was whether to exit.
    EXPECT_TRUE(wm.running());
    // Compared without the filter this time: with the panel gone, nothing but the five windows may
    // be left in the list.
    EXPECT_EQ(windows(root, "_NET_CLIENT_LIST"), made);
}

// One window and a chain of pager messages. Each step starts from the state the one before left,
// so the steps cannot be reordered or run alone.
TEST_F(NetWm, DesktopMessagesOfAPager)
{
    ASSERT_TRUE(start());
    ClientSpec spec;
    auto w = managed(spec);
    struct Step {
        const char *what;
        const char *type;
        std::vector<long> data;
        bool toWindow;
        // What the root and the window must say after the step. Desktops count from 0, so "the
        // third" is 2, and 0xFFFFFFFF stands for all of them.
        long desktops, current, windowDesktop;
        bool windowShown;
    };
    // The last step asks for one desktop but gets two: the window sits on the second, so only the
    // empty ones after it can be removed. A request that the manager ignores repeats the numbers
    // of the row before it.
    const Step steps[] = {
        {"four desktops", "_NET_NUMBER_OF_DESKTOPS", {4}, false, 4, 0, 0, true},
        {"switch to the third", "_NET_CURRENT_DESKTOP", {2, 0}, false, 4, 2, 0, false},
        {"out of range is ignored", "_NET_CURRENT_DESKTOP", {99, 0}, false, 4, 2, 0, false},
        {"negative is ignored", "_NET_CURRENT_DESKTOP", {-1, 0}, false, 4, 2, 0, false},
        {"the window to the third", "_NET_WM_DESKTOP", {2, 2}, true, 4, 2, 2, true},
        {"the window nowhere is ignored", "_NET_WM_DESKTOP", {77, 2}, true, 4, 2, 2, true},
        {"the window everywhere",
         "_NET_WM_DESKTOP",
         {0xFFFFFFFFL, 2},
         true,
         4,
         2,
         0xFFFFFFFFL,
         true},
        {"back to the first, still shown",
         "_NET_CURRENT_DESKTOP",
         {0, 0},
         false,
         4,
         0,
         0xFFFFFFFFL,
         true},
        {"the window to the second alone", "_NET_WM_DESKTOP", {1, 2}, true, 4, 0, 1, false},
        {"no desktops at all is ignored", "_NET_NUMBER_OF_DESKTOPS", {0}, false, 4, 0, 1, false},
        {"a desktop with a window stays", "_NET_NUMBER_OF_DESKTOPS", {1}, false, 2, 0, 1, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        send(s.toWindow ? w->window() : root, s.type, s.data);
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        EXPECT_EQ(cardinals(root, "_NET_NUMBER_OF_DESKTOPS"), std::vector<long>{s.desktops});
        EXPECT_EQ(cardinals(root, "_NET_CURRENT_DESKTOP"), std::vector<long>{s.current});
        EXPECT_EQ(cardinals(w->window(), "_NET_WM_DESKTOP"), std::vector<long>{s.windowDesktop});
        // Looks at the frame, since that is what is unmapped when the window's workspace is not
        // the one shown.
        EXPECT_EQ(testkit::isMapped(dpy, w->frame()), s.windowShown);
        // The work area holds four numbers for each desktop, so it has to be rewritten whenever
        // their number changes: 16 items for four desktops, 8 for two.
        EXPECT_EQ(cardinals(root, "_NET_WORKAREA").size(), (size_t)s.desktops * 4);
    }
    // The window was on every desktop for a while. Sending it to a single one has to end the
    // sticky state as well.
    EXPECT_TRUE(stateHas(w->window(), "_NET_WM_STATE_STICKY") == false);
}

// Here the client itself sets _NET_WM_DESKTOP before mapping, so it is a wish the manager reads
// while taking the window over, not a message.
TEST_F(NetWm, InitialDesktopAndStatesFromTheClient)
{
    ASSERT_TRUE(start());
    send(root, "_NET_NUMBER_OF_DESKTOPS", {3});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    ClientSpec spec;
    spec.raw = {raw32("_NET_WM_DESKTOP", "CARDINAL", {1})};
    // Not waited for at this point. The barriers inside the two managed() calls below come before
    // it is looked at.
    auto onSecond = mapClient(spec);
    spec.raw = {raw32("_NET_WM_DESKTOP", "CARDINAL", {0xFFFFFFFFL})};
    auto everywhere = managed(spec);
    // There are three desktops, so 40 is not valid. The window comes up on the current one, and
    // the number of desktops must not grow to make room for it.
    spec.raw = {raw32("_NET_WM_DESKTOP", "CARDINAL", {40})};
    auto outOfRange = managed(spec);
    EXPECT_EQ(cardinals(onSecond->window(), "_NET_WM_DESKTOP"), std::vector<long>{1});
    EXPECT_FALSE(testkit::isMapped(dpy, onSecond->frame()));
    EXPECT_TRUE(stateHas(everywhere->window(), "_NET_WM_STATE_STICKY"));
    EXPECT_EQ(cardinals(outOfRange->window(), "_NET_WM_DESKTOP"), std::vector<long>{0});
    EXPECT_EQ(cardinals(root, "_NET_NUMBER_OF_DESKTOPS"), std::vector<long>{3});
}

// For each window type the frame, its extents, the sticky state and the desktop are compared with
// a table. Two desktops exist so that being on all of them differs from being on the only one.
TEST_F(NetWm, WindowTypesDecideFramesLevelsAndWorkspaces)
{
    ASSERT_TRUE(start());
    send(root, "_NET_NUMBER_OF_DESKTOPS", {2});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    struct Case {
        const char *type;
        bool transient, fixedSize;
        bool bare;      // no title bar and no border
        bool resizebar; // has a resize bar (when not bare)
        bool everywhere;
        bool centred;
    };
    // The dialog type comes twice: with a fixed size it gets no resize bar, and with a free one it
    // does. The types without a frame are not all on every desktop; the splash and the popup menu
    // stay on the current one.
    const Case cases[] = {
        {"_NET_WM_WINDOW_TYPE_NORMAL", false, false, false, true, false, false},
        {"_NET_WM_WINDOW_TYPE_DESKTOP", false, false, true, false, true, false},
        {"_NET_WM_WINDOW_TYPE_DOCK", false, false, true, false, true, false},
        {"_NET_WM_WINDOW_TYPE_SPLASH", false, false, true, false, false, true},
        {"_NET_WM_WINDOW_TYPE_DIALOG", true, true, false, false, false, false},
        {"_NET_WM_WINDOW_TYPE_DIALOG", true, false, false, true, false, false},
        {"_NET_WM_WINDOW_TYPE_UTILITY", false, false, false, true, false, false},
        {"_NET_WM_WINDOW_TYPE_TOOLBAR", false, false, false, true, false, false},
        {"_NET_WM_WINDOW_TYPE_MENU", false, false, false, true, false, false},
        {"_NET_WM_WINDOW_TYPE_NOTIFICATION", false, false, true, false, true, false},
        {"_NET_WM_WINDOW_TYPE_POPUP_MENU", false, false, true, false, false, false},
    };
    ClientSpec ownerSpec;
    auto owner = managed(ownerSpec);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.fixedSize ? " fixed" : ""));
        ClientSpec spec;
        spec.x = 30, spec.y = 40;
        spec.width = 200, spec.height = 100;
        // A position from the program, not the user. The splash shows that the type can override
        // it, while the other frameless windows keep it.
        XSizeHints hints = testkit::sizeHints(PPosition);
        if (c.fixedSize) {
            // Equal minimum and maximum sizes are how a client says it cannot be resized.
            hints.flags |= PMinSize | PMaxSize;
            hints.min_width = hints.max_width = 200;
            hints.min_height = hints.max_height = 100;
        }
        spec.normalHints = hints;
        if (c.transient)
            spec.transientFor = owner->window();
        spec.raw = {raw32("_NET_WM_WINDOW_TYPE", "ATOM", {(long)atom(c.type)})};
        auto w = managed(spec);
        Geometry frame;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, w->window(), frame));
        Geometry inside = clientRect(w->window());
        if (c.bare) {
            // Without a border and title the frame has exactly the client's size, so the client
            // fills it.
            EXPECT_EQ(frame.border, 0u);
            EXPECT_EQ(frame.width, 200u);
            EXPECT_EQ(frame.height, 100u);
            EXPECT_EQ(cardinals(w->window(), "_NET_FRAME_EXTENTS"),
                      (std::vector<long>{0, 0, 0, 0}));
            if (c.centred) {
                // The middle of the 1024x768 screen: 412 across and 334 down for a window of
                // 200x100. The 30, 40 asked for is not used.
                EXPECT_EQ(inside.x, (1024 - 200) / 2);
                EXPECT_EQ(inside.y, (768 - 100) / 2);
            } else {
                EXPECT_EQ(inside.x, 30);
                EXPECT_EQ(inside.y, 40);
            }
        } else {
            EXPECT_EQ(frame.border, 1u);
            EXPECT_GT(testkit::titleHeightOf(dpy, w->window()), 0);
            std::vector<long> extents = cardinals(w->window(), "_NET_FRAME_EXTENTS");
            ASSERT_EQ(extents.size(), 4u);
            // The fourth extent is the bottom. It is 1 with just the border, so anything greater
            // means there is a resize bar below the client.
            EXPECT_EQ(extents[3] > 1, c.resizebar);
        }
        EXPECT_EQ(stateHas(w->window(), "_NET_WM_STATE_STICKY"), c.everywhere);
        EXPECT_EQ(cardinals(w->window(), "_NET_WM_DESKTOP"),
                  std::vector<long>{c.everywhere ? 0xFFFFFFFFL : 0});
    }
}

// Levels hold against raising: the desktop stays lowest and the dock highest whatever is activated
// between them. The second half moves a normal window between levels with the state messages.
TEST_F(NetWm, DockStaysAboveAndDesktopBelowNormalWindows)
{
    ASSERT_TRUE(start());
    ClientSpec spec;
    spec.normalHints = testkit::sizeHints(PPosition);
    spec.raw = {raw32("_NET_WM_WINDOW_TYPE", "ATOM", {(long)atom("_NET_WM_WINDOW_TYPE_DESKTOP")})};
    spec.width = 1024, spec.height = 768;
    auto desktop = managed(spec);
    spec.width = 1024, spec.height = 30;
    spec.raw = {raw32("_NET_WM_WINDOW_TYPE", "ATOM", {(long)atom("_NET_WM_WINDOW_TYPE_DOCK")})};
    auto dock = managed(spec);
    ClientSpec plain;
    auto normal = managed(plain);
    // The user raises the desktop and the normal window; neither passes
    // the dock, and the desktop stays at the bottom.
    send(desktop->window(), "_NET_ACTIVE_WINDOW", {2, 0, 0});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    send(normal->window(), "_NET_ACTIVE_WINDOW", {2, 0, 0});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // Bottom to top. The activations ran in the order desktop, normal, so without levels the dock,
    // raised by neither, would be at the bottom.
    std::vector<Window> order = {desktop->window(), normal->window(), dock->window()};
    EXPECT_EQ(stacking(), order);
    // Above and below on a normal window.
    setState(normal->window(), 1, "_NET_WM_STATE_BELOW");
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_TRUE(stateHas(normal->window(), "_NET_WM_STATE_BELOW"));
    setState(normal->window(), 1, "_NET_WM_STATE_ABOVE");
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_TRUE(stateHas(normal->window(), "_NET_WM_STATE_ABOVE"));
    // Above and below exclude each other, so adding one has to remove the other and not leave both
    // in the property.
    EXPECT_FALSE(stateHas(normal->window(), "_NET_WM_STATE_BELOW"));
    ClientSpec later;
    auto newer = managed(later);
    send(newer->window(), "_NET_ACTIVE_WINDOW", {2, 0, 0});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    std::vector<Window> now = stacking();
    // The index in the stacking list, where a greater one is nearer the top.
    auto pos = [&](Window w) { return std::find(now.begin(), now.end(), w) - now.begin(); };
    // The newer window was activated last and would be on top if both were on the same level.
    EXPECT_GT(pos(normal->window()), pos(newer->window()));
}

// Sends state changes one after the other to a single window and checks the property after each.
// The steps build on each other, and the states they set stay until a later step clears them.
TEST_F(NetWm, StatesByMessageAddRemoveAndToggle)
{
    ASSERT_TRUE(start());
    ClientSpec spec;
    spec.x = 100, spec.y = 100;
    spec.normalHints = testkit::sizeHints(USPosition);
    auto w = managed(spec);
    Window c = w->window();
    // Maximizing and shading change the size of the frame. Once both are undone the client must be
    // where it was, and the end of the test checks that against this.
    Geometry before = clientRect(c);
    struct Step {
        const char *what;
        long action;
        const char *first, *second;
        // Names that must be in the property after the step and names that must not. States in
        // neither list are not looked at.
        std::vector<const char *> set, clear;
    };
    // The last row relies on the modal state set two rows earlier: action 7 is none of remove, add
    // and toggle, so the state has to survive. In the row before it only the hidden state is
    // checked, since the window may rightly be focused.
    const Step steps[] = {
        {"maximize both in one message",
         1,
         "_NET_WM_STATE_MAXIMIZED_VERT",
         "_NET_WM_STATE_MAXIMIZED_HORZ",
         {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
         {}},
        {"remove one direction",
         0,
         "_NET_WM_STATE_MAXIMIZED_HORZ",
         nullptr,
         {"_NET_WM_STATE_MAXIMIZED_VERT"},
         {"_NET_WM_STATE_MAXIMIZED_HORZ"}},
        {"toggle the other off",
         2,
         "_NET_WM_STATE_MAXIMIZED_VERT",
         nullptr,
         {},
         {"_NET_WM_STATE_MAXIMIZED_VERT"}},
        {"shade", 1, "_NET_WM_STATE_SHADED", nullptr, {"_NET_WM_STATE_SHADED"}, {}},
        {"toggle shade back", 2, "_NET_WM_STATE_SHADED", nullptr, {}, {"_NET_WM_STATE_SHADED"}},
        {"sticky", 1, "_NET_WM_STATE_STICKY", nullptr, {"_NET_WM_STATE_STICKY"}, {}},
        {"not sticky", 0, "_NET_WM_STATE_STICKY", nullptr, {}, {"_NET_WM_STATE_STICKY"}},
        {"skip taskbar and pager",
         1,
         "_NET_WM_STATE_SKIP_TASKBAR",
         "_NET_WM_STATE_SKIP_PAGER",
         {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"},
         {}},
        {"demands attention",
         1,
         "_NET_WM_STATE_DEMANDS_ATTENTION",
         nullptr,
         {"_NET_WM_STATE_DEMANDS_ATTENTION"},
         {}},
        {"modal", 1, "_NET_WM_STATE_MODAL", nullptr, {"_NET_WM_STATE_MODAL"}, {}},
        {"hidden and focused are the window manager's",
         1,
         "_NET_WM_STATE_HIDDEN",
         "_NET_WM_STATE_FOCUSED",
         {},
         {"_NET_WM_STATE_HIDDEN"}},
        {"an unknown action changes nothing",
         7,
         "_NET_WM_STATE_MODAL",
         nullptr,
         {"_NET_WM_STATE_MODAL"},
         {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        setState(c, s.action, s.first, s.second);
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        for (const char *name : s.set)
            EXPECT_TRUE(stateHas(c, name)) << name;
        for (const char *name : s.clear)
            EXPECT_FALSE(stateHas(c, name)) << name;
    }
    Geometry after = clientRect(c);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
}

// Takes a window into full screen over a panel, moves the focus away and back out again, and
// checks that geometry and frame return. Full screen is above the panel only while the window has
// the focus.
TEST_F(NetWm, FullScreenCoversTheScreenAboveAllAndComesBack)
{
    ASSERT_TRUE(start());
    ClientSpec panelSpec;
    panelSpec.normalHints = testkit::sizeHints(PPosition);
    // 738 + 30 = 768, so the panel lies along the bottom edge, and its strut reserves the same 30
    // pixels over the whole width.
    panelSpec.y = 738, panelSpec.width = 1024, panelSpec.height = 30;
    panelSpec.raw = {
        raw32("_NET_WM_WINDOW_TYPE", "ATOM", {(long)atom("_NET_WM_WINDOW_TYPE_DOCK")}),
        raw32("_NET_WM_STRUT_PARTIAL", "CARDINAL", {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1023})};
    auto panel = managed(panelSpec);
    ClientSpec spec;
    spec.x = 50, spec.y = 60;
    spec.normalHints = testkit::sizeHints(USPosition);
    auto w = managed(spec);
    Window c = w->window();
    Geometry before = clientRect(c);
    Geometry frameBefore;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c, frameBefore));

    send(c, "_NET_ACTIVE_WINDOW", {2, 0, 0});
    // No wait between the two messages: they are handled in the order sent, so the window has been
    // activated when it goes to full screen.
    setState(c, 1, "_NET_WM_STATE_FULLSCREEN");
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    Geometry full = clientRect(c);
    EXPECT_EQ(full.x, 0);
    EXPECT_EQ(full.y, 0);
    EXPECT_EQ(full.width, 1024u);
    EXPECT_EQ(full.height, 768u);
    Geometry frame;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c, frame));
    // Border and title are dropped, for with them the client itself could not fill the screen. The
    // extents have to say so too, or the client would compute its place wrongly.
    EXPECT_EQ(frame.border, 0u);
    EXPECT_EQ(cardinals(c, "_NET_FRAME_EXTENTS"), (std::vector<long>{0, 0, 0, 0}));
    EXPECT_TRUE(stateHas(c, "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_EQ(stacking().back(), c); // above the panel while focused
    // A configure request does not take it out of full screen.
    w->configure(10, 10, 100, 100);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(clientRect(c).width, 1024u);

    // Another window focused: the panel is above it again.
    ClientSpec otherSpec;
    // Mapping another window is not enough for what follows; the message after it makes sure that
    // this one takes the focus.
    auto other = managed(otherSpec);
    send(other->window(), "_NET_ACTIVE_WINDOW", {2, 0, 0});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    std::vector<Window> order = stacking();
    auto pos = [&](Window x) { return std::find(order.begin(), order.end(), x) - order.begin(); };
    EXPECT_GT(pos(panel->window()), pos(c));

    // Toggled and not removed: the window is still in full screen although it has lost the focus,
    // so the toggle has to turn it off.
    setState(c, 2, "_NET_WM_STATE_FULLSCREEN");
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    Geometry back = clientRect(c);
    EXPECT_EQ(back.x, before.x);
    EXPECT_EQ(back.y, before.y);
    EXPECT_EQ(back.width, before.width);
    EXPECT_EQ(back.height, before.height);
    Geometry frameBack;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c, frameBack));
    // The decorations are rebuilt, not just the size. The frame's full height, title included,
    // equals the one before.
    EXPECT_EQ(frameBack.border, 1u);
    EXPECT_EQ(frameBack.height, frameBefore.height);
    EXPECT_FALSE(stateHas(c, "_NET_WM_STATE_FULLSCREEN"));

    // Asked for before mapping.
    ClientSpec fullSpec;
    // A state property already there when the window is mapped is the client's wish, and the
    // manager has to act on it while taking the window over.
    fullSpec.raw = {raw32("_NET_WM_STATE", "ATOM", {(long)atom("_NET_WM_STATE_FULLSCREEN")})};
    auto startsFull = managed(fullSpec);
    Geometry g = clientRect(startsFull->window());
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.width, 1024u);
    EXPECT_EQ(g.height, 768u);
}

// A dock with a strut at the top must push placement, maximizing and the published work area down.
// Changing and removing the strut must be followed without a restart.
TEST_F(NetWm, StrutsKeepPlacementMaximizeAndTheWorkareaOutOfThePanel)
{
    ASSERT_TRUE(start("{WindowPlacement = smart;}"));
    ClientSpec panelSpec;
    panelSpec.normalHints = testkit::sizeHints(PPosition);
    panelSpec.width = 1024, panelSpec.height = 40;
    // The third item reserves 40 at the top, and the ninth and tenth are its range along that
    // edge, 0 to 1023.
    panelSpec.raw = {
        raw32("_NET_WM_WINDOW_TYPE", "ATOM", {(long)atom("_NET_WM_WINDOW_TYPE_DOCK")}),
        raw32("_NET_WM_STRUT_PARTIAL", "CARDINAL", {0, 0, 40, 0, 0, 0, 0, 0, 0, 1023, 0, 0})};
    auto panel = managed(panelSpec);
    // Starts 40 down and is 768 - 40 = 728 high.
    EXPECT_EQ(cardinals(root, "_NET_WORKAREA"), (std::vector<long>{0, 40, 1024, 728}));

    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ClientSpec spec;
        auto w = managed(spec);
        Geometry frame;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, w->window(), frame));
        EXPECT_GE(frame.y, 40);
        setState(w->window(), 1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, w->window(), frame));
        EXPECT_EQ(frame.y, 40);
        // The frame's height does not include its border, so the 1-pixel border above and below
        // adds 2. The lower edge may not pass the screen, and may stop up to 8 pixels short of it.
        EXPECT_LE(frame.y + (int)frame.height + 2, 768);
        EXPECT_GE(frame.y + (int)frame.height + 2, 760);
    }

    // The strut changes while mapped; then the panel goes.
    panel->setProperty(raw32("_NET_WM_STRUT", "CARDINAL", {0, 0, 0, 0}));
    // The old four-item strut is zeroed and the partial one now reserves 100 at the left, over
    // rows 0 to 767.
    panel->setProperty(
        raw32("_NET_WM_STRUT_PARTIAL", "CARDINAL", {100, 0, 0, 0, 0, 767, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // The reserve at the top has to go when the one at the left comes: x is 100, the width is 1024
    // - 100 = 924 and the height is full again.
    EXPECT_EQ(cardinals(root, "_NET_WORKAREA"), (std::vector<long>{100, 0, 924, 768}));
    panel->destroy();
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // A destroyed window cannot say that its strut is gone, so the manager has to work the area
    // out anew when the window goes.
    EXPECT_EQ(cardinals(root, "_NET_WORKAREA"), (std::vector<long>{0, 0, 1024, 768}));
}

// Two windows with user times 5000 and 1000. A request that an application makes for the older one
// succeeds only with a time newer than the focused window's; pagers and clients that name no
// source get what they ask for.
TEST_F(NetWm, ActivationFromAnApplicationMayNotStealTheFocus)
{
    ASSERT_TRUE(start());
    ClientSpec spec;
    spec.raw = {raw32("_NET_WM_USER_TIME", "CARDINAL", {5000})};
    auto focused = managed(spec);
    spec.raw = {raw32("_NET_WM_USER_TIME", "CARDINAL", {1000})};
    auto older = managed(spec);
    send(focused->window(), "_NET_ACTIVE_WINDOW", {2, 0, 0});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    ASSERT_TRUE(focusIs(focused->window()));

    struct Case {
        const char *what;
        // The source is 1 for an application, 2 for a pager and 0 for a client that does not say.
        long source, time;
        bool getsFocus;
    };
    // Against the focused window's 5000, a time of 2000 loses and 6000 wins. With a time of 0 the
    // window's own 1000 is used, and that loses. The pager's 10 is older still and does not
    // matter.
    const Case cases[] = {
        {"an application with an older time", 1, 2000, false},
        {"an application with no time, its window older", 1, 0, false},
        {"an application with a newer time", 1, 6000, true},
        {"a pager always", 2, 10, true},
        {"an old client without a source", 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Gives the focus back first, so each case starts with the same window focused whatever
        // the last one did.
        send(focused->window(), "_NET_ACTIVE_WINDOW", {2, 0, 0});
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        send(older->window(), "_NET_ACTIVE_WINDOW", {c.source, c.time, (long)focused->window()});
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        EXPECT_EQ(focusIs(older->window()), c.getsFocus);
        // A refused request is not lost: the window is marked as wanting attention. One that gets
        // the focus must not keep the mark from an earlier refusal.
        EXPECT_EQ(stateHas(older->window(), "_NET_WM_STATE_DEMANDS_ATTENTION"), !c.getsFocus);
        EXPECT_EQ(windows(root, "_NET_ACTIVE_WINDOW"),
                  std::vector<Window>{c.getsFocus ? older->window() : focused->window()});
    }
}

// Four messages in turn: closing with and without the delete protocol, moving and resizing with
// the message's own gravity, and asking for frame extents before there is a frame.
TEST_F(NetWm, CloseMoveResizeAndFrameExtentsMessages)
{
    ASSERT_TRUE(start());
    // Closing: the protocol where the client takes it, else the kill.
    Display *other = XOpenDisplay(server.display().c_str());
    // The polite client lives on a connection of its own. Were it killed by mistake, the test's
    // main connection would survive to report it.
    ASSERT_NE(other, nullptr);
    ClientSpec polite;
    polite.protocols = {"WM_DELETE_WINDOW"};
    auto withDeletePtr = std::make_unique<TestClient>(other, polite);
    TestClient &withDelete = *withDeletePtr;
    withDelete.map();
    XSync(other, False);
    ASSERT_TRUE(testkit::waitManaged(dpy, withDelete.window()));
    // Here the time comes first and the source second, the other way round than in the activation
    // message.
    send(withDelete.window(), "_NET_CLOSE_WINDOW", {0, 2});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    bool asked = testkit::waitFor(
        [&] {
            // Looks through all events waiting on that connection, since map and configure events
            // may come before the request. The protocol's atom is in the first data item.
            while (XPending(other)) {
                XEvent ev;
                XNextEvent(other, &ev);
                if (ev.type == ClientMessage &&
                    (Atom)ev.xclient.data.l[0] == XInternAtom(other, "WM_DELETE_WINDOW", False))
                    return true;
            }
            return false;
        },
        5000);
    EXPECT_TRUE(asked);
    // The client hears the request but does nothing about it, so it must still be managed. The
    // manager may not kill a client that takes the protocol.
    EXPECT_TRUE(testkit::isManaged(dpy, withDelete.window()));

    Window gone = doomedWindow("no delete protocol");
    ASSERT_TRUE(testkit::waitManaged(dpy, gone));
    send(gone, "_NET_CLOSE_WINDOW", {0, 2});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_TRUE(waitGone(gone));
    // The client object goes before the connection it was made on is closed.
    withDeletePtr.reset();
    XCloseDisplay(other);

    // Moving and resizing with a gravity of the message's own.
    ClientSpec spec;
    spec.x = 10, spec.y = 10;
    spec.normalHints = testkit::sizeHints(USPosition);
    auto w = managed(spec);
    struct Case {
        const char *what;
        // The low byte is the gravity, bits 8 to 11 say which of x, y, width and height are given,
        // and the bits from 12 up are the source. The first row thus sets x and y only, for a
        // pager.
        long flags, x, y, width, height;
        int wantX, wantY;
        unsigned wantW, wantH;
    };
    Geometry start0 = clientRect(w->window());
    int title = testkit::titleHeightOf(dpy, w->window());
    // Each row starts from the geometry the one before left. Fields whose flag is not set hold 0
    // and must have no effect: the size-only row keeps 300, 200. With static gravity the client
    // itself lands on the point, with north-west its title bar is allowed for and y grows by the
    // title's height.
    const Case cases[] = {
        {"position only, static gravity", StaticGravity | (1 << 8) | (1 << 9) | (2 << 12), 300, 200,
         0, 0, 300, 200, start0.width, start0.height},
        {"size only", (1 << 10) | (1 << 11) | (2 << 12), 0, 0, 320, 240, 300, 200, 320, 240},
        {"north-west gravity: the client at the place, the title above",
         NorthWestGravity | (1 << 8) | (1 << 9), 100, 100, 0, 0, 100, 100 + title, 320, 240},
        {"a size of zero is ignored", (1 << 10) | (1 << 11), 0, 0, 0, 0, 100, 100 + title, 320,
         240},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        send(w->window(), "_NET_MOVERESIZE_WINDOW", {c.flags, c.x, c.y, c.width, c.height});
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        Geometry g = clientRect(w->window());
        EXPECT_EQ(g.x, c.wantX);
        EXPECT_EQ(g.y, c.wantY);
        EXPECT_EQ(g.width, c.wantW);
        EXPECT_EQ(g.height, c.wantH);
    }

    // Frame extents asked for before mapping.
    ClientSpec unmapped;
    // Created but never mapped, so there is no frame to measure and the manager has to work out
    // the extents it would give.
    TestClient asking(dpy, unmapped);
    send(asking.window(), "_NET_REQUEST_FRAME_EXTENTS", {});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    std::vector<long> extents = cardinals(asking.window(), "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_EQ(extents[0], 1);
    EXPECT_EQ(extents[2], 1 + title);
    // More than the border alone, so the answer counts a resize bar at the bottom.
    EXPECT_GT(extents[3], 1);
}

// Moves and resizes that the client asks for itself, driven with fake pointer and key events. The
// manager runs a loop of its own during each, so every part has to end the loop before it may wait
// for the manager to be idle.
TEST_F(NetWm, ClientStartedMoveAndResizeByPointerAndKeyboard)
{
    // With opaque moves the window itself follows the pointer, so a move can be watched in its
    // geometry. A resize draws an outline only, and there the window with the size display is the
    // sign that the loop runs.
    ASSERT_TRUE(start("{OpaqueMove = YES; ResizeDisplay = center;}"));
    ClientSpec spec;
    spec.x = 200, spec.y = 200;
    spec.normalHints = testkit::sizeHints(USPosition);
    auto w = managed(spec);
    Window c = w->window();
    send(c, "_NET_ACTIVE_WINDOW", {2, 0, 0});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // The outline loops hold the server: the test's own requests go on.
    XTestGrabControl(dpy, True);
    // Where the pointer was last put. Kept here so that steps can be relative without asking the
    // server for the position.
    int px = 0, py = 0;
    auto moveTo = [&](int x, int y) {
        px = x, py = y;
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
        XSync(dpy, False);
    };
    // Press and release together, as one stroke.
    auto key = [&](KeySym sym) {
        KeyCode code = XKeysymToKeycode(dpy, sym);
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        XSync(dpy, False);
    };
    // The loops hold the window manager until they end, so the idle
    // barrier waits until after: while a loop runs, the pointer (or the
    // keys) are moved step by step until the window follows.
    auto dragUntil = [&](int dx, int dy, const std::function<bool()> &followed) {
        // Each try moves the pointer one more step and then tests. A single jump could come before
        // the loop has started and be lost, while steps go on until one is seen, or for five
        // seconds.
        return testkit::waitFor(
            [&] {
                moveTo(px + dx, py + dy);
                return followed();
            },
            5000);
    };

    struct DragCase {
        const char *what;
        // The codes of the message: 3 is the right edge, 4 the bottom-right corner, 5 the bottom
        // edge and 8 a move. Further down 9 and 10 are resize and move by keyboard, and 11
        // cancels.
        long direction;
        double fx, fy; // where in the client the press is, as fractions
        int dx, dy;    // each step of the pointer
        // Which parts of the geometry must change. Those not named must stay, so a drag of the
        // right edge may not change the height although the pointer also moves down.
        bool moves, widens, heightens;
    };
    const DragCase drags[] = {
        {"a move from the client's own title", 8, 0.2, 0.1, 4, 3, true, false, false},
        {"the bottom-right corner", 4, 0.98, 0.98, 4, 2, false, true, true},
        {"the right edge alone", 3, 0.98, 0.5, 4, 3, false, true, false},
        {"the bottom edge alone", 5, 0.5, 0.98, 3, 4, false, false, true},
    };
    // Makes the map events of the root's children arrive on this connection, which the resize case
    // waits for.
    XSelectInput(dpy, root, SubstructureNotifyMask);
    for (const DragCase &d : drags) {
        SCOPED_TRACE(d.what);
        Geometry g0 = clientRect(c);
        moveTo(g0.x + (int)(g0.width * d.fx), g0.y + (int)(g0.height * d.fy));
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XSync(dpy, False);
        // The message names the pointer's place on the root, the direction, button 1 and an
        // application as source. The button is already down, as it would be when a client starts a
        // drag.
        send(c, "_NET_WM_MOVERESIZE", {px, py, d.direction, 1, 1});
        bool followed;
        if (d.moves) {
            // The move's steps are 4 across and 3 down, so it takes several of them to pass both
            // limits. One early step alone does not end the wait.
            followed = dragUntil(d.dx, d.dy, [&] {
                Geometry g = clientRect(c);
                return g.x > g0.x + 10 && g.y > g0.y + 5;
            });
        } else {
            /* A resize holds the server while it draws its outline, and a
             * round trip made then can wait for ever on a loaded server
             * even from a client exempt from grabs: the steps go out
             * without one, and the geometry display's map, an event that
             * needs no request, tells that the loop runs. */
            int startX = px;
            // Stays true once the size display has been seen. Its map event comes once, but the
            // pointer may still have steps to go.
            bool shown = false;
            followed = testkit::waitFor(
                [&] {
                    px += d.dx, py += d.dy;
                    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), px, py, 0);
                    XFlush(dpy);
                    XEvent ev;
                    // Takes only events that have arrived, without asking the server for anything.
                    // Override-redirect leaves out ordinary clients and keeps windows like the
                    // size display.
                    while (XCheckTypedEvent(dpy, MapNotify, &ev))
                        if (ev.xmap.override_redirect)
                            shown = true;
                    // All the resize steps go to the right, so x measures the progress: five steps
                    // of 4 or six steps of 3 pass 16 pixels.
                    return shown && px > startX + 16;
                },
                5000);
        }
        // The release ends the loop. Only after it can the manager become idle, so the wait has to
        // come after this.
        XTestFakeButtonEvent(dpy, 1, False, 0);
        XSync(dpy, False);
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        EXPECT_TRUE(followed);
        Geometry g1 = clientRect(c);
        EXPECT_EQ(g1.x != g0.x, d.moves);
        EXPECT_EQ(g1.y != g0.y, d.moves);
        EXPECT_EQ(g1.width > g0.width, d.widens);
        EXPECT_EQ(g1.height > g0.height, d.heightens);
        // After the release the pointer moves nothing.
        moveTo(px + 30, py + 30);
        // Another 30 pixels each way with the button up. If the loop were still running, the
        // window would go along.
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        Geometry g2 = clientRect(c);
        EXPECT_EQ(g2.x, g1.x);
        EXPECT_EQ(g2.width, g1.width);
    }

    // A move asked for after the button went up ends at once.
    Geometry still = clientRect(c);
    // The button in the message is 1, but it is not held down. A loop started now would wait for a
    // release that never comes.
    send(c, "_NET_WM_MOVERESIZE", {0, 0, 8, 1, 1});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    moveTo(10, 10);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(clientRect(c).x, still.x);

    // A cancel from the client ends a loop at once.
    moveTo(still.x + 20, still.y + 10);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XSync(dpy, False);
    send(c, "_NET_WM_MOVERESIZE", {px, py, 8, 1, 1});
    // Proves that the move was under way before it is cancelled; a cancel sent too early would
    // pass without testing anything.
    EXPECT_TRUE(dragUntil(3, 0, [&] { return clientRect(c).x > still.x + 6; }));
    send(c, "_NET_WM_MOVERESIZE", {0, 0, 11, 1, 1});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // Where the window is after the cancel is taken as it stands. What is tested is that it stays
    // there while the button is still down and the pointer moves on.
    Geometry cancelled = clientRect(c);
    moveTo(px + 40, py);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(clientRect(c).x, cancelled.x);
    // Lets go of the button, so the keyboard cases start with none held.
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XSync(dpy, False);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));

    // By the keyboard: the loop takes the keyboard (the focused client
    // hears of it as a FocusOut of a grab); then each arrow moves or
    // resizes by ten pixels, Return keeps the result and Escape puts the
    // window back.
    auto keyboardTaken = [&] {
        return testkit::waitFor(
            [&] {
                XEvent ev;
                // Focus changes for other reasons are read and thrown away; only one with the mode
                // NotifyGrab tells that the keyboard has been taken.
                while (XCheckTypedWindowEvent(dpy, c, FocusOut, &ev))
                    if (ev.xfocus.mode == NotifyGrab)
                        return true;
                return false;
            },
            5000);
    };
    struct KeyCase {
        const char *what;
        long direction;
        std::vector<KeySym> keys;
        // The expected change of the client's position and size in pixels.
        int dx, dy, dw, dh;
    };
    // An arrow is worth 10 pixels: two to the right and one down move by 20 and 10, one to the
    // right and two down grow the size by 10 and 20. Every row ends with Return or Escape, as the
    // loop would otherwise go on and the idle barrier fail.
    const KeyCase keys[] = {
        {"move right twice and down, kept",
         10,
         {XK_Right, XK_Right, XK_Down, XK_Return},
         20,
         10,
         0,
         0},
        {"resize wider and taller, kept", 9, {XK_Right, XK_Down, XK_Down, XK_Return}, 0, 0, 10, 20},
        {"a move called off", 10, {XK_Left, XK_Up, XK_Escape}, 0, 0, 0, 0},
        {"a resize called off", 9, {XK_Right, XK_Escape}, 0, 0, 0, 0},
    };
    for (const KeyCase &k : keys) {
        SCOPED_TRACE(k.what);
        // The window must have the focus, or it would not be told of the grab that the wait below
        // looks for.
        send(c, "_NET_ACTIVE_WINDOW", {2, 0, 0});
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        XEvent stale;
        // Removes old FocusOut events. One left from the grab of the row before would be taken for
        // the new one, and the keys would be sent too early.
        while (XCheckTypedWindowEvent(dpy, c, FocusOut, &stale)) {
        }
        Geometry before = clientRect(c);
        send(c, "_NET_WM_MOVERESIZE", {0, 0, k.direction, 0, 1});
        // Keys sent before the grab would go to the client and not to the loop, which would then
        // lack its Return or Escape.
        ASSERT_TRUE(keyboardTaken());
        for (KeySym sym : k.keys)
            key(sym);
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        Geometry after = clientRect(c);
        EXPECT_EQ(after.x - before.x, k.dx);
        EXPECT_EQ(after.y - before.y, k.dy);
        EXPECT_EQ((int)after.width - (int)before.width, k.dw);
        EXPECT_EQ((int)after.height - (int)before.height, k.dh);
    }
}

// One window goes through a series of titles, and _NET_WM_VISIBLE_NAME shows which one the manager
// uses. It is there only while the title is cut, so its text, or its absence, tells the source.
TEST_F(NetWm, Utf8TitlesArePreferredAndShortenedTitlesPublished)
{
    ASSERT_TRUE(start());
    // Split after the sharp s for the same reason as in the validator's table: the e that follows
    // would be read as part of the hex escape.
    const std::string utf8Title = "Gr\xc3\xbc\xc3\x9f"
                                  "e aus K\xc3\xb6ln \xe2\x82\xac";
    std::string longTitle;
    // Six bytes and four characters each time, so 480 bytes and 320 characters, far too wide for a
    // window of 400 pixels. The two-byte characters make a cut inside one likely if the shortening
    // counted bytes.
    for (int i = 0; i < 80; i++)
        longTitle += "\xc3\xa9t\xc3\xa9 ";
    ClientSpec spec;
    spec.width = 400;
    spec.name = std::string("latin WM_NAME");
    spec.raw = {raw8("_NET_WM_NAME", "UTF8_STRING", longTitle)};
    auto w = managed(spec);
    std::string visible = utf8(w->window(), "_NET_WM_VISIBLE_NAME");
    ASSERT_NE(visible, "<none>");
    EXPECT_LT(visible.size(), longTitle.size());
    // The visible name is an exact beginning of the title, with no dots or other mark added at the
    // cut.
    EXPECT_EQ(longTitle.compare(0, visible.size(), visible), 0);
    EXPECT_TRUE(
        wNetValidUtf8(reinterpret_cast<const unsigned char *>(visible.data()), visible.size()));

    // A short title again: no visible name; WM_NAME changing does not
    // replace the UTF-8 title.
    w->setProperty(raw8("_NET_WM_NAME", "UTF8_STRING", utf8Title));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    w->setName("another latin name that is much longer than the window is wide, far longer than "
               "four hundred pixels of any title font");
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // Had the long WM_NAME become the title, it would have been cut and a visible name published.
    EXPECT_FALSE(hasProperty(w->window(), "_NET_WM_VISIBLE_NAME"));

    // Longer than is kept, cut inside a character: the whole characters
    // before the cut are the title.
    w->setProperty(raw8("_NET_WM_NAME", "UTF8_STRING", std::string(1023, 'a') + "\xc3\xa9xyz"));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    visible = utf8(w->window(), "_NET_WM_VISIBLE_NAME");
    // The two-byte character takes bytes 1023 and 1024, counted from 0, so keeping 1024 bytes
    // splits it. If the half character made the whole title count as invalid, WM_NAME would be
    // used and the visible name would start with "another".
    EXPECT_EQ(visible.compare(0, 8, "aaaaaaaa"), 0) << visible;

    // Not UTF-8 at all: WM_NAME is the title (it is long: it gets cut).
    w->setProperty(raw8("_NET_WM_NAME", "UTF8_STRING", "bad \xff\xfe bytes"));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    visible = utf8(w->window(), "_NET_WM_VISIBLE_NAME");
    // The bytes ff and fe occur nowhere in UTF-8, so this title is refused as a whole, and the
    // long WM_NAME set earlier takes its place.
    EXPECT_EQ(visible.compare(0, 7, "another"), 0) << visible;
}

// Maps one client for each bad property, then sends random messages, and checks that the manager
// still runs and that no window has been lost. The plain bystander shows that other clients are
// not harmed either.
TEST_F(NetWm, HostilePropertiesAndMessagesHarmNobody)
{
    ASSERT_TRUE(start());
    send(root, "_NET_NUMBER_OF_DESKTOPS", {2});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    ClientSpec bystanderSpec;
    auto bystander = managed(bystanderSpec);

    // A thousand entries with an atom that is the number after the desktop type's, then the dock
    // type as the last. A reader with a fixed limit on the list must not run past its end.
    std::vector<long> thousandTypes(1000, (long)atom("_NET_WM_WINDOW_TYPE_DESKTOP") + 1);
    thousandTypes.push_back((long)atom("_NET_WM_WINDOW_TYPE_DOCK"));
    // The header claims 65536 times 32768, or 2^31 pixels, with four behind it. The one below
    // claims 4096 and has three.
    std::vector<long> hugeIcon = {0x10000, 0x8000, 1, 2, 3, 4};
    std::vector<long> shortIcon = {64, 64, 1, 2, 3};
    std::vector<long> manyStates(5000, (long)atom("_NET_WM_STATE_HIDDEN"));
    struct Case {
        const char *what;
        std::vector<RawProperty> raw;
    };
    const Case cases[] = {
        {"a thousand window types", {raw32("_NET_WM_WINDOW_TYPE", "ATOM", thousandTypes)}},
        {"window type of the wrong type", {raw32("_NET_WM_WINDOW_TYPE", "CARDINAL", {1, 2, 3})}},
        {"window type of 8 bits", {raw8("_NET_WM_WINDOW_TYPE", "ATOM", "garbage")}},
        {"an icon of 2^31 pixels", {raw32("_NET_WM_ICON", "CARDINAL", hugeIcon)}},
        {"an icon shorter than its header", {raw32("_NET_WM_ICON", "CARDINAL", shortIcon)}},
        {"a strut larger than the screen",
         {raw32("_NET_WM_STRUT_PARTIAL", "CARDINAL",
                {100000, 100000, 100000, 100000, -5, 99999, 0, 0, 0, 0, 0, 0})}},
        {"a strut of the wrong format", {raw8("_NET_WM_STRUT", "CARDINAL", "0123456789abcdef")}},
        {"a desktop out of range", {raw32("_NET_WM_DESKTOP", "CARDINAL", {123456})}},
        {"a desktop of the wrong type", {raw32("_NET_WM_DESKTOP", "ATOM", {1})}},
        {"five thousand states", {raw32("_NET_WM_STATE", "ATOM", manyStates)}},
        {"a name of the wrong format", {raw32("_NET_WM_NAME", "UTF8_STRING", {1, 2, 3})}},
        {"a user time window that is the root",
         {raw32("_NET_WM_USER_TIME_WINDOW", "WINDOW", {(long)DefaultRootWindow(dpy)})}},
    };
    // Kept to the end of the test, so all the odd windows exist at the same time and can be
    // counted after the messages.
    std::vector<std::unique_ptr<TestClient>> clients;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClientSpec spec;
        spec.raw = c.raw;
        // The property is there before the map, so it is read while the window is taken over.
        // Setting it again below goes through the handling of changes, which is another path.
        clients.push_back(managed(spec));
        // The same property again while mapped.
        for (const RawProperty &p : c.raw)
            clients.back()->setProperty(p);
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        ASSERT_TRUE(wm.running());
    }
    // The strut could not take the whole screen.
    std::vector<long> area = cardinals(root, "_NET_WORKAREA");
    // The rest of the test reads the third and fourth items, so a shorter list has to stop it
    // here.
    ASSERT_GE(area.size(), 4u);
    // A strut of 100000 on all four sides may leave no less than half of the screen in each
    // direction: 512 of 1024 and 384 of 768.
    EXPECT_GE(area[2], 512);
    EXPECT_GE(area[3], 384);

    // Garbage messages of every kind, to the root and to windows.
    std::mt19937 random(20261220);
    // The generator has a fixed seed, so each run sends the same messages and a failure can be
    // repeated.
    const char *types[] = {
        "_NET_CURRENT_DESKTOP",       "_NET_NUMBER_OF_DESKTOPS", "_NET_ACTIVE_WINDOW",
        "_NET_MOVERESIZE_WINDOW",     "_NET_WM_MOVERESIZE",      "_NET_RESTACK_WINDOW",
        "_NET_REQUEST_FRAME_EXTENTS", "_NET_WM_STATE",           "_NET_WM_DESKTOP",
        "_NET_SHOWING_DESKTOP",       "_NET_DESKTOP_VIEWPORT"};
    for (int i = 0; i < 400; i++) {
        const char *type = types[random() % (sizeof types / sizeof types[0])];
        if (strcmp(type, "_NET_NUMBER_OF_DESKTOPS") == 0 ||
            strcmp(type, "_NET_SHOWING_DESKTOP") == 0)
            continue; // their whole range is legitimate
        // About one message in three is about the root and the rest about one of the odd clients.
        // The bystander is never named.
        Window about = (random() % 3 == 0) ? root : clients[random() % clients.size()]->window();
        // Half of the numbers are from 0 to 15, where valid desktops, actions and directions lie,
        // and half are of full 32-bit size. Large numbers alone would mostly be turned away at the
        // first range check.
        std::vector<long> data(5);
        for (long &d : data)
            d = (long)(random() % 2 ? random() : (random() % 16));
        // Never a keyboard or pointer move that would wait for the user.
        if (strcmp(type, "_NET_WM_MOVERESIZE") == 0)
            data[2] = 11;
        // Every fifth turn the same data goes out as an 8-bit message, which the manager must not
        // read as longs.
        send(about, type, data, (i % 5 == 0) ? 8 : 32);
    }
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    ASSERT_TRUE(wm.running());
    // Nobody's window was sent away from every workspace: each is shown
    // on one of them, and still managed.
    std::vector<long> count = cardinals(root, "_NET_NUMBER_OF_DESKTOPS");
    ASSERT_EQ(count.size(), 1u);
    // A set, so a window that is shown on every workspace counts once.
    std::set<Window> seen;
    // The number is read from the root and not assumed to be 2, since the windows' own messages
    // come before this.
    for (long d = 0; d < count[0]; d++) {
        send(root, "_NET_CURRENT_DESKTOP", {d, 0});
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        for (auto &c : clients)
            if (testkit::isMapped(dpy, c->frame()))
                seen.insert(c->window());
        if (testkit::isMapped(dpy, bystander->frame()))
            seen.insert(bystander->window());
    }
    // The bystander is the one added to the clients. A window that is missing here would be
    // managed but out of the user's reach on all workspaces.
    EXPECT_EQ(seen.size(), clients.size() + 1);
    EXPECT_EQ(windows(root, "_NET_CLIENT_LIST").size(), clients.size() + 1);
}

// The mode hides ordinary windows but not docks, and ends either by the message with 0 or by
// activating a window. The root property has to follow in both cases.
TEST_F(NetWm, ShowingTheDesktopHidesAndGivesBackTheWindows)
{
    ASSERT_TRUE(start());
    ClientSpec spec;
    auto a = managed(spec);
    spec.raw = {raw32("_NET_WM_WINDOW_TYPE", "ATOM", {(long)atom("_NET_WM_WINDOW_TYPE_DOCK")})};
    auto dock = managed(spec);
    send(root, "_NET_SHOWING_DESKTOP", {1});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(cardinals(root, "_NET_SHOWING_DESKTOP"), std::vector<long>{1});
    // The frame is what is unmapped, so the window stays managed and can come back.
    EXPECT_FALSE(testkit::isMapped(dpy, a->frame()));
    EXPECT_TRUE(testkit::isMapped(dpy, dock->frame()));
    send(root, "_NET_SHOWING_DESKTOP", {0});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(cardinals(root, "_NET_SHOWING_DESKTOP"), std::vector<long>{0});
    EXPECT_TRUE(testkit::isMapped(dpy, a->frame()));
    // Activating a window ends it too.
    send(root, "_NET_SHOWING_DESKTOP", {1});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    send(a->window(), "_NET_ACTIVE_WINDOW", {2, 0, 0});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // Nothing has sent a 0 this time: the activation alone has to bring the window back and clear
    // the property.
    EXPECT_TRUE(testkit::isMapped(dpy, a->frame()));
    EXPECT_EQ(cardinals(root, "_NET_SHOWING_DESKTOP"), std::vector<long>{0});
}

// ---- real tools ----

TEST_F(NetWm, WmctrlListsSwitchesActivatesClosesMovesAndToggles)
{
    // Tested before the manager is started, so a machine without the tool skips quickly.
    if (!installed("wmctrl"))
        GTEST_SKIP() << "wmctrl is not installed";
    ASSERT_TRUE(start());
    ClientSpec spec;
    spec.name = std::string("first window");
    // With the delete protocol the two clients survive being closed, which the end of the test
    // relies on.
    spec.protocols = {"WM_DELETE_WINDOW"};
    auto first = managed(spec);
    spec.name = std::string("second window");
    auto second = managed(spec);

    testkit::RunResult info = tool({"wmctrl", "-m"});
    EXPECT_EQ(info.status, 0);
    // wmctrl finds the name by way of the check window, so this shows that another program can
    // follow the root's entry.
    EXPECT_NE(info.out.find("Name: Corvane"), std::string::npos) << info.out;
    testkit::RunResult list = tool({"wmctrl", "-l"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("first window"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("second window"), std::string::npos) << list.out;

    EXPECT_EQ(tool({"wmctrl", "-n", "3"}).status, 0);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // wmctrl counts desktops from 0, so 2 is the last of the three.
    EXPECT_EQ(tool({"wmctrl", "-s", "2"}).status, 0);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(cardinals(root, "_NET_CURRENT_DESKTOP"), std::vector<long>{2});
    testkit::RunResult desktops = tool({"wmctrl", "-d"});
    // The asterisk marks the current desktop in the tool's list, so the line for desktop 2 has to
    // carry it.
    EXPECT_NE(desktops.out.find("2  * DG"), std::string::npos) << desktops.out;

    // Activating brings the window's workspace back.
    EXPECT_EQ(tool({"wmctrl", "-a", "first window"}).status, 0);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // The window is on the first workspace while the third is shown. Activating it has to switch
    // there and not move the window.
    EXPECT_EQ(cardinals(root, "_NET_CURRENT_DESKTOP"), std::vector<long>{0});
    EXPECT_TRUE(focusIs(first->window()));

    // The five numbers are gravity, x, y, width and height. Gravity 0 leaves it to the window's
    // own.
    EXPECT_EQ(tool({"wmctrl", "-r", "second window", "-e", "0,300,250,400,300"}).status, 0);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    Geometry g = clientRect(second->window());
    EXPECT_EQ(g.width, 400u);
    EXPECT_EQ(g.height, 300u);
    EXPECT_EQ(g.x, 300); // the client where asked, the frame's border around it

    EXPECT_EQ(tool({"wmctrl", "-r", "second window", "-b", "toggle,fullscreen"}).status, 0);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(clientRect(second->window()).width, 1024u);
    EXPECT_EQ(tool({"wmctrl", "-r", "second window", "-b", "toggle,fullscreen"}).status, 0);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // The second toggle has to bring back the width set by the tool, not the one the window was
    // mapped with.
    EXPECT_EQ(clientRect(second->window()).width, 400u);
    EXPECT_EQ(tool({"wmctrl", "-r", "second window", "-b", "add,above"}).status, 0);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_TRUE(stateHas(second->window(), "_NET_WM_STATE_ABOVE"));
    EXPECT_EQ(tool({"wmctrl", "-r", "second window", "-t", "1"}).status, 0);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(cardinals(second->window(), "_NET_WM_DESKTOP"), std::vector<long>{1});

    // Closing a window that takes WM_DELETE_WINDOW: our client does not
    // close itself, so it is still there; the one without goes.
    Window third = doomedWindow("third window");
    // Has to be managed before the tool runs, since wmctrl looks the window up by its title in the
    // client list.
    ASSERT_TRUE(testkit::waitManaged(dpy, third));
    EXPECT_EQ(tool({"wmctrl", "-c", "third window"}).status, 0);
    EXPECT_TRUE(waitGone(third));
    EXPECT_EQ(tool({"wmctrl", "-c", "first window"}).status, 0);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_TRUE(testkit::isManaged(dpy, first->window()));
}

TEST_F(NetWm, XdotoolSearchesActivatesAndSetsDesktops)
{
    if (!installed("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(start());
    ClientSpec spec;
    spec.name = std::string("dotted one");
    auto one = managed(spec);
    spec.name = std::string("dotted two");
    auto two = managed(spec);

    testkit::RunResult found = tool({"xdotool", "search", "--name", "dotted two"});
    EXPECT_EQ(found.status, 0);
    // The number printed must be the client's own window. The parse stops at the first character
    // that is no digit, such as the end of the line.
    EXPECT_EQ(strtoul(found.out.c_str(), nullptr, 10), two->window()) << found.out;

    EXPECT_EQ(tool({"xdotool", "set_num_desktops", "3"}).status, 0);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // The window goes to the third desktop while the first is shown, so its frame has to
    // disappear.
    EXPECT_EQ(
        tool({"xdotool", "set_desktop_for_window", std::to_string(one->window()), "2"}).status, 0);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(cardinals(one->window(), "_NET_WM_DESKTOP"), std::vector<long>{2});
    EXPECT_FALSE(testkit::isMapped(dpy, one->frame()));

    EXPECT_EQ(tool({"xdotool", "set_desktop", "1"}).status, 0);
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(cardinals(root, "_NET_CURRENT_DESKTOP"), std::vector<long>{1});
    testkit::RunResult current = tool({"xdotool", "get_desktop"});
    // The whole output is compared: desktop 1 and the end of the line.
    EXPECT_EQ(current.out, "1\n");

    // The window is on desktop 2 while desktop 1 is shown. With --sync the tool itself waits until
    // the window is active, so it would hang if the manager never announced that.
    testkit::RunResult activate =
        tool({"xdotool", "windowactivate", "--sync", std::to_string(one->window())});
    EXPECT_EQ(activate.status, 0) << activate.err;
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    EXPECT_EQ(cardinals(root, "_NET_CURRENT_DESKTOP"), std::vector<long>{2});
    EXPECT_TRUE(focusIs(one->window()));
    testkit::RunResult active = tool({"xdotool", "getactivewindow"});
    EXPECT_EQ(strtoul(active.out.c_str(), nullptr, 10), one->window()) << active.out;
}

TEST_F(NetWm, GtkProgramIsManagedGoesFullScreenAndComesBack)
{
    if (!installed("zenity"))
        GTEST_SKIP() << "zenity is not installed";
    ASSERT_TRUE(start());
    testkit::Process gtk;
    // GDK_BACKEND keeps GTK on X11 even where a Wayland session runs, and NO_AT_BRIDGE stops it
    // from looking for the accessibility bus.
    ASSERT_TRUE(
        gtk.start({"/usr/bin/zenity", "--info", "--title=gtk under corvane", "--text=hello"},
                  {{"DISPLAY", server.display()}, {"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}}));
    Window client = None;
    ASSERT_TRUE(testkit::waitFor(
        [&] {
            // The window belongs to another process and its id is not known, so it is looked for
            // by title in the manager's list. Starting a GTK program can take a while, hence
            // fifteen seconds.
            for (Window w : windows(root, "_NET_CLIENT_LIST"))
                if (utf8(w, "_NET_WM_NAME") == "gtk under corvane")
                    client = w;
            return client != None;
        },
        15000))
        << gtk.err();
    ASSERT_TRUE(testkit::waitManaged(dpy, client));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    // GTK chooses its own size and the manager the place, so neither is known beforehand; the
    // return from full screen is compared with what was measured here.
    Geometry before = clientRect(client);
    EXPECT_TRUE(hasProperty(client, "_NET_WM_DESKTOP"));

    // Full screen by request, then back.
    setState(client, 1, "_NET_WM_STATE_FULLSCREEN");
    // Waits for the width first, as the program takes part in the change in its own time. The idle
    // barrier alone covers only the manager.
    ASSERT_TRUE(testkit::waitFor([&] { return clientRect(client).width == 1024u; }, 5000));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    setState(client, 0, "_NET_WM_STATE_FULLSCREEN");
    ASSERT_TRUE(testkit::waitFor([&] { return clientRect(client).width == before.width; }, 5000));
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    Geometry back = clientRect(client);
    EXPECT_EQ(back.x, before.x);
    EXPECT_EQ(back.y, before.y);

    // Closed as a user closes it: GTK answers WM_DELETE_WINDOW.
    send(client, "_NET_CLOSE_WINDOW", {0, 2});
    // Closing the dialog need not give status 0, so any status but -1 passes.
    EXPECT_NE(gtk.wait(10000), -1);
}

} // namespace
