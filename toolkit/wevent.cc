/* The toolkit's event machinery: event handlers of views, the dispatcher
 * with its compression and modal rules, double clicks, the keyboard focus
 * within top-level windows, timers, idle callbacks, and the waiting on the
 * X connection that the whole program's loop runs on. */
#include "toolkit/ostrelP.h"

#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

struct TimerHandler {
    uint32_t when; /* fire time in ms of the toolkit clock */
    KVCallback *callback;
    void *clientData;
    TimerHandler *next;
};

struct IdleHandler {
    KVCallback *callback;
    void *clientData;
    IdleHandler *next;
};

TimerHandler *timerHandler = nullptr;
IdleHandler *idleHandler = nullptr;
/* The idle callbacks of the pass that is running; a deletion may still
 * take one out before it is called. */
IdleHandler *runningIdle = nullptr;

KVEventHook *extraEventHandler = nullptr;

/* Idle callbacks queued from signal handlers: a few fixed slots claimed
 * with lock-free atomics (no allocation in the handler) and a pipe whose
 * byte wakes the wait on the X connection. */
const int SignalIdleSlots = 8;
struct SignalIdle {
    std::atomic<int> state; /* 0 free, 1 being filled, 2 ready */
    KVCallback *callback;
    void *clientData;
} signalIdle[SignalIdleSlots];
int wakePipe[2] = {-1, -1};
std::atomic<bool> signalIdlePending{false};

