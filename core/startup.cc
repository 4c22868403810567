/* Start-up and the ways out: the start-up sequence, taking over the windows
 * that exist, signals and the delayed exit and restart they ask for,
 * restarting, the abort and crash paths, the autostart file, the reaping of
 * children with their death handlers, and grabs that ignore lock keys. */
#include "core/startup.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <xcb/xcb.h>

#include "client/actions.h"
#include "client/netwm.h"
#include "client/window.h"
#include "config/keybind.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "config/xmodifier.h"
#include "core/command.h"
#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "core/sound.h"
#include "core/xerror.h"
#include "icons/icons.h"
#include "menus/desktopentry.h"
#include "menus/menu.h"
#include "menus/workspace.h"
#include "panels/panels.h"
#include "state/session.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

/* ---- state shared with the signal handlers ---- */

static volatile sig_atomic_t want_exit = 0;
static volatile sig_atomic_t want_restart = 0;
static volatile sig_atomic_t want_abort = 0;
static volatile sig_atomic_t delayed_pending = 0;
static volatile sig_atomic_t crashing = 0;

struct DeadProcess {
    pid_t pid;
    unsigned char status;
};
static DeadProcess deadProcesses[WDEAD_STACK_SIZE];
static volatile sig_atomic_t deadCount = 0;
/* Children dropped because the stack was full; warned about outside the
 * handler, where printing is safe. */
static volatile sig_atomic_t deadDropped = 0;

static DeathHandler *deathHandlers = nullptr;

/* Texts the handlers print, translated before any handler can run: the
 * catalogue is not safe to consult inside a handler. */
static const char *textSigterm;
static const char *textRestarting;
static const char *textGotSignal;
static const char *textAborted;
static const char *textCrashedTwice;
static const char *textTryingAlternative;

/* ---- writing from a handler ---- */

static void writeAll(int fd, const char *text)
{
    size_t len = strlen(text);
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        text += n;
        len -= (size_t)n;
    }
}

/* A diagnostic in the utility layer's format, written without stdio. */
static void handlerDiagnostic(const char *label, const char *text)
{
    char line[1200];
    snprintf(line, sizeof line, "%s %s %s\n", wgetprogramname(), label, text);
    writeAll(2, line);
}

/* ---- delayed action ---- */

static void delayedAction(void *)
{
    delayed_pending = 0;
    wDispatchEvent(nullptr);
}

void wQueueDelayedAction(void)
{
    if (delayed_pending)
        return;
    delayed_pending = 1;
    /* Signal handlers queue this too: the signal-safe form allocates nothing
     * and wakes the loop's wait through its pipe. */
    if (!KVAddIdleHandlerFromSignal(delayedAction, nullptr))
        delayed_pending = 0;
}

void wRequestExit(void)
{
    want_exit = 1;
    wQueueDelayedAction();
}

void wRequestRestart(void)
{
    want_restart = 1;
    wQueueDelayedAction();
}

/* At the end (not at a restart, where they stay miniaturized) the clients
 * of miniwindows are given back as the Normal windows they are mapped as
 * then, so that the next window manager shows them. */
static void leaveIconic(ManagedScreen *scr)
{
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next)
        if ((wwin->flags & WFLAG_MINIATURIZED) && !(wwin->flags & WFLAG_SHADED))
            wClientSetState(wwin, NormalState, None);
}

void wProcessExitRequests(void)
{
    if (want_abort)
        wAbort(false);
    if (want_exit) {
        want_exit = 0;
        if (wScreen) {
            wScreenSaveState(wScreen);
            leaveIconic(wScreen);
            wRestoreDesktop(wScreen);
        }
        exit(0);
    }
    if (want_restart) {
        want_restart = 0;
        if (wScreen) {
            wScreenSaveState(wScreen);
            wRestoreDesktop(wScreen);
        }
        wRestart(nullptr);
    }
}

/* ---- signals ---- */

static void unblockAllSignals(void)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

