// A configure-request flood: maps one window, waits until it is managed,
// sends N move-and-resize requests for it without waiting (one flush at the
// end, a final distinct geometry last), then maps a probe window and
// measures the time from the flush until the probe is managed, that is
// until the window manager has caught up with the flood, and checks that
// the window ended at the final size. With "raise", a raise follows each
// move, so that no two moves are next to each other for the window manager
// to fold. Works with any ICCCM window manager.
//
//   wmc_flood N [timeout_s] [raise]   prints "caught_up_ms final_ok"
//                                     ("timeout" when the probe is not
//                                     managed in time)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

Display *dpy;
Window root;
Atom wmState;

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

bool managed(Window w)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    bool normal = XGetWindowProperty(dpy, w, wmState, 0, 2, False, wmState, &type, &format, &n,
                                     &after, &data) == Success &&
                  data && format == 32 && n >= 1 && reinterpret_cast<long *>(data)[0] == 1;
    if (data)
        XFree(data);
    return normal;
}

Window mapWindow(int x, int y)
{
    Window w = XCreateSimpleWindow(dpy, root, x, y, 200, 100, 0, 0, 0);
    XSizeHints hints;
    memset(&hints, 0, sizeof hints);
    hints.flags = USPosition;
    hints.x = x, hints.y = y;
    XSetWMNormalHints(dpy, w, &hints);
    XMapWindow(dpy, w);
    XFlush(dpy);
    return w;
}

bool waitManaged(Window w, double until)
{
    while (nowMs() < until) {
        if (managed(w))
            return true;
        usleep(2000);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s N [timeout_s] [raise]\n", argv[0]);
        return 2;
    }
    int n = atoi(argv[1]);
    double timeoutMs = (argc > 2 ? atof(argv[2]) : 120) * 1e3;
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    root = DefaultRootWindow(dpy);
    wmState = XInternAtom(dpy, "WM_STATE", False);
    Window w = mapWindow(100, 100);
    if (!waitManaged(w, nowMs() + 10000)) {
        fprintf(stderr, "%s: the window was not managed\n", argv[0]);
        return 1;
    }
    bool raise = argc > 3 && strcmp(argv[3], "raise") == 0;
    for (int i = 0; i < n; i++) {
        XMoveResizeWindow(dpy, w, 10 + i % 500, 30 + i % 300, 100 + i % 200, 80 + i % 100);
        if (raise)
            XRaiseWindow(dpy, w);
    }
    XMoveResizeWindow(dpy, w, 321, 234, 260, 140);
    XFlush(dpy);
    double start = nowMs();
    Window probe = mapWindow(5000, 5000);
    if (!waitManaged(probe, start + timeoutMs)) {
        printf("timeout -\n");
        return 0;
    }
    double caughtUp = nowMs() - start;
    XWindowAttributes a;
    bool finalOk = XGetWindowAttributes(dpy, w, &a) && a.width == 260 && a.height == 140;
    printf("%.1f %s\n", caughtUp, finalOk ? "yes" : "no");
    return 0;
}
