/* Top-level windows: the window widget every panel is built in, the
 * application's group leader, and the properties a window manager reads
 * that a window publishes when it is realized. */
#include "toolkit/ostrelP.h"

#include <X11/Xatom.h>
#include <stdlib.h>
#include <string.h>

namespace {

/* _GNUSTEP_WM_ATTR: nine 32-bit items. */
const long GSWindowStyleAttr = 1;
// These bits are combined in the first item to say which of the others carry a value: 1 | 2 | 128
// = 131. GSDocumentEditedFlag is different: it is a value for the last item, not a bit of the
// first.
const long GSWindowLevelAttr = 2;
const long GSExtraFlagsAttr = 128;
const long GSDocumentEditedFlag = 1;

// Clamps to the limits before resizing the view. A limit counts only when both its dimensions are
// nonzero, so a maximum of 300x0 is ignored. The maximum is applied last and wins if the two
// conflict.
void resizeWindow(KVWidget *widget, unsigned width, unsigned height)
{
    KVWindow *win = (KVWindow *)widget;
    if (win->minSize.width > 0 && win->minSize.height > 0) {
        if (width < win->minSize.width)
            width = win->minSize.width;
        if (height < win->minSize.height)
            height = win->minSize.height;
    }
    if (win->maxSize.width > 0 && win->maxSize.height > 0) {
        if (width > win->maxSize.width)
            width = win->maxSize.width;
        if (height > win->maxSize.height)
            height = win->maxSize.height;
    }
    W_ResizeView(win->view, width, height);
}

// XmbTextListToTextProperty returns a negative number on failure and a positive count when some
// characters could not be converted. The latter still yields a usable property, hence the test for
// >= Success. On failure the raw bytes are stored instead.
void setTextProperty(Display *display, Window window, const char *text, bool iconName)
{
    XTextProperty property;
    char *list[1] = {const_cast<char *>(text)};
    if (XmbTextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) >= Success) {
        if (iconName)
            XSetWMIconName(display, window, &property);
        else
            XSetWMName(display, window, &property);
        XFree(property.value);
    } else if (iconName) {
        XSetIconName(display, window, text);
    } else {
        XStoreName(display, window, text);
    }
}

// Rewrites the hints as a whole, so it serves both for the first setup and for a changed icon.
// With no application icon the icon flags stay off.
void setGroupLeaderHints(KVScreen *screen)
{
    XWMHints *hints = XAllocWMHints();
    if (!hints) {
        wwarning("could not allocate memory for WM hints");
        return;
    }
    hints->flags = WindowGroupHint;
    // The leader names itself as the group; the application's windows point to the same id in
    // setWindowProperties.
    hints->window_group = screen->groupLeader;
    if (screen->applicationIconImage) {
        hints->flags |= IconPixmapHint;
        hints->icon_pixmap = screen->applicationIconImage->pixmap;
        if (screen->applicationIconImage->mask) {
            hints->flags |= IconMaskHint;
            hints->icon_mask = screen->applicationIconImage->mask;
        }
    }
    XSetWMHints(screen->display, screen->groupLeader, hints);
    XFree(hints);
}

void createGroupLeader(KVScreen *screen)
{
    Display *display = screen->display;
    // A 1x1 window just outside the screen corner, not mapped here, that exists to carry the
    // properties the whole application shares.
    screen->groupLeader = XCreateSimpleWindow(display, screen->rootWin, -1, -1, 1, 1, 0, 0, 0);

    XClassHint *classHint = XAllocClassHint();
    if (classHint) {
        classHint->res_name = const_cast<char *>("groupLeader");
        classHint->res_class = KVApplication.applicationName;
        XSetClassHint(display, screen->groupLeader, classHint);
        XFree(classHint);
    }
    XSetCommand(display, screen->groupLeader, KVApplication.argv, KVApplication.argc);
    setGroupLeaderHints(screen);
}

