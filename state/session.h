/* The state domain (KVState) as a whole: reading it at start-up and handing
 * its pieces to their owners, writing it at every end of the window manager,
 * the saved session and its restore, and the launch records that carry a
 * saved window state until the launched window shows up. The window
 * inspectors' functions come from state/winspector.h, included here for the
 * callers that reach them through this header. */
#ifndef CORVANE_SESSION_H
#define CORVANE_SESSION_H

#include <stdint.h>
#include <sys/types.h>

#include <X11/Xlib.h>

#include "core/globals.h"
#include "core/screen.h"
#include "menus/menu.h"

typedef struct ClientWindow ClientWindow;

/* The state the first window of a launched application takes. A flag
 * applies only above 0, the workspace only when it is a valid index, the
 * geometry only with has_geometry. */
typedef struct SavedWindowState {
    int32_t workspace; /* -1: none */
    int32_t miniaturized;
    int32_t shaded;
    int32_t hidden;
    int32_t has_geometry;
    int32_t x, y;          /* frame position */
    int32_t width, height; /* client size */
} SavedWindowState;

/* A new state with nothing to apply (workspace -1, no flags, no
 * geometry). */
SavedWindowState *wSavedStateCreate(void);

/* ---- the screen's state ---- */

/* Reads the user's KVState into session_state and restores the clip icon,
 * the workspaces and the dock from it. A file that cannot be read, or that
 * holds entries of the wrong kind, is reported and renamed aside with a
 * suffix, so that the next save neither fails on it nor overwrites it. */
void wScreenRestoreState(ManagedScreen *scr);

/* Writes the restart state on the root and the windows, builds a fresh
 * state dictionary (dock, clip, workspaces, the session when it is saved
 * at exit or was saved before, torn-off menus) and saves it atomically
 * under the domain's lock. False (reported) when the file could not be
 * written; the previous file is then left whole. */
bool wScreenSaveState(ManagedScreen *scr);

/* ---- the session ---- */

/* SAVE_SESSION: the running applications, one window of each, and the
 * current workspace go into session_state; the next wScreenSaveState
 * writes them. */
void wSessionSaveState(ManagedScreen *scr);

/* CLEAR_SESSION: the saved applications and workspace leave
 * session_state. */
void wSessionClearState(ManagedScreen *scr);

/* Starts the saved session's applications again, each with the state of
 * its saved window. */
void wSessionRestoreState(ManagedScreen *scr);

/* Shows the workspace that was current when the session was saved. */
void wSessionRestoreWorkspace(ManagedScreen *scr);

/* ---- launch records ---- */

/* Follows a launched process until its window shows up: the record owns
 * state (which may be null) from here on. */
void wLaunchRecordAdd(const char *instance, const char *wclass, const char *command, pid_t pid,
                      SavedWindowState *state);

/* The record of a launch that the new window answers, by its command,
 * instance and class: removed from the list and given to the caller, who
 * frees it with wLaunchRecordFree. Null when none matches. */
typedef struct LaunchRecord LaunchRecord;
LaunchRecord *wLaunchRecordTake(const char *command, const char *instance, const char *wclass);
const SavedWindowState *wLaunchRecordState(const LaunchRecord *record);
void wLaunchRecordFree(LaunchRecord *record);

/* Whether any launch waits for its window. */
bool wLaunchRecordsPending(void);

/* A launched child ended before its window showed up. */
void wLaunchRecordForget(pid_t pid);

/* Starts a command line split into words (quotes group, no shell) as a
 * detached process in its own session: the pid, or -1 (reported). */
pid_t wLaunchCommand(const char *command);

/* ---- the window inspector ---- */

/* Opening, closing, hiding and showing the inspectors: state/winspector.h. */
#include "state/winspector.h"

#endif
