// Pings and Kill: the rule on which processes Kill may signal, and the real
// window manager pinging clients, marking the one that stops answering,
// dropping answers that answer nothing, offering Kill for it, and Kill
// signalling a client's own process and never another.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "client/netping.h"

namespace {

using testkit::ClientSpec;
using testkit::Geometry;
using testkit::TestClient;

// ---- the rule ----

TEST(PidRule, OnlyTheClientsOwnLocalProcessOfTheSameUserMayBeSignalled)
{
    // The base passes all the checks. The cases below then start from it and break one condition,
    // so a refusal can be traced to that condition.
    PidFacts base;
    memset(&base, 0, sizeof base);
    base.pid = 4242;
    base.machine = "here";
    base.host = "here";
    base.exists = true;
    base.owner = 1000;
    base.self_uid = 1000;
    base.self_pid = 77;
    base.server_pid = 4242;
    EXPECT_TRUE(wPidMayBeKilled(&base));

    struct Case {
        const char *name;
        void (*change)(PidFacts &);
        bool expected;
    };
    // The pid cases move server_pid along with pid, so the server's answer still agrees and only
    // the range or own-process check can refuse. In the same way, the empty machine case empties
    // both names: they compare equal, and only the test for an empty name is left to refuse.
    const Case cases[] = {
        {"pid 0 (the process group)", [](PidFacts &f) { f.pid = f.server_pid = 0; }, false},
        {"pid 1", [](PidFacts &f) { f.pid = f.server_pid = 1; }, false},
        {"negative pid", [](PidFacts &f) { f.pid = f.server_pid = -1; }, false},
        {"pid past every process", [](PidFacts &f) { f.pid = f.server_pid = (long)INT_MAX + 1; },
         false},
        {"the window manager itself", [](PidFacts &f) { f.pid = f.server_pid = f.self_pid; },
         false},
        {"another machine", [](PidFacts &f) { f.machine = "elsewhere"; }, false},
        {"no machine named", [](PidFacts &f) { f.machine = nullptr; }, false},
        {"empty machine", [](PidFacts &f) { f.machine = f.host = ""; }, false},
        {"own host unknown", [](PidFacts &f) { f.host = nullptr; }, false},
        {"no such process", [](PidFacts &f) { f.exists = false; }, false},
        {"another user's process", [](PidFacts &f) { f.owner = 0; }, false},
        {"the server names another process", [](PidFacts &f) { f.server_pid = 4243; }, false},
        {"the server cannot tell", [](PidFacts &f) { f.server_pid = -1; }, false},
        {"the server has no way to ask", [](PidFacts &f) { f.server_pid = -2; }, true},
        {"root's own process as root", [](PidFacts &f) { f.owner = f.self_uid = 0; }, true},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one change from leaking into the next.
        PidFacts f = base;
        c.change(f);
        EXPECT_EQ(wPidMayBeKilled(&f), c.expected) << c.name;
    }
    EXPECT_FALSE(wPidMayBeKilled(nullptr));
}

// ---- processes of the tests ----

std::string hostName()
{
    // The buffer starts empty, so a failed gethostname yields an empty string.
    char host[256] = "";
    gethostname(host, sizeof host);
    host[sizeof host - 1] = '\0';
    return host;
}

// A process that waits until its pipe closes, then exits 0; as another
// user when uid is not -1.
struct Waiter {
    pid_t pid = -1;
    int release = -1; // closing it ends the process

    bool start(uid_t uid = (uid_t)-1)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            // The child must drop its own copy of the write end. While it held one, read would
            // never see the end of the pipe and the child would not stop when released.
            close(fds[1]);
            // The group is changed first, because a process that has given up root through setuid
            // may no longer change its group. Exit status 5 marks a failed switch.
            if (uid != (uid_t)-1 && (setgid(uid) != 0 || setuid(uid) != 0))
                _exit(5);
            char c;
            // Nothing is written to this pipe. The read blocks until the test's end is closed and
            // then returns 0.
            while (read(fds[0], &c, 1) > 0) {
            }
            // _exit leaves without running the exit handlers and stream flushes that the child
            // inherited from the test process.
            _exit(0);
        }
        close(fds[0]);
        release = fds[1];
        return pid > 0;
    }
    // With WNOHANG, waitpid returns 0 while the child runs. If the child has ended, this call
    // reaps it and fills in status.
    bool alive() { return pid > 0 && waitpid(pid, &status, WNOHANG) == 0; }
    // The exit: the status when it ended within timeoutMs.
    bool ended(int timeoutMs = 5000)
    {
        return testkit::waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
    }
    ~Waiter()
    {
        // A child still running is killed and then waited for without WNOHANG, so no process or
        // zombie outlives the object, even when an assertion ends the test early.
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (release >= 0)
            close(release);
    }
    int status = -1;
};

