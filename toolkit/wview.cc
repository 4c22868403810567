/* Views: the rectangles backed by X windows that every widget draws in,
 * kept as a tree, realized lazily, and destroyed when the last holder lets
 * go of them. */
#include "toolkit/ostrelP.h"

#include <string.h>

// Maps an X window to its KVView, so W_GetViewForXWindow can find the view an event belongs to.
// Zero means no view has been created yet. W_RealizeView adds an entry and W_DestroyView removes
// it.
XContext W_ViewContext = 0;

const char *KVViewRealizedNotification = "KVViewRealizedNotification";
const char *KVViewSizeDidChangeNotification = "KVViewSizeDidChangeNotification";
const char *KVViewFocusDidChangeNotification = "KVViewFocusDidChangeNotification";

// The single starting reference is the one a dying parent drops through W_ReleaseView, so a child
// outlives its parent only if somebody retained it. No X window is made here; the attributes wait
// in the record until W_RealizeView.
static KVView *createView(KVScreen *screen, KVView *parent)
{
    if (W_ViewContext == 0)
        W_ViewContext = XUniqueContext();

    KVView *view = (KVView *)wmalloc(sizeof(KVView));
    memset(view, 0, sizeof(KVView));
    view->screen = screen;
    view->refCount = 1;
    // X refuses windows of zero width or height, and W_RealizeView asserts the same, so even a
    // view that is never resized starts at 1x1.
    view->size.width = 1;
    view->size.height = 1;

    // Only the root view has no parent. Its window already exists, so it needs no creation
    // attributes.
    if (parent) {
        view->parent = parent;
        view->attribFlags = CWBackPixel | CWBitGravity | CWEventMask | CWColormap;
        view->attribs.background_pixel = KVColorPixel(screen->gray);
        view->attribs.bit_gravity = ForgetGravity;
        view->attribs.event_mask = W_DEFAULT_VIEW_EVENTS;
        view->attribs.colormap = screen->colormap;
        /* A visual other than the root's needs a border of its own, or
         * the window cannot be created. */
        if (screen->visual != DefaultVisual(screen->display, screen->screenNumber)) {
            view->attribFlags |= CWBorderPixel;
            view->attribs.border_pixel = KVColorPixel(screen->black);
        }

        // Appending at the tail keeps children in creation order, which is also the order
        // W_RealizeView creates their windows in.
        KVView **link = &parent->childrenList;
        while (*link)
            link = &(*link)->nextSister;
        *link = view;
    }
    return view;
}

KVView *W_CreateView(KVView *parent)
{
    return createView(parent->screen, parent);
}

static void handleToplevelEvents(XEvent *event, void *data)
{
    KVView *view = (KVView *)data;
    if (event->type != ConfigureNotify || event->xconfigure.window != view->window)
        return;
    // Moves arrive as ConfigureNotify too and stop here. So does the server's echo of
    // W_ResizeView, which has already stored the new size: after a resize to 400x180, an event
    // saying 400x180 posts nothing.
    if ((unsigned)event->xconfigure.width != view->size.width ||
        (unsigned)event->xconfigure.height != view->size.height) {
        if (view->flags2.notifySizeChanged) {
            view->size.width = (unsigned)event->xconfigure.width;
            view->size.height = (unsigned)event->xconfigure.height;
            KVPostNotificationName(KVViewSizeDidChangeNotification, view, nullptr);
        }
    }
}

KVView *W_CreateTopView(KVScreen *screen)
{
    KVView *view = createView(screen, screen->rootView);
    view->flags.topLevel = 1;
    // The mask must be in attribs before realization, because XCreateWindow takes it from there.
    // Without it the server would not report size changes to handleToplevelEvents.
    view->attribs.event_mask |= StructureNotifyMask;
    KVCreateEventHandler(view, StructureNotifyMask, handleToplevelEvents, view);
    return view;
}

KVView *W_CreateRootView(KVScreen *screen)
{
    KVView *view = createView(screen, nullptr);
    view->window = screen->rootWin;
    // Counting as realized from the start lets top-level views pass the parent check in
    // W_RealizeView, and keeps that function from creating a window for the root.
    view->flags.realized = 1;
    view->flags.mapped = 1;
    view->flags.root = 1;
    view->size.width =
        (unsigned)WidthOfScreen(ScreenOfDisplay(screen->display, screen->screenNumber));
    view->size.height =
        (unsigned)HeightOfScreen(ScreenOfDisplay(screen->display, screen->screenNumber));
    /* The root window stays out of the window context: its events are the
     * hooked handler's. */
    return view;
}

