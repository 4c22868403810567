// The client of the window manager comparison: maps N top-level windows at
// once and measures, from the moment the first map request is sent, the
// time until every window is managed (reparented away from the root and in
// WM_STATE Normal), then destroys them all and measures the time until
// every frame the window manager made for them is gone (destroyed or
// unmapped). Works with any ICCCM window manager.
//
//   wmc_client wait [timeout_s]   waits until a window manager is running
//                                 and managing (a probe window is managed
//                                 and given back); status 0 when ready
//   wmc_client free               status 0 when no window manager holds
//                                 the root
//   wmc_client run N [timeout_s]  prints "managed_ms destroyed_ms"
//                                 (a time is "timeout" when not reached)
//   wmc_client startup N timeout_s XSERVER_PID -- WM [ARG...]
//                                 maps N windows with no window manager
//                                 running, then starts WM and measures from
//                                 its exec until every window is managed (for
//                                 N = 0 until the root's SubstructureRedirect
//                                 is taken); prints "managed_ms wm_cpu_s
//                                 wm_peak_mib xserver_cpu_s" taken at that
//                                 moment, then stops WM (SIGTERM, then
//                                 SIGKILL after 5 s)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

const double NOT_MEASURED = -2;

Display *dpy;
Window root;
Atom wmState;

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int ignoreErrors(Display *, XErrorEvent *)
{
    return 0; // windows vanish under us while the window manager works
}

bool redirectTaken()
{
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, root, &a) && (a.all_event_masks & SubstructureRedirectMask);
}

long stateOf(Window w)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    long state = -1;
    if (XGetWindowProperty(dpy, w, wmState, 0, 2, False, wmState, &type, &format, &n, &after,
                           &data) == Success &&
        data && format == 32 && n >= 1)
        state = reinterpret_cast<long *>(data)[0];
    if (data)
        XFree(data);
    return state;
}

// The next event, waiting on the connection at most 20 ms so that the
// caller's time-out is kept; false when none came.
bool nextEvent(XEvent &e)
{
    if (!XPending(dpy)) {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(dpy), &fds);
        timeval tv = {0, 20000};
        select(ConnectionNumber(dpy) + 1, &fds, nullptr, nullptr, &tv);
        if (!XPending(dpy))
            return false;
    }
    XNextEvent(dpy, &e);
    return true;
}

// The ancestor of w that is a child of the root.
Window topLevelOf(Window w)
{
    for (int depth = 0; depth < 32; depth++) {
        Window r, parent, *children = nullptr;
        unsigned n;
        if (!XQueryTree(dpy, w, &r, &parent, &children, &n))
            return None;
        if (children)
            XFree(children);
        if (parent == root)
            return w;
        w = parent;
    }
    return None;
}

struct Tracked {
    bool reparented = false;
    bool normal = false;
    Window frame = None;
};

Window makeWindow(int i)
{
    XSetWindowAttributes sa;
    sa.event_mask = StructureNotifyMask | PropertyChangeMask;
    sa.background_pixel = WhitePixel(dpy, DefaultScreen(dpy));
    // Sizes vary a little so that placement has real work to do.
    unsigned width = 120 + (i * 37) % 160, height = 80 + (i * 53) % 120;
    Window w = XCreateWindow(dpy, root, 0, 0, width, height, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWEventMask | CWBackPixel, &sa);
    std::string name = "wmc " + std::to_string(i);
    XStoreName(dpy, w, name.c_str());
    XClassHint cls;
    cls.res_name = const_cast<char *>("wmc");
    cls.res_class = const_cast<char *>("WmCompare");
    XSetClassHint(dpy, w, &cls);
    XSizeHints hints;
    memset(&hints, 0, sizeof hints);
    hints.flags = PMinSize;
    hints.min_width = 20;
    hints.min_height = 20;
    XSetWMNormalHints(dpy, w, &hints);
    XWMHints wm;
    memset(&wm, 0, sizeof wm);
    wm.flags = InputHint | StateHint;
    wm.input = True;
    wm.initial_state = NormalState;
    XSetWMHints(dpy, w, &wm);
    return w;
}