// What the client process puts on its window.
struct ClaimSpec {
    // The kind decides what _NET_WM_PID says: the client's real pid, the number in given, or no
    // property at all. The number in given is read only for GIVEN_PID.
    enum { OWN_PID, GIVEN_PID, NO_PID } pid = OWN_PID;
    long given = 0;
    std::string machine;   // empty: this host
    bool ping = false;     // lists _NET_WM_PING and WM_DELETE_WINDOW (and never answers)
    uid_t uid = (uid_t)-1; // runs as this user when not -1
};

// A client in a process of its own that maps one window with the claims
// and then never reads its connection again: it answers nothing, and it
// does not notice its connection going. It ends when released or signalled.
struct ClaimingClient {
    pid_t pid = -1;
    Window window = None;
    int release = -1;
    int status = -1;

    bool start(const std::string &display, const ClaimSpec &spec)
    {
        // The pipes run in opposite directions. ids brings the window id from the child to the
        // test, and ctl keeps the child alive until the test closes its end.
        int ids[2], ctl[2];
        if (pipe(ids) != 0 || pipe(ctl) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            close(ids[0]);
            close(ctl[1]);
            // The user is switched before the display is opened, so both the process and its X
            // connection belong to that user.
            if (spec.uid != (uid_t)-1 && (setgid(spec.uid) != 0 || setuid(spec.uid) != 0))
                _exit(5);
            // The child opens a connection of its own after the fork. The server then ties the
            // window to the child's pid and not to the test's, which the comparison with
            // server_pid depends on.
            Display *d = XOpenDisplay(display.c_str());
            if (!d)
                _exit(2);
            Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 200, 200, 100, 0, 0, 0);
            XSizeHints hints{};
            // USPosition presents the position as the user's choice, which asks the window manager
            // to honour 300,200.
            hints.flags = USPosition;
            hints.x = 300;
            hints.y = 200;
            XSetWMNormalHints(d, w, &hints);
            XStoreName(d, w, "claims");
            XClassHint cls = {const_cast<char *>("claims"), const_cast<char *>("Claims")};
            XSetClassHint(d, w, &cls);
            std::string machine = spec.machine.empty() ? hostName() : spec.machine;
            XChangeProperty(d, w, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(machine.data()),
                            (int)machine.size());
            if (spec.pid != ClaimSpec::NO_PID) {
                // Xlib takes format 32 data as an array of long, so the value is a long even
                // though 32 bits travel to the server.
                long value = spec.pid == ClaimSpec::OWN_PID ? (long)getpid() : spec.given;
                XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                                PropModeReplace, reinterpret_cast<unsigned char *>(&value), 1);
            }
            if (spec.ping) {
                Atom protocols[2] = {XInternAtom(d, "WM_DELETE_WINDOW", False),
                                     XInternAtom(d, "_NET_WM_PING", False)};
                XSetWMProtocols(d, w, protocols, 2);
            }
            XMapWindow(d, w);
            // The sync makes the server process the properties and the map request before the id
            // is handed over, so the test never looks for a window the server does not know yet.
            XSync(d, False);
            unsigned long id = w;
            if (write(ids[1], &id, sizeof id) != (ssize_t)sizeof id)
                _exit(3);
            close(ids[1]);
            char c;
            // From here the child only waits on the pipe. Pings pile up unread, and a cut
            // connection goes unnoticed because Xlib is not called again. If the process ends
            // before it is released, a signal ended it.
            while (read(ctl[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        // The test's copy of the write end is closed before reading, so a child that exits early
        // gives an end of file instead of a read that hangs.
        close(ids[1]);
        close(ctl[0]);
        release = ctl[1];
        unsigned long id = 0;
        // A child that failed before writing, for example with exit status 2 when the display did
        // not open, gives a short read. The id becomes 0, which is None, and start returns false.
        if (read(ids[0], &id, sizeof id) != (ssize_t)sizeof id)
            id = 0;
        close(ids[0]);
        window = (Window)id;
        return pid > 0 && window != None;
    }
    bool alive() { return pid > 0 && waitpid(pid, &status, WNOHANG) == 0; }
    bool ended(int timeoutMs = 5000)
    {
        return testkit::waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
    }
    ~ClaimingClient()
    {
        // As with Waiter, a client that a case left running is killed and reaped here, so it
        // cannot disturb the next case.
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (release >= 0)
            close(release);
    }
};

// WTERMSIG has a meaning only after WIFSIGNALED. The test tells the window manager's SIGTERM from
// an ordinary exit and from the SIGKILL of the destructors.
bool killedBySigterm(int status)
{
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
}

// ---- the window manager ----

class NetPingWm : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        testkit::ClientWmTest::SetUp();
        int ev, err, major, minor;
        // The pointer and key helpers below all work through XTest, so without the extension the
        // tests cannot go on.
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        // The pointer is parked away from where the claiming client appears, which is a 200 by 100
        // window at 300,200. Moving into it later is then a real entry.
        move(1010, 750);
    }

