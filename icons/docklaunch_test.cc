// Launching docked applications. In process on a real server: the words a
// docked icon's command runs as, with the dropped data and the selection
// kept inside one argument whatever they hold. On the real window manager:
// docked icons restored from KVState launched at start, by a drop, from
// the saved session; the launched window bound to its icon; a command that
// cannot be executed reported; children that end reaped and their icons
// back to not running.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"
#include "testkit/wmglobals.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/paneldriver.h"
#include "testkit/screenshot.h"

#include "core/globals.h"
#include "core/screen.h"
#include "icons/dock.h"
#include "platform/proplist/proplist.h"

namespace {

// ---- the words of a command ----

class CommandWords : public testkit::WmGlobalsTest {
  protected:
    void SetUp() override
    {
        WmGlobalsTest::SetUp();
        internAtoms(::dpy);
        memset(&scr, 0, sizeof scr);
        scr.root_win = DefaultRootWindow(::dpy);
        scr.no_focus_win = XCreateSimpleWindow(::dpy, scr.root_win, -10, -10, 4, 4, 0, 0, 0);
        wScreen = &scr;
    }
    void TearDown() override
    {
        stopOwner();
        wScreen = nullptr;
        WmGlobalsTest::TearDown();
    }

    // The dropped items on the root, as a drag source leaves them; none
    // deletes the property.
    void setDrop(const std::optional<std::vector<std::string>> &items)
    {
        if (!items) {
            XDeleteProperty(::dpy, scr.root_win, wAtoms.dnd_selection);
            XSync(::dpy, False);
            return;
        }
        std::vector<char *> strings;
        for (const std::string &s : *items)
            strings.push_back(const_cast<char *>(s.c_str()));
        XTextProperty prop;
        ASSERT_TRUE(XStringListToTextProperty(strings.data(), (int)strings.size(), &prop));
        XSetTextProperty(::dpy, scr.root_win, &prop, wAtoms.dnd_selection);
        XFree(prop.value);
        XSync(::dpy, False);
    }

