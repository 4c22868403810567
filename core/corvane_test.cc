// The corvane program itself on a private Xvfb: the command line and its
// exit statuses, the missing defaults directory, refusing a second window
// manager, SIGTERM (also during the start-up), restarting in place on SIGHUP,
// the hand-over after a crash, the autostart file, a translated catalogue,
// and the requests the dispatcher passes through while no client window is
// managed.
#include "testkit/testkit.h"
#include "testkit/wmtest.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

using testkit::corvanePath;

// What the window manager sets on the root for clients, and takes away when
// it gives the desktop back.
const char *const kPublishedOnRoot[] = {"_CORVANE_WM_PROTOCOLS", "WM_ICON_SIZE"};

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// corvane in the background with its output in files; start() takes the
// arguments after the program's name.
class WmProcess : public testkit::Process {
  public:
    bool start(std::vector<std::string> args = {},
               const std::map<std::string, std::string> &env = {})
    {
        args.insert(args.begin(), corvanePath());
        return testkit::Process::start(args, env);
    }
};

class Corvane : public testkit::XTest {
  protected:
    void SetUp() override
    {
        testkit::XTest::SetUp();
        root = DefaultRootWindow(dpy);
    }

    void TearDown() override
    {
        if (wm.running()) {
            kill(wm.pid(), SIGTERM);
            EXPECT_EQ(wm.wait(), 0) << wm.err();
        }
        checkCleanOutput(wm);
        testkit::XTest::TearDown();
    }

    static void checkCleanOutput(const WmProcess &process)
    {
        EXPECT_TRUE(testkit::cleanOutput(process.err()));
    }

    bool redirectSelected()
    {
        XWindowAttributes attr;
        return XGetWindowAttributes(dpy, root, &attr) &&
               (attr.all_event_masks & SubstructureRedirectMask);
    }

    bool hasProperty(const char *name)
    {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        return testkit::getProperty(dpy, root, name, type, format, bytes);
    }

    // The window manager owns the root and has finished setting it up.
    bool ready() { return redirectSelected() && hasProperty("_CORVANE_WM_PROTOCOLS"); }

    void startWm(const std::vector<std::string> &args = {},
                 const std::map<std::string, std::string> &env = {})
    {
        ASSERT_TRUE(wm.start(args, env));
        ASSERT_TRUE(testkit::waitFor([&] { return ready() || !wm.running(); }, 20000) && ready())
            << wm.err();
    }

    // WM_STATE as a client left it (state, no icon window).
    static testkit::RawProperty wmStateProperty(long state)
    {
        testkit::RawProperty p;
        p.name = "WM_STATE";
        p.type = "WM_STATE";
        p.format = 32;
        long data[2] = {state, 0};
        p.bytes.assign(reinterpret_cast<unsigned char *>(data),
                       reinterpret_cast<unsigned char *>(data) + sizeof data);
        return p;
    }

    std::vector<Window> rootChildren()
    {
        Window r, p, *children = nullptr;
        unsigned n = 0;
        XQueryTree(dpy, root, &r, &p, &children, &n);
        std::vector<Window> out(children, children + n);
        if (children)
            XFree(children);
        return out;
    }

    std::set<Atom> rootProperties()
    {
        int n = 0;
        Atom *atoms = XListProperties(dpy, root, &n);
        std::set<Atom> out(atoms, atoms + n);
        if (atoms)
            XFree(atoms);
        return out;
    }

    testkit::TempHome home;
    Window root = None;
    WmProcess wm;
};

// ---- the command line ----

TEST_F(Corvane, CommandLineStatusesAndTexts)
{
    const std::string usage = "usage: corvane [-options]\n"
                              "options:\n"
                              " -nocpp \t\tdisable preprocessing of configuration files\n"
                              " -nodock\t\tdo not open the application Dock\n"
                              " -noclip\t\tdo not open the workspace Clip\n"
                              " -visualid visualid\tvisual id of visual to use\n"
                              " -display host:dpy\tdisplay to use\n"
                              " -version\t\tprint version and exit\n";
    struct {
        std::vector<std::string> args;
        int status;
        std::string out; // exact standard output
        std::string err; // a part of standard error ("" means empty)
    } const cases[] = {
        {{"-version"}, 0, "Corvane 0.19.3\n", ""},
        {{"-global_defaults_path"},
         0,
         home.x11root() + "/XFree86/lib/X11/Corvane/Defaults/Corvane\n",
         ""},
        {{"-unknown"}, 0, usage, ""},
        {{"-nodock", "-noclip", "-nocpp", "extra"}, 0, usage, ""},
        {{"-locale"}, 0, "", " warning: too few arguments for -locale\n"},
        {{"-display"}, 0, "", " warning: too few arguments for -display\n"},
        {{"-nodock", "-visualid"}, 0, "", " warning: too few arguments for -visualid\n"},
        {{"-visualid", "abc"}, 0, "", " warning: bad value for visualid: \"abc\"\n"},
        {{"-visualid", "0x2g"}, 0, "", " warning: bad value for visualid: \"0x2g\"\n"},
        {{"-visualid", "09"}, 0, "", " warning: bad value for visualid: \"09\"\n"},
        {{"-visualid", ""}, 0, "", " warning: bad value for visualid: \"\"\n"},
        {{"-display", ":97"}, 1, "", " fatal error: could not open display \":97\"\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {corvanePath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        testkit::RunResult r = testkit::run(argv);
        std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        if (c.err.empty())
            EXPECT_EQ(r.err, "") << what;
        else
            EXPECT_TRUE(contains(r.err, c.err)) << what << "\n" << r.err;
    }
}

// The install prefix the build was configured with.
std::string configuredInstallPrefix()
{
    std::ifstream cache(testkit::binaryDir() + "/CMakeCache.txt");
    const std::string key = "CMAKE_INSTALL_PREFIX:PATH=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0) {
            std::string prefix = line.substr(key.size());
            while (!prefix.empty() && prefix.back() == '/')
                prefix.pop_back();
            return prefix;
        }
    ADD_FAILURE() << "no install prefix in the build's cache";
    return "";
}