    void move(int x, int y)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
        XSync(dpy, False);
    }
    void click()
    {
        // Both events carry no delay, so two calls in a row fall close enough together to count as
        // a double click.
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XTestFakeButtonEvent(dpy, 1, False, 0);
        XSync(dpy, False);
    }
    void tap(KeySym sym)
    {
        KeyCode code = XKeysymToKeycode(dpy, sym);
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        XSync(dpy, False);
    }

    // Points into the window: semiauto focus gives it the focus.
    void pointInto(Window w)
    {
        int x, y;
        ASSERT_TRUE(testkit::rootPositionOf(dpy, w, x, y));
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(dpy, w, &a));
        // The centre is the target: a 200 by 100 window whose corner is at 300,200 on the root
        // gets the pointer at 400,250.
        move(x + a.width / 2, y + a.height / 2);
    }

    // Double click on the close button at the right end of the title bar.
    void doubleClickClose(Window w)
    {
        Geometry frame;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, w, frame));
        int title = testkit::titleHeightOf(dpy, w);
        // The point is 10 pixels in from the right edge and half way down the title bar. A frame
        // at x 300 with a width of 200 puts the pointer at x 490.
        move(frame.x + (int)frame.width - 10, frame.y + 1 + title / 2);
        click();
        click();
    }

    std::string visibleName(Window w)
    {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        // A missing property and an empty one both read as "", which is what an unmarked client
        // shows, since the visible name is set only with the mark.
        if (!testkit::getProperty(dpy, w, "_NET_WM_VISIBLE_NAME", type, format, bytes))
            return "";
        return std::string(bytes.begin(), bytes.end());
    }
    // The default wait of 8000 ms leaves room for the 3000 ms that a ping may stay unanswered,
    // plus the work that follows.
    bool waitVisibleName(Window w, const std::string &wanted, int timeoutMs = 8000)
    {
        return testkit::waitFor([&] { return visibleName(w) == wanted; }, timeoutMs);
    }

    // The next ping the client received: its time stamp and window.
    bool waitPing(Window w, long &time, long &window)
    {
        Atom protocols = testkit::atom(dpy, "WM_PROTOCOLS");
        Atom ping = testkit::atom(dpy, "_NET_WM_PING");
        return testkit::waitFor([&] {
            XEvent ev;
            // The check does not block, so waitFor can keep its time limit. Other client messages
            // for the window are taken off the queue and dropped on the way to the ping.
            while (XCheckTypedWindowEvent(dpy, w, ClientMessage, &ev))
                if (ev.xclient.message_type == protocols && ev.xclient.format == 32 &&
                    (Atom)ev.xclient.data.l[0] == ping) {
                    time = ev.xclient.data.l[1];
                    window = ev.xclient.data.l[2];
                    return true;
                }
            return false;
        });
    }

    // A ping answer sent to the root as a client sends it.
    void answer(Atom type, int format, long protocol, long time, long window)
    {
        XEvent ev;
        memset(&ev, 0, sizeof ev);
        ev.xclient.type = ClientMessage;
        ev.xclient.window = root;
        ev.xclient.message_type = type;
        ev.xclient.format = format;
        ev.xclient.data.l[0] = protocol;
        ev.xclient.data.l[1] = time;
        ev.xclient.data.l[2] = window;
        // The event goes to the root with the substructure masks, which reach the client that
        // selected them there: the window manager.
        XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
        XSync(dpy, False);
    }
};