    // A process that owns PRIMARY and answers every request with text.
    void startOwner(const std::string &text)
    {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        owner = fork();
        ASSERT_GE(owner, 0);
        if (owner == 0) {
            close(ready[0]);
            Display *own = XOpenDisplay(nullptr);
            if (!own)
                _exit(1);
            Window w = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(own, XA_PRIMARY, w, CurrentTime);
            XSync(own, False);
            if (write(ready[1], "x", 1) != 1)
                _exit(1);
            for (;;) {
                XEvent ev;
                XNextEvent(own, &ev);
                if (ev.type != SelectionRequest)
                    continue;
                XSelectionRequestEvent &req = ev.xselectionrequest;
                XChangeProperty(own, req.requestor, req.property, XA_STRING, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(text.data()),
                                (int)text.size());
                XEvent notify = {};
                notify.xselection.type = SelectionNotify;
                notify.xselection.requestor = req.requestor;
                notify.xselection.selection = req.selection;
                notify.xselection.target = req.target;
                notify.xselection.property = req.property;
                notify.xselection.time = req.time;
                XSendEvent(own, req.requestor, False, NoEventMask, &notify);
                XFlush(own);
            }
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
    }
    void stopOwner()
    {
        if (owner > 0) {
            kill(owner, SIGKILL);
            waitpid(owner, nullptr, 0);
            owner = -1;
        }
        XSetSelectionOwner(::dpy, XA_PRIMARY, None, CurrentTime);
        XSync(::dpy, False);
    }

    // The words, or none when the command gives none.
    std::optional<std::vector<std::string>> words(const std::string &text)
    {
        char **argv = nullptr;
        int argc = -1;
        if (!wDockCommandWords(&scr, text.c_str(), &argv, &argc)) {
            EXPECT_EQ(argv, nullptr);
            return std::nullopt;
        }
        std::vector<std::string> out;
        for (int i = 0; i < argc; i++) {
            out.push_back(argv[i]);
            free(argv[i]);
        }
        free(argv);
        return out;
    }

    ManagedScreen scr;
    pid_t owner = -1;
};

using Words = std::vector<std::string>;

// A file name that a shell would take apart in every way it can.
const std::string kHostile = "/tmp/my file $(touch /tmp/pwned) `id` 'q' \"dq\" \\b;x|y&z";

TEST_F(CommandWords, DroppedDataStaysOneArgument)
{
    struct Case {
        const char *command;
        std::optional<Words> dropped; // none: nothing was dropped
        std::optional<Words> words;   // none: the launch gives up
        bool dndFailed;
    } cases[] = {
        {"viewer %d", Words{kHostile}, Words{"viewer", kHostile}, false},
        {"viewer --file=%d", Words{kHostile}, Words{"viewer", "--file=" + kHostile}, false},
        {"viewer \"%d\"", Words{kHostile}, Words{"viewer", kHostile}, false},
        {"viewer '%d'", Words{kHostile}, Words{"viewer", kHostile}, false},
        {"viewer %d %d", Words{"a b"}, Words{"viewer", "a b", "a b"}, false},
        {"xterm -T \"my term\" -e %d", Words{"x y"}, Words{"xterm", "-T", "my term", "-e", "x y"},
         false},
        // Several items make one argument of the joined line.
        {"viewer %d", Words{"a b", "c"}, Words{"viewer", "\"a b\" c"}, false},
        // Only a real %d takes the data.
        {"viewer \\%d", Words{"x"}, Words{"viewer", "%d"}, false},
        {"viewer %%d", Words{"x"}, Words{"viewer", "%%d"}, false},
        {"viewer", Words{"x"}, Words{"viewer"}, false},
        {"viewer %d", std::nullopt, std::nullopt, true},
        {"", Words{"x"}, std::nullopt, false},
        {"   ", Words{"x"}, std::nullopt, false},
        {"%d", Words{"prog with blank"}, Words{"prog with blank"}, false},
        // The bytes that stand for the data while the line is split are
        // refused in a command of the user's own.
        {"viewer \x02", Words{"x"}, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        setDrop(c.dropped);
        scr.flags = 0;
        EXPECT_EQ(words(c.command), c.words);
        EXPECT_EQ((scr.flags & SCREEN_DND_FAILED) != 0, c.dndFailed);
    }
    setDrop(std::nullopt);
}

TEST_F(CommandWords, SelectionStaysOneArgument)
{
    struct Case {
        const char *selection;
        const char *command;
        Words words;
    } cases[] = {
        {"two words", "grep %s file", {"grep", "two words", "file"}},
        {"\\' b", "grep %s", {"grep", "\\' b"}},
        {"it's \"x\"", "grep -e%s", {"grep", "-eit's \"x\""}},
        {"a b", "cmd %s %s", {"cmd", "a b", "a b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        startOwner(c.selection);
        EXPECT_EQ(words(c.command), std::optional<Words>(c.words));
        stopOwner();
    }
    // No owner: the launch gives up.
    EXPECT_EQ(words("grep %s"), std::nullopt);
}

// ---- on the real window manager ----

std::string recorderPath()
{
    return testkit::binaryDir() + "/testkit/corvane-test-recorder";
}

// A text as a quoted property-list string.
std::string plString(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One docked icon of the KVState text.
struct Docked {
    Docked(const std::string &name, const std::string &command,
           const std::string &autoLaunch = "No", const std::string &dropCommand = "")
        : name(name), command(command), autoLaunch(autoLaunch), dropCommand(dropCommand)
    {
    }
    std::string name; // instance.class
    std::string command;
    std::string autoLaunch;
    std::string dropCommand; // none when empty
    std::string buggy = "No";
};

std::string dockedEntry(const Docked &d, int row)
{
    std::string e = "{Name = " + plString(d.name) + "; Command = " + plString(d.command) +
                    "; AutoLaunch = " + plString(d.autoLaunch) +
                    "; Forced = No; BuggyApplication = " + plString(d.buggy) + "; Position = \"0," +
                    std::to_string(row) + "\";";
    if (!d.dropCommand.empty())
        e += " DropCommand = " + plString(d.dropCommand) + ";";
    return e + "}";
}

// The dock on the right with its logo and the icons in rows 1, 2, ...
std::string dockEntry(const std::vector<Docked> &icons)
{
    std::string apps = "{Name = \"Logo.KVDock\"; Command = \"-\"; Position = \"0,0\";}";
    for (size_t i = 0; i < icons.size(); i++)
        apps += ", " + dockedEntry(icons[i], (int)i + 1);
    return "Dock = {Position = \"-64,0\"; Lowered = No; Applications = (" + apps + ");};";
}

using Pixels = std::vector<unsigned long>;

class DockLaunchWm : public testkit::ClientWmTest {
  protected:
    void TearDown() override
    {
        // Gated children still waiting go on (and end with the server).
        for (const std::string &fifo : fifos)
            release(fifo, 0);
        ClientWmTest::TearDown();
    }
    void settle() { ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err(); }

    std::string path(const std::string &name) const { return logs.path() + "/" + name; }
    void writeState(const std::string &text)
    {
        std::ofstream(home->userDefaults("KVState")) << "{" << text << "}";
    }
    // The recorder command that logs into name.
    std::string recorder(const std::string &log, const std::string &instance,
                         const std::string &args = "")
    {
        std::string c = recorderPath() + " " + path(log) + " " + instance;
        return args.empty() ? c : c + " " + args;
    }
    // A command that waits until the test releases its gate, then runs
    // command: a launch that stays without a window for as long as the
    // test needs. The wait ends by itself after a while. The command is a
    // shell's: "exec" in front keeps the pid.
    std::string gated(const std::string &gate, const std::string &command)
    {
        std::string fifo = path(gate);
        mkfifo(fifo.c_str(), 0600);
        fifos.push_back(fifo);
        return "sh -c 'timeout 30 cat " + fifo + " >/dev/null; " + command + "'";
    }
    // Lets the gated command go once it waits at the gate.
    bool release(const std::string &fifo, int timeoutMs = 5000)
    {
        int fd = -1;
        bool opened = testkit::waitFor(
            [&] { return (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, timeoutMs);
        if (fd >= 0)
            close(fd);
        return opened;
    }
    bool releaseGate(const std::string &gate) { return release(path(gate)); }
    bool startWithEnv(const std::string &attributes = "")
    {
        return startWith("", attributes, {}, {{"CORVANE_RECORDER_LEADER", "1"}});
    }

    // The icon window in the dock's row, or None.
    Window dockIcon(int row)
    {
        int width = DisplayWidth(dpy, DefaultScreen(dpy));
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable)
                continue;
            if (a.width == 64 && a.height == 64 && a.x >= width - 80 && a.y == row * 64)
                return w;
        }
        return None;
    }
    // The viewable icon-sized window on the root at (x, y), or None.
    Window iconAt(int x, int y)
    {
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable && a.width == 64 &&
                a.height == 64 && a.x == x && a.y == y)
                return w;
        }
        return None;
    }
    Window waitDockIcon(int row)
    {
        Window w = None;
        testkit::waitFor([&] { return (w = dockIcon(row)) != None; });
        return w;
    }
    Pixels image(Window w)
    {
        Pixels out;
        XImage *img = XGetImage(dpy, w, 0, 0, 64, 64, AllPlanes, ZPixmap);
        if (!img)
            return out;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                out.push_back(XGetPixel(img, x, y));
        XDestroyImage(img);
        return out;
    }
    Pixels rowImage(int row) { return image(waitDockIcon(row)); }
    // Waits until the icon in row looks like the one in other (or not).
    bool waitLooksLike(int row, int other, bool same, int timeoutMs = 5000)
    {
        return testkit::waitFor([&] { return (rowImage(row) == rowImage(other)) == same; },
                                timeoutMs);
    }

    std::vector<std::string> logLines(const std::string &log)
    {
        std::vector<std::string> lines;
        std::istringstream in(readFile(path(log)));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool waitLog(const std::string &log, int timeoutMs = 10000)
    {
        return testkit::waitFor([&] { return !logLines(log).empty(); }, timeoutMs);
    }
    // The client window of that instance once it is framed (and shown,
    // unless it may be on another workspace).
    Window waitClient(const std::string &instance, bool shown = true, int timeoutMs = 10000)
    {
        Window w = None;
        testkit::waitFor(
            [&] {
                for (Window top : testkit::rootChildren(dpy)) {
                    std::vector<Window> found;
                    testkit::findByInstance(dpy, top, instance, 1, found);
                    if (testkit::classInstance(dpy, top) == instance)
                        found.push_back(top);
                    for (Window c : found)
                        if (shown ? testkit::isManaged(dpy, c)
                                  : testkit::parentOf(dpy, c) != root &&
                                        testkit::wmStateOf(dpy, c) >= 0) {
                            w = c;
                            return true;
                        }
                }
                return false;
            },
            timeoutMs);
        return w;
    }
    long desktopOf(Window w)
    {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        if (!testkit::getProperty(dpy, w, "_NET_WM_DESKTOP", type, format, bytes) || format != 32 ||
            bytes.size() < sizeof(long))
            return -1;
        long v;
        memcpy(&v, bytes.data(), sizeof v);
        return v;
    }

    // The children of the window manager that ended and were not reaped.
    int zombies()
    {
        int count = 0;
        DIR *proc = opendir("/proc");
        if (!proc)
            return -1;
        while (dirent *e = readdir(proc)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            std::string stat = readFile(std::string("/proc/") + e->d_name + "/stat");
            size_t close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            char state = 0;
            int ppid = 0;
            if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
                ppid == wm.pid() && state == 'Z')
                count++;
        }
        closedir(proc);
        return count;
    }

    // A drop of items on the window, as a drag source makes it: the data
    // on the root, then the message to the window under the pointer.
    void drop(Window target, const std::vector<std::string> &items)
    {
        std::vector<char *> strings;
        for (const std::string &s : items)
            strings.push_back(const_cast<char *>(s.c_str()));
        XTextProperty prop;
        ASSERT_TRUE(XStringListToTextProperty(strings.data(), (int)strings.size(), &prop));
        XSetTextProperty(dpy, root, &prop, testkit::atom(dpy, "DndSelection"));
        XFree(prop.value);
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = testkit::atom(dpy, "DndProtocol");
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2; // a file
        XSendEvent(dpy, target, False, NoEventMask, &e);
        XSync(dpy, False);
    }

    Window errorPanel() { return testkit::viewableOfInstance(dpy, "alertPanel"); }
    // Presses the panel's OK and waits until it is gone.
    bool dismissErrorPanel()
    {
        Window panel = None;
        if (!testkit::waitFor([&] { return (panel = errorPanel()) != None; }, 10000))
            return false;
        settle();
        testkit::tapKey(dpy, XK_Return);
        return testkit::waitFor([&] { return errorPanel() == None; });
    }

    // A double click with button 1 in the middle of the window, Control
    // held when asked.
    void doubleClick(Window w, bool control = false)
    {
        int x = 0, y = 0;
        ASSERT_TRUE(testkit::rootPositionOf(dpy, w, x, y));
        // Far enough from any click before not to make one with it.
        ASSERT_TRUE(testkit::waitServerClock(dpy, 600));
        KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L);
        if (control)
            XTestFakeKeyEvent(dpy, ctrl, True, CurrentTime);
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x + 32, y + 32, CurrentTime);
        for (int i = 0; i < 2; i++) {
            XTestFakeButtonEvent(dpy, Button1, True, CurrentTime);
            XTestFakeButtonEvent(dpy, Button1, False, CurrentTime);
        }
        if (control)
            XTestFakeKeyEvent(dpy, ctrl, False, CurrentTime);
        XSync(dpy, False);
        settle();
    }
    // A command that says it started, then waits without a window until
    // the test ends.
    std::string waiting(const std::string &name)
    {
        std::string fifo = path(name + ".gate");
        mkfifo(fifo.c_str(), 0600);
        fifos.push_back(fifo);
        return "sh -c 'echo started > " + path(name + ".started") + "; exec timeout 30 cat " +
               fifo + "'";
    }
    bool waitStarted(const std::string &name)
    {
        return testkit::waitFor([&] { return access(path(name + ".started").c_str(), F_OK) == 0; });
    }

    testkit::TempDir logs;
    std::vector<std::string> fifos;
};

TEST_F(DockLaunchWm, AutoLaunchStartsTheMarkedIconsOnTheirWorkspaces)
{
    struct Case {
        const char *autoLaunch;
        bool starts;
    } cases[] = {{"Yes", true}, {"yes", true}, {"YES", true}, {"No", false}, {"maybe", false}};
    std::vector<Docked> icons;
    for (size_t i = 0; i < std::size(cases); i++) {
        std::string instance = "auto" + std::to_string(i);
        icons.push_back(
            {instance + ".Recorder", recorder(instance, instance), cases[i].autoLaunch});
    }
    // A clip's icon starts on the clip's workspace.
    std::string clip = "{Name = Two; Clip = {Applications = (" +
                       dockedEntry({"clipped.Recorder", recorder("clipped", "clipped"), "Yes"}, 1) +
                       ");};}";
    writeState(dockEntry(icons) + " Workspaces = ({Name = One;}, " + clip + ");");
    ASSERT_TRUE(startWithEnv());

    for (size_t i = 0; i < std::size(cases); i++) {
        if (cases[i].starts) {
            std::string instance = "auto" + std::to_string(i);
            EXPECT_TRUE(waitLog(instance)) << instance << "\n" << wm.err();
            EXPECT_NE(waitClient(instance), None) << instance;
        }
    }
    Window clipped = waitClient("clipped", false);
    ASSERT_NE(clipped, None) << wm.err();
    EXPECT_EQ(desktopOf(clipped), 1);
    settle();
    for (size_t i = 0; i < std::size(cases); i++) {
        if (!cases[i].starts) {
            EXPECT_TRUE(logLines("auto" + std::to_string(i)).empty()) << cases[i].autoLaunch;
        }
    }
    // Each started once, with its own words.
    EXPECT_EQ(logLines("auto0"), (std::vector<std::string>{"start", "auto0"}));
}

TEST_F(DockLaunchWm, TheLaunchedWindowIsBoundToItsIcon)
{
    struct Case {
        const char *what;
        bool leader;  // the window leads a group of its own: an application
        bool running; // the icon then stands for the running application
    } cases[] = {{"application", true, true}, {"no application", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Row 1 launches at start and waits at its gate; row 2 stays idle
        // and shows what an icon without its application looks like.
        std::string gate = std::string("gate-") + (c.leader ? "leader" : "none");
        std::string command = gated(gate, "exec " + recorder(gate + ".log", "bound"));
        writeState(dockEntry({{"bound.Recorder", command, "Yes"}, {"idle.Recorder", "true"}}));
        std::map<std::string, std::string> env;
        if (c.leader)
            env["CORVANE_RECORDER_LEADER"] = "1";
        ASSERT_TRUE(startWith("", "", {}, env));
        settle();
        ASSERT_NE(waitDockIcon(1), None) << wm.err();
        // Launching: stippled, unlike the idle icon.
        Pixels launching = rowImage(1);
        EXPECT_NE(launching, rowImage(2));

        ASSERT_TRUE(releaseGate(gate));
        Window app = waitClient("bound");
        ASSERT_NE(app, None) << wm.err();
        settle();
        // The launch is over: no stipple. Running, the icon shows neither
        // that nor the dots of an idle icon; a window of no application
        // leaves it idle.
        EXPECT_TRUE(testkit::waitFor([&] { return rowImage(1) != launching; }));
        EXPECT_EQ(rowImage(1) != rowImage(2), c.running);
        if (c.running)
            testkit::saveScreenshot(dpy, root, "docklaunch-bound");
        ASSERT_EQ(stopWm(), 0) << wm.err();
        XKillClient(dpy, app);
        XSync(dpy, False);
        ASSERT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, app) == None; }));
    }
}