// Returns null for windows not in the context, the root window among them. XFindContext reports
// success as zero.
KVView *W_GetViewForXWindow(Display *display, Window window)
{
    if (W_ViewContext == 0 || window == None)
        return nullptr;
    XPointer data;
    if (XFindContext(display, window, W_ViewContext, &data) != 0)
        return nullptr;
    return (KVView *)data;
}

KVView *W_TopLevelOfView(KVView *view)
{
    KVView *top = view;
    while (top && !top->flags.topLevel)
        top = top->parent;
    // With no top-level ancestor, as for the root view or a child cut off from its parent, the
    // view itself is the answer.
    return top ? top : view;
}

// Works from parent to child, since XCreateWindow needs the parent's window. A view already
// realized is not created again, but the walk still goes on to its children, so calling this again
// picks up children added later.
void W_RealizeView(KVView *view)
{
    wassert(view->size.width > 0);
    wassert(view->size.height > 0);

    KVView *parent = view->parent;
    if (parent && !parent->flags.realized) {
        wwarning("trying to realize widget of unrealized parent");
        return;
    }

    if (!view->flags.realized) {
        KVScreen *screen = view->screen;
        view->window =
            XCreateWindow(screen->display, parent->window, view->pos.x, view->pos.y,
                          view->size.width, view->size.height, 0, screen->depth, InputOutput,
                          screen->visual, view->attribFlags, &view->attribs);
        XSaveContext(screen->display, view->window, W_ViewContext, (XPointer)view);
        view->flags.realized = 1;
        // The realized flag has to be set before this call. Otherwise W_MapView would only request
        // a deferred map again, the next line would clear that request, and the window would stay
        // hidden.
        if (view->flags.mapWhenRealized) {
            W_MapView(view);
            view->flags.mapWhenRealized = 0;
        }
        // Posted once per view, before its children get their windows. For a KVWindow this is what
        // triggers setWindowProperties.
        KVPostNotificationName(KVViewRealizedNotification, view, nullptr);
    }

    for (KVView *child = view->childrenList; child; child = child->nextSister)
        W_RealizeView(child);
}

void W_MapView(KVView *view)
{
    if (view->flags.mapped)
        return;
    if (view->flags.realized) {
        XMapRaised(view->screen->display, view->window);
        XFlush(view->screen->display);
        view->flags.mapped = 1;
    } else {
        view->flags.mapWhenRealized = 1;
    }
}

// Marks the whole subtree below the view but not the view itself. W_RealizeView reads the marks
// later.
static void markSubviews(KVView *view, bool map)
{
    for (KVView *child = view->childrenList; child; child = child->nextSister) {
        child->flags.mapWhenRealized = map ? 1 : 0;
        markSubviews(child, map);
    }
}

void W_MapSubviews(KVView *view)
{
    if (!view->flags.realized) {
        markSubviews(view, true);
        return;
    }
    XMapSubwindows(view->screen->display, view->window);
    XFlush(view->screen->display);
    for (KVView *child = view->childrenList; child; child = child->nextSister) {
        child->flags.mapped = 1;
        child->flags.mapWhenRealized = 0;
    }
}

void W_UnmapSubviews(KVView *view)
{
    if (!view->flags.realized) {
        markSubviews(view, false);
        return;
    }
    XUnmapSubwindows(view->screen->display, view->window);
    XFlush(view->screen->display);
    // The single request above bypasses W_UnmapView, so the flags are brought in line by hand. A
    // child left marked as mapped would make a later W_MapView return without doing anything.
    for (KVView *child = view->childrenList; child; child = child->nextSister) {
        child->flags.mapped = 0;
        child->flags.mapWhenRealized = 0;
    }
}

void W_UnmapView(KVView *view)
{
    // Cancels a deferred map first, because an unrealized view is not mapped and leaves at the
    // next test.
    view->flags.mapWhenRealized = 0;
    if (!view->flags.mapped)
        return;
    XUnmapWindow(view->screen->display, view->window);
    XFlush(view->screen->display);
    view->flags.mapped = 0;
}

void W_RaiseView(KVView *view)
{
    if (view->flags.realized)
        XRaiseWindow(view->screen->display, view->window);
}

void W_LowerView(KVView *view)
{
    if (view->flags.realized)
        XLowerWindow(view->screen->display, view->window);
}

void W_MoveView(KVView *view, int x, int y)
{
    // clang-format off
    wassert(view->flags.root==0);
    // clang-format on
    if (view->pos.x == x && view->pos.y == y)
        return;
    // Without a window only the record changes, and XCreateWindow uses the stored position later.
    if (view->flags.realized)
        XMoveWindow(view->screen->display, view->window, x, y);
    view->pos.x = x;
    view->pos.y = y;
}