TEST_F(NetPingWm, AClientThatStopsAnsweringIsMarkedUntilItAnswers)
{
    ASSERT_TRUE(startWith("{FocusMode = semiauto;}"));
    ClientSpec spec;
    spec.name = std::string("pinged");
    spec.protocols = {"WM_DELETE_WINDOW", "_NET_WM_PING"};
    TestClient c(dpy, spec);
    c.map();
    ASSERT_TRUE(testkit::waitManaged(c));

    pointInto(c.window()); // the focus comes: a ping goes out
    long time = 0, window = 0;
    // The stamp and window are kept from the real ping, because the right answer, and the nearly
    // right ones below, are built from them.
    ASSERT_TRUE(waitPing(c.window(), time, window));
    // The third data field has to name the client window, since wPingHandleReply finds the client
    // by it.
    EXPECT_EQ((Window)window, c.window());
    // The ping has only just arrived, so its 3000 ms are still running and no mark may show yet.
    EXPECT_EQ(visibleName(c.window()), "") << "marked before the time-out";
    ASSERT_TRUE(waitVisibleName(c.window(), "pinged (not responding)"));

    // A new title keeps the mark.
    c.setName("renamed");
    // Setting the name replaces the title, so the mark has to be put back on the new text:
    // "renamed" becomes "renamed (not responding)".
    EXPECT_TRUE(waitVisibleName(c.window(), "renamed (not responding)"));

    // Answers that answer nothing are dropped.
    Atom protocols = testkit::atom(dpy, "WM_PROTOCOLS");
    long ping = (long)testkit::atom(dpy, "_NET_WM_PING");
    struct Garbage {
        const char *name;
        Atom type;
        int format;
        long protocol, time, window;
    };
    // Most rows spoil one part of a correct answer and keep the rest. The time stamp row is off by
    // one, and the root and the unused id are windows with no waiting ping behind them. The last
    // row sets all three values to -1.
    const Garbage garbage[] = {
        {"another time stamp", protocols, 32, ping, time + 1, window},
        {"another window", protocols, 32, ping, time, (long)root},
        {"a window nobody has", protocols, 32, ping, time, 0x7ffffff0},
        {"format 8", protocols, 8, ping, time, window},
        {"another protocol", protocols, 32, (long)testkit::atom(dpy, "WM_TAKE_FOCUS"), time,
         window},
        {"another message type", testkit::atom(dpy, "_NET_WM_STATE"), 32, ping, time, window},
        {"all ones", protocols, 32, -1, -1, -1},
    };
    for (const Garbage &g : garbage) {
        answer(g.type, g.format, g.protocol, g.time, g.window);
        // The window manager must have worked through the message before the mark is checked.
        // Otherwise an unchanged title would only show that it had not looked yet.
        ASSERT_TRUE(testkit::waitWmIdle(dpy)) << g.name;
        EXPECT_EQ(visibleName(c.window()), "renamed (not responding)") << g.name;
    }

    // The real answer takes the mark away.
    answer(protocols, 32, ping, time, window);
    // This also shows that the garbage left the ping waiting: had one of those answers ended it,
    // this one would be dropped and the mark would stay.
    EXPECT_TRUE(waitVisibleName(c.window(), ""));
    EXPECT_TRUE(wm.running());
}