TEST_F(DockLaunchWm, AChildThatEndsIsReapedAndItsIconIdleAgain)
{
    // The child ends before any window of it shows; what it lists is what
    // it was given of the window manager's open files.
    std::string fds = path("fds");
    writeState(dockEntry({{"gone.Ends", gated("gate", "exec ls -l /proc/self/fd > " + fds), "Yes"},
                          {"idle.Ends", "true"}}));
    ASSERT_TRUE(startWithEnv());
    settle();
    ASSERT_NE(waitDockIcon(1), None) << wm.err();
    EXPECT_NE(rowImage(1), rowImage(2)) << "launching";
    ASSERT_TRUE(releaseGate("gate"));
    EXPECT_TRUE(waitLooksLike(1, 2, true)) << wm.err();
    EXPECT_TRUE(testkit::waitFor([&] { return zombies() == 0; }));
    EXPECT_EQ(errorPanel(), None);
    // The X connection stays with the manager.
    std::string listed = readFile(fds);
    EXPECT_NE(listed.find("/proc/"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("socket:"), std::string::npos) << listed;
    EXPECT_NE(
        testkit::run({"ls", "-l", "/proc/" + std::to_string(wm.pid()) + "/fd"}).out.find("socket:"),
        std::string::npos);
}

TEST_F(DockLaunchWm, ACommandThatCannotBeExecutedIsReported)
{
    struct Case {
        const char *what;
        bool byDrop;
    } cases[] = {{"auto-launch", false}, {"drop", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Docked icon{"bad.Missing", c.byDrop ? "true" : "/nonexistent/program --flag",
                    c.byDrop ? "No" : "Yes"};
        if (c.byDrop)
            icon.dropCommand = "/nonexistent/viewer %d";
        writeState(dockEntry({icon, {"idle.Missing", "true"}}));
        ASSERT_TRUE(startWithEnv());
        settle();
        if (c.byDrop)
            drop(waitDockIcon(1), {"/tmp/file"});
        EXPECT_TRUE(dismissErrorPanel()) << wm.err();
        EXPECT_TRUE(waitLooksLike(1, 2, true));
        EXPECT_TRUE(testkit::waitFor([&] { return zombies() == 0; }));
        ASSERT_EQ(stopWm(), 0) << wm.err();
        EXPECT_TRUE(testkit::cleanOutput(wm.err())) << wm.err();
    }
}

TEST_F(DockLaunchWm, ADropRunsTheDropCommandWithTheFileAsOneArgument)
{
    std::string witness = path("witness");
    std::string hostile = logs.path() + "/my file $(touch " + witness + ") `touch " + witness +
                          "` 'q' \"dq\" \\x;touch " + witness + "|y&z";
    writeState(dockEntry({{"dropped.Recorder", "true", "No", recorder("drop", "dropped") + " %d"},
                          {"plain.Recorder", "true"}}) +
               " Clip = {Position = \"300,300\"; DropCommand = " +
               plString(recorder("clipdrop", "clipped") + " --file=%d") + ";};");
    ASSERT_TRUE(startWithEnv());
    settle();

    // No drop command: nothing runs.
    drop(waitDockIcon(2), {hostile});
    settle();
    struct Case {
        const char *what;
        Window icon;
        const char *log, *instance;
        std::string argument;
    } cases[] = {
        {"docked icon", waitDockIcon(1), "drop", "dropped", hostile},
        {"clip icon", iconAt(300, 300), "clipdrop", "clipped", "--file=" + hostile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.icon, None);
        drop(c.icon, {hostile});
        ASSERT_TRUE(waitLog(c.log)) << wm.err();
        EXPECT_NE(waitClient(c.instance), None);
        EXPECT_EQ(logLines(c.log), (std::vector<std::string>{"start", c.instance, c.argument}));
    }
    settle();
    EXPECT_NE(access(witness.c_str(), F_OK), 0) << "the file name ran as a command";
}

TEST_F(DockLaunchWm, AFailingDropLaunchKeepsTheRunningStateItFound)
{
    struct Case {
        const char *what;
        bool running; // the icon's application runs before the drop
    } cases[] = {{"running", true}, {"idle", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string instance = std::string("second-") + c.what;
        Docked icon{instance + ".Recorder", recorder(instance, instance), c.running ? "Yes" : "No",
                    "/nonexistent/viewer %d"};
        writeState(dockEntry({icon, {"idle.Recorder", "true"}}));
        ASSERT_TRUE(startWithEnv());
        if (c.running) {
            ASSERT_NE(waitClient(instance), None) << wm.err();
        }
        settle();
        Pixels before = rowImage(1);
        EXPECT_EQ(before == rowImage(2), !c.running);
        drop(waitDockIcon(1), {"/tmp/file"});
        EXPECT_TRUE(dismissErrorPanel()) << wm.err();
        settle();
        EXPECT_EQ(rowImage(1), before);
        ASSERT_EQ(stopWm(), 0) << wm.err();
    }
}

// A docked icon bound to a client that gives an icon window shows that
// window; a drop on the icon goes on to it, as a drop on the window itself
// would have, and the icon's drop command does not run.
TEST_F(DockLaunchWm, ADropOnAnIconShowingTheClientsIconWindowGoesToTheClient)
{
    writeState(dockEntry({{"iw.Iw", "true", "No", recorder("iwdrop", "iwdropped") + " %d"}}));
    ASSERT_TRUE(startWithEnv());
    settle();
    Window docked = waitDockIcon(1);
    ASSERT_NE(docked, None);
    Window iconWindow = XCreateSimpleWindow(dpy, root, 0, 0, 32, 32, 0, 0, 0xff0000);
    testkit::ClientSpec lead;
    lead.instance = "iw";
    lead.className = "Iw";
    lead.width = lead.height = 1;
    auto leader = std::make_unique<testkit::TestClient>(dpy, lead);
    testkit::ClientSpec spec;
    spec.instance = "iw";
    spec.className = "Iw";
    spec.clientLeader = leader->window();
    XWMHints hints = {};
    hints.flags = IconWindowHint;
    hints.icon_window = iconWindow;
    spec.wmHints = hints;
    auto window = mapClient(spec);
    ASSERT_TRUE(testkit::waitManaged(*window));
    settle();
    ASSERT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, iconWindow) == docked; }));

    drop(docked, {"/tmp/file"});
    XEvent got = {};
    EXPECT_TRUE(testkit::waitFor(
        [&] { return XCheckTypedWindowEvent(dpy, iconWindow, ClientMessage, &got); }));
    EXPECT_EQ(got.xclient.message_type, testkit::atom(dpy, "DndProtocol"));
    EXPECT_EQ(got.xclient.data.l[0], 2);
    settle();
    EXPECT_TRUE(logLines("iwdrop").empty()) << "the drop command ran";
    window->destroy();
    leader->destroy();
    XSync(dpy, False);
    settle();
    XDestroyWindow(dpy, iconWindow);
}

