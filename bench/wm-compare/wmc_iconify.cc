// Miniaturizing and restoring many windows in a row: maps N windows, waits
// until each is managed, then asks for each in turn to be miniaturized
// (WM_CHANGE_STATE Iconic) and waits until its WM_STATE says Iconic before
// the next, then maps each back in turn and waits for WM_STATE Normal.
// Works with any ICCCM window manager. With "floor" no window manager may
// run: the client does the least the same states need itself (unmaps,
// writes WM_STATE, maps), the X server's own part of the work.
//
//   wmc_iconify N [timeout_s]        prints "iconify_ms restore_ms first_ms
//                                    median_ms last_ms": the totals of the
//                                    two rows, and the time of the first,
//                                    the median and the last (the Nth)
//                                    miniaturize alone
//   wmc_iconify floor N [timeout_s]  the same figures without a manager
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace {

Display *dpy;
Window root;
Atom wmState, changeState;
double deadline;

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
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
        data && n >= 1 && format == 32)
        state = reinterpret_cast<long *>(data)[0];
    if (data)
        XFree(data);
    return state;
}

// Waits for the window's WM_STATE to become state; false at the deadline.
bool waitState(Window w, long state)
{
    for (;;) {
        if (stateOf(w) == state)
            return true;
        XEvent ev;
        while (!XCheckWindowEvent(dpy, w, PropertyChangeMask, &ev)) {
            double left = deadline - nowMs();
            if (left <= 0)
                return false;
            int fd = ConnectionNumber(dpy);
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            timeval tv{(time_t)(left / 1000), (suseconds_t)((long)left % 1000 * 1000)};
            select(fd + 1, &fds, nullptr, nullptr, &tv);
        }
        if (ev.xproperty.atom != wmState)
            continue;
    }
}

void setState(Window w, long state)
{
    long data[2] = {state, (long)None};
    XChangeProperty(dpy, w, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(data), 2);
}

} // namespace

int main(int argc, char **argv)
{
    bool floor = argc > 1 && strcmp(argv[1], "floor") == 0;
    int first = floor ? 2 : 1;
    if (argc <= first) {
        fprintf(stderr, "usage: wmc_iconify [floor] N [timeout_s]\n");
        return 2;
    }
    int n = atoi(argv[first]);
    double timeout = argc > first + 1 ? atof(argv[first + 1]) : 120;
    dpy = XOpenDisplay(nullptr);
    if (!dpy || n <= 0)
        return 2;
    XSetErrorHandler(ignoreErrors);
    root = DefaultRootWindow(dpy);
    wmState = XInternAtom(dpy, "WM_STATE", False);
    changeState = XInternAtom(dpy, "WM_CHANGE_STATE", False);
    deadline = nowMs() + timeout * 1000;

    std::vector<Window> windows;
    for (int i = 0; i < n; i++) {
        XSetWindowAttributes a;
        a.event_mask = PropertyChangeMask | StructureNotifyMask;
        a.background_pixel = WhitePixel(dpy, DefaultScreen(dpy));
        int x = 20 + (i * 7) % 900, y = 20 + (i * 11) % 700;
        Window w = XCreateWindow(dpy, root, x, y, 100, 80, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWEventMask | CWBackPixel, &a);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = x, hints.y = y, hints.width = 100, hints.height = 80;
        XSetWMNormalHints(dpy, w, &hints);
        XStoreName(dpy, w, "iconify");
        XClassHint cls{const_cast<char *>("iconify"), const_cast<char *>("Wmc")};
        XSetClassHint(dpy, w, &cls);
        XMapWindow(dpy, w);
        if (floor)
            setState(w, NormalState);
        windows.push_back(w);
    }
    XFlush(dpy);
    for (Window w : windows)
        if (!waitState(w, NormalState)) {
            printf("timeout timeout timeout timeout timeout\n");
            return 1;
        }

    std::vector<double> each;
    double t0 = nowMs();
    for (Window w : windows) {
        double t = nowMs();
        if (floor) {
            XUnmapWindow(dpy, w);
            setState(w, IconicState);
        } else {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = changeState;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = IconicState;
            XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        }
        XFlush(dpy);
        if (!waitState(w, IconicState)) {
            printf("timeout timeout timeout timeout timeout\n");
            return 1;
        }
        each.push_back(nowMs() - t);
    }
    double iconify = nowMs() - t0;
    t0 = nowMs();
    for (Window w : windows) {
        XMapWindow(dpy, w);
        if (floor)
            setState(w, NormalState);
        XFlush(dpy);
        if (!waitState(w, NormalState)) {
            printf("%.1f timeout timeout timeout timeout\n", iconify);
            return 1;
        }
    }
    double restore = nowMs() - t0;
    std::vector<double> sorted = each;
    std::sort(sorted.begin(), sorted.end());
    printf("%.1f %.1f %.3f %.3f %.3f\n", iconify, restore, each.front(), sorted[sorted.size() / 2],
           each.back());
    for (Window w : windows)
        XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
    return 0;
}
