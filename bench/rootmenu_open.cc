// Time to open the root menu of a 300-entry menu file (20 submenus of 15
// entries) in the real corvane on a private Xvfb: from the RootMenuKey
// press (XTEST) until the menu is on the screen. Cold: the menu file was
// changed before each press, so it is read through cpp and built again;
// warm: the menu is built. Beside them, cpp alone on the same file with the
// same kind of arguments.
//
// Usage: rootmenu_open [rounds]   (default 20)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Prepares a temporary home with a generated menu and settings, starts a private X server and the
// window manager on it, then times fake key presses by polling the server's window tree. The two
// process ids are filled in by the forks and read by finish, which stops the manager before the
// server; -1 means not started. The readiness loop has to open the menu once before the rounds, so
// that the first warm press finds it built.
pid_t xvfb = -1, wm = -1;

// Xvfb picks the display number itself and writes it to the pipe once it is up, so the blocking
// read also serves as the wait for the server: "7\n" becomes ":7". An empty string means failure.
std::string startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    xvfb = fork();
    if (xvfb == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               "1024x768x24", (char *)nullptr);
        _exit(127);
    }
    // With this end left open in the parent, the read below would never see end of file if Xvfb
    // died without writing.
    close(fds[1]);
    char buf[32] = {0};
    ssize_t n = read(fds[0], buf, sizeof(buf) - 1);
    close(fds[0]);
    if (n <= 0)
        return "";
    return std::string(":") + std::to_string(atoi(buf));
}

// Windows of the window manager come and go while they are looked at.
int ignoreErrors(Display *, XErrorEvent *)
{
    // Xlib's default handler ends the process, and a window destroyed between XQueryTree and
    // XGetWindowAttributes raises such an error.
    return 0;
}

double nowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A mapped override-redirect top level on the screen: the open menu.
bool menuShown(Display *dpy)
{
    Window r, p, *children = nullptr;
    unsigned n = 0;
    bool shown = false;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &r, &p, &children, &n)) {
        for (unsigned i = 0; i < n && !shown; i++) {
            XWindowAttributes a;
            // A window parked beyond the left or top edge does not count: x = -200 with width 150
            // ends at -50.
            if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                a.override_redirect && a.x + a.width > 0 && a.y + a.height > 0 && a.height >= 8)
                shown = true;
        }
    }
    if (children)
        XFree(children);
    return shown;
}

// Polls without sleeping, so the timing is as fine as one pass over the window tree. Returns false
// on time-out.
bool waitShown(Display *dpy, bool shown, double timeoutMs)
{
    double end = nowMs() + timeoutMs;
    while (nowMs() < end)
        if (menuShown(dpy) == shown)
            return true;
    return false;
}

void key(Display *dpy, KeySym sym)
{
    KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
}

struct Stats {
    double median, min, max;
};

// Takes a copy, so sorting leaves the caller's samples in order. The vector must not be empty; for
// 20 samples the median is the 11th smallest.
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void finish(int status)
{
    // The test matters because kill with -1 would signal every process the user may signal.
    if (wm > 0) {
        kill(wm, SIGTERM);
        waitpid(wm, nullptr, 0);
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    exit(status);
}

} // namespace

