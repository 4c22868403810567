// The harness itself: servers of each depth start and stop, a test client
// publishes what its spec says, and child processes are captured.
#include "testkit/testkit.h"

#include <X11/Xatom.h>
#include <signal.h>
#include <string.h>

namespace {

// One server configuration to try. visualClass is the request handed to Xvfb, where -1 leaves the
// choice to the server, so the class that must come out is kept separately in expectClass.
struct DepthCase {
    int depth;
    int visualClass;
    int expectClass;
};

class ServerDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ServerDepth, StartsWithTheRequestedVisualAndStopsCleanly)
{
    const DepthCase &c = GetParam();
    testkit::Xvfb server;
    testkit::XvfbOptions o;
    o.width = 640;
    o.height = 480;
    o.depth = c.depth;
    o.visualClass = c.visualClass;
    ASSERT_TRUE(server.start(o));
    // The pid is copied while the server runs: running() is just pid_ > 0, so once it turns false
    // the object no longer holds a usable process id for the check at the end.
    pid_t pid = server.pid();
    Display *dpy = server.open();
    ASSERT_NE(dpy, nullptr);
    EXPECT_EQ(DefaultDepth(dpy, 0), c.depth);
    EXPECT_EQ(DefaultVisual(dpy, 0)->c_class, c.expectClass);
    EXPECT_EQ(DisplayWidth(dpy, 0), 640);
    EXPECT_EQ(DisplayHeight(dpy, 0), 480);
    // The connection is closed before the server stops, because Xlib's default handler for a
    // broken connection exits the whole process, and the test run with it.
    XCloseDisplay(dpy);
    server.stop();
    EXPECT_FALSE(server.running());
    // Signal 0 delivers nothing and only asks whether the process exists. A killed child that was
    // not yet waited for still counts as existing, so -1 means that stop() also reaped it.
    EXPECT_EQ(kill(pid, 0), -1) << "server process still exists";
}

// Builds the suffix of each test name, which gtest requires to be unique and free of punctuation.
// The table is indexed by expectClass, since visualClass may be -1, and its order follows X's
// class numbers 0 to 5: {16, -1, TrueColor} picks entry 4 and gives "Depth16TrueColor".
std::string depthCaseName(const ::testing::TestParamInfo<DepthCase> &i)
{
    static const char *classes[] = {"StaticGray",  "GrayScale", "StaticColor",
                                    "PseudoColor", "TrueColor", "DirectColor"};
    return "Depth" + std::to_string(i.param.depth) + classes[i.param.expectClass];
}

INSTANTIATE_TEST_SUITE_P(Depths, ServerDepth,
                         ::testing::Values(DepthCase{24, -1, TrueColor},
                                           DepthCase{16, -1, TrueColor},
                                           DepthCase{8, 3, PseudoColor},
                                           DepthCase{8, 0, StaticGray}),
                         depthCaseName);

TEST(Xvfb, TwoServersGetDistinctDisplays)
{
    // Both servers are alive at the same time, so the second has to pick its display while the
    // first one is still taken.
    testkit::Xvfb a, b;
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    EXPECT_NE(a.display(), b.display());
}

class Client : public testkit::XTest {};