static void crashHandOver(int sig)
{
    char text[200];
    snprintf(text, sizeof text, textGotSignal, sig);
    handlerDiagnostic("fatal error:", text);
    if (crashing) {
        handlerDiagnostic("fatal error:", textCrashedTwice);
        signal(SIGABRT, SIG_DFL);
        abort();
    }
    crashing = 1;
    handlerDiagnostic("warning:", textTryingAlternative);
    /* Closing the connection's socket gives the root back at once; the
     * library's own close would free memory, which may be what crashed
     * (and cannot be done safely inside a handler). */
    if (dpy) {
        close(ConnectionNumber(dpy));
        dpy = nullptr;
    }
    /* The new manager must not start with this handler's signal blocked. */
    unblockAllSignals();
    static const char *const managers[] = {"blackbox", "fvwm", "twm"};
    for (const char *manager : managers) {
        char *argv[2] = {const_cast<char *>(manager), nullptr};
        execvp(manager, argv);
    }
    wAbort(sig == SIGSEGV);
}

static void handleSignal(int sig)
{
    switch (sig) {
    case SIGTERM: {
        char text[300];
        snprintf(text, sizeof text, textSigterm, ProgName);
        /* The catalogue's text has no line end: it is the log's last line. */
        writeAll(1, text);
        writeAll(1, "\n");
        wRequestExit();
        return;
    }
    case SIGHUP: {
        char text[200];
        snprintf(text, sizeof text, textRestarting, 1);
        handlerDiagnostic("warning:", text);
        wRequestRestart();
        return;
    }
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
        crashHandOver(sig);
        return;
    default: {
        char text[200];
        snprintf(text, sizeof text, textGotSignal, sig);
        handlerDiagnostic("fatal error:", text);
        /* Giving the desktop back takes X requests, which cannot be made
         * from a handler that may have interrupted the library inside one
         * (it would wait on itself for ever): the loop aborts. A second
         * signal before it did means the loop is not answering: the process
         * ends at once, the server gives the windows back from the save
         * set. */
        if (want_abort) {
            snprintf(text, sizeof text, textAborted, ProgName);
            writeAll(2, text);
            _exit(1);
        }
        want_abort = 1;
        wQueueDelayedAction();
    }
    }
}

static void handleChild(int)
{
    int savedErrno = errno;
    /* Every child that ended: one signal may stand for several. */
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0)
            break;
        wPushDeadProcess(pid, (unsigned char)((status >> 8) & 0xff));
        wQueueDelayedAction();
    }
    errno = savedErrno;
}

static void ignoreSignal(int) {}

static void installSignalHandlers(void)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = handleSignal;
    const int mainSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    for (int sig : mainSignals)
        sigaction(sig, &sa, nullptr);

    sa.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &sa, nullptr);

    sa.sa_handler = ignoreSignal;
    sigaction(SIGPIPE, &sa, nullptr);

    sa.sa_handler = handleChild;
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);

    /* A restart execs with the ending signals blocked: they are taken now. */
    sigset_t handled;
    sigemptyset(&handled);
    for (int sig : mainSignals)
        sigaddset(&handled, sig);
    sigaddset(&handled, SIGHUP);
    sigaddset(&handled, SIGCHLD);
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

static void translateHandlerTexts(void)
{
    textSigterm = _("%s: Received signal SIGTERM. Exiting...");
    textRestarting = _("got signal %i - restarting\n");
    textGotSignal = _("got signal %i\n");
    textAborted = _("%s aborted.\n");
    textCrashedTwice =
        _("crashed while trying to do some post-crash cleanup. Aborting immediatelly.");
    textTryingAlternative = _("trying to start alternative window manager...");
}

/* ---- dead children ---- */

bool wPushDeadProcess(pid_t pid, unsigned char status)
{
    int n = deadCount;
    if (n >= WDEAD_STACK_SIZE) {
        deadDropped = deadDropped + 1;
        return false;
    }
    deadProcesses[n].pid = pid;
    deadProcesses[n].status = status;
    deadCount = n + 1;
    return true;
}

int wDeadProcessCount(void)
{
    return deadCount;
}

DeathHandler *wAddDeathHandler(pid_t pid, WDeathHandlerProc *callback, void *client_data)
{
    DeathHandler *handler = wnew<DeathHandler>();
    handler->callback = callback;
    handler->pid = pid;
    handler->client_data = client_data;
    handler->next = deathHandlers;
    deathHandlers = handler;
    return handler;
}