// Without X11ROOT the global domain is the one installed below the prefix
// of the build; an empty X11ROOT names the paths as they stand.
TEST_F(Corvane, GlobalDefaultsPathWithoutX11Root)
{
    const std::string path = "/XFree86/lib/X11/Corvane/Defaults/Corvane";
    struct {
        const char *root; // null: unset
        std::string expected;
    } const cases[] = {{nullptr, configuredInstallPrefix() + path}, {"", path}};
    for (const auto &c : cases) {
        testkit::ScopedEnv root("X11ROOT", c.root);
        testkit::RunResult r = testkit::run({corvanePath(), "-global_defaults_path"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.expected + "\n") << (c.root ? "empty" : "unset");
    }
}

TEST_F(Corvane, MissingDefaultsDirectoryIsFatal)
{
    std::filesystem::remove_all(home.home() + "/GNUstep/Defaults");
    // Checked before the command line is read: even -version stops.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"-version"}}) {
        args.insert(args.begin(), corvanePath());
        testkit::RunResult r = testkit::run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(contains(r.err, " fatal error: could not find user GNUstep directory.\n"
                                    "Make sure you have installed Corvane correctly and run "
                                    "corvane.inst\n"))
            << r.err;
    }
    EXPECT_FALSE(redirectSelected());
}

// The visual id reads in decimal, hexadecimal and octal alike: the window
// manager's own windows then use that visual.
TEST_F(Corvane, VisualIdInEveryBase)
{
    XVisualInfo templ;
    templ.screen = DefaultScreen(dpy);
    int n = 0;
    XVisualInfo *infos = XGetVisualInfo(dpy, VisualScreenMask, &templ, &n);
    VisualID defaultId = XVisualIDFromVisual(DefaultVisual(dpy, DefaultScreen(dpy)));
    VisualID other = 0;
    for (int i = 0; i < n && !other; i++)
        if (infos[i].visualid != defaultId &&
            infos[i].depth == DefaultDepth(dpy, DefaultScreen(dpy)))
            other = infos[i].visualid;
    XFree(infos);
    ASSERT_NE(other, 0u) << "the server offers a single visual";

    char hex[32], dec[32], oct[32];
    snprintf(hex, sizeof hex, "0x%lx", other);
    snprintf(dec, sizeof dec, "%lu", other);
    snprintf(oct, sizeof oct, "0%lo", other);
    for (const char *text : {hex, dec, oct}) {
        WmProcess process;
        ASSERT_TRUE(process.start({"-visualid", text}));
        ASSERT_TRUE(testkit::waitFor([&] { return ready(); }, 20000)) << text << process.err();
        std::set<VisualID> used;
        for (Window w : rootChildren()) {
            XWindowAttributes attr;
            if (XGetWindowAttributes(dpy, w, &attr) && attr.c_class == InputOutput)
                used.insert(XVisualIDFromVisual(attr.visual));
        }
        EXPECT_EQ(used, std::set<VisualID>{other}) << text;
        kill(process.pid(), SIGTERM);
        EXPECT_EQ(process.wait(), 0) << text;
        checkCleanOutput(process);
        ASSERT_TRUE(testkit::waitFor([&] { return !redirectSelected(); }));
    }
}

// ---- owning the root ----

TEST_F(Corvane, SecondWindowManagerIsRefusedBeforeTouchingAnything)
{
    testkit::ClientSpec spec;
    testkit::TestClient client(dpy, spec);
    client.map();
    startWm();
    // The root is announced before the windows already there are framed;
    // what the root holds is taken once the window manager is idle.
    ASSERT_TRUE(client.waitForReparent() && client.waitForState(NormalState)) << wm.err();
    ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err();
    std::vector<Window> children = rootChildren();
    std::set<Atom> properties = rootProperties();

    testkit::RunResult second = testkit::run({corvanePath()});
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(contains(second.err,
                         " fatal error: it seems that there already is a window manager running"))
        << second.err;

    EXPECT_EQ(rootChildren(), children);
    EXPECT_EQ(rootProperties(), properties);
    EXPECT_TRUE(wm.running());
    EXPECT_TRUE(redirectSelected());
    EXPECT_EQ(client.attributes().map_state, IsViewable);
}