TEST_F(Client, PublishesItsPropertiesAndIsInspectable)
{
    testkit::ClientSpec s;
    s.x = 10;
    s.y = 20;
    s.width = 120;
    s.height = 80;
    s.instance = "xterm";
    s.className = "XTerm";
    s.name = "hello";
    XWMHints h = {};
    // The flags tell a reader which members of the structure are valid; a member set without its
    // flag is ignored.
    h.flags = InputHint | StateHint;
    h.input = True;
    h.initial_state = NormalState;
    s.wmHints = h;
    XSizeHints n = {};
    n.flags = PMinSize;
    n.min_width = 50;
    n.min_height = 40;
    s.normalHints = n;
    s.protocols = {"WM_DELETE_WINDOW", "WM_TAKE_FOCUS"};
    s.clientLeader = DefaultRootWindow(dpy);
    s.motifHints = testkit::MotifHints{2, 0, 0, 0, 0};
    s.gnustepAttributes = testkit::GNUstepAttributes{};
    s.raw.push_back({"JUNK", "INTEGER", 8, {1, 2, 3}});
    testkit::TestClient c(dpy, s);

    XClassHint ch;
    ASSERT_TRUE(XGetClassHint(dpy, c.window(), &ch));
    EXPECT_STREQ(ch.res_name, "xterm");
    EXPECT_STREQ(ch.res_class, "XTerm");
    // XGetClassHint allocates the two strings separately, and the caller frees each of them.
    XFree(ch.res_name);
    XFree(ch.res_class);

    Atom *protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(dpy, c.window(), &protocols, &count));
    EXPECT_EQ(count, 2);
    XFree(protocols);

    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(testkit::getProperty(dpy, c.window(), "_GNUSTEP_WM_ATTR", type, format, bytes));
    EXPECT_EQ(format, 32);
    // Xlib hands over format 32 items as longs whatever their size on the wire, so with 8-byte
    // longs the nine items take 72 bytes, not 36.
    EXPECT_EQ(bytes.size(), 9 * sizeof(long));
    ASSERT_TRUE(testkit::getProperty(dpy, c.window(), "JUNK", type, format, bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2, 3}));

    // No window manager runs on this server, so WM_STATE is absent and the window is still a
    // direct child of the root, which makes it its own frame.
    EXPECT_FALSE(c.wmState().has_value());
    EXPECT_EQ(c.parent(), DefaultRootWindow(dpy));
    EXPECT_EQ(c.frame(), c.window());

    c.map();
    ASSERT_TRUE(testkit::waitFor([&] { return c.attributes().map_state == IsViewable; }));
    int x, y;
    unsigned w, hh;
    ASSERT_TRUE(c.frameGeometry(x, y, w, hh));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(w, 120u);
    EXPECT_EQ(hh, 80u);
    c.configure(5, 6, 70, 60);
    ASSERT_TRUE(testkit::waitFor([&] {
        int x2, y2;
        unsigned w2, h2;
        return c.frameGeometry(x2, y2, w2, h2) && x2 == 5 && w2 == 70;
    }));

    // A reparenting done by a stand-in manager is seen through parent() and frame().
    Window frame = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 300, 300, 0, 0, 0);
    XReparentWindow(dpy, c.window(), frame, 4, 18);
    // WM_STATE holds the state and an icon window. Format 32 data must be passed to Xlib as an
    // array of longs, even where a long has 64 bits.
    unsigned long state[2] = {NormalState, None};
    XChangeProperty(dpy, c.window(), testkit::atom(dpy, "WM_STATE"), testkit::atom(dpy, "WM_STATE"),
                    32, PropModeReplace, reinterpret_cast<unsigned char *>(state), 2);
    XFlush(dpy);
    EXPECT_TRUE(c.waitForReparent());
    EXPECT_TRUE(c.waitForState(NormalState));
    EXPECT_EQ(c.frame(), frame);
    c.destroy();
    EXPECT_EQ(c.window(), (Window)None);
}

TEST_F(Client, ReadsPixelsBack)
{
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    XColor red;
    // XParseColor fills in only the red, green and blue values; the pixel used as background below
    // comes from XAllocColor.
    ASSERT_TRUE(XParseColor(dpy, DefaultColormap(dpy, 0), "#ff0000", &red));
    ASSERT_TRUE(XAllocColor(dpy, DefaultColormap(dpy, 0), &red));
    XSetWindowBackground(dpy, w, red.pixel);
    XMapWindow(dpy, w);
    // Changing the background attribute repaints nothing by itself, and clearing has no effect on
    // an unmapped window, so the clear comes after both the change and the mapping.
    XClearWindow(dpy, w);
    XSync(dpy, False);
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::readPixelRGB(dpy, w, 5, 5) == 0xff0000; }));
}

