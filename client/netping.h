/* Whether a client still answers, and the process behind it: _NET_WM_PING
 * sent when the user closes or focuses a window, the mark on the title of
 * a client that stopped answering and the Kill offered for it, and the
 * local process (_NET_WM_PID with WM_CLIENT_MACHINE) that Kill may signal
 * besides cutting the client's connection. */
#ifndef CORVANE_NETPING_H
#define CORVANE_NETPING_H

#include <stdbool.h>
#include <sys/types.h>

#include <X11/Xlib.h>

#include "toolkit/ostrel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ClientWindow ClientWindow;

/* How long a client has to answer a ping, milliseconds. */
#define WPING_TIMEOUT_MS 3000

/* The ping waiting for its answer (ClientWindow.ping). */
typedef struct NetPing {
    bool waiting;        /* a ping went out and has no answer yet */
    Time sent;           /* its time stamp, which the answer carries back */
    bool not_responding; /* it was not answered in time: the title says so */
    KVHandlerID timer;   /* the time-out, or null */
} NetPing;

/* Sends a ping to a client that takes them, unless one is waiting. */
void wPingWindow(ClientWindow *wwin);

/* A client message to the root: true when it is a ping answer (whatever it
 * holds: one that answers no ping of ours is dropped). */
bool wPingHandleReply(XClientMessageEvent *message);

/* The client did not answer its last ping in time. */
bool wPingNotResponding(ClientWindow *wwin);

/* The title was set again: the mark goes back on while the client does
 * not answer. */
void wPingRefreshTitle(ClientWindow *wwin);

/* Closing a window that does not answer: Kill is asked for (at once with
 * DontConfirmKill) and done on Yes. */
void wPingOfferKill(ClientWindow *wwin);

/* Frees the record and its time-out. */
void wPingFree(ClientWindow *wwin);

/* What the decision to signal a process rests on. */
typedef struct PidFacts {
    long pid;            /* _NET_WM_PID as given, or 0 */
    const char *machine; /* WM_CLIENT_MACHINE, or null */
    const char *host;    /* this machine's name, or null */
    bool exists;         /* a process with the pid exists */
    uid_t owner;         /* its owner */
    uid_t self_uid;      /* the window manager's user */
    pid_t self_pid;      /* the window manager's process */
    long server_pid;     /* the pid the X server gives for the client's
                          * connection; -1 when it cannot tell, -2 when the
                          * server has no way to ask it */
} PidFacts;

/* Whether Kill may signal the process: a pid above 1 that is not the
 * window manager's, named by a client on this very machine, of a process
 * of the same user, and (where the server can say) the process that holds
 * the client's connection. */
bool wPidMayBeKilled(const PidFacts *facts);

/* The local process of a window that Kill may signal, or 0. Asked before
 * the client's connection is cut. */
pid_t wClientLocalPid(ClientWindow *wwin);

#ifdef __cplusplus
}
#endif

#endif