// The modifiers and the lock masks come from one reading of the server's
// modifier map at start, watched with the RECORD extension on every client
// that connects after the watch begins: the window manager alone.
TEST_F(Corvane, StartReadsTheModifierMapOnce)
{
    Display *control = server.open();
    Display *data = server.open();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(data, nullptr);
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor))
        GTEST_SKIP() << "the server has no RECORD extension";
    XRecordRange *range = XRecordAllocRange();
    ASSERT_NE(range, nullptr);
    range->core_requests.first = range->core_requests.last = X_GetModifierMapping;
    XRecordClientSpec clients = XRecordFutureClients;
    XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XFree(range);
    ASSERT_NE(context, 0u);
    XSync(control, False);

    struct Seen {
        int requests = 0;
        bool ended = false;
    } seen;
    auto note = [](XPointer closure, XRecordInterceptData *d) {
        Seen *s = reinterpret_cast<Seen *>(closure);
        if (d->category == XRecordFromClient)
            s->requests++;
        else if (d->category == XRecordEndOfData)
            s->ended = true;
        XRecordFreeData(d);
    };
    ASSERT_TRUE(XRecordEnableContextAsync(data, context, note, reinterpret_cast<XPointer>(&seen)));
    XSync(control, False);

    startWm();
    ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err();
    XRecordDisableContext(control, context);
    XSync(control, False);
    EXPECT_TRUE(testkit::waitFor(
        [&] {
            XRecordProcessReplies(data);
            return seen.ended;
        },
        5000));
    XRecordFreeContext(control, context);
    XCloseDisplay(data);
    XCloseDisplay(control);
    EXPECT_EQ(seen.requests, 1);
}

TEST_F(Corvane, SigtermExitsAndGivesTheRootBack)
{
    testkit::ClientSpec spec;
    testkit::TestClient before(dpy, spec);
    before.map();
    XSync(dpy, False);
    startWm();
    // A window mapped while the window manager runs is shown as asked.
    testkit::TestClient during(dpy, spec);
    during.map();
    ASSERT_TRUE(testkit::waitFor([&] { return during.attributes().map_state == IsViewable; }));
    for (const char *published : kPublishedOnRoot)
        EXPECT_TRUE(hasProperty(published)) << published;

    kill(wm.pid(), SIGTERM);
    EXPECT_EQ(wm.wait(), 0) << wm.err();
    EXPECT_EQ(wm.out(), "corvane: Received signal SIGTERM. Exiting...\n");

    EXPECT_FALSE(redirectSelected());
    for (const char *published : kPublishedOnRoot)
        EXPECT_FALSE(hasProperty(published)) << published;
    // The restart state names the current workspace (the first).
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(testkit::getProperty(dpy, root, "_CORVANE_STATE", type, format, bytes));
    EXPECT_EQ(type, testkit::atom(dpy, "_CORVANE_STATE"));
    EXPECT_EQ(format, 32);
    ASSERT_EQ(bytes.size(), sizeof(long));
    EXPECT_EQ(*reinterpret_cast<long *>(bytes.data()), 0);

    Window focus;
    int revert;
    XGetInputFocus(dpy, &focus, &revert);
    EXPECT_EQ(focus, (Window)PointerRoot);
    EXPECT_EQ(before.attributes().map_state, IsViewable);
    EXPECT_EQ(during.attributes().map_state, IsViewable);
}

TEST_F(Corvane, InterruptAbortsWithTheDesktopRestored)
{
    startWm();
    kill(wm.pid(), SIGINT);
    EXPECT_EQ(wm.wait(), 1);
    EXPECT_TRUE(contains(wm.err(), " fatal error: got signal 2\n")) << wm.err();
    EXPECT_TRUE(contains(wm.err(), "corvane aborted.\n")) << wm.err();
    for (const char *published : kPublishedOnRoot)
        EXPECT_FALSE(hasProperty(published)) << published;
}

// SIGINT and SIGQUIT while the window manager is busy with the server (here
// managing a stream of new windows) still abort it, with every window given
// back: the handler must not make X requests of its own in the middle of
// one the program was making.
TEST_F(Corvane, InterruptWhileBusyWithTheServerStillAborts)
{
    for (int sig : {SIGINT, SIGQUIT, SIGINT, SIGQUIT, SIGINT}) {
        WmProcess process;
        ASSERT_TRUE(process.start({}));
        ASSERT_TRUE(testkit::waitFor([&] { return ready(); }, 20000)) << process.err();
        Display *other = XOpenDisplay(DisplayString(dpy));
        ASSERT_NE(other, nullptr);
        std::vector<Window> windows;
        for (int i = 0; i < 150; i++) {
            Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), i, i, 50, 50, 0, 0, 0);
            XMapWindow(other, w);
            windows.push_back(w);
            if (i == 60) {
                XSync(other, False);
                kill(process.pid(), sig);
            }
        }
        XSync(other, False);
        EXPECT_EQ(process.wait(), 1) << "signal " << sig << "\n" << process.err();
        EXPECT_TRUE(contains(process.err(), "corvane aborted.\n")) << process.err();
        for (Window w : windows)
            EXPECT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, w) == root; })) << sig;
        XCloseDisplay(other);
    }
}