TEST_F(DockLaunchWm, NoAppIconLeavesTheLaunchedIconNotRunning)
{
    struct Case {
        const char *instance;
        bool stippled;
    } cases[] = {{"hidden", false}, {"shown", true}};
    std::vector<Docked> icons;
    for (const Case &c : cases)
        icons.push_back(
            {std::string(c.instance) + ".Recorder", "true", "No",
             gated(c.instance, "exec " + recorder(std::string(c.instance) + ".log", c.instance))});
    icons.push_back({"idle.Recorder", "true"});
    writeState(dockEntry(icons));
    ASSERT_TRUE(startWithEnv("{hidden = {NoAppIcon = Yes;};}"));
    settle();
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].instance);
        drop(waitDockIcon((int)i + 1), {"/tmp/file"});
        settle();
        EXPECT_EQ(rowImage((int)i + 1) != rowImage(3), cases[i].stippled);
    }
}

TEST_F(DockLaunchWm, TheSavedSessionLaunchesThroughTheDockedIconItNames)
{
    struct Case {
        const char *what;
        const char *dockKey; // the session entry's "Dock", none when null
        bool throughIcon;
    } cases[] = {{"named dock", "Dock", true}, {"number 0", "0", true}, {"none", nullptr, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string gate = std::string("gate-") + (c.dockKey ? c.dockKey : "none");
        std::string command = gated(gate, "exec " + recorder(gate + ".log", "saved"));
        std::string session =
            "Applications = ({Name = \"saved.Recorder\"; Command = " + plString(command) + ";" +
            (c.dockKey ? std::string(" Dock = ") + plString(c.dockKey) + ";" : "") + "});";
        writeState(dockEntry({{"saved.Recorder", command}, {"idle.Recorder", "true"}}) + " " +
                   session);
        XDeleteProperty(dpy, root, testkit::atom(dpy, "_CORVANE_STATE"));
        XSync(dpy, False);
        ASSERT_TRUE(startWithEnv());
        settle();
        // Launching from its icon stipples it; started on its own, the
        // icon stays as it was.
        EXPECT_EQ(rowImage(1) != rowImage(2), c.throughIcon);
        ASSERT_TRUE(releaseGate(gate));
        Window app = waitClient("saved");
        ASSERT_NE(app, None) << wm.err();
        settle();
        // Started once.
        EXPECT_EQ(logLines(gate + ".log"), (std::vector<std::string>{"start", "saved"}));
        ASSERT_EQ(stopWm(), 0) << wm.err();
        // The next start finds no window of it left to take.
        XKillClient(dpy, app);
        XSync(dpy, False);
        ASSERT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, app) == None; }));
    }
}

} // namespace