void wDeleteDeathHandler(DeathHandler *handler)
{
    for (DeathHandler **link = &deathHandlers; *link; link = &(*link)->next) {
        if (*link == handler) {
            *link = handler->next;
            wdelete(handler);
            return;
        }
    }
}

static bool isRegistered(DeathHandler *handler)
{
    for (DeathHandler *h = deathHandlers; h; h = h->next)
        if (h == handler)
            return true;
    return false;
}

void wProcessDeadProcesses(void)
{
    /* The child handler must not push while the stack is being taken. */
    sigset_t chld, old;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &old);

    for (int dropped = deadDropped; dropped > 0; dropped--)
        wwarning(_("stack overflow: too many dead processes"));
    deadDropped = 0;

    for (int i = deadCount - 1; i >= 0; i--) {
        wDockForgetLaunch(deadProcesses[i].pid);
        wLaunchRecordForget(deadProcesses[i].pid);
    }

    if (!deathHandlers) {
        deadCount = 0;
    } else {
        while (deadCount > 0) {
            DeadProcess dead = deadProcesses[deadCount - 1];
            deadCount = deadCount - 1;
            /* The handlers of this child as they stand now; a callback may
             * delete others, so each is checked again before its call. */
            std::vector<DeathHandler *> matching;
            for (DeathHandler *h = deathHandlers; h; h = h->next)
                if (h->pid == dead.pid)
                    matching.push_back(h);
            for (DeathHandler *h : matching) {
                if (!isRegistered(h))
                    continue;
                h->callback(dead.pid, dead.status, h->client_data);
                wDeleteDeathHandler(h);
            }
        }
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

/* ---- grabs ---- */

int wLockCombinations(unsigned int modifiers, unsigned int combinations[6])
{
    if (modifiers == AnyModifier)
        return 0;
    struct {
        bool num, scroll, lock;
    } const table[6] = {
        {true, false, false}, {false, true, false}, {true, true, false},
        {true, false, true},  {false, true, true},  {true, true, true},
    };
    int n = 0;
    for (const auto &c : table) {
        if ((c.num && !NumLockMask) || (c.scroll && !ScrollLockMask))
            continue;
        combinations[n++] = modifiers | (c.num ? NumLockMask : 0) |
                            (c.scroll ? ScrollLockMask : 0) | (c.lock ? LockMask : 0);
    }
    return n;
}

void wGrabKeyAllLocks(int keycode, unsigned int modifiers, Window window, Bool owner_events,
                      int pointer_mode, int keyboard_mode)
{
    unsigned int combinations[6];
    int n = wLockCombinations(modifiers, combinations);
    for (int i = 0; i < n; i++)
        XGrabKey(dpy, keycode, combinations[i], window, owner_events, pointer_mode, keyboard_mode);
}

void wGrabButtonAllLocks(unsigned int button, unsigned int modifiers, Window window,
                         Bool owner_events, unsigned int event_mask, int pointer_mode,
                         int keyboard_mode, Window confine_to, Cursor cursor)
{
    unsigned int combinations[6];
    int n = wLockCombinations(modifiers, combinations);
    for (int i = 0; i < n; i++)
        XGrabButton(dpy, button, combinations[i], window, owner_events, event_mask, pointer_mode,
                    keyboard_mode, confine_to, cursor);
}

void wUngrabButtonAllLocks(unsigned int button, unsigned int modifiers, Window window)
{
    unsigned int combinations[6];
    int n = wLockCombinations(modifiers, combinations);
    for (int i = 0; i < n; i++)
        XUngrabButton(dpy, button, combinations[i], window);
}

/* ---- server grabs ---- */

static int serverGrabs = 0;

void wGrabServer(void)
{
    if (serverGrabs++ == 0)
        XGrabServer(dpy);
}

void wUngrabServer(void)
{
    if (serverGrabs > 0 && --serverGrabs == 0)
        XUngrabServer(dpy);
}

/* ---- start-up ---- */

/* A signal that asks for the end while the start-up runs is answered at the
 * next step or the next window taken over, not only once the loop starts:
 * what was taken so far is given back and the process ends with the status
 * the loop would give. The state is not saved, as the loop's exit does: it
 * is only half restored yet and would overwrite the one saved before. */
static void endIfAskedDuringStartUp(void)
{
    if (!want_exit && !want_abort)
        return;
    bool aborting = want_abort;
    if (wScreen)
        wRestoreDesktop(wScreen);
    if (dpy) {
        if (serverGrabs > 0) {
            serverGrabs = 0;
            XUngrabServer(dpy);
        }
        /* Closing gives up the root's redirect. */
        XCloseDisplay(dpy);
        dpy = nullptr;
    }
    if (aborting) {
        fprintf(stderr, _("%s aborted.\n"), ProgName);
        fflush(stderr);
        exit(1);
    }
    exit(0);
}

static void internAtoms(void)
{
    static const char *const names[] = {
        "WM_STATE",
        "WM_CHANGE_STATE",
        "WM_PROTOCOLS",
        "WM_TAKE_FOCUS",
        "WM_DELETE_WINDOW",
        "WM_SAVE_YOURSELF",
        "WM_CLIENT_LEADER",
        "WM_COLORMAP_WINDOWS",
        "_GNUSTEP_WM_ATTR",
        "_MOTIF_WM_HINTS",
        "_CORVANE_MENU",
        "_CORVANE_STATE",
        "_CORVANE_WM_PROTOCOLS",
        "_CORVANE_WM_MINIATURIZE_WINDOW",
        "_GNUSTEP_WM_RESIZEBAR",
        "_CORVANE_WM_FUNCTION",
        "DndSelection",
        "DndProtocol",
    };
    constexpr int count = sizeof names / sizeof names[0];
    static_assert(count * sizeof(Atom) == sizeof(WAtoms), "one field per atom");
    Atom atoms[count];
    XInternAtoms(dpy, const_cast<char **>(names), count, False, atoms);
    memcpy(&wAtoms, atoms, sizeof atoms);
}

static void createCursors(void)
{
    static const unsigned shapes[WCUR_LAST] = {XC_left_ptr, XC_top_left_arrow, XC_fleur, XC_sizing,
                                               XC_watch,    XC_question_arrow, XC_xterm};
    for (int i = 0; i < WCUR_LAST; i++)
        if (!wCursor[i])
            wCursor[i] = XCreateFontCursor(dpy, shapes[i]);
}

/* The workspace saved on the root by the previous instance, or -1. The
 * property is consumed. */
static int readRestartState(ManagedScreen *scr)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    int workspace = -1;
    if (XGetWindowProperty(dpy, scr->root_win, wAtoms.corvane_state, 0, 1, True,
                           wAtoms.corvane_state, &type, &format, &count, &after,
                           &data) == Success &&
        type == wAtoms.corvane_state && format == 32 && count >= 1 && data)
        workspace = (int)((reinterpret_cast<unsigned long *>(data)[0] >> 16) & 0xffff);
    if (data)
        XFree(data);
    return workspace;
}

