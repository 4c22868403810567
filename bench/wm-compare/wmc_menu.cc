// The window list comparison client: maps N top-level windows, waits until
// every one is managed, then opens the window manager's window list with a
// root click of the given button (XTEST) K times and measures each time
// from the press to the MapNotify of the menu's top-level window on the
// root; the list is closed again between rounds (released, and when it is
// still shown, clicked away). The first opening is the cold one and is
// reported apart; the rest are warm. Works with any window manager that
// shows a window list on a root button.
//
//   wmc_menu N BUTTON K [timeout_s]
//       prints "cold_ms warm_median_ms warm_min_ms warm_max_ms"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace {

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Waits for an event of the mask on the connection, up to deadline; false
// at the deadline.
bool nextEvent(Display *dpy, XEvent *ev, double deadline)
{
    for (;;) {
        if (XPending(dpy)) {
            XNextEvent(dpy, ev);
            return true;
        }
        double left = deadline - nowMs();
        if (left <= 0)
            return false;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(dpy), &fds);
        timeval tv = {(long)(left / 1000), (long)((long)left % 1000) * 1000};
        select(ConnectionNumber(dpy) + 1, &fds, nullptr, nullptr, &tv);
    }
}

bool isManaged(Display *dpy, Window w, Atom wmState)
{
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n))
        return false;
    if (children)
        XFree(children);
    if (parent == root)
        return false;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    bool normal = false;
    if (XGetWindowProperty(dpy, w, wmState, 0, 2, False, wmState, &type, &format, &items, &after,
                           &data) == Success &&
        data && items >= 1 && format == 32)
        normal = reinterpret_cast<long *>(data)[0] == NormalState;
    if (data)
        XFree(data);
    return normal;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: wmc_menu N BUTTON K [timeout_s]\n");
        return 2;
    }
    int count = atoi(argv[1]);
    unsigned button = (unsigned)atoi(argv[2]);
    int rounds = atoi(argv[3]);
    double timeoutMs = (argc > 4 ? atof(argv[4]) : 60) * 1000;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    Window root = DefaultRootWindow(dpy);
    Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));

    std::vector<Window> windows;
    for (int i = 0; i < count; i++) {
        XSetWindowAttributes a;
        a.background_pixel = WhitePixel(dpy, DefaultScreen(dpy));
        Window w = XCreateWindow(dpy, root, (i * 7) % (sw / 2), (i * 5) % (sh / 2), 120, 40, 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
        char name[32];
        snprintf(name, sizeof name, "window %d", i);
        XStoreName(dpy, w, name);
        XMapWindow(dpy, w);
        windows.push_back(w);
    }
    XSync(dpy, False);
    double deadline = nowMs() + timeoutMs;
    for (size_t i = 0; i < windows.size();) {
        if (isManaged(dpy, windows[i], wmState)) {
            i++;
            continue;
        }
        if (nowMs() > deadline) {
            printf("timeout timeout timeout timeout\n");
            return 1;
        }
        struct timespec pause = {0, 5000000};
        nanosleep(&pause, nullptr);
    }

    XSelectInput(dpy, root, SubstructureNotifyMask);
    // The pointer rests on the root, away from every window.
    int px = sw - 40, py = sh - 40;
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), px, py, 0);
    XSync(dpy, False);
    std::vector<double> times;
    for (int r = 0; r < rounds; r++) {
        XEvent ev;
        while (XPending(dpy))
            XNextEvent(dpy, &ev);
        double start = nowMs();
        XTestFakeButtonEvent(dpy, button, True, 0);
        XFlush(dpy);
        Window menu = None;
        double end = start + timeoutMs;
        while (menu == None && nextEvent(dpy, &ev, end)) {
            if (ev.type == MapNotify && ev.xmap.event == root && ev.xmap.override_redirect)
                menu = ev.xmap.window;
        }
        if (menu == None) {
            printf("timeout timeout timeout timeout\n");
            return 1;
        }
        times.push_back(nowMs() - start);
        XTestFakeButtonEvent(dpy, button, False, 0);
        XSync(dpy, False);
        // Still shown after the release (a click opens it): a second click
        // closes it.
        bool gone = false;
        double until = nowMs() + 200;
        while (!gone && nextEvent(dpy, &ev, until))
            gone = ev.type == UnmapNotify && ev.xunmap.window == menu;
        if (!gone) {
            XTestFakeButtonEvent(dpy, button, True, 0);
            XTestFakeButtonEvent(dpy, button, False, 0);
            XFlush(dpy);
            until = nowMs() + timeoutMs;
            while (!gone && nextEvent(dpy, &ev, until))
                gone = ev.type == UnmapNotify && ev.xunmap.window == menu;
        }
    }
    double cold = times.empty() ? 0 : times[0];
    std::vector<double> warm(times.begin() + (times.empty() ? 0 : 1), times.end());
    std::sort(warm.begin(), warm.end());
    if (warm.empty())
        warm.push_back(cold);
    printf("%.2f %.2f %.2f %.2f\n", cold, warm[warm.size() / 2], warm.front(), warm.back());
    XCloseDisplay(dpy);
    return 0;
}