namespace {

// The string at a key path of a property list, or "" when missing.
std::string textAt(proplist_t pl, std::initializer_list<const char *> path)
{
    for (const char *k : path) {
        if (!pl || !PLIsDictionary(pl))
            return "";
        proplist_t key = PLMakeString(k);
        pl = PLGetDictionaryEntry(pl, key);
        PLRelease(key);
    }
    return pl && PLIsString(pl) ? PLGetString(pl) : "";
}

TEST_F(DockLaunchWm, ASavedSessionOfADockedApplicationStartsAgainThroughItsIcon)
{
    struct Case {
        const char *what;
        bool inClip; // in the second workspace's clip, else in the dock
        const char *dock;
    } cases[] = {{"dock", false, "Dock"}, {"clip", true, "Two"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string log = std::string(c.what) + ".log";
        std::string command = recorder(log, "saved");
        Docked icon{"saved.Recorder", command, "Yes"};
        if (c.inClip)
            writeState(dockEntry({}) + " Workspaces = ({Name = One;}, {Name = Two; Clip = " +
                       "{Applications = (" + dockedEntry(icon, 1) + ");};});");
        else
            writeState(dockEntry({icon}));
        XDeleteProperty(dpy, root, testkit::atom(dpy, "_CORVANE_STATE"));
        XSync(dpy, False);
        ASSERT_TRUE(
            startWith("{SaveSessionOnExit = YES;}", "", {}, {{"CORVANE_RECORDER_LEADER", "1"}}));
        Window app = waitClient("saved", false);
        ASSERT_NE(app, None) << wm.err();
        settle();
        ASSERT_EQ(stopWm(), 0) << wm.err();

        proplist_t state = PLGetProplistWithPath(home->userDefaults("KVState").c_str());
        ASSERT_TRUE(state && PLIsDictionary(state)) << readFile(home->userDefaults("KVState"));
        proplist_t key = PLMakeString("Applications");
        proplist_t apps = PLGetDictionaryEntry(state, key);
        PLRelease(key);
        ASSERT_TRUE(apps && PLIsArray(apps) && PLGetNumberOfElements(apps) == 1u)
            << readFile(home->userDefaults("KVState"));
        proplist_t saved = PLGetArrayElement(apps, 0);
        EXPECT_EQ(textAt(saved, {"Command"}), command);
        EXPECT_EQ(textAt(saved, {"Dock"}), c.dock);
        PLRelease(state);

        // A new X session: the application is gone, no restart state.
        XKillClient(dpy, app);
        XDeleteProperty(dpy, root, testkit::atom(dpy, "_CORVANE_STATE"));
        XSync(dpy, False);
        ASSERT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, app) == None; }));
        ASSERT_TRUE(
            startWith("{SaveSessionOnExit = NO;}", "", {}, {{"CORVANE_RECORDER_LEADER", "1"}}));
        app = waitClient("saved", false);
        ASSERT_NE(app, None) << wm.err();
        settle();
        // Started again once: by the session through its icon, which the
        // auto-launch then finds busy.
        EXPECT_EQ(logLines(log), (std::vector<std::string>{"start", "saved", "start", "saved"}));
        ASSERT_EQ(stopWm(), 0) << wm.err();
        XKillClient(dpy, app);
        XSync(dpy, False);
        ASSERT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, app) == None; }));
    }
}

