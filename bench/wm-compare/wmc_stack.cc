// The root's client lists under a burst: maps N top-level windows at once
// (the windows of wmc_client: no position, so that placement works) and
// measures the time until every window is managed (reparented away from
// the root and in WM_STATE Normal) and until _NET_CLIENT_LIST names them
// all; then raises every window in another order, in one burst, and
// measures the time until _NET_CLIENT_LIST_STACKING ends with them in that
// order. The writes of the two lists are counted from the root's property
// changes. Works with any window manager of the extended hints.
//
//   wmc_stack N [timeout_s]   prints "managed_ms listed_ms list_writes
//                             stacking_writes restacked_ms restack_writes"
//                             (a time is "timeout" when not reached); the
//                             two counts of writes cover the burst of maps
//                             until the list is complete, the last one the
//                             raises until the stacking list is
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

Display *dpy;
Window root;
Atom wmState, clientList, stackingList;

struct Writes {
    int clients = 0, stacking = 0;
};
Writes writes;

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

std::vector<Window> windowList(Atom property)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    std::vector<Window> out;
    if (XGetWindowProperty(dpy, root, property, 0, 1 << 20, False, XA_WINDOW, &type, &format, &n,
                           &after, &data) == Success &&
        data && format == 32)
        for (unsigned long i = 0; i < n; i++)
            out.push_back((Window) reinterpret_cast<unsigned long *>(data)[i]);
    if (data)
        XFree(data);
    return out;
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

// The next event, waiting at most 20 ms; false when none came. Every write
// of the lists on the root is counted on the way.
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
    if (e.type == PropertyNotify && e.xproperty.window == root &&
        e.xproperty.state == PropertyNewValue) {
        writes.clients += e.xproperty.atom == clientList;
        writes.stacking += e.xproperty.atom == stackingList;
    }
    return true;
}

Window makeWindow(int i)
{
    XSetWindowAttributes sa;
    sa.event_mask = StructureNotifyMask | PropertyChangeMask;
    sa.background_pixel = WhitePixel(dpy, DefaultScreen(dpy));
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

// Waits until the list holds what done() wants: read again after each
// write of it, the writes queued meanwhile read once. False at the
// deadline.
template <typename Done> bool waitList(Atom property, double deadline, Done done)
{
    for (;;) {
        if (done(windowList(property)))
            return true;
        bool written = false;
        while (!written) {
            if (nowMs() > deadline)
                return false;
            XEvent e;
            if (nextEvent(e) && e.type == PropertyNotify && e.xproperty.window == root &&
                e.xproperty.atom == property)
                written = true;
        }
        XEvent e;
        while (XCheckTypedWindowEvent(dpy, root, PropertyNotify, &e)) {
            writes.clients += e.xproperty.atom == clientList;
            writes.stacking += e.xproperty.atom == stackingList;
        }
    }
}

// Counts the writes that reached the connection by now, left queued when
// a wait ended on the event before them.
void countQueuedWrites()
{
    XSync(dpy, False);
    while (XPending(dpy)) {
        XEvent e;
        nextEvent(e);
    }
}

void printTime(double ms)
{
    if (ms < 0)
        printf(" timeout");
    else
        printf(" %.1f", ms);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: wmc_stack N [timeout_s]\n");
        return 2;
    }
    int n = atoi(argv[1]);
    double timeoutMs = (argc > 2 ? atof(argv[2]) : 120) * 1e3;
    dpy = XOpenDisplay(nullptr);
    if (!dpy || n <= 0)
        return 2;
    XSetErrorHandler(ignoreErrors);
    root = DefaultRootWindow(dpy);
    wmState = XInternAtom(dpy, "WM_STATE", False);
    clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
    stackingList = XInternAtom(dpy, "_NET_CLIENT_LIST_STACKING", False);
    XSelectInput(dpy, root, PropertyChangeMask);

    std::vector<Window> windows;
    std::unordered_map<Window, int> index;
    for (int i = 0; i < n; i++) {
        windows.push_back(makeWindow(i));
        index[windows.back()] = i;
    }
    XSync(dpy, False);
    XEvent e;
    while (XPending(dpy))
        XNextEvent(dpy, &e);

    // The burst of maps.
    double start = nowMs();
    double deadline = start + timeoutMs;
    for (Window w : windows)
        XMapWindow(dpy, w);
    XFlush(dpy);
    std::vector<char> reparented((size_t)n, 0), normal((size_t)n, 0);
    int done = 0;
    auto check = [&](int i) {
        if (!normal[(size_t)i])
            normal[(size_t)i] = stateOf(windows[(size_t)i]) == NormalState;
        if (reparented[(size_t)i] == 1 && normal[(size_t)i]) {
            reparented[(size_t)i] = 2;
            done++;
        }
    };
    while (done < n && nowMs() < deadline) {
        if (!nextEvent(e))
            continue;
        if (e.type == ReparentNotify && e.xreparent.event == e.xreparent.window) {
            auto it = index.find(e.xreparent.window);
            if (it != index.end() && reparented[(size_t)it->second] == 0 &&
                e.xreparent.parent != root) {
                reparented[(size_t)it->second] = 1;
                check(it->second);
            }
        } else if (e.type == PropertyNotify && e.xproperty.atom == wmState &&
                   e.xproperty.state == PropertyNewValue) {
            auto it = index.find(e.xproperty.window);
            if (it != index.end())
                check(it->second);
        }
    }
    double managed = done == n ? nowMs() - start : -1;
    double listed = -1;
    if (managed >= 0 && waitList(clientList, deadline, [&](const std::vector<Window> &list) {
            int found = 0;
            for (Window w : list)
                found += index.count(w) ? 1 : 0;
            return found == n;
        }))
        listed = nowMs() - start;
    countQueuedWrites();
    Writes mapping = writes;

    // The burst of raises, in an order unlike the order managed.
    double restacked = -1;
    Writes before = writes;
    if (listed >= 0) {
        std::vector<Window> raised;
        int step = 7;
        while (n % step == 0)
            step += 2;
        for (int i = 0; i < n; i++)
            raised.push_back(windows[(size_t)((long)i * step % n)]);
        start = nowMs();
        deadline = start + timeoutMs;
        for (Window w : raised)
            XRaiseWindow(dpy, w);
        XFlush(dpy);
        if (waitList(stackingList, deadline, [&](const std::vector<Window> &list) {
                std::vector<Window> ours;
                for (Window w : list)
                    if (index.count(w))
                        ours.push_back(w);
                return ours == raised;
            }))
            restacked = nowMs() - start;
        countQueuedWrites();
    }

    printTime(managed);
    printTime(listed);
    printf(" %d %d", mapping.clients, mapping.stacking);
    printTime(restacked);
    printf(" %d\n", writes.stacking - before.stacking);
    for (Window w : windows)
        XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
    return managed >= 0 && listed >= 0 && restacked >= 0 ? 0 : 1;
}