// Needs a realized view, because everything is written to its X window. Titles, images and limits
// set earlier were only stored in the record and reach the server here.
void setWindowProperties(KVWindow *win)
{
    KVScreen *screen = win->view->screen;
    Display *display = screen->display;
    Window window = win->view->window;

    XClassHint *classHint = XAllocClassHint();
    if (classHint) {
        classHint->res_name = win->wname;
        classHint->res_class = KVApplication.applicationName;
        XSetClassHint(display, window, classHint);
        XFree(classHint);
    }

    XWMHints *hints = XAllocWMHints();
    if (!hints) {
        wwarning("could not allocate memory for WM hints");
    } else {
        hints->flags = 0;
        if (!screen->flags.noGroupLeader) {
            hints->flags |= WindowGroupHint;
            hints->window_group = screen->groupLeader;
        }
        if (win->miniImage) {
            hints->flags |= IconPixmapHint;
            hints->icon_pixmap = win->miniImage->pixmap;
            if (win->miniImage->mask) {
                hints->flags |= IconMaskHint;
                hints->icon_mask = win->miniImage->mask;
            }
        }
        XSetWMHints(display, window, hints);
        XFree(hints);
    }

    // Announces that the client handles close requests itself; they then arrive as the
    // ClientMessage that handleEvents passes to closeAction. Without this a window manager may
    // close the client's connection instead.
    if (win->closeAction) {
        Atom protocols[1] = {screen->deleteWindowAtom};
        XSetWMProtocols(display, window, protocols, 1);
    }

    if (win->title)
        setTextProperty(display, window, win->title, false);
    if (win->miniTitle)
        setTextProperty(display, window, win->miniTitle, true);

    long attributes[9] = {GSWindowStyleAttr | GSWindowLevelAttr | GSExtraFlagsAttr,
                          (long)win->flags.style,
                          (long)win->level,
                          0,
                          0,
                          0,
                          0,
                          0,
                          win->flags.documentEdited ? GSDocumentEditedFlag : 0};
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the items
    // must not be declared as a 32-bit type.
    XChangeProperty(display, window, screen->gnustepWMAttrAtom, screen->gnustepWMAttrAtom, 32,
                    PropModeReplace, (unsigned char *)attributes, 9);

    // As in resizeWindow, a pair counts only when both numbers are nonzero. If none does, no size
    // hints are written at all.
    bool constrained = (win->minSize.width && win->minSize.height) ||
                       (win->maxSize.width && win->maxSize.height) ||
                       (win->baseSize.width && win->baseSize.height) ||
                       (win->resizeIncrement.width && win->resizeIncrement.height);
    if (constrained) {
        XSizeHints *sizeHints = XAllocSizeHints();
        if (!sizeHints) {
            wwarning("could not allocate memory for window size hints");
            return;
        }
        sizeHints->flags = 0;
        if (win->minSize.width && win->minSize.height) {
            sizeHints->flags |= PMinSize;
            sizeHints->min_width = (int)win->minSize.width;
            sizeHints->min_height = (int)win->minSize.height;
        }
        if (win->maxSize.width && win->maxSize.height) {
            sizeHints->flags |= PMaxSize;
            sizeHints->max_width = (int)win->maxSize.width;
            sizeHints->max_height = (int)win->maxSize.height;
        }
        if (win->baseSize.width && win->baseSize.height) {
            sizeHints->flags |= PBaseSize;
            sizeHints->base_width = (int)win->baseSize.width;
            sizeHints->base_height = (int)win->baseSize.height;
        }
        if (win->resizeIncrement.width && win->resizeIncrement.height) {
            sizeHints->flags |= PResizeInc;
            sizeHints->width_inc = (int)win->resizeIncrement.width;
            sizeHints->height_inc = (int)win->resizeIncrement.height;
        }
        XSetWMNormalHints(display, window, sizeHints);
        XFree(sizeHints);
    }
}

void realizeObserver(void *self, KVNotification *)
{
    setWindowProperties((KVWindow *)self);
}

// Frees the record and what it owns but not the view, which W_DestroyView is still working on and
// frees itself.
void destroyWindow(KVWindow *win)
{
    KVScreen *screen = win->view->screen;
    // Must come before the free, or a later notification would call realizeObserver with a dead
    // pointer.
    KVRemoveNotificationObserver(win);
    for (KVWindow **link = &screen->windowList; *link; link = &(*link)->nextPtr) {
        if (*link == win) {
            *link = win->nextPtr;
            break;
        }
    }
    free(win->title);
    free(win->miniTitle);
    free(win->wname);
    if (win->miniImage)
        KVReleasePixmap(win->miniImage);
    free(win);
}

// W_DestroyView sends its own DestroyNotify through here. For a window never realized both ids
// compared are zero, so the test still matches and the record is freed.
void handleEvents(XEvent *event, void *clientData)
{
    KVWindow *win = (KVWindow *)clientData;
    switch (event->type) {
    case DestroyNotify:
        /* Only the view's own destruction frees the record: the server's
         * notice, when another client destroyed the X window, leaves it to
         * its owner, who still destroys the widget. */
        if (event->xdestroywindow.window == win->view->window && win->view->flags.destroying)
            destroyWindow(win);
        break;
    case ClientMessage: {
        KVScreen *screen = win->view->screen;
        // Format 32 is what makes data.l valid, and its first item names the protocol. The action
        // may destroy the window, so win is not used after the call.
        if (event->xclient.message_type == screen->protocolsAtom && event->xclient.format == 32 &&
            (Atom)event->xclient.data.l[0] == screen->deleteWindowAtom && win->closeAction)
            win->closeAction(win, win->closeData);
        break;
    }
    default:
        break;
    }
}

} // namespace