// Maps the windows and waits until all are managed; fills the frames.
// Returns the time taken, or a negative value on time-out.
double mapAll(std::vector<Window> &windows, std::unordered_map<Window, Tracked> &tracked,
              double timeoutMs)
{
    double start = nowMs();
    for (Window w : windows)
        XMapWindow(dpy, w);
    XFlush(dpy);
    size_t done = 0;
    auto check = [&](Window w) {
        auto it = tracked.find(w);
        if (it == tracked.end())
            return;
        Tracked &t = it->second;
        bool was = t.reparented && t.normal;
        if (!t.normal)
            t.normal = stateOf(w) == NormalState;
        if (!was && t.reparented && t.normal)
            done++;
    };
    bool timedOut = false;
    while (done < windows.size()) {
        if (nowMs() - start > timeoutMs) {
            timedOut = true;
            break;
        }
        XEvent e;
        if (!nextEvent(e))
            continue;
        if (e.type == ReparentNotify) {
            auto it = tracked.find(e.xreparent.window);
            if (it != tracked.end() && e.xreparent.event == e.xreparent.window) {
                it->second.reparented = e.xreparent.parent != root;
                check(e.xreparent.window);
            }
        } else if (e.type == PropertyNotify && e.xproperty.atom == wmState &&
                   e.xproperty.state == PropertyNewValue) {
            check(e.xproperty.window);
        }
    }
    double took = nowMs() - start;
    // The frames are found after the clock stopped: the window manager's
    // own structure is not part of the managing time. After a time-out the
    // windows managed so far still have theirs, so that all are cleared up.
    for (Window w : windows)
        tracked[w].frame = topLevelOf(w);
    return timedOut ? -1 : took;
}

// Destroys the windows and waits until every frame is gone or unmapped.
double destroyAll(std::vector<Window> &windows, std::unordered_map<Window, Tracked> &tracked,
                  double timeoutMs)
{
    std::unordered_map<Window, bool> frames;
    for (Window w : windows) {
        Window f = tracked[w].frame;
        if (f != None && f != w) {
            XSelectInput(dpy, f, StructureNotifyMask);
            frames[f] = true;
        }
    }
    XSync(dpy, False);
    // A frame that vanished before this point (none should) counts as gone.
    for (auto it = frames.begin(); it != frames.end();) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, it->first, &a) || a.map_state == IsUnmapped)
            it = frames.erase(it);
        else
            ++it;
    }
    double start = nowMs();
    for (Window w : windows)
        XDestroyWindow(dpy, w);
    XFlush(dpy);
    while (!frames.empty()) {
        if (nowMs() - start > timeoutMs)
            return -1;
        XEvent e;
        if (!nextEvent(e))
            continue;
        if (e.type == DestroyNotify && e.xdestroywindow.event == e.xdestroywindow.window)
            frames.erase(e.xdestroywindow.window);
        else if (e.type == UnmapNotify && e.xunmap.event == e.xunmap.window)
            frames.erase(e.xunmap.window);
    }
    return nowMs() - start;
}

int runOnce(int n, double timeoutMs, double *managed, double *destroyed)
{
    std::vector<Window> windows;
    std::unordered_map<Window, Tracked> tracked;
    windows.reserve(n);
    for (int i = 0; i < n; i++) {
        Window w = makeWindow(i);
        windows.push_back(w);
        tracked[w] = Tracked();
    }
    XSync(dpy, False);
    *managed = mapAll(windows, tracked, timeoutMs);
    *destroyed = destroyAll(windows, tracked, timeoutMs);
    XSync(dpy, False);
    int status = *managed >= 0 && *destroyed >= 0 ? 0 : 1;
    // Destroying a partly managed set measures something else.
    if (*managed < 0)
        *destroyed = NOT_MEASURED;
    return status;
}

// User + system CPU time of a process in seconds, or -1.
double cpuSeconds(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    char line[1024];
    size_t n = fread(line, 1, sizeof line - 1, f);
    fclose(f);
    line[n] = 0;
    // The fields after the command name, which may hold spaces itself.
    const char *rest = strrchr(line, ')');
    unsigned long utime = 0, stime = 0;
    if (!rest || sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                        &stime) != 2)
        return -1;
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

// Peak resident memory of a process in MiB, or -1.
double peakMiB(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    double mib = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0)
            mib = atof(line + 6) / 1024;
    fclose(f);
    return mib;
}

