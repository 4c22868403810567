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
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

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
        fprintf(stderr, "usage: %s wait [timeout_s] | run N [timeout_s]\n", argv[0]);
        return 2;
    }
    dpy = XOpenDisplay(nullptr);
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
    fprintf(stderr, "usage: %s wait [timeout_s] | run N [timeout_s]\n", argv[0]);
    return 2;
}