void W_ResizeView(KVView *view, unsigned width, unsigned height)
{
    wassert(width > 0);
    wassert(height > 0);
    if (view->size.width == width && view->size.height == height)
        return;
    if (view->flags.realized)
        XResizeWindow(view->screen->display, view->window, width, height);
    // Stored before the notification goes out, so observers that read the view see the new size.
    view->size.width = width;
    view->size.height = height;
    if (view->flags2.notifySizeChanged)
        KVPostNotificationName(KVViewSizeDidChangeNotification, view, nullptr);
}

static void unlinkFromParent(KVView *view)
{
    KVView *parent = view->parent;
    if (!parent)
        return;
    // Walks the links rather than the views, so the first child needs no special case. Removing B
    // from A, B, C writes C into A's nextSister.
    for (KVView **link = &parent->childrenList; *link; link = &(*link)->nextSister) {
        if (*link == view) {
            *link = view->nextSister;
            break;
        }
    }
    view->nextSister = nullptr;
    view->parent = nullptr;
}

void W_ReparentView(KVView *view, KVView *newParent)
{
    wassert(!view->flags.topLevel);
    // Remembered here because W_UnmapView clears the flag. A view merely waiting to be mapped is
    // not unmapped, so its request survives the move.
    bool wasMapped = view->flags.mapped;
    if (wasMapped)
        W_UnmapView(view);

    unlinkFromParent(view);
    view->parent = newParent;
    KVView **link = &newParent->childrenList;
    while (*link)
        link = &(*link)->nextSister;
    *link = view;

    if (view->flags.realized) {
        if (newParent->flags.realized) {
            XReparentWindow(view->screen->display, view->window, newParent->window, 0, 0);
        } else {
            wwarning("trying to reparent realized view to unrealized parent");
            return;
        }
    }
    // Matches the 0, 0 given to XReparentWindow; the old position meant something only inside the
    // old parent.
    view->pos.x = 0;
    view->pos.y = 0;
    if (wasMapped)
        W_MapView(view);
}

void W_SetViewBackgroundColor(KVView *view, KVColor *color)
{
    // Kept in the attributes as well, so a view coloured before realization is created with this
    // background.
    view->attribFlags |= CWBackPixel;
    view->attribs.background_pixel = KVColorPixel(color);
    if (view->flags.realized) {
        XSetWindowBackground(view->screen->display, view->window, KVColorPixel(color));
        // Changing the background does not repaint what is already on screen; clearing the window
        // does.
        XClearWindow(view->screen->display, view->window);
    }
}

KVView *W_RetainView(KVView *view)
{
    view->refCount++;
    return view;
}

void W_ReleaseView(KVView *view)
{
    // The last release destroys the view at once, so the caller must not touch it afterwards
    // unless it holds another reference.
    if (--view->refCount == 0)
        W_DestroyView(view);
}

void W_DestroyView(KVView *view)
{
    // Handlers called below may try to destroy the view again, and this flag turns such a nested
    // call into a no-op.
    if (view->flags.destroying)
        return;
    view->flags.destroying = 1;
    KVScreen *screen = view->screen;

    W_CleanUpFocus(view);

    /* Children first; one that somebody still holds outlives us and must
     * not find its parent again. */
    KVView *child = view->childrenList;
    while (child) {
        // Read before the release, which may free the child and unlink it from this list.
        KVView *next = child->nextSister;
        child->flags.parentDying = 1;
        W_ReleaseView(child);
        child = next;
    }
    // Destroyed children have unlinked themselves by now, so whatever is left in the list is still
    // held by somebody.
    for (child = view->childrenList; child; child = child->nextSister)
        child->parent = nullptr;
    view->childrenList = nullptr;

    /* Also an unrealized widget hears that it is gone, so that it frees
     * its record. */
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xdestroywindow.type = DestroyNotify;
    event.xdestroywindow.send_event = True;
    event.xdestroywindow.display = screen->display;
    event.xdestroywindow.event = view->window;
    event.xdestroywindow.window = view->window;
    // Called while the view, its window id and its handler list are still intact, since handlers
    // read them. The handler records are freed only further down.
    W_CallViewHandlers(view, &event, StructureNotifyMask);

    if (view->flags.realized && !view->flags.root) {
        XDeleteContext(screen->display, view->window, W_ViewContext);
        /* A child of a dying parent goes with the parent's window. */
        if (view->flags.topLevel || !view->flags.parentDying)
            XDestroyWindow(screen->display, view->window);
    }

    unlinkFromParent(view);

    W_EventHandler *handler = view->eventHandlers;
    while (handler) {
        W_EventHandler *next = handler->next;
        free(handler);
        handler = next;
    }
    free(view);
}