void wStartUp(void)
{
    LockMasks masks = wInitialLockMasks();
    NumLockMask = masks.num_lock;
    ScrollLockMask = masks.scroll_lock;
    ValidModMask = masks.valid;

    wClearShortcuts();
    wCreateContexts();
    internAtoms();

    translateHandlerTexts();
    installSignalHandlers();
    XSetIOErrorHandler(wXIOErrorHandler);
    KVHookEventHandler(wDispatchEvent);
    XSetErrorHandler(wXErrorHandler);

    endIfAskedDuringStartUp();
    wScreen = wScreenInit(DefaultScreen(dpy));
    ManagedScreen *scr = wScreen;
    endIfAskedDuringStartUp();
    /* Its atom costs a round trip of its own, which waits until the root
     * is held; no sound server can have registered before. */
    wSoundPrepare(dpy);
    /* Made once the root is taken (the screen makes the normal one it needs
     * itself): a themed cursor is read from its file, and a second window
     * manager should be refused before that. The first window managed
     * needs the others. */
    createCursors();
    /* Pagers and panels see a window manager from here on. Their hundred
     * and more atoms are read only from here on, so their round trip (and
     * Xlib's handling of every reply) waits until the root is held. */
    wNetInternAtoms();
    wNetScreenInit(scr);

    int restartWorkspace = readRestartState(scr);

    wScreenRestoreState(scr);
    endIfAskedDuringStartUp();
    bool dockEnabled = !(wPreferences.flags & WPREF_NODOCK);
    if (dockEnabled && scr->dock)
        scr->last_dock = scr->dock;

    wManageAllWindows(scr);
    endIfAskedDuringStartUp();
    wRestoreMenusState(scr);

    if (restartWorkspace < 0)
        wSessionRestoreState(scr);
    endIfAskedDuringStartUp();

    if (dockEnabled && scr->dock) {
        scr->last_dock = scr->dock;
        wDockAutoLaunch(scr->dock, 0);
    }
    if (!(wPreferences.flags & WPREF_NOCLIP)) {
        for (int i = 0; i < scr->workspace_count; i++) {
            if (Dock *clip = wWorkspaceClip(scr, i)) {
                scr->last_dock = clip;
                wDockAutoLaunch(clip, i);
            }
        }
    }

    if (restartWorkspace >= 0)
        wChangeWorkspace(scr, restartWorkspace);
    else
        wSessionRestoreWorkspace(scr);
}

