// The window list comparison client: maps N top-level windows, waits until
// every one is managed, then opens the window manager's window list with a
// root click of the given button (XTEST) K times and measures each time
// from the press to the MapNotify of the menu's top-level window on the
// root; the list is closed again between rounds (released, and when it is
// still shown, clicked away on the root). The first opening is the cold one and is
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
        // Placed by the client in the left half, so that the root stays
        // free on the right for the clicks.
        XSizeHints hints = {};
        hints.flags = USPosition;
        hints.x = (i * 7) % (sw / 2);
        hints.y = (i * 5) % (sh / 2);
        XSetWMNormalHints(dpy, w, &hints);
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
            fprintf(stderr, "wmc_menu: window %zu of %d not managed\n", i, count);
            printf("timeout timeout timeout timeout\n");
            return 1;
        }
        struct timespec pause = {0, 5000000};
        nanosleep(&pause, nullptr);
    }

    XSelectInput(dpy, root, SubstructureNotifyMask);
    // The pointer rests on the root, away from every window.
    int px = sw - 200, py = sh - 200;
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
            if (ev.type == MapNotify && ev.xmap.event == root)
                menu = ev.xmap.window;
        }
        if (menu == None) {
            fprintf(stderr, "wmc_menu: no menu mapped in round %d\n", r);
            printf("timeout timeout timeout timeout\n");
            return 1;
        }
        times.push_back(nowMs() - start);
        XTestFakeButtonEvent(dpy, button, False, 0);
        XSync(dpy, False);
        // Still shown after the release (a click opens it): a second click
        // closes it.
        // Gone: unmapped (some managers keep the window and only unmap it
        // without telling the root's listeners; its state is asked too).
        auto shown = [&] {
            XWindowAttributes a;
            return XGetWindowAttributes(dpy, menu, &a) && a.map_state == IsViewable;
        };
        auto waitGone = [&](double ms) {
            double until = nowMs() + ms;
            while (nowMs() < until) {
                while (XPending(dpy))
                    XNextEvent(dpy, &ev);
                if (!shown())
                    return true;
                struct timespec pause = {0, 2000000};
                nanosleep(&pause, nullptr);
            }
            return false;
        };
        if (!waitGone(200)) {
            // Away from the menu, which opened under the pointer.
            XTestFakeMotionEvent(dpy, DefaultScreen(dpy), px - 400, py, 0);
            XTestFakeButtonEvent(dpy, button, True, 0);
            XTestFakeButtonEvent(dpy, button, False, 0);
            XTestFakeMotionEvent(dpy, DefaultScreen(dpy), px, py, 0);
            XFlush(dpy);
            if (!waitGone(timeoutMs)) {
                fprintf(stderr, "wmc_menu: the menu stays in round %d\n", r);
                printf("timeout timeout timeout timeout\n");
                return 1;
            }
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