TEST(Run, CapturesOutputStatusAndInput)
{
    // cat ends only at end of file, so this also shows that the child's input is closed after
    // "in". Output, error text and exit status each carry a different value and cannot be mistaken
    // for one another.
    auto r = testkit::run({"sh", "-c", "cat; echo err >&2; exit 3"}, {}, "in");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "in");
    EXPECT_EQ(r.err, "err\n");
    auto t = testkit::run({"sleep", "30"}, {}, "", 200);
    EXPECT_TRUE(t.timedOut);
    // The variable is expanded by the child's shell, so "bar" can appear only if the extra
    // environment reached the child.
    auto e = testkit::run({"sh", "-c", "echo $FOO"}, {{"FOO", "bar"}});
    EXPECT_EQ(e.out, "bar\n");
}

TEST(TempHome, PointsHomeAndTheGlobalTreeIntoTemporaryDirectories)
{
    // Declared outside the block so that the path outlives the TempHome, whose destructor runs at
    // the closing brace, before the last check.
    std::string home;
    {
        testkit::TempHome h;
        home = h.home();
        EXPECT_STREQ(getenv("HOME"), h.home().c_str());
        EXPECT_STREQ(getenv("X11ROOT"), h.x11root().c_str());
        EXPECT_EQ(getenv("GNUSTEP_USER_ROOT"), nullptr);
        EXPECT_EQ(h.userDefaults("Corvane"), h.home() + "/GNUstep/Defaults/Corvane");
        EXPECT_EQ(access((h.home() + "/GNUstep/Defaults").c_str(), R_OK), 0);
        EXPECT_EQ(access((h.x11root() + "/XFree86/lib/X11/Corvane/Defaults").c_str(), R_OK), 0);
    }
    EXPECT_NE(access(home.c_str(), F_OK), 0) << "temporary home left behind";
}

} // namespace

namespace {

TEST(Trees, SourceAndBinaryDirectoriesAreKnownWithoutTheEnvironment)
{
    // Both variables are unset while the test runs and restored when it ends, so the two functions
    // have to find the trees in another way.
    testkit::ScopedEnv s("CORVANE_SOURCE_DIR", nullptr), b("CORVANE_BINARY_DIR", nullptr);
    EXPECT_EQ(access((testkit::sourceDir() + "/testkit/testkit.h").c_str(), R_OK), 0);
    // CMake writes this file at the top of a build tree, so finding it there confirms that the
    // path is the tree's root.
    EXPECT_EQ(access((testkit::binaryDir() + "/CMakeCache.txt").c_str(), R_OK), 0);
}

} // namespace

#include "testkit/wmtest.h"

namespace {

class Wm : public testkit::WmTest {};

TEST_F(Wm, StartsOnTheTestServerAndEndsCleanly)
{
    ASSERT_TRUE(startWm()) << wm.err();
    EXPECT_TRUE(wmReady());
    EXPECT_EQ(wm.terminate(), 0) << wm.err();
    // Readiness is checked before and after the end, so a wmReady() that gave a constant answer
    // would fail one of the two checks.
    EXPECT_FALSE(wmReady());
}

TEST(Output, ReportsXErrorsAndSanitizerFindings)
{
    // The first two lines share the prefix "corvane warning:", so the prefix alone cannot decide:
    // an ordinary warning passes, while one reporting an X error does not.
    EXPECT_TRUE(testkit::cleanOutput("corvane warning: could not read domain\n"));
    EXPECT_FALSE(testkit::cleanOutput("corvane warning: internal X error: BadWindow\n"));
    EXPECT_FALSE(testkit::cleanOutput("==1==ERROR: AddressSanitizer: heap-use-after-free\n"));
}

} // namespace