int main(int argc, char **argv)
{
    // Text that is not a number gives 0 and so one round, which keeps the sample vectors non-empty
    // for stats.
    int rounds = argc > 1 ? atoi(argv[1]) : 20;
    if (rounds < 1)
        rounds = 1;
    char homeTemplate[] = "/tmp/rootmenu-bench-XXXXXX";
    char *home = mkdtemp(homeTemplate);
    if (!home)
        return 1;
    std::string h = home;
    mkdir((h + "/GNUstep").c_str(), 0755);
    mkdir((h + "/GNUstep/Defaults").c_str(), 0755);
    std::string menu = h + "/menu";
    {
        // The enclosing block closes the stream, so the whole menu is on disk before the manager
        // starts.
        std::ofstream m(menu);
        m << "#define TERM xterm\n\"Applications\" MENU\n";
        for (int s = 0; s < 20; s++) {
            m << " \"Group " << s << "\" MENU\n";
            for (int e = 0; e < 15; e++)
                m << "  \"Program " << s << "-" << e << "\" EXEC TERM -T p" << s << "_" << e
                  << "\n";
            m << " \"Group " << s << "\" END\n";
        }
        m << "\"Applications\" END\n";
    }
    std::ofstream(h + "/GNUstep/Defaults/KVRootMenu") << "\"" << menu << "\"\n";
    std::ofstream(h + "/GNUstep/Defaults/Corvane") << "{RootMenuKey = F12;}\n";

    std::string display = startXvfb();
    Display *dpy = display.empty() ? nullptr : XOpenDisplay(display.c_str());
    if (!dpy) {
        fprintf(stderr, "rootmenu_open: no Xvfb\n");
        finish(1);
    }
    XSetErrorHandler(ignoreErrors);
    wm = fork();
    if (wm == 0) {
        setenv("HOME", home, 1);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("X11ROOT", "", 1);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, 2);
        execl(CORVANE_PROGRAM, "corvane", (char *)nullptr);
        _exit(127);
    }
    // Ready when the first press opens the menu.
    bool ready = false;
    // A press sent before the manager listens for the key opens nothing, so it is repeated, for
    // about 10 seconds at most.
    for (int i = 0; i < 100 && !ready; i++) {
        key(dpy, XK_F12);
        ready = waitShown(dpy, true, 100);
    }
    if (!ready) {
        fprintf(stderr, "rootmenu_open: corvane did not open its root menu\n");
        finish(1);
    }
    key(dpy, XK_Escape);
    waitShown(dpy, false, 2000);

    std::vector<double> warm, cold, cppAlone;
    for (int i = 0; i < rounds; i++) {
        // Warm.
        double t0 = nowMs();
        key(dpy, XK_F12);
        if (!waitShown(dpy, true, 5000))
            finish(1);
        warm.push_back(nowMs() - t0);
        // The menu must be gone before the next press, or waitShown would see the old one and
        // report almost no time.
        key(dpy, XK_Escape);
        waitShown(dpy, false, 5000);

        // Cold: the file is newer than the menu built from it.
        struct timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        // Moves the file time further ahead each round (2 s, then 4 s), so it differs from the
        // last one even when compared in whole seconds.
        times[0].tv_sec += 2 * (i + 1);
        times[1] = times[0];
        utimensat(AT_FDCWD, menu.c_str(), times, 0);
        t0 = nowMs();
        key(dpy, XK_F12);
        if (!waitShown(dpy, true, 10000))
            finish(1);
        cold.push_back(nowMs() - t0);
        key(dpy, XK_Escape);
        waitShown(dpy, false, 5000);

        // cpp alone.
        t0 = nowMs();
        // The sample includes fork, exec and exit as well as the preprocessing itself.
        pid_t pid = fork();
        if (pid == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            execlp("cpp", "cpp", "-DHOST=bench", "-DUSER=bench", "-DUID=1000", "-DDISPLAY=:1",
                   "-DWM_VERSION=0.19.3", "-DVISUAL=4", "-DDEPTH=24", "-DSCR_WIDTH=1024",
                   "-DSCR_HEIGHT=768", menu.c_str(), (char *)nullptr);
            _exit(127);
        }
        waitpid(pid, nullptr, 0);
        cppAlone.push_back(nowMs() - t0);
    }
    Stats w = stats(warm), c = stats(cold), p = stats(cppAlone);
    printf("root menu of 300 entries, %d rounds (ms: median, min, max)\n", rounds);
    printf("warm (built)         %8.2f %8.2f %8.2f\n", w.median, w.min, w.max);
    printf("cold (file and cpp)  %8.2f %8.2f %8.2f\n", c.median, c.min, c.max);
    printf("cpp alone            %8.2f %8.2f %8.2f\n", p.median, p.min, p.max);
    XCloseDisplay(dpy);
    std::string cleanup = "rm -rf '" + h + "'";
    if (system(cleanup.c_str()) != 0)
        fprintf(stderr, "rootmenu_open: could not remove %s\n", home);
    finish(0);
}
