/* Core windows and the three X contexts that map X window ids to the
 * window manager's records. */
#include "core/corewin.h"

#include <stdlib.h>

#include "core/globals.h"
#include "core/screen.h"
#include "toolkit/util/wutil.h"

extern "C" {
// Creates, resizes and destroys the window manager's own X windows, each paired with a heap
// record. Both creators make the server window first and then hand its id to newCore, which
// registers the record's embedded descriptor in window_context; wDescriptorFor turns an event's
// window id back into that descriptor. wCreateContexts must run before the first window is
// created, since registration uses the context id it allocates.
XContext window_context = 0;
XContext application_context = 0;
XContext stacking_context = 0;
}

void wCreateContexts(void)
{
    window_context = XUniqueContext();
    application_context = XUniqueContext();
    stacking_context = XUniqueContext();
}

ObjDescriptor *wDescriptorFor(Window window)
{
    XPointer data = nullptr;
    // XFindContext returns nonzero when the window has no entry, so unknown windows, None and
    // calls made before the display is open all yield null.
    if (window == None || !dpy || XFindContext(dpy, window, window_context, &data) != 0)
        return nullptr;
    return reinterpret_cast<ObjDescriptor *>(data);
}

static CoreWindow *newCore(ManagedScreen *screen, Window window, int width, int height)
{
    CoreWindow *core = wnew<CoreWindow>();
    core->window = window;
    core->width = width;
    core->height = height;
    core->screen = screen;
    core->descriptor.self = core;
    // The context stores a pointer into the core itself, so the core must stay at this address
    // until wCoreDestroy removes the entry.
    XSaveContext(dpy, window, window_context, reinterpret_cast<XPointer>(&core->descriptor));
    return core;
}

CoreWindow *wCoreCreateTopLevel(ManagedScreen *screen, int x, int y, int width, int height,
                                int border_width)
{
    XSetWindowAttributes attribs;
    // Border pixel and colormap are given explicitly because X answers BadMatch if they are
    // inherited from a root of different depth or visual.
    unsigned long mask = CWBorderPixel | CWCursor | CWEventMask | CWOverrideRedirect | CWColormap;
    attribs.border_pixel = screen->frame_border_pixel;
    attribs.cursor = wCursor[WCUR_NORMAL];
    attribs.override_redirect = True;
    attribs.colormap = screen->w_colormap;
    attribs.event_mask = SubstructureRedirectMask | ExposureMask | ButtonMotionMask |
                         EnterWindowMask | LeaveWindowMask | ButtonPressMask | ButtonReleaseMask;
    Window w = XCreateWindow(dpy, screen->root_win, x, y, (unsigned)width, (unsigned)height,
                             (unsigned)border_width, screen->w_depth, CopyFromParent,
                             screen->w_visual, mask, &attribs);
    return newCore(screen, w, width, height);
}

CoreWindow *wCoreCreate(CoreWindow *parent, int x, int y, int width, int height)
{
    ManagedScreen *screen = parent->screen;
    XSetWindowAttributes attribs;
    unsigned long mask = CWCursor | CWEventMask;
    attribs.cursor = wCursor[WCUR_NORMAL];
    attribs.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                         EnterWindowMask | LeaveWindowMask | ButtonMotionMask | ExposureMask;
    Window w = XCreateWindow(dpy, parent->window, x, y, (unsigned)width, (unsigned)height, 0,
                             screen->w_depth, CopyFromParent, screen->w_visual, mask, &attribs);
    return newCore(screen, w, width, height);
}

void wCoreConfigure(CoreWindow *core, int x, int y, int width, int height)
{
    if (width < 1)
        width = core->width;
    if (height < 1)
        height = core->height;
    XWindowChanges changes;
    changes.x = x;
    changes.y = y;
    unsigned mask = CWX | CWY;
    // The comparison uses the recorded size, without asking the server. With a 100x20 core, a
    // request of 0x30 becomes 100x30 and sends both dimensions; 0x0 only moves it.
    if (width != core->width || height != core->height) {
        changes.width = width;
        changes.height = height;
        mask |= CWWidth | CWHeight;
        core->width = width;
        core->height = height;
    }
    XConfigureWindow(dpy, core->window, mask, &changes);
}

void wCoreDestroy(CoreWindow *core)
{
    if (!core)
        return;
    wdelete(core->stacking);
    // The entry goes before the core is freed, or a late event would look up a dangling
    // descriptor. Destroying the window also destroys its subwindows on the server but not their
    // records, so child cores must be destroyed first.
    XDeleteContext(dpy, core->window, window_context);
    XDestroyWindow(dpy, core->window);
    wdelete(core);
}