TEST_F(NetPingWm, ClosingAClientThatDoesNotAnswerOffersKill)
{
    struct Case {
        const char *name;
        const char *defaults;
        bool killed;
    };
    // The question comes from the message panel; without DontConfirmKill
    // it is not answered Yes here, and nothing is killed.
    const Case cases[] = {
        {"killed at once with DontConfirmKill",
         "{FocusMode = semiauto; CloseKey = F7; DontConfirmKill = YES;}", true},
        {"asked first", "{FocusMode = semiauto; CloseKey = F7;}", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case needs its own defaults, so the manager from the case before is stopped, with
        // exit status 0 expected, before the next one starts.
        if (wm.running()) {
            ASSERT_EQ(stopWm(), 0);
        }
        ASSERT_TRUE(startWith(k.defaults));
        ClaimSpec spec;
        // The client lists the ping protocol but never reads its connection, so entering the
        // window leads to a time-out without further help.
        spec.ping = true;
        ClaimingClient client;
        ASSERT_TRUE(client.start(server.display(), spec));
        ASSERT_TRUE(testkit::waitManaged(dpy, client.window));
        pointInto(client.window);
        // The mark has to be up before the close key is pressed, since it is the mark that turns
        // closing into an offer to kill.
        ASSERT_TRUE(waitVisibleName(client.window, "claims (not responding)"));
        tap(XK_F7);
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        if (k.killed) {
            // The client never looks at its connection again, so losing it would not end the
            // process. Its end by SIGTERM shows that the process itself was signalled.
            ASSERT_TRUE(client.ended());
            EXPECT_TRUE(killedBySigterm(client.status)) << client.status;
            EXPECT_TRUE(testkit::waitFor([&] { return testkit::framedWindowCount(dpy) == 0; }));
        } else {
            // The client must still be running and still managed: with the question open, neither
            // the signal nor the cut of the connection may have happened.
            EXPECT_TRUE(client.alive());
            EXPECT_TRUE(testkit::isManaged(dpy, client.window));
        }
        move(1010, 750);
    }
}

TEST_F(NetPingWm, KillSignalsTheClientsOwnProcessAndNoOtherOne)
{
    ASSERT_TRUE(startWith("{FocusMode = manual;}"));
    // The victim is the process whose pid the window claims: the client itself, a second process
    // of the test's user, or one running as user 65534.
    enum Victim { CLIENT, SIBLING, OTHER_USER };
    struct Case {
        const char *name;
        int pid; // ClaimSpec kind
        Victim victim;
        const char *machine;
        bool signalled;
        uid_t uid = (uid_t)-1;
    };
    // Only the first row meets all the conditions. The others spoil the machine name, the pid, its
    // link to the connection or the owner, and in those nobody may be signalled.
    const Case cases[] = {
        {"its own pid on this machine", ClaimSpec::OWN_PID, CLIENT, "", true},
        {"its own pid on another machine", ClaimSpec::OWN_PID, CLIENT, "elsewhere.invalid", false},
        {"no pid", ClaimSpec::NO_PID, CLIENT, "", false},
        {"the pid of another process of the same user", ClaimSpec::GIVEN_PID, SIBLING, "", false},
        {"the pid of another user's process", ClaimSpec::GIVEN_PID, OTHER_USER, "", false},
        {"its own pid, run by another user", ClaimSpec::OWN_PID, CLIENT, "", false, 65534},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // For the CLIENT rows the waiter is never started. Its pid stays -1, and the check on it
        // near the end of the loop is skipped.
        Waiter victim;
        if (k.victim == SIBLING) {
            ASSERT_TRUE(victim.start());
        } else if (k.victim == OTHER_USER) {
            ASSERT_TRUE(victim.start(65534));
        }
        ClaimSpec spec;
        // The enum in ClaimSpec has no name, so the plain int of the table is cast back through
        // the type of the field.
        spec.pid = (decltype(spec.pid))k.pid;
        // This is -1 when no victim was started, which does no harm, as given is read only for
        // GIVEN_PID.
        spec.given = victim.pid;
        spec.machine = k.machine;
        spec.uid = k.uid;
        ClaimingClient client;
        ASSERT_TRUE(client.start(server.display(), spec));
        ASSERT_TRUE(testkit::waitManaged(dpy, client.window));
        // The spec does not list WM_DELETE_WINDOW, so the client cannot be asked to close and the
        // double click has to lead to Kill.
        doubleClickClose(client.window);
        // The connection is cut in every case: the window goes.
        EXPECT_TRUE(testkit::waitFor([&] { return testkit::framedWindowCount(dpy) == 0; }));
        // The manager is idle before the processes are checked, so a wrongly sent signal would
        // already have gone out.
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        if (k.signalled) {
            ASSERT_TRUE(client.ended());
            EXPECT_TRUE(killedBySigterm(client.status)) << client.status;
        } else {
            // The client outlives its own window here: the connection is gone, but the process
            // sits in its read on the pipe and ends only by a signal or when released.
            EXPECT_TRUE(client.alive()) << "the client's process was signalled";
        }
        // This is checked in the signalled case too if a victim exists, so a signal to the right
        // process cannot hide one to the wrong process.
        if (victim.pid > 0) {
            EXPECT_TRUE(victim.alive()) << "a process that is not the client's was signalled";
        }
        move(1010, 750);
        ASSERT_TRUE(testkit::waitServerClock(dpy, 600)); // no double click with the next case
    }
    EXPECT_TRUE(wm.running());
}

TEST_F(NetPingWm, TheRootAdvertisesPingProcessAndResizeCounter)
{
    ASSERT_TRUE(startWith());
    /* The manager counts as started once it holds the root, a moment
     * before it advertises what it supports. */
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(testkit::getProperty(dpy, root, "_NET_SUPPORTED", type, format, bytes));
    ASSERT_EQ(format, 32);
    // Format 32 items are held as longs on the client side, so the count divides by sizeof(long):
    // with 8-byte longs, 32 bytes are 4 atoms.
    const long *atoms = reinterpret_cast<const long *>(bytes.data());
    size_t count = bytes.size() / sizeof(long);
    for (const char *name :
         {"_NET_WM_PING", "_NET_WM_PID", "_NET_WM_SYNC_REQUEST", "_NET_WM_SYNC_REQUEST_COUNTER"}) {
        Atom wanted = testkit::atom(dpy, name);
        // std::find returns the end pointer when the atom is not in the list, so the two must
        // differ.
        EXPECT_NE(std::find(atoms, atoms + count, (long)wanted), atoms + count) << name;
    }
}

} // namespace