// The session saved from the root menu (its entry's shortcut pressed) is
// what the next start, without a save at exit, launches again; without
// the save nothing is launched.
TEST_F(DockLaunchWm, TheSessionSavedFromTheMenuIsLaunchedAtTheNextStart)
{
    std::string menu = path("menu");
    std::ofstream(menu) << "Top MENU\n \"Save\" SHORTCUT F7 SAVE_SESSION\nTop END\n";
    writeUserDefaults("KVRootMenu", plString(menu));
    const std::map<std::string, std::string> env = {{"CORVANE_RECORDER_LEADER", "1"},
                                                    {"X11ROOT", ""}};
    struct Case {
        const char *what;
        bool saved;
    } cases[] = {{"saved", true}, {"not saved", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string instance = std::string("session-") + (c.saved ? "saved" : "unsaved");
        std::string command = recorder(instance, instance);
        writeState("");
        XDeleteProperty(dpy, root, testkit::atom(dpy, "_CORVANE_STATE"));
        XSync(dpy, False);
        ASSERT_TRUE(startWith("{SaveSessionOnExit = NO;}", "", {}, env)) << wm.err();
        settle();
        // Started by hand, not by the window manager.
        ASSERT_EQ(system(("DISPLAY=" + server.display() + " " + command + " &").c_str()), 0);
        Window app = waitClient(instance);
        ASSERT_NE(app, None) << wm.err();
        settle();
        if (c.saved)
            testkit::tapKey(dpy, XK_F7);
        settle();
        ASSERT_EQ(stopWm(), 0) << wm.err();
        std::string state = readFile(home->userDefaults("KVState"));
        EXPECT_EQ(state.find(instance) != std::string::npos, c.saved) << state;

        // A new X session: the application is gone, no restart state.
        XKillClient(dpy, app);
        XDeleteProperty(dpy, root, testkit::atom(dpy, "_CORVANE_STATE"));
        XSync(dpy, False);
        ASSERT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, app) == None; }));
        ASSERT_TRUE(startWith("{SaveSessionOnExit = NO;}", "", {}, env)) << wm.err();
        settle();
        if (c.saved) {
            app = waitClient(instance);
            ASSERT_NE(app, None) << wm.err();
            EXPECT_EQ(logLines(instance),
                      (std::vector<std::string>{"start", instance, "start", instance}));
        } else {
            EXPECT_EQ(waitClient(instance, true, 1500), None) << "launched without a save";
            EXPECT_EQ(logLines(instance), (std::vector<std::string>{"start", instance}));
        }
        ASSERT_EQ(stopWm(), 0) << wm.err();
        if (app != None) {
            XKillClient(dpy, app);
            XSync(dpy, False);
            testkit::waitFor([&] { return testkit::parentOf(dpy, app) == None; });
        }
    }
}