namespace {

/* What the take-over needs to know of each top-level window. */
struct ExistingWindow {
    Window window;
    bool alive;
    bool override_redirect;
    bool unmapped;
    int x, y;
    long state;         /* WM_STATE, or -1 */
    Window icon_window; /* from WM_HINTS with IconWindowHint, or None */
};

/* WM_HINTS has nine words, the icon window in the fifth; Xlib takes a
 * property of at least eight words as hints, and so does the take-over. */
constexpr uint32_t WM_HINTS_WORDS = 9;
constexpr uint32_t WM_HINTS_ICON_WINDOW = 4;

/* Attributes, geometry, WM_STATE and WM_HINTS of every window asked for
 * in one round trip to the server, instead of four per window. */
std::vector<ExistingWindow> fetchExistingWindows(const Window *windows, unsigned count)
{
    std::vector<ExistingWindow> found(count);
    xcb_connection_t *c = XGetXCBConnection(dpy);
    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_property_cookie_t state, hints;
    };
    std::vector<Cookies> cookies(count);
    for (unsigned i = 0; i < count; i++) {
        xcb_window_t w = (xcb_window_t)windows[i];
        cookies[i].attributes = xcb_get_window_attributes(c, w);
        cookies[i].geometry = xcb_get_geometry(c, w);
        cookies[i].state = xcb_get_property(c, 0, w, (xcb_atom_t)wAtoms.wm_state,
                                            (xcb_atom_t)wAtoms.wm_state, 0, 2);
        cookies[i].hints = xcb_get_property(c, 0, w, XA_WM_HINTS, XA_WM_HINTS, 0, WM_HINTS_WORDS);
    }
    for (unsigned i = 0; i < count; i++) {
        ExistingWindow &e = found[i];
        e.window = windows[i];
        e.state = -1;
        e.icon_window = None;
        xcb_generic_error_t *error = nullptr;
        xcb_get_window_attributes_reply_t *a =
            xcb_get_window_attributes_reply(c, cookies[i].attributes, &error);
        free(error);
        error = nullptr;
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, cookies[i].geometry, &error);
        free(error);
        error = nullptr;
        xcb_get_property_reply_t *state = xcb_get_property_reply(c, cookies[i].state, &error);
        free(error);
        error = nullptr;
        xcb_get_property_reply_t *hints = xcb_get_property_reply(c, cookies[i].hints, &error);
        free(error);
        e.alive = a && g;
        if (e.alive) {
            e.override_redirect = a->override_redirect;
            e.unmapped = a->map_state == XCB_MAP_STATE_UNMAPPED;
            e.x = g->x;
            e.y = g->y;
        }
        if (state && state->type == wAtoms.wm_state && state->format == 32 &&
            xcb_get_property_value_length(state) >= 4)
            e.state = (long)static_cast<uint32_t *>(xcb_get_property_value(state))[0];
        if (hints && hints->type == XA_WM_HINTS && hints->format == 32 &&
            (uint32_t)xcb_get_property_value_length(hints) >= 4 * (WM_HINTS_WORDS - 1)) {
            const uint32_t *words = static_cast<uint32_t *>(xcb_get_property_value(hints));
            if (words[0] & IconWindowHint)
                e.icon_window = words[WM_HINTS_ICON_WINDOW];
        }
        free(a);
        free(g);
        free(state);
        free(hints);
    }
    return found;
}

} // namespace