// Two SIGHUPs in a row restart the same process once; the new instance
// consumes the restart state the old one left on the root.
TEST_F(Corvane, SighupRestartsInPlaceOnce)
{
    startWm();
    pid_t pid = wm.pid();
    Atom state = testkit::atom(dpy, "_CORVANE_STATE");
    XSelectInput(dpy, root, PropertyChangeMask);
    XSync(dpy, False);

    kill(pid, SIGHUP);
    kill(pid, SIGHUP);

    // Each property published on the root is taken away by the instance
    // that gives the desktop back and set again by the new one.
    struct Published {
        Atom atom;
        int removed = 0, back = 0;
    };
    std::vector<Published> published;
    for (const char *name : kPublishedOnRoot)
        published.push_back({testkit::atom(dpy, name)});
    int written = 0, deleted = 0;
    auto drain = [&] {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != PropertyNotify || ev.xproperty.window != root)
                continue;
            if (ev.xproperty.atom == state)
                (ev.xproperty.state == PropertyNewValue ? written : deleted)++;
            for (Published &p : published)
                if (ev.xproperty.atom == p.atom)
                    (ev.xproperty.state == PropertyNewValue ? p.back : p.removed)++;
        }
    };
    auto allBack = [&] {
        return std::all_of(published.begin(), published.end(),
                           [](const Published &p) { return p.back >= 1; });
    };
    ASSERT_TRUE(testkit::waitFor(
        [&] {
            drain();
            return deleted >= 1 && allBack() && ready();
        },
        20000))
        << wm.err();
    // A second restart, if the signals made one, writes its state before the
    // window manager is idle again.
    ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err();
    drain();
    EXPECT_EQ(written, 1);
    EXPECT_EQ(deleted, 1);
    for (size_t i = 0; i < published.size(); i++) {
        EXPECT_EQ(published[i].removed, 1) << kPublishedOnRoot[i];
        EXPECT_EQ(published[i].back, 1) << kPublishedOnRoot[i];
    }
    EXPECT_FALSE(hasProperty("_CORVANE_STATE"));
    EXPECT_TRUE(wm.running());
    EXPECT_EQ(wm.pid(), pid);
    EXPECT_TRUE(contains(wm.err(), " warning: got signal 1 - restarting\n")) << wm.err();
}

// SIGHUPs that keep coming while restarts are under way (one lands between
// the exec and the new instance's handlers sooner or later) never end the
// window manager, and the windows come back framed.
TEST_F(Corvane, SighupsDuringARestartNeverEndTheWindowManager)
{
    testkit::ClientSpec spec;
    testkit::TestClient client(dpy, spec);
    client.map();
    startWm();
    ASSERT_TRUE(client.waitForReparent());
    pid_t pid = wm.pid();
    for (int i = 0; i < 400 && wm.running(); i++) {
        kill(pid, SIGHUP);
        usleep(500);
    }
    ASSERT_TRUE(wm.running()) << wm.err();
    ASSERT_TRUE(testkit::waitFor(
        [&] { return ready() && client.wmState() == NormalState && client.parent() != root; },
        20000))
        << wm.err();
    EXPECT_TRUE(wm.running());
    EXPECT_EQ(wm.pid(), pid);
    EXPECT_EQ(client.attributes().map_state, IsViewable);
}

// A SIGTERM that comes at any moment of a restart ends the window manager
// with every window given back: before the restart, during its saving,
// around its exec or in the new instance's start-up.
TEST_F(Corvane, SigtermDuringARestartStillEnds)
{
    for (int delayUs : {0, 200, 500, 1000, 2000, 3000, 5000, 8000, 12000, 20000, 40000}) {
        testkit::ClientSpec spec;
        testkit::TestClient client(dpy, spec);
        client.map();
        WmProcess process;
        ASSERT_TRUE(process.start({}));
        ASSERT_TRUE(
            testkit::waitFor([&] { return ready() && client.wmState() == NormalState; }, 20000))
            << process.err();
        kill(process.pid(), SIGHUP);
        usleep(delayUs);
        kill(process.pid(), SIGTERM);
        EXPECT_EQ(process.wait(), 0) << "SIGTERM " << delayUs << " us after SIGHUP\n"
                                     << process.err();
        EXPECT_EQ(client.parent(), root) << delayUs;
        EXPECT_EQ(client.attributes().map_state, IsViewable) << delayUs;
        checkCleanOutput(process);
    }
}

// ---- the hand-over after a crash ----

