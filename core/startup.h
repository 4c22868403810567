/* The start-up sequence and every way the process ends or replaces itself:
 * signals, the delayed exit and restart, restarting in place or into
 * another window manager, the abort path, the hand-over after a crash, the
 * dead-process stack with its death handlers, and grabs that ignore the
 * lock modifiers. */
#ifndef CORVANE_STARTUP_H
#define CORVANE_STARTUP_H

#include <stdbool.h>
#include <sys/types.h>

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;

/* Between wInitModifierMap and running the autostart file: lock masks,
 * shortcuts, contexts, atoms, cursors, handlers, the screen, the restart
 * state, the saved state and the windows that already exist. A SIGTERM,
 * SIGINT or SIGQUIT meanwhile ends the process between two steps or two
 * windows taken over: what was taken is given back, then status 0 for
 * SIGTERM, 1 (aborted) for the others; the state is not saved. */
void wStartUp(void);

/* Takes over the top-level windows that exist at start-up. */
void wManageAllWindows(struct ManagedScreen *screen);

/* Gives every managed window back to the bare root. */
void wRestoreDesktop(struct ManagedScreen *screen);

/* Replaces the process by manager (a command line split at spaces) or,
 * when it is null or empty or cannot be run, by this program again. */
void wRestart(const char *manager) __attribute__((noreturn));

/* Restores the desktop, prints "<program> aborted.", then dumps core when
 * dump_core is true, else exits with status 1. Also the utility layer's
 * abnormal-exit handler. */
void wAbort(int dump_core) __attribute__((noreturn));

/* Runs the autostart file found along the user's and the global Corvane
 * directories through /bin/sh, detached; nothing when there is none. */
void wRunAutostart(void);

/* ---- exit and restart requests ---- */

/* Set by SIGTERM and SIGHUP; acted on by the dispatcher (the exit also by
 * the start-up). */
void wRequestExit(void);
void wRequestRestart(void);

/* Queues, once, the idle callback that runs the dispatcher with no event. */
void wQueueDelayedAction(void);

/* Performs a pending exit (status 0) or restart: saves the screen state and
 * gives the windows back first. Returns only when nothing was pending. */
void wProcessExitRequests(void);

/* The root menu commands EXIT, SHUTDOWN and RESTART. The first two return
 * false when the user cancelled, so that the menu entry is enabled again. */
bool wExitCommand(struct ManagedScreen *screen, bool quick);
bool wShutdownCommand(struct ManagedScreen *screen, bool quick);
void wRestartCommand(struct ManagedScreen *screen, const char *manager) __attribute__((noreturn));

/* ---- child processes ---- */

/* The exit status is the value the child gave to exit. */
typedef void WDeathHandlerProc(pid_t pid, unsigned int status, void *client_data);

typedef struct DeathHandler {
    WDeathHandlerProc *callback;
    pid_t pid;
    void *client_data;
    struct DeathHandler *next;
} DeathHandler;

/* Newest first. Returns the handler (never null: memory is never short for
 * the utility layer's allocator). */
DeathHandler *wAddDeathHandler(pid_t pid, WDeathHandlerProc *callback, void *client_data);
/* A handler that is not registered is ignored. */
void wDeleteDeathHandler(DeathHandler *handler);

/* Capacity of the dead-process stack. */
#define WDEAD_STACK_SIZE 127

/* Pushes a reaped child; safe inside a signal handler. False when the stack
 * is full: the entry is dropped and the dispatcher warns about it. */
bool wPushDeadProcess(pid_t pid, unsigned char status);
int wDeadProcessCount(void);

/* The dispatcher's first step: forgets launch records of dead children,
 * then calls and deletes the death handlers of each popped pid. */
void wProcessDeadProcesses(void);

/* ---- server grabs ---- */

/* The server's grab does not nest: the first ungrab ends it. These count, so
 * that managing or unmanaging one window inside a pass over all of them
 * (start-up, giving the desktop back) keeps the outer grab to its end. */
void wGrabServer(void);
void wUngrabServer(void);

/* ---- grabs independent of Num Lock, Scroll Lock and Caps Lock ---- */

/* Each places (or removes) the extra grabs for the combinations with the
 * lock masks; the caller places the plain grab and the one with Lock. */
void wGrabKeyAllLocks(int keycode, unsigned int modifiers, Window window, Bool owner_events,
                      int pointer_mode, int keyboard_mode);
void wGrabButtonAllLocks(unsigned int button, unsigned int modifiers, Window window,
                         Bool owner_events, unsigned int event_mask, int pointer_mode,
                         int keyboard_mode, Window confine_to, Cursor cursor);
void wUngrabButtonAllLocks(unsigned int button, unsigned int modifiers, Window window);

/* The modifier combinations wGrab*AllLocks adds for modifiers (at most 6);
 * returns how many. */
int wLockCombinations(unsigned int modifiers, unsigned int combinations[6]);

#ifdef __cplusplus
}
#endif

#endif