const KVViewProcedureTable KVWindowViewProcedures = {nullptr, resizeWindow, nullptr};

// Builds the record and its view without creating the window's own X window; that waits for
// W_RealizeView. Returns null if the record or the view cannot be had.
KVWindow *KVCreateWindowWithStyle(KVScreen *screen, const char *name, int style)
{
    KVWindow *win = (KVWindow *)calloc(1, sizeof(KVWindow));
    if (!win)
        return nullptr;
    // The calloc above leaves titles, images, actions and limits at zero, which the rest of the
    // code reads as not set.
    win->widgetClass = KVC_Window;
    win->view = W_CreateTopView(screen);
    if (!win->view) {
        free(win);
        return nullptr;
    }
    win->view->self = win;
    win->wname = wstrdup(name ? name : "");

    // New windows go to the front of the screen's list, where destroyWindow later looks for them.
    win->nextPtr = screen->windowList;
    screen->windowList = win;

    KVCreateEventHandler(win->view,
                         ExposureMask | StructureNotifyMask | FocusChangeMask | KVClientMessageMask,
                         handleEvents, win);

    // The view is not realized yet, so this only records the default size for XCreateWindow.
    W_ResizeView(win->view, 400, 180);

    // The first window on a screen creates the leader, and later ones share it.
    if (!screen->groupLeader)
        createGroupLeader(screen);

    // Registered for this view alone and before it can be realized, since the notification is
    // posted only once.
    KVAddNotificationObserver(realizeObserver, win, KVViewRealizedNotification, win->view);

    // Only the low four bits are kept, so 0x1f is stored as 0xf.
    win->flags.style = (unsigned)style & 0xf;
    win->level = 0;
    W_SetFocusOfTopLevel(win->view, win->view);
    return win;
}

KVWindow *KVCreateWindow(KVScreen *screen, const char *name)
{
    return KVCreateWindowWithStyle(screen, name,
                                   KVTitledWindowMask | KVClosableWindowMask |
                                       KVMiniaturizableWindowMask | KVResizableWindowMask);
}

void KVSetWindowTitle(KVWindow *win, const char *title)
{
    free(win->title);
    // The window keeps its own copy, so the caller's string may go away. Before realization
    // nothing is sent; setWindowProperties publishes the title later.
    win->title = title ? wstrdup(title) : nullptr;
    if (win->view->flags.realized && win->title)
        setTextProperty(win->view->screen->display, win->view->window, win->title, false);
}

void KVSetWindowCloseAction(KVWindow *win, KVAction *action, void *clientData)
{
    win->closeAction = action;
    win->closeData = clientData;
    // An action set before realization is announced by setWindowProperties instead.
    if (win->view->flags.realized && action) {
        Atom protocols[1] = {win->view->screen->deleteWindowAtom};
        XSetWMProtocols(win->view->screen->display, win->view->window, protocols, 1);
    }
}

// A zero in either dimension switches the minimum off. The current size is not changed;
// resizeWindow applies the limit to the next resize that goes through it.
void KVSetWindowMinSize(KVWindow *win, unsigned width, unsigned height)
{
    win->minSize.width = width;
    win->minSize.height = height;
}

void KVSetWindowMaxSize(KVWindow *win, unsigned width, unsigned height)
{
    win->maxSize.width = width;
    win->maxSize.height = height;
}

void KVSetWindowLevel(KVWindow *win, int level)
{
    win->level = level;
}

void KVSetApplicationIconImage(KVScreen *screen, KVPixmap *icon)
{
    // The new icon is retained before the old one is released, so setting the same icon again
    // cannot drop its last reference in between.
    if (icon)
        KVRetainPixmap(icon);
    if (screen->applicationIconImage)
        KVReleasePixmap(screen->applicationIconImage);
    screen->applicationIconImage = icon;
    // Without a leader the icon just waits in the screen record, and createGroupLeader picks it
    // up.
    if (screen->groupLeader)
        setGroupLeaderHints(screen);
}

// Adds no reference, so a caller that wants to keep the icon has to retain it. The result is null
// when no icon is set.
KVPixmap *KVGetApplicationIconImage(KVScreen *screen)
{
    return screen->applicationIconImage;
}