void stopChild(pid_t pid)
{
    kill(pid, SIGTERM);
    double start = nowMs();
    while (nowMs() - start < 5000) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        struct timespec ts = {0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The start-up case: the windows exist and are mapped before the window
// manager runs, so what is measured is its start and its taking over of
// them. The clock starts just before the fork that execs the manager.
int startup(int n, double timeoutMs, pid_t server, char **command)
{
    std::vector<Window> windows;
    std::unordered_map<Window, Tracked> tracked;
    for (int i = 0; i < n; i++) {
        Window w = makeWindow(i);
        windows.push_back(w);
        tracked[w] = Tracked();
        XMapWindow(dpy, w);
    }
    XSync(dpy, False);
    // Events of the unmanaged maps are not the manager's work.
    XEvent e;
    while (XPending(dpy))
        XNextEvent(dpy, &e);

    double serverBefore = server > 0 ? cpuSeconds(server) : -1;
    double start = nowMs();
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 2;
    }
    if (pid == 0) {
        // The manager's output goes with the client's diagnostics, not
        // into the figures printed on standard output.
        close(ConnectionNumber(dpy));
        dup2(2, 1);
        execvp(command[0], command);
        perror(command[0]);
        _exit(127);
    }

    size_t done = 0;
    bool timedOut = false;
    if (n == 0) {
        while (!redirectTaken()) {
            if (nowMs() - start > timeoutMs || waitpid(pid, nullptr, WNOHANG) == pid) {
                timedOut = true;
                break;
            }
            struct timespec ts = {0, 200 * 1000};
            nanosleep(&ts, nullptr);
        }
    }
    auto check = [&](Window w) {
        auto it = tracked.find(w);
        if (it == tracked.end())
            return;
        Tracked &t = it->second;
        bool was = t.reparented && t.normal;
        if (!t.normal)
            t.normal = stateOf(w) == NormalState;
        if (!was && t.reparented && t.normal)
            done++;
    };
    while (!timedOut && done < windows.size()) {
        if (nowMs() - start > timeoutMs) {
            timedOut = true;
            break;
        }
        if (!nextEvent(e))
            continue;
        if (e.type == ReparentNotify) {
            auto it = tracked.find(e.xreparent.window);
            if (it != tracked.end() && e.xreparent.event == e.xreparent.window) {
                it->second.reparented = e.xreparent.parent != root;
                check(e.xreparent.window);
            }
        } else if (e.type == PropertyNotify && e.xproperty.atom == wmState &&
                   e.xproperty.state == PropertyNewValue) {
            check(e.xproperty.window);
        }
    }
    double took = nowMs() - start;
    double cpu = cpuSeconds(pid), peak = peakMiB(pid);
    double serverAfter = server > 0 ? cpuSeconds(server) : -1;
    if (timedOut)
        printf("timeout");
    else
        printf("%.1f", took);
    printf(" %.2f %.1f", cpu, peak);
    if (serverBefore >= 0 && serverAfter >= 0)
        printf(" %.2f\n", serverAfter - serverBefore);
    else
        printf(" -\n");
    fflush(stdout);
    stopChild(pid);
    return timedOut ? 1 : 0;
}

void print(double ms)
{
    if (ms == NOT_MEASURED)
        printf("-");
    else if (ms < 0)
        printf("timeout");
    else
        printf("%.1f", ms);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr,
                "usage: %s wait [timeout_s] | free | run N [timeout_s] | startup N timeout_s "
                "XSERVER_PID -- WM [ARG...]\n",
                argv[0]);
        return 2;
    }
    // The server refuses connections for a moment while it resets (after
    // its last client left, as between two runs).
    dpy = XOpenDisplay(nullptr);
    for (int tries = 0; !dpy && tries < 200; tries++) {
        struct timespec ts = {0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
        dpy = XOpenDisplay(nullptr);
    }
    if (!dpy) {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    root = DefaultRootWindow(dpy);
    wmState = XInternAtom(dpy, "WM_STATE", False);

    std::string mode = argv[1];
    if (mode == "free")
        return redirectTaken() ? 1 : 0;
    if (mode == "wait") {
        double timeoutMs = (argc > 2 ? atof(argv[2]) : 20) * 1e3;
        double start = nowMs();
        while (!redirectTaken()) {
            if (nowMs() - start > timeoutMs) {
                fprintf(stderr, "%s: no window manager took the root\n", argv[0]);
                return 1;
            }
            struct timespec ts = {0, 20 * 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
        // The window manager may take the root before its loop runs, and
        // some lose a map request that comes while they start: a probe
        // window managed and given back shows that it is serving; a probe
        // that is not is replaced by another.
        while (nowMs() - start < timeoutMs) {
            double managed, destroyed;
            if (runOnce(1, 2000, &managed, &destroyed) == 0)
                return 0;
        }
        fprintf(stderr, "%s: no probe window was managed and given back in time\n", argv[0]);
        return 1;
    }
    if (mode == "startup" && argc > 5 && strcmp(argv[5], "--") == 0 && argc > 6) {
        int n = atoi(argv[2]);
        if (n < 0)
            return 2;
        return startup(n, atof(argv[3]) * 1e3, (pid_t)atoi(argv[4]), argv + 6);
    }
    if (mode == "run" && argc > 2) {
        int n = atoi(argv[2]);
        double timeoutMs = (argc > 3 ? atof(argv[3]) : 120) * 1e3;
        if (n <= 0)
            return 2;
        double managed, destroyed;
        int status = runOnce(n, timeoutMs, &managed, &destroyed);
        print(managed);
        printf(" ");
        print(destroyed);
        printf("\n");
        return status;
    }
    fprintf(stderr,
            "usage: %s wait [timeout_s] | free | run N [timeout_s] | startup N timeout_s "
            "XSERVER_PID -- WM [ARG...]\n",
            argv[0]);
    return 2;
}