TEST_F(Corvane, CrashHandsTheDisplayToTheFirstManagerFound)
{
    struct {
        std::vector<std::string> present;
        std::string expected;
    } const cases[] = {
        {{"blackbox", "fvwm", "twm"}, "blackbox"},
        {{"fvwm", "twm"}, "fvwm"},
        {{"twm"}, "twm"},
    };
    for (const auto &c : cases) {
        testkit::TempDir bin;
        for (const std::string &name : c.present) {
            std::string path =
                bin.write(name, "#!/bin/sh\nprintf '%s %s' \"${0##*/}\" \"$#\" > \"" + bin.path() +
                                    "/ran\"\n");
            chmod(path.c_str(), 0755);
        }
        // A crashed instance leaves its root properties behind.
        XDeleteProperty(dpy, root, testkit::atom(dpy, "_CORVANE_WM_PROTOCOLS"));
        XSync(dpy, False);
        WmProcess process;
        ASSERT_TRUE(process.start({}, {{"PATH", bin.path()}}));
        ASSERT_TRUE(testkit::waitFor([&] { return ready(); }, 20000)) << process.err();
        kill(process.pid(), SIGSEGV);
        EXPECT_EQ(process.wait(), 0) << process.err();
        EXPECT_EQ(bin.read("ran"), c.expected + " 0") << c.expected;
        EXPECT_TRUE(contains(process.err(), " fatal error: got signal 11\n")) << process.err();
        EXPECT_TRUE(
            contains(process.err(), " warning: trying to start alternative window manager...\n"));
        // The display was closed before the exec: the root is free.
        EXPECT_TRUE(testkit::waitFor([&] { return !redirectSelected(); }));
    }
}

// With no alternative on PATH the program aborts: a core is asked for only
// after SIGSEGV.
TEST_F(Corvane, CrashWithoutAnyAlternativeAborts)
{
    struct {
        int sig, status;
    } const cases[] = {
        {SIGBUS, 1},
        {SIGFPE, 1},
        {SIGILL, 1},
        {SIGSEGV, 128 + SIGABRT},
    };
    testkit::TempDir bin;
    for (const auto &c : cases) {
        XDeleteProperty(dpy, root, testkit::atom(dpy, "_CORVANE_WM_PROTOCOLS"));
        XSync(dpy, False);
        ASSERT_TRUE(testkit::waitFor([&] { return !redirectSelected(); }));
        WmProcess process;
        ASSERT_TRUE(process.start({}, {{"PATH", bin.path()}}));
        ASSERT_TRUE(testkit::waitFor([&] { return ready(); }, 20000)) << process.err();
        kill(process.pid(), c.sig);
        EXPECT_EQ(process.wait(), c.status) << c.sig << process.err();
        EXPECT_TRUE(
            contains(process.err(), " fatal error: got signal " + std::to_string(c.sig) + "\n"))
            << process.err();
        EXPECT_TRUE(contains(process.err(), "corvane aborted.\n")) << process.err();
    }
}

// ---- autostart ----

TEST_F(Corvane, AutostartRunsThroughTheShellDetached)
{
    std::string marker = home.home() + "/autostart-ran";
    testkit::TempDir scratch;
    std::string script = "echo $$ > \"" + marker + "\"\n";
    std::filesystem::create_directories(home.home() + "/GNUstep/Library/Corvane");
    std::ofstream(home.home() + "/GNUstep/Library/Corvane/autostart") << script;
    startWm();
    ASSERT_TRUE(testkit::waitFor([&] { return std::filesystem::exists(marker); }, 10000));
    EXPECT_TRUE(wm.running());
}

TEST_F(Corvane, GlobalAutostartWhenTheUserHasNone)
{
    std::string marker = home.home() + "/global-ran";
    std::filesystem::create_directories(home.x11root() + "/XFree86/lib/X11/Corvane");
    std::ofstream(home.x11root() + "/XFree86/lib/X11/Corvane/autostart")
        << "echo > \"" + marker + "\"\n";
    startWm();
    EXPECT_TRUE(testkit::waitFor([&] { return std::filesystem::exists(marker); }, 10000));
}