TEST_F(DockLaunchWm, ADoubleClickLaunchesTheIcon)
{
    // Row by row; the last row stays idle for comparison.
    struct Case {
        const char *instance;
        bool gate;    // the command waits at a gate of its own
        bool running; // the icon stands for its running application after
        bool started; // something was started
        bool control; // Control held: a second instance of a running one
        const char *buggy;
    } cases[] = {
        {"plain", false, true, true, false, "No"},
        {"hidden", true, false, true, false, "No"}, // NoAppIcon
        {"buggy", true, false, true, false, "Yes"},
        {"nosel", false, false, false, false, "No"}, // %s without a selection
        {"runs", false, true, false, true, "No"},    // the same, running already
    };
    std::vector<Docked> icons;
    for (const Case &c : cases) {
        std::string name = std::string(c.instance) + ".Recorder";
        std::string log = std::string(c.instance) + ".log";
        std::string command = recorder(log, c.instance);
        if (c.gate)
            command = waiting(c.instance);
        if (!c.started)
            command += " %s";
        Docked icon{name, command};
        icon.buggy = c.buggy;
        icons.push_back(icon);
    }
    icons.push_back({"idle.Recorder", "true"});
    const int idleRow = (int)std::size(cases) + 1;
    writeState(dockEntry(icons));
    ASSERT_TRUE(startWithEnv("{hidden = {NoAppIcon = Yes;};}"));
    // The application of the last row runs before its icon is clicked.
    testkit::Process runs;
    ASSERT_TRUE(runs.start({recorderPath(), path("own.log"), "runs"},
                           {{"DISPLAY", server.display()}, {"CORVANE_RECORDER_LEADER", "1"}}));
    ASSERT_NE(waitClient("runs"), None) << wm.err();
    settle();

    for (size_t i = 0; i < std::size(cases); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.instance);
        int row = (int)i + 1;
        doubleClick(waitDockIcon(row), c.control);
        std::string log = std::string(c.instance) + ".log";
        if (c.gate) {
            EXPECT_TRUE(waitStarted(c.instance));
            // Neither stippled nor marked running while it starts.
            EXPECT_TRUE(waitLooksLike(row, idleRow, true));
        } else if (c.started) {
            EXPECT_TRUE(waitLog(log));
            EXPECT_NE(waitClient(c.instance), None);
            settle();
        }
        if (!c.gate) {
            EXPECT_TRUE(waitLooksLike(row, idleRow, !c.running)) << wm.err();
        }
        if (!c.started) {
            EXPECT_TRUE(logLines(log).empty());
        }
    }
    // The two that could not start said so.
    std::string err = wm.err();
    size_t warnings = 0;
    for (size_t at = 0; (at = err.find("could not launch application", at)) != std::string::npos;
         at++)
        warnings++;
    EXPECT_EQ(warnings, 2u) << err;
}

} // namespace