void wManageAllWindows(ManagedScreen *scr)
{
    Window root, parent;
    Window *children = nullptr;
    unsigned int count = 0;

    wGrabServer();
    if (!XQueryTree(dpy, scr->root_win, &root, &parent, &children, &count))
        count = 0;
    scr->flags |= SCREEN_STARTING_UP;

    std::vector<ExistingWindow> windows = fetchExistingWindows(children, count);
    if (children)
        XFree(children);

    /* Icon windows are their owners' business. */
    for (const ExistingWindow &owner : windows) {
        if (owner.window == None || owner.icon_window == None)
            continue;
        for (ExistingWindow &other : windows)
            if (other.window == owner.icon_window) {
                other.window = None;
                break;
            }
    }

    for (const ExistingWindow &e : windows) {
        endIfAskedDuringStartUp();
        Window w = e.window;
        if (w == None || !e.alive)
            continue;
        long state = e.state;
        if (e.override_redirect || (state < 0 && e.unmapped))
            continue;

        XUnmapWindow(dpy, w);
        if (state == WithdrawnState)
            XMoveWindow(dpy, w, scr->scr_width + 10, scr->scr_height + 10);

        if (ClientWindow *wwin = wManageWindow(scr, w)) {
            if (state == WithdrawnState)
                wClientWithdraw(wwin);
            else
                wClientApplyStartState(wwin, state);
        } else if (state == WithdrawnState) {
            /* A window that could not be managed stays withdrawn. */
            XUnmapWindow(dpy, w);
        }
        if (state == WithdrawnState)
            XMoveWindow(dpy, w, e.x, e.y);
    }

    scr->flags &= ~SCREEN_STARTING_UP;
    wNetTakeOverDone(scr);
    wUngrabServer();

    scr->flags |= SCREEN_PROCESSING_INITIAL_EVENTS;
    XSync(dpy, False);
    /* Only what waited behind the grab: a request or a key press that comes
     * while these are handled belongs to the running desktop, after the
     * change of workspace below (which would otherwise undo a switch the
     * user already made). */
    for (int pending = XPending(dpy); pending > 0; pending--) {
        XEvent event;
        KVNextEvent(dpy, &event);
        KVHandleEvent(&event);
    }
    wChangeWorkspace(scr, 0);
    if (!(wPreferences.flags & WPREF_NOCLIP))
        wClipShowCurrent(scr);
    scr->flags &= ~SCREEN_PROCESSING_INITIAL_EVENTS;
}

/* The properties the window manager published on the root go with it: a
 * client must not take the icon sizes of a manager that is gone. */
static void removeRootProperties(ManagedScreen *scr)
{
    XDeleteProperty(dpy, scr->root_win, wAtoms.corvane_wm_protocols);
    XDeleteProperty(dpy, scr->root_win, XA_WM_ICON_SIZE);
    wNetScreenFinish(scr);
}

void wRestoreDesktop(ManagedScreen *scr)
{
    if (!dpy || !scr)
        return;
    wGrabServer();
    wCloseAllInspectors();
    wUnmanageAllFrames(scr);
    wUngrabServer();
    XSetInputFocus(dpy, PointerRoot, RevertToParent, CurrentTime);
    wColormapInstallForWindow(scr, nullptr);
    removeRootProperties(scr);
    XSync(dpy, False);
}

/* ---- ending and replacing the process ---- */