// The autostart folders' desktop entries, as a session asks for them: the
// user's folder before the system's, each name once, hidden, switched-off
// and other desktops' entries left out, undisplayed ones started. Once a
// session: a restart does not start them again, and without the request
// nothing starts.
TEST_F(Corvane, SessionStartsTheAutostartEntriesOnce)
{
    std::string user = home.home() + "/config/autostart", system = home.home() + "/xdg/autostart";
    std::filesystem::create_directories(user);
    std::filesystem::create_directories(system);
    std::filesystem::create_directories(home.home() + "/GNUstep/Library/Corvane");
    auto entry = [](const std::string &path, const std::string &keys) {
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Test\n" << keys;
    };
    auto lines = [](const std::string &path) {
        std::ifstream in(path);
        return (int)std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
                               '\n');
    };
    std::string ran = home.home() + "/ran", starts = home.home() + "/starts";
    entry(user + "/append.desktop", "Exec=sh -c \"echo ran >> '" + ran + "'\"\nNoDisplay=true\n");
    entry(system + "/append.desktop", "Exec=touch " + home.home() + "/system-copy\n");
    entry(user + "/hidden.desktop", "Hidden=true\n");
    entry(system + "/hidden.desktop", "Exec=touch " + home.home() + "/hidden\n");
    entry(system + "/off.desktop",
          "Exec=touch " + home.home() + "/off\nX-GNOME-Autostart-enabled=false\n");
    entry(system + "/kde.desktop", "Exec=touch " + home.home() + "/kde\nOnlyShowIn=KDE;\n");
    entry(system + "/ours.desktop", "Exec=touch " + home.home() + "/ours\nOnlyShowIn=Corvane;\n");
    std::ofstream(home.home() + "/GNUstep/Library/Corvane/autostart")
        << "echo start >> \"" + starts + "\"\n";

    struct Case {
        const char *asked; // CORVANE_XDG_AUTOSTART
        int runs;
    } cases[] = {{"0", 0}, {"1", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        std::filesystem::remove(ran);
        std::filesystem::remove(starts);
        std::filesystem::remove(home.home() + "/ours");
        startWm({}, {{"CORVANE_XDG_AUTOSTART", c.asked},
                     {"XDG_CONFIG_HOME", home.home() + "/config"},
                     {"XDG_CONFIG_DIRS", home.home() + "/xdg"},
                     {"XDG_CURRENT_DESKTOP", ""}});
        ASSERT_TRUE(testkit::waitFor([&] { return lines(starts) == 1; }, 10000)) << wm.err();
        if (c.runs) {
            EXPECT_TRUE(testkit::waitFor([&] { return lines(ran) == 1; }, 10000)) << wm.err();
            EXPECT_TRUE(testkit::waitFor(
                [&] { return std::filesystem::exists(home.home() + "/ours"); }, 10000));
        }
        kill(wm.pid(), SIGHUP);
        ASSERT_TRUE(testkit::waitFor([&] { return lines(starts) == 2; }, 20000)) << wm.err();
        EXPECT_FALSE(testkit::waitFor([&] { return lines(ran) > c.runs; }, 1000))
            << "started again by the restart";
        EXPECT_EQ(lines(ran), c.runs);
        for (const char *never : {"system-copy", "hidden", "off", "kde"})
            EXPECT_FALSE(std::filesystem::exists(home.home() + "/" + never)) << never;
        kill(wm.pid(), SIGTERM);
        EXPECT_EQ(wm.wait(), 0) << wm.err();
    }
}

// -display names the server and is handed to children in DISPLAY.
TEST_F(Corvane, DisplayOptionReachesChildren)
{
    std::string marker = home.home() + "/display-seen";
    std::filesystem::create_directories(home.home() + "/GNUstep/Library/Corvane");
    std::ofstream(home.home() + "/GNUstep/Library/Corvane/autostart")
        << "printf '%s' \"$DISPLAY\" > \"" + marker + ".tmp\" && mv \"" + marker + ".tmp\" \"" +
               marker + "\"\n";
    startWm({"-display", server.display()}, {{"DISPLAY", ":96"}});
    ASSERT_TRUE(testkit::waitFor([&] { return std::filesystem::exists(marker); }, 10000));
    std::ifstream in(marker);
    std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, server.display());
}

// Losing the server ends the program at once, silently, with status 0.
TEST_F(Corvane, LostServerExitsSilently)
{
    testkit::Xvfb other;
    ASSERT_TRUE(other.start());
    WmProcess process;
    ASSERT_TRUE(process.start({"-display", other.display()}));
    Display *watch = other.open();
    ASSERT_NE(watch, nullptr);
    // Start-up warnings (fonts, defaults) are done once the window manager
    // is idle; only what follows the loss of the server matters.
    ASSERT_TRUE(testkit::waitWmIdle(watch, 20000)) << process.err();
    XCloseDisplay(watch);
    std::string before = process.err();
    other.stop();
    EXPECT_EQ(process.wait(), 0);
    EXPECT_EQ(process.err(), before);
}

// ---- message catalogue ----

TEST_F(Corvane, TranslatedCatalogue)
{
    std::string dir = home.x11root() + "/XFree86/lib/X11/locale/de/LC_MESSAGES";
    std::filesystem::create_directories(dir);
    testkit::RunResult made =
        testkit::run({"msgfmt", "-o", dir + "/Corvane.mo", testkit::sourceDir() + "/po/de.po"});
    ASSERT_EQ(made.status, 0) << made.err;

    std::map<std::string, std::string> german = {{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}};
    testkit::RunResult usage = testkit::run({corvanePath(), "-help"}, german);
    EXPECT_EQ(usage.status, 0);
    EXPECT_TRUE(contains(usage.out, "Aufruf: corvane [-Optionen]\nOptionen:\n")) << usage.out;
    testkit::RunResult missing = testkit::run({corvanePath(), "-display"}, german);
    EXPECT_TRUE(contains(missing.err, " warning: zu wenige Argumente für -display")) << missing.err;

    // Without the catalogue's language the texts stay as written.
    testkit::RunResult plain = testkit::run({corvanePath(), "-help"}, {{"LANG", "C.UTF-8"}});
    EXPECT_TRUE(contains(plain.out, "usage: corvane [-options]\n"));
}

// ---- windows that exist at start-up ----

