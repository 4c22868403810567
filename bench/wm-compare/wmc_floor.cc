// The floor of the window manager comparison: the least a reparenting
// window manager can do for a new window, so that the table shows how much
// of the managing time is the X server's own work. For each map request it
// makes a plain frame (a title strip and the client inside, no painting),
// reparents the client into it, maps both and writes WM_STATE Normal; it
// gives configure requests as asked and drops the frame when the client
// goes. The windows already mapped when it starts are taken over the same
// way. Frames are placed as a window manager would place them on a
// crowded screen:
//
//   wmc_floor cascade STEP   steps of STEP pixels down and right from the
//                            top left, back to it at the screen's edges
//   wmc_floor random         random positions on the screen
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <unordered_map>

namespace {

const int TITLE = 20;

int ignoreErrors(Display *, XErrorEvent *)
{
    return 0; // clients vanish while their frames are made
}

int takeRootError(Display *, XErrorEvent *)
{
    fprintf(stderr, "wmc_floor: another window manager is running\n");
    exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    bool cascade = argc > 1 && strcmp(argv[1], "cascade") == 0;
    int step = cascade && argc > 2 ? atoi(argv[2]) : 22;
    if (argc < 2 || (!cascade && strcmp(argv[1], "random") != 0) || step < 1) {
        fprintf(stderr, "usage: %s cascade STEP | random\n", argv[0]);
        return 2;
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 2;
    }
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    int sw = DisplayWidth(dpy, screen), sh = DisplayHeight(dpy, screen);
    Atom wmState = XInternAtom(dpy, "WM_STATE", False);

    XSetErrorHandler(takeRootError);
    XSelectInput(dpy, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(dpy, False);
    XSetErrorHandler(ignoreErrors);

    std::unordered_map<Window, Window> frameOf;
    int index = 0;
    srandom(1);
    auto manage = [&](Window w, const XWindowAttributes &a) {
        int x, y;
        if (cascade) {
            x = y = index * step;
            if (x + a.width > sw || y + TITLE + a.height > sh)
                index = 0, x = y = 0;
            index++;
        } else {
            x = (int)(random() % (sw - a.width > 0 ? sw - a.width : 1));
            y = (int)(random() % (sh - a.height - TITLE > 0 ? sh - a.height - TITLE : 1));
        }
        Window frame =
            XCreateSimpleWindow(dpy, root, x, y, (unsigned)a.width, (unsigned)(a.height + TITLE), 1,
                                BlackPixel(dpy, screen), WhitePixel(dpy, screen));
        XSelectInput(dpy, frame, SubstructureRedirectMask);
        XAddToSaveSet(dpy, w);
        XSelectInput(dpy, w, StructureNotifyMask);
        XReparentWindow(dpy, w, frame, 0, TITLE);
        XMapWindow(dpy, w);
        XMapWindow(dpy, frame);
        long state[2] = {NormalState, None};
        XChangeProperty(dpy, w, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(state), 2);
        frameOf[w] = frame;
    };

    // The windows mapped before the start are taken over as they are; each
    // is unmapped before its own events are selected, so that the unmap
    // is not taken for the client's withdrawal.
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; i++) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, children[i], &a) || a.override_redirect ||
                a.map_state == IsUnmapped)
                continue;
            XUnmapWindow(dpy, children[i]);
            manage(children[i], a);
        }
        if (children)
            XFree(children);
    }

    for (;;) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MapRequest) {
            Window w = e.xmaprequest.window;
            if (frameOf.count(w)) {
                XMapWindow(dpy, w);
                continue;
            }
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, w, &a) || a.override_redirect)
                continue;
            manage(w, a);
        } else if (e.type == ConfigureRequest) {
            XConfigureRequestEvent &r = e.xconfigurerequest;
            XWindowChanges c;
            c.x = r.x, c.y = r.y, c.width = r.width, c.height = r.height;
            c.border_width = r.border_width, c.sibling = r.above, c.stack_mode = r.detail;
            XConfigureWindow(dpy, r.window, (unsigned)r.value_mask, &c);
        } else if (e.type == DestroyNotify || e.type == UnmapNotify) {
            Window w = e.type == DestroyNotify ? e.xdestroywindow.window : e.xunmap.window;
            auto it = frameOf.find(w);
            if (it == frameOf.end())
                continue;
            if (e.type == UnmapNotify && e.xunmap.event != w)
                continue;
            XDestroyWindow(dpy, it->second);
            frameOf.erase(it);
        }
    }
}