namespace {

TEST_F(DockLaunchWm, ALaunchFromAClipKeepsItsWorkspaceAndOneFromTheDockTakesTheCurrent)
{
    // Both windows show only once the test lets them, after a switch to
    // the second workspace.
    std::string gates = path("gates");
    ASSERT_EQ(mkdir(gates.c_str(), 0700), 0);
    struct Case {
        const char *instance;
        long desktop; // where its window lands
    } cases[] = {{"fromdock", 1}, {"fromclip", 0}};
    for (const Case &c : cases) {
        fifos.push_back(gates + "/" + c.instance);
        ASSERT_EQ(mkfifo(fifos.back().c_str(), 0600), 0);
    }
    writeState(dockEntry({{"fromdock.Recorder", recorder("fromdock.log", "fromdock")}}) +
               " Clip = {Position = \"300,300\";}; Workspaces = ({Name = One; Clip = "
               "{Applications = ({Name = \"fromclip.Recorder\"; Command = " +
               plString(recorder("fromclip.log", "fromclip")) +
               "; Position = \"1,0\";});};}, {Name = Two;});");
    ASSERT_TRUE(startWith("", "", {},
                          {{"CORVANE_RECORDER_LEADER", "1"}, {"CORVANE_RECORDER_GATES", gates}}));
    settle();
    Window clipped = iconAt(364, 300);
    ASSERT_NE(clipped, None);
    doubleClick(waitDockIcon(1));
    doubleClick(clipped);
    for (const Case &c : cases)
        ASSERT_TRUE(waitLog(std::string(c.instance) + ".log")) << c.instance << "\n" << wm.err();

    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = root;
    e.xclient.message_type = testkit::atom(dpy, "_NET_CURRENT_DESKTOP");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
    settle();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.instance);
        ASSERT_TRUE(release(gates + "/" + c.instance));
        Window app = waitClient(c.instance, false);
        ASSERT_NE(app, None) << wm.err();
        settle();
        EXPECT_EQ(desktopOf(app), c.desktop);
    }
}

} // namespace