TEST_F(Corvane, ExistingWindowsKeepTheirStateAtStartUp)
{
    struct Case {
        const char *what;
        bool mapped, overrideRedirect;
        std::optional<long> state;
        int expectedMapState;
        bool managed;
    };
    const Case cases[] = {
        {"mapped, no WM_STATE", true, false, std::nullopt, IsViewable, true},
        {"mapped, Normal", true, false, 1L, IsViewable, true},
        {"unmapped, no WM_STATE", false, false, std::nullopt, IsUnmapped, false},
        {"unmapped, Withdrawn", false, false, 0L, IsUnmapped, false},
        {"override-redirect", true, true, std::nullopt, IsViewable, false},
    };
    std::vector<std::unique_ptr<testkit::TestClient>> clients;
    for (const auto &c : cases) {
        testkit::ClientSpec spec;
        spec.x = 30 + 10 * (int)clients.size();
        spec.y = 40;
        spec.overrideRedirect = c.overrideRedirect;
        if (c.state)
            spec.raw.push_back(wmStateProperty(*c.state));
        clients.push_back(std::make_unique<testkit::TestClient>(dpy, spec));
        if (c.mapped)
            clients.back()->map();
    }
    XSync(dpy, False);
    startWm();
    // The windows there at start-up are all looked at once it is idle.
    ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err();
    for (size_t i = 0; i < clients.size(); i++) {
        if (cases[i].managed) {
            // Mapped windows are taken over: framed and in Normal state.
            EXPECT_TRUE(clients[i]->waitForReparent()) << cases[i].what;
            EXPECT_TRUE(clients[i]->waitForState(NormalState)) << cases[i].what;
            EXPECT_EQ(clients[i]->attributes().map_state, IsViewable) << cases[i].what;
            continue;
        }
        XWindowAttributes a = clients[i]->attributes();
        EXPECT_EQ(clients[i]->parent(), root) << cases[i].what;
        EXPECT_EQ(a.map_state, cases[i].expectedMapState) << cases[i].what;
        // Withdrawn windows are moved aside while they are looked at, and back.
        EXPECT_EQ(a.x, 30 + 10 * (int)i) << cases[i].what;
        EXPECT_EQ(a.y, 40) << cases[i].what;
    }
}

// A mapped window named as another's icon window (WM_HINTS) is its owner's
// business: the take-over leaves it on the root, as it does with hints that
// name no icon window or are too short to be hints.
TEST_F(Corvane, IconWindowsOfExistingWindowsAreLeftToTheirOwners)
{
    testkit::ClientSpec iconSpec;
    iconSpec.x = 300;
    iconSpec.y = 40;
    testkit::TestClient icon(dpy, iconSpec);
    icon.map();

    testkit::ClientSpec ownerSpec;
    XWMHints hints = {};
    hints.flags = IconWindowHint;
    hints.icon_window = icon.window();
    ownerSpec.wmHints = hints;
    testkit::TestClient owner(dpy, ownerSpec);
    owner.map();

    // The same window named without the flag, and in a property of seven
    // words (Xlib's reader takes none of it): neither hides anything.
    testkit::ClientSpec plainSpec;
    plainSpec.x = 500;
    testkit::TestClient notIcon(dpy, plainSpec);
    notIcon.map();
    testkit::ClientSpec unflaggedSpec;
    hints.flags = InputHint;
    hints.icon_window = notIcon.window();
    unflaggedSpec.wmHints = hints;
    testkit::TestClient unflagged(dpy, unflaggedSpec);
    unflagged.map();

    testkit::TestClient shortIcon(dpy, plainSpec);
    shortIcon.map();
    testkit::ClientSpec shortSpec;
    testkit::RawProperty shortHints;
    shortHints.name = "WM_HINTS";
    shortHints.type = "WM_HINTS";
    shortHints.format = 32;
    long words[7] = {IconWindowHint, 0, 0, 0, (long)shortIcon.window(), 0, 0};
    shortHints.bytes.assign(reinterpret_cast<unsigned char *>(words),
                            reinterpret_cast<unsigned char *>(words) + sizeof words);
    shortSpec.raw.push_back(shortHints);
    testkit::TestClient shortOwner(dpy, shortSpec);
    shortOwner.map();
    XSync(dpy, False);

    startWm();
    ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err();
    for (testkit::TestClient *managed : {&owner, &unflagged, &notIcon, &shortOwner, &shortIcon}) {
        EXPECT_TRUE(managed->waitForReparent());
        EXPECT_TRUE(managed->waitForState(NormalState));
    }
    EXPECT_EQ(icon.parent(), root);
    EXPECT_EQ(icon.wmState(), std::nullopt);
    EXPECT_EQ(icon.attributes().map_state, IsViewable);
}

