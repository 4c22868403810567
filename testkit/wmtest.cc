/* Running the real window manager in tests. */
#include "testkit/wmtest.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testkit {

// Runs the built window manager as a child process with its output in files, and judges from what
// the X server shows whether it is ready, idle or restarted. A Process holds the child's pid until
// waitpid has collected it, then keeps the decoded status for later calls. The fixture's startWm
// polls wmReady and then passes the barrier of waitWmIdle; restartWm ends with the same barrier.
// TearDown stops the child while the base fixture is still up, and removes the temporary home
// last.
std::string corvanePath()
{
    return binaryDir() + "/core/corvane";
}

Process::~Process()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Process::start(const std::vector<std::string> &args,
                    const std::map<std::string, std::string> &env)
{
    if (args.empty())
        return false;
    std::string out = dir_.path() + "/out", err = dir_.path() + "/err";
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Stays in force across the exec: the kernel kills the child when the thread that forked
        // it dies, even if no destructor runs.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int n = open("/dev/null", O_RDONLY);
        dup2(o, 1);
        dup2(e, 2);
        dup2(n, 0);
        struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        for (auto &[k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        // execv takes pointers to writable strings ended by a null pointer, so the arguments are
        // copied before their addresses are taken.
        std::vector<std::string> all = args;
        std::vector<char *> argv;
        for (auto &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when the exec failed; wait() then gives 127. _exit keeps the child from
        // running the test process's exit handlers.
        _exit(127);
    }
    return pid_ > 0;
}

// One number for both ways to end: an exit with 3 gives 3, a death by SIGKILL (9) gives 128 + 9 =
// 137.
static int decode(int raw)
{
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

bool Process::running()
{
    if (pid_ <= 0)
        return false;
    int raw;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        // Once collected, the pid may be given to another process, so it is cleared to keep the
        // destructor and terminate() from signalling that one.
        pid_ = -1;
        status_ = decode(raw);
        return false;
    }
    return true;
}

int Process::wait(int timeoutMs)
{
    if (pid_ <= 0)
        return status_;
    int raw = 0;
    // A timeout leaves pid_ set: a later call can wait again, and the destructor still kills the
    // child.
    if (!waitFor([&] { return waitpid(pid_, &raw, WNOHANG) == pid_; }, timeoutMs))
        return -1;
    pid_ = -1;
    status_ = decode(raw);
    return status_;
}

int Process::terminate(int timeoutMs)
{
    if (pid_ > 0)
        kill(pid_, SIGTERM);
    return wait(timeoutMs);
}

// Input made with XTEST may still be inside the server when the first
// marker's map request reaches the window manager, but it is out before
// the second one's. The last marker's going is handled before a configure
// request of a window that was never mapped, which the window manager
// grants as asked: the barrier leaves no work behind.
bool waitWmIdle(Display *dpy, int timeoutMs, const std::string &markerInstance)
{
    for (int round = 0; round < 2; round++) {
        ClientSpec spec;
        spec.x = spec.y = 5000;
        spec.width = spec.height = 10;
        spec.instance = spec.className = markerInstance;
        XSizeHints hints{};
        hints.flags = USPosition;
        hints.x = hints.y = 5000;
        spec.normalHints = hints;
        TestClient marker(dpy, spec);
        marker.map();
        XSync(dpy, False);
        if (!waitFor([&] { return marker.wmState().has_value(); }, timeoutMs))
            return false;
        marker.destroy();
        XSync(dpy, False);
    }
    Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 5000, 5000, 10, 10, 0, 0, 0);
    // While the window manager redirects the root's substructure, the server passes this move on
    // to it as a request. The target differs from the creation position by 1, so the grant can be
    // seen.
    XMoveWindow(dpy, probe, 5001, 5001);
    XSync(dpy, False);
    bool granted = waitFor(
        [&] {
            XWindowAttributes a;
            return XGetWindowAttributes(dpy, probe, &a) && a.x == 5001 && a.y == 5001;
        },
        timeoutMs);
    XDestroyWindow(dpy, probe);
    XSync(dpy, False);
    return granted;
}

::testing::AssertionResult cleanOutput(const std::string &err)
{
    for (const char *bad : {"internal X error", "Sanitizer", "runtime error:"}) {
        if (err.find(bad) != std::string::npos)
            return ::testing::AssertionFailure() << "standard error holds \"" << bad << "\":\n"
                                                 << err;
    }
    return ::testing::AssertionSuccess();
}

void WmTest::SetUp()
{
    XTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so it is checked here
    // before dpy is used.
    if (HasFatalFailure())
        return;
    home = std::make_unique<TempHome>();
    root = DefaultRootWindow(dpy);
}

void WmTest::TearDown()
{
    if (wm.running()) {
        EXPECT_EQ(wm.terminate(), 0) << wm.err();
    }
    EXPECT_TRUE(cleanOutput(wm.err()));
    XTest::TearDown();
    home.reset();
}

void WmTest::writeUserDefaults(const std::string &domain, const std::string &text)
{
    std::string path = home->userDefaults(domain);
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fputs(text.c_str(), f);
    fclose(f);
}

// Only one client at a time may select SubstructureRedirect on a window, and all_event_masks joins
// the selections of all clients, so the bit shows that a manager holds the root.
bool WmTest::wmReady()
{
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, root, &attr) ||
        !(attr.all_event_masks & SubstructureRedirectMask))
        return false;
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    return getProperty(dpy, root, "_CORVANE_WM_PROTOCOLS", type, format, bytes);
}

bool WmTest::restartWm()
{
    // Selected before the signal, so that no change of the restart state is missed.
    XSelectInput(dpy, root, PropertyChangeMask);
    Atom restartState = atom(dpy, "_CORVANE_STATE");
    if (kill(wm.pid(), SIGHUP) != 0)
        return false;
    // A deletion counts only after a new value was seen. wmReady alone would not do, as the old
    // instance can still satisfy it just after the signal.
    bool written = false, consumed = false;
    bool ok = waitFor(
        [&] {
            while (XPending(dpy)) {
                XEvent e;
                XNextEvent(dpy, &e);
                if (e.type == PropertyNotify && e.xproperty.atom == restartState) {
                    if (e.xproperty.state == PropertyNewValue)
                        written = true;
                    else if (written)
                        consumed = true;
                }
            }
            return consumed && wmReady();
        },
        15000);
    XSelectInput(dpy, root, 0);
    return ok && waitWmIdle(dpy);
}

bool WmTest::startWm(const std::vector<std::string> &args,
                     const std::map<std::string, std::string> &env, int timeoutMs)
{
    std::vector<std::string> all = {corvanePath()};
    all.insert(all.end(), args.begin(), args.end());
    std::map<std::string, std::string> e = env;
    // emplace leaves a DISPLAY given by the caller in place.
    e.emplace("DISPLAY", server.display());
    if (!wm.start(all, e))
        return false;
    // Also ends when the program exits, so a failed start does not use up the timeout.
    if (!waitFor([&] { return wmReady() || !wm.running(); }, timeoutMs) || !wm.running())
        return false;
    /* Holding the root comes early in the start: the key grabs, the hints
     * for pagers and the windows already there follow. A test starts once
     * the manager waits in its loop. */
    return waitWmIdle(dpy, timeoutMs);
}

} // namespace testkit