void wRestart(const char *manager)
{
    char *words[16];
    int count = 0;
    char *copy = nullptr;
    if (manager && manager[0]) {
        copy = wstrdup(manager);
        char *save = nullptr;
        for (char *w = strtok_r(copy, " ", &save); w && count < 15;
             w = strtok_r(nullptr, " ", &save))
            words[count++] = w;
    }
    words[count] = nullptr;

    if (dpy) {
        XCloseDisplay(dpy);
        dpy = nullptr;
    }
    unblockAllSignals();
    if (count > 0)
        execvp(words[0], words);
    /* The signals that end the process stay blocked across the exec (a mask
     * is inherited, and so are pending signals): the new instance takes them
     * once its handlers are in place, instead of dying of them before. A
     * SIGTERM that came during the restart's own saving asked for the end:
     * the desktop is already given back, so the process ends here. */
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGINT, SIGQUIT})
        sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    if (want_exit)
        exit(0);
    /* A SIGHUP meanwhile is answered by the restart under way: it is ignored
     * until the new instance's handler replaces that (an ignored signal stays
     * ignored across exec). Another window manager gets the defaults, above. */
    signal(SIGHUP, SIG_IGN);
    if (wArgv && wArgv[0])
        execvp(wArgv[0], wArgv);
    unblockAllSignals();
    wfatal(_("Restart failed!!!"));
    exit(-1);
}

void wAbort(int dump_core)
{
    if (wScreen)
        wRestoreDesktop(wScreen);
    fprintf(stderr, _("%s aborted.\n"), ProgName);
    fflush(stderr);
    if (dump_core) {
        signal(SIGABRT, SIG_DFL);
        abort();
    }
    exit(1);
}

bool wExitCommand(ManagedScreen *scr, bool quick)
{
    if (!quick &&
        wMessagePanel(scr, _("Exit"), _("Exit window manager?"), WMP_EXIT_CANCEL) != WAPR_EXIT)
        return false;
    wScreenSaveState(scr);
    wRestoreDesktop(scr);
    exit(0);
}

bool wShutdownCommand(ManagedScreen *scr, bool quick)
{
    if (!quick &&
        wMessagePanel(scr, _("Close X session"),
                      _("Close Window System session?\n(all applications will be closed)"),
                      WMP_EXIT_CANCEL) != WAPR_EXIT)
        return false;
    fputs(_("Exiting...\n"), stdout);
    fflush(stdout);
    wScreenSaveState(scr);
    wCloseAllClients(scr);
    XSync(dpy, False);
    exit(0);
}

void wRestartCommand(ManagedScreen *scr, const char *manager)
{
    wScreenSaveState(scr);
    wRestoreDesktop(scr);
    wRestart(manager);
}

/* ---- autostart ---- */

/* The desktop entries of the autostart folders, when the session asked
 * for them (corvane-session does): once per session, as the variable is
 * not handed to a restart or to any child. */
static void runDesktopAutostart(void)
{
    const char *asked = getenv("CORVANE_XDG_AUTOSTART");
    if (!asked)
        return;
    bool wanted = strcmp(asked, "1") == 0;
    unsetenv("CORVANE_XDG_AUTOSTART");
    if (!wanted)
        return;
    for (const DesktopEntry &entry :
         wListAutostartEntries(wAutostartDirs(), wDesktopLocale(), wCurrentDesktops())) {
        pid_t pid = fork();
        if (pid == 0) {
            wDetachChild();
            wDesktopEntryExec(entry);
            _exit(127);
        }
        if (pid < 0)
            wsyserror(_("%s:could not execute initialization script"), entry.path.c_str());
    }
}

void wRunAutostart(void)
{
    runDesktopAutostart();
    char *path = wfindfile("~/GNUstep/Library/Corvane;/XFree86/lib/X11/Corvane", "autostart");
    if (!path)
        return;
    pid_t pid = fork();
    if (pid == 0) {
        wDetachChild();
        execl("/bin/sh", "sh", path, (char *)nullptr);
        wsyserror(_("%s:could not execute initialization script"), path);
        _exit(1);
    }
    if (pid < 0)
        wsyserror(_("%s:could not execute initialization script"), path);
    free(path);
}