void openWakePipe(void)
{
    if (wakePipe[0] >= 0)
        return;
    if (pipe(wakePipe) != 0) {
        wsyserror("could not create the event loop's wake-up pipe");
        wakePipe[0] = wakePipe[1] = -1;
        return;
    }
    for (int fd : wakePipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

/* Moves the callbacks queued by signal handlers to the idle list. */
void takeSignalIdleHandlers(void)
{
    if (!signalIdlePending.exchange(false))
        return;
    if (wakePipe[0] >= 0) {
        char buffer[64];
        while (read(wakePipe[0], buffer, sizeof(buffer)) > 0)
            ;
    }
    for (SignalIdle &slot : signalIdle) {
        if (slot.state.load() == 2) {
            KVCallback *callback = slot.callback;
            void *clientData = slot.clientData;
            slot.state.store(0);
            KVAddIdleHandler(callback, clientData);
        }
    }
}

/* Fire times wrap around with the 32-bit millisecond count, so they are
 * compared by their signed distance. */
inline bool isLater(uint32_t a, uint32_t b)
{
    return (int32_t)(a - b) > 0;
}

void checkTimerHandlers(void)
{
    if (!timerHandler)
        return;
    uint32_t now = W_CurrentMillis();
    while (timerHandler && !isLater(timerHandler->when, now)) {
        TimerHandler *handler = timerHandler;
        timerHandler = handler->next;
        handler->callback(handler->clientData);
        free(handler);
    }
}

/* Runs one pass of the idle callbacks; true when there were any. */
bool checkIdleHandlers(void)
{
    if (!idleHandler)
        return false;
    /* A callback may run a loop of its own (a modal panel) that comes back
     * here: the new ones join the end of the pass under way, so that both
     * loops take from one list and none of the pass is dropped. */
    IdleHandler **end = &runningIdle;
    while (*end)
        end = &(*end)->next;
    *end = idleHandler;
    idleHandler = nullptr;
    while (runningIdle) {
        IdleHandler *handler = runningIdle;
        runningIdle = handler->next;
        handler->callback(handler->clientData);
        free(handler);
    }
    return true;
}

/* Milliseconds until the first timer, -1 without timers (wait forever). */
int timeToFirstTimer(void)
{
    if (!timerHandler)
        return -1;
    uint32_t now = W_CurrentMillis();
    if (!isLater(timerHandler->when, now))
        return 0;
    uint32_t delta = timerHandler->when - now;
    return delta > 0x7fffffffU ? 0x7fffffff : (int)delta;
}

/* Sleeps until the X connection is readable, the first timer is due or a
 * signal handler queued an idle callback. The caller has looked at every
 * event Xlib held. Flushing may itself read events off the connection into
 * Xlib's queue (it takes what has arrived after writing), and those would
 * never wake the poll: then there is no sleep, the caller looks again. */
void waitOnConnection(Display *display)
{
    int queued = QLength(display);
    XFlush(display);
    if (QLength(display) > queued) {
        takeSignalIdleHandlers();
        return;
    }
    struct pollfd fds[2];
    fds[0].fd = ConnectionNumber(display);
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    fds[1].fd = wakePipe[0];
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    if (poll(fds, wakePipe[0] >= 0 ? 2 : 1, timeToFirstTimer()) < 0 && errno != EINTR)
        wsyserror("%s failed", "poll()");
    takeSignalIdleHandlers();
}

W_FocusInfo *focusInfoOf(KVScreen *screen, KVView *toplevel)
{
    for (W_FocusInfo *info = screen->focusList; info; info = info->next)
        if (info->toplevel == toplevel)
            return info;
    return nullptr;
}

void sweepHandlers(KVView *view)
{
    W_EventHandler **link = &view->eventHandlers;
    while (*link) {
        W_EventHandler *handler = *link;
        if (handler->proc == nullptr) {
            *link = handler->next;
            free(handler);
        } else {
            link = &handler->next;
        }
    }
    view->handlersDirty = false;
}

} // namespace

void W_InitEventLoop(void)
{
    openWakePipe();
}

uint32_t W_CurrentMillis(void)
{
    /* A monotonic clock: setting the time of day neither stalls nor
     * hurries the timers. */
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

/* ---- handlers ---- */

void KVCreateEventHandler(KVView *view, unsigned long mask, KVEventProc *proc, void *clientData)
{
    for (W_EventHandler *handler = view->eventHandlers; handler; handler = handler->next) {
        if (handler->proc == proc && handler->clientData == clientData) {
            handler->eventMask = mask;
            return;
        }
    }
    W_EventHandler *handler = (W_EventHandler *)wmalloc(sizeof(W_EventHandler));
    handler->eventMask = mask;
    handler->proc = proc;
    handler->clientData = clientData;
    handler->next = view->eventHandlers;
    view->eventHandlers = handler;
}

void KVDeleteEventHandler(KVView *view, unsigned long mask, KVEventProc *proc, void *clientData)
{
    W_EventHandler **link = &view->eventHandlers;
    for (; *link; link = &(*link)->next) {
        W_EventHandler *handler = *link;
        if (handler->eventMask == mask && handler->proc == proc &&
            handler->clientData == clientData) {
            if (view->dispatchDepth > 0) {
                handler->proc = nullptr;
                handler->eventMask = 0;
                view->handlersDirty = true;
            } else {
                *link = handler->next;
                free(handler);
            }
            return;
        }
    }
}

void W_CallViewHandlers(KVView *view, XEvent *event, unsigned long mask)
{
    view->dispatchDepth++;
    for (W_EventHandler *handler = view->eventHandlers; handler; handler = handler->next) {
        if (handler->proc && (handler->eventMask & mask))
            handler->proc(event, handler->clientData);
    }
    if (--view->dispatchDepth == 0 && view->handlersDirty)
        sweepHandlers(view);
}

/* ---- dispatch ---- */

unsigned long W_EventMaskOfEvent(const XEvent *event)
{
    switch (event->type) {
    case KeyPress:
        return KeyPressMask;
    case KeyRelease:
        return KeyReleaseMask;
    case ButtonPress:
        return ButtonPressMask;
    case ButtonRelease:
        return ButtonReleaseMask;
    case MotionNotify:
        return PointerMotionMask | PointerMotionHintMask | Button1MotionMask | Button2MotionMask |
               Button3MotionMask | Button4MotionMask | Button5MotionMask | ButtonMotionMask;
    case EnterNotify:
        return EnterWindowMask;
    case LeaveNotify:
        return LeaveWindowMask;
    case FocusIn:
    case FocusOut:
        return FocusChangeMask;
    case KeymapNotify:
        return KeymapStateMask;
    case Expose:
    case GraphicsExpose:
    case NoExpose:
        return ExposureMask;
    case VisibilityNotify:
        return VisibilityChangeMask;
    case CreateNotify:
        return SubstructureNotifyMask;
    case DestroyNotify:
        return event->xdestroywindow.event == event->xdestroywindow.window ? StructureNotifyMask
                                                                           : SubstructureNotifyMask;
    case UnmapNotify:
        return event->xunmap.event == event->xunmap.window ? StructureNotifyMask
                                                           : SubstructureNotifyMask;
    case MapNotify:
        return event->xmap.event == event->xmap.window ? StructureNotifyMask
                                                       : SubstructureNotifyMask;
    case ReparentNotify:
        return event->xreparent.event == event->xreparent.window ? StructureNotifyMask
                                                                 : SubstructureNotifyMask;
    case ConfigureNotify:
        return event->xconfigure.event == event->xconfigure.window ? StructureNotifyMask
                                                                   : SubstructureNotifyMask;
    case GravityNotify:
        return event->xgravity.event == event->xgravity.window ? StructureNotifyMask
                                                               : SubstructureNotifyMask;
    case CirculateNotify:
        return event->xcirculate.event == event->xcirculate.window ? StructureNotifyMask
                                                                   : SubstructureNotifyMask;
    case MapRequest:
    case ConfigureRequest:
    case CirculateRequest:
        return SubstructureRedirectMask;
    case ResizeRequest:
        return ResizeRedirectMask;
    case PropertyNotify:
        return PropertyChangeMask;
    case ColormapNotify:
        return ColormapChangeMask;
    case ClientMessage:
        return KVClientMessageMask;
    case SelectionRequest:
    case SelectionClear:
    case SelectionNotify:
        return KVSelectionMask;
    default: /* extension events */
        return 0;
    }
}

KVEventHook *KVHookEventHandler(KVEventHook *handler)
{
    KVEventHook *previous = extraEventHandler;
    extraEventHandler = handler;
    return previous;
}

bool KVHandleEvent(XEvent *event)
{
    if (event->type == MappingNotify) {
        XRefreshKeyboardMapping(&event->xmapping);
        return true;
    }

    /* A widget frees itself when its window is destroyed; a DestroyNotify
     * that a client sent is no news of that. (The toolkit's own notice to
     * a widget whose window it destroys goes to the view's handlers
     * directly.) */
    if (event->type == DestroyNotify && event->xdestroywindow.send_event)
        return true;

    unsigned long mask = W_EventMaskOfEvent(event);

    KVView *view = W_GetViewForXWindow(event->xany.display, event->xany.window);
    if (!view) {
        if (extraEventHandler)
            extraEventHandler(event);
        return false;
    }
    KVScreen *screen = view->screen;

    switch (event->type) {
    case KeyPress:
    case KeyRelease:
        screen->lastEventTime = event->xkey.time;
        break;
    case ButtonPress:
    case ButtonRelease:
        screen->lastEventTime = event->xbutton.time;
        break;
    case MotionNotify:
        screen->lastEventTime = event->xmotion.time;
        break;
    case EnterNotify:
    case LeaveNotify:
        screen->lastEventTime = event->xcrossing.time;
        break;
    case PropertyNotify:
        screen->lastEventTime = event->xproperty.time;
        break;
    default:
        break;
    }

    KVView *toplevel = W_TopLevelOfView(view);

    if (event->type == KeyPress || event->type == KeyRelease) {
        KVView *focused = W_FocusedViewOfToplevel(toplevel);
        if (focused)
            view = focused;
        /* An input method composing a character (dead keys, Multi_key)
         * takes the keys of the sequence and sends what they make as a key
         * event of its own. Its filter sits on the window of the widget
         * that has the focus, which is not the window X reports the key on. */
        if (view->window && XFilterEvent(event, view->window))
            return true;
    }

    /* The compressed event replaces the caller's only for delivery. */
    XEvent compressed;
    XEvent *deliver = event;
    Display *display = event->xany.display;

    if (event->type == MotionNotify && !view->flags2.dontCompressMotion) {
        compressed = *event;
        while (XPending(display)) {
            XEvent next;
            XPeekEvent(display, &next);
            if (next.type != MotionNotify || next.xmotion.window != compressed.xmotion.window ||
                next.xmotion.subwindow != compressed.xmotion.subwindow)
                break;
            XNextEvent(display, &compressed);
        }
        deliver = &compressed;
    } else if (event->type == Expose && !view->flags2.dontCompressExpose) {
        compressed = *event;
        while (XCheckTypedWindowEvent(display, compressed.xexpose.window, Expose, &compressed))
            ;
        deliver = &compressed;
    }

    if (screen->modalLoop && toplevel != screen->modalView && !toplevel->flags2.worksWhenModal) {
        switch (event->type) {
        case KeyPress:
        case KeyRelease:
        case ButtonPress:
        case ButtonRelease:
        case MotionNotify:
        case FocusIn:
        case FocusOut:
            return true;
        default:
            break;
        }
    }

    /* Handlers may destroy their widgets, even the whole window: the views
     * stay until the delivery is over. */
    W_RetainView(toplevel);
    if (view != toplevel)
        W_RetainView(view);

    W_CallViewHandlers(view, deliver, mask);
    if (view != screen->rootView)
        W_CallViewHandlers(screen->rootView, deliver, mask);

    if (event->type == ButtonPress) {
        if (screen->ignoreNextClick) {
            screen->ignoreNextClick = false;
        } else {
            screen->lastClickWindow = event->xbutton.window;
            screen->lastClickTime = event->xbutton.time;
        }
    }

    if (view != toplevel)
        W_ReleaseView(view);
    W_ReleaseView(toplevel);
    return true;
}

bool KVIsDoubleClick(XEvent *event)
{
    if (event->type != ButtonPress)
        return false;
    KVView *view = W_GetViewForXWindow(event->xany.display, event->xbutton.window);
    if (!view)
        return false;
    KVScreen *screen = view->screen;
    if (screen->lastClickWindow != event->xbutton.window)
        return false;
    if (event->xbutton.time - screen->lastClickTime >= (Time)KVConfiguration.doubleClickDelay)
        return false;
    screen->lastClickTime = 0;
    screen->lastClickWindow = None;
    screen->ignoreNextClick = true;
    return true;
}

/* ---- focus ---- */

KVView *W_FocusedViewOfToplevel(KVView *toplevel)
{
    W_FocusInfo *info = focusInfoOf(toplevel->screen, toplevel);
    return info ? info->focused : nullptr;
}

static void sendFocusEvent(KVView *view, int type)
{
    /* Before realization there is no window to tell, and an event for
     * window None would reach the hooked handler as someone else's. */
    if (!view->window)
        return;
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xfocus.type = type;
    event.xfocus.send_event = True;
    event.xfocus.display = view->screen->display;
    event.xfocus.window = view->window;
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyDetailNone;
    KVHandleEvent(&event);
}

void W_SetFocusOfTopLevel(KVView *toplevel, KVView *view)
{
    KVScreen *screen = toplevel->screen;
    W_FocusInfo *info = focusInfoOf(screen, toplevel);
    if (info) {
        KVView *previous = info->focused;
        if (previous)
            sendFocusEvent(previous, FocusOut);
        info->focused = view;
        if (view)
            sendFocusEvent(view, FocusIn);
    } else {
        info = (W_FocusInfo *)wmalloc(sizeof(W_FocusInfo));
        info->toplevel = toplevel;
        info->focused = view;
        info->next = screen->focusList;
        screen->focusList = info;
        if (view)
            sendFocusEvent(view, FocusIn);
    }
}

void W_CleanUpFocus(KVView *view)
{
    KVScreen *screen = view->screen;
    for (W_FocusInfo **link = &screen->focusList; *link;) {
        W_FocusInfo *info = *link;
        if (info->toplevel == view) {
            *link = info->next;
            free(info);
            continue;
        }
        if (info->focused == view)
            info->focused = nullptr;
        link = &info->next;
    }
}

/* ---- the loop ---- */

void KVNextEvent(Display *display, XEvent *event)
{
    openWakePipe();
    takeSignalIdleHandlers();
    checkTimerHandlers();
    while (XPending(display) == 0) {
        if (idleHandler) {
            while (idleHandler && XPending(display) == 0) {
                checkIdleHandlers();
                checkTimerHandlers();
            }
            continue;
        }
        if (XPending(display) == 0)
            waitOnConnection(display);
        checkTimerHandlers();
    }
    XNextEvent(display, event);
}

void KVMaskEvent(Display *display, long mask, XEvent *event)
{
    openWakePipe();
    takeSignalIdleHandlers();
    while (!XCheckMaskEvent(display, mask, event)) {
        if (checkIdleHandlers()) {
            checkTimerHandlers();
            continue;
        }
        /* XCheckMaskEvent has read what the connection held: waiting for
         * more cannot miss a queued event of the mask. */
        waitOnConnection(display);
        checkTimerHandlers();
    }
}

void KVScreenMainLoop(KVScreen *screen)
{
    XEvent event;
    for (;;) {
        KVNextEvent(screen->display, &event);
        KVHandleEvent(&event);
    }
}

/* ---- timers and idle callbacks ---- */

KVHandlerID KVAddTimerHandler(int milliseconds, KVCallback *callback, void *clientData)
{
    TimerHandler *handler = (TimerHandler *)wmalloc(sizeof(TimerHandler));
    handler->when = W_CurrentMillis() + (uint32_t)(milliseconds < 0 ? 0 : milliseconds);
    handler->callback = callback;
    handler->clientData = clientData;

    TimerHandler **link = &timerHandler;
    while (*link && isLater(handler->when, (*link)->when))
        link = &(*link)->next;
    handler->next = *link;
    *link = handler;
    return handler;
}

void KVDeleteTimerWithClientData(void *clientData)
{
    for (TimerHandler **link = &timerHandler; *link; link = &(*link)->next) {
        if ((*link)->clientData == clientData) {
            TimerHandler *handler = *link;
            *link = handler->next;
            free(handler);
            return;
        }
    }
}

void KVDeleteTimerHandler(KVHandlerID handlerID)
{
    for (TimerHandler **link = &timerHandler; *link; link = &(*link)->next) {
        if (*link == handlerID) {
            TimerHandler *handler = *link;
            *link = handler->next;
            free(handler);
            return;
        }
    }
}

bool KVAddIdleHandlerFromSignal(KVCallback *callback, void *clientData)
{
    int saved = errno;
    bool queued = false;
    for (SignalIdle &slot : signalIdle) {
        int expected = 0;
        if (slot.state.compare_exchange_strong(expected, 1)) {
            slot.callback = callback;
            slot.clientData = clientData;
            slot.state.store(2);
            queued = true;
            break;
        }
    }
    signalIdlePending.store(true);
    if (wakePipe[1] >= 0) {
        char byte = 0;
        ssize_t written = write(wakePipe[1], &byte, 1);
        (void)written; /* a full pipe is already a wake-up */
    }
    errno = saved;
    return queued;
}

KVHandlerID KVAddIdleHandler(KVCallback *callback, void *clientData)
{
    IdleHandler *handler = (IdleHandler *)wmalloc(sizeof(IdleHandler));
    handler->callback = callback;
    handler->clientData = clientData;
    handler->next = nullptr;
    IdleHandler **link = &idleHandler;
    while (*link)
        link = &(*link)->next;
    *link = handler;
    return handler;
}

void KVDeleteIdleHandler(KVHandlerID handlerID)
{
    IdleHandler **lists[2] = {&runningIdle, &idleHandler};
    for (IdleHandler **list : lists) {
        for (IdleHandler **link = list; *link; link = &(*link)->next) {
            if (*link == handlerID) {
                IdleHandler *handler = *link;
                *link = handler->next;
                free(handler);
                return;
            }
        }
    }
}