// The windows there at start-up are taken over under one server grab: no
// other client sees a withdrawn window in a frame while its neighbours are
// being managed.
TEST_F(Corvane, StartUpTakesOverEveryWindowUnderOneGrab)
{
    std::vector<std::unique_ptr<testkit::TestClient>> mapped, withdrawn;
    for (int i = 0; i < 30; i++) {
        testkit::ClientSpec spec;
        spec.x = 10 * i;
        mapped.push_back(std::make_unique<testkit::TestClient>(dpy, spec));
        mapped.back()->map();
        spec.raw.push_back(wmStateProperty(WithdrawnState));
        withdrawn.push_back(std::make_unique<testkit::TestClient>(dpy, spec));
    }
    XSync(dpy, False);
    startWm();
    // Looks as often as the server answers: the gap between two windows'
    // grabs is short.
    std::set<Window> withdrawnIds;
    for (auto &c : withdrawn)
        withdrawnIds.insert(c->window());
    int seenInFrame = 0, seenHalfDone = 0;
    bool done = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::vector<Window> children = rootChildren();
        std::set<Window> top(children.begin(), children.end());
        for (Window w : withdrawnIds)
            if (!top.count(w))
                seenInFrame++;
        size_t framed = std::count_if(mapped.begin(), mapped.end(),
                                      [&](auto &c) { return !top.count(c->window()); });
        done = framed == mapped.size();
        if (framed > 0 && !done)
            seenHalfDone++;
    }
    ASSERT_TRUE(done) << wm.err();
    EXPECT_EQ(seenInFrame, 0);
    EXPECT_EQ(seenHalfDone, 0);
    for (auto &c : withdrawn)
        EXPECT_EQ(c->attributes().map_state, IsUnmapped);
}

// A signal that ends the window manager, coming while the start-up is still
// taking over the windows that exist, ends it there as the loop would: its
// status, and every window back on the root, mapped, most never framed. The
// signal goes when the first window is framed, seen through events alone:
// any request would wait behind the take-over's server grab.
TEST_F(Corvane, EndingSignalDuringTheTakeOverEndsItThere)
{
    const int count = 3000;
    std::vector<Window> windows;
    for (int i = 0; i < count; i++) {
        Window w = XCreateSimpleWindow(dpy, root, i % 500, i % 400, 40, 30, 0, 0, 0);
        XSelectInput(dpy, w, StructureNotifyMask);
        XMapWindow(dpy, w);
        windows.push_back(w);
    }
    XSync(dpy, False);
    XEvent event;
    while (XCheckMaskEvent(dpy, StructureNotifyMask, &event)) {
    }

    struct Case {
        int sig, status;
        const char *out, *err;
    } const cases[] = {
        {SIGTERM, 0, "corvane: Received signal SIGTERM. Exiting...\n", ""},
        {SIGINT, 1, "", "corvane aborted.\n"},
        {SIGQUIT, 1, "", "corvane aborted.\n"},
    };
    for (const Case &c : cases) {
        WmProcess process;
        ASSERT_TRUE(process.start());
        size_t framesMade = 0;
        auto countFrames = [&] {
            while (XCheckTypedEvent(dpy, ReparentNotify, &event))
                if (event.xreparent.parent != root)
                    framesMade++;
            return framesMade > 0;
        };
        ASSERT_TRUE(testkit::waitFor(countFrames, 20000)) << process.err();
        kill(process.pid(), c.sig);
        // The bound only keeps a stuck manager from hanging the test (a slow
        // sanitizer build on two cores included); that the take-over really
        // stopped shows in the frames counted below.
        EXPECT_EQ(process.wait(30000), c.status) << c.sig << "\n" << process.err();
        if (process.running()) {
            kill(process.pid(), SIGKILL);
            process.wait();
            FAIL() << "signal " << c.sig << " not answered during the take-over";
        }
        EXPECT_EQ(process.out(), c.out) << c.sig;
        if (c.err[0])
            EXPECT_TRUE(contains(process.err(), c.err)) << c.sig << "\n" << process.err();
        else
            checkCleanOutput(process);

        countFrames();
        EXPECT_LT(framesMade, (size_t)count / 2) << c.sig;
        EXPECT_FALSE(redirectSelected()) << c.sig;
        std::vector<Window> children = rootChildren();
        std::set<Window> top(children.begin(), children.end());
        EXPECT_EQ(children.size(), windows.size()) << c.sig;
        size_t away = 0, unmapped = 0;
        for (Window w : windows) {
            XWindowAttributes a;
            if (!top.count(w))
                away++;
            else if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable)
                unmapped++;
        }
        EXPECT_EQ(away, 0u) << c.sig;
        EXPECT_EQ(unmapped, 0u) << c.sig;
    }
}

// ---- requests of windows that no record manages yet ----

TEST_F(Corvane, RequestsOfWindowsNotYetManagedPassThrough)
{
    startWm();
    testkit::ClientSpec spec;
    spec.x = 10;
    spec.y = 20;
    testkit::TestClient client(dpy, spec);
    // Before its first map the window is nobody's: its request is granted as asked.
    client.configure(120, 130, 300, 200);
    EXPECT_TRUE(testkit::waitFor([&] {
        XWindowAttributes a = client.attributes();
        return a.x == 120 && a.y == 130 && a.width == 300 && a.height == 200;
    }));
    client.map();
    EXPECT_TRUE(client.waitForState(NormalState));
    XWindowAttributes a = client.attributes();
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 200);
    EXPECT_TRUE(wm.running());
}

} // namespace
