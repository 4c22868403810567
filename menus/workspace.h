/* Workspaces: the Workspace record of each of the screen's 1 to 100
 * workspaces, their creation, destruction and renaming, the change of the
 * shown workspace (mapping and unmapping the windows, picking the focus),
 * the workspace menus and the workspaces' entry in the state domain. */
#ifndef CORVANE_WORKSPACE_H
#define CORVANE_WORKSPACE_H

#include <stdbool.h>

#include "platform/proplist/proplist.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ManagedScreen ManagedScreen;
typedef struct Dock Dock;
typedef struct Menu Menu;

/* The most workspaces a screen has. */
#define MAX_WORKSPACES 100
/* Longest workspace name kept by a rename, in characters. */
#define MAX_WORKSPACENAME_WIDTH 16

typedef struct Workspace {
    char *name; /* owned */
    Dock *clip; /* the workspace's clip, or none when clips are disabled */
} Workspace;

/* Appends a workspace named "Workspace %i" with the new count, gives it a
 * clip unless clips are disabled, and updates the workspace menus. Returns
 * its index, or -1 when the screen already has MAX_WORKSPACES. */
int wCreateWorkspace(ManagedScreen *scr);

/* Removes the workspace at index, unless it is workspace 0, does not exist
 * or holds a managed window. */
void wDestroyWorkspace(ManagedScreen *scr, int workspace);

/* Names the workspace at index: white space stripped at both ends, at most
 * MAX_WORKSPACENAME_WIDTH characters, the default name when nothing is
 * left. An index beyond the last does nothing. */
void wRenameWorkspace(ManagedScreen *scr, int workspace, const char *name);

/* Shows workspace index unless it is the current one. */
void wChangeWorkspace(ManagedScreen *scr, int workspace);

/* Shows workspace index, creating missing workspaces up to it; an index
 * below 0 or of MAX_WORKSPACES and above does nothing. */
void wForceChangeWorkspace(ManagedScreen *scr, int workspace);

/* The clip of a workspace, or null (no such workspace or clips disabled). */
Dock *wWorkspaceClip(ManagedScreen *scr, int workspace);

/* A new workspace menu with "New" and "Destroy Last", titled "Workspaces"
 * when asked; null with "could not create Workspace menu". */
Menu *wMakeWorkspaceMenu(ManagedScreen *scr, bool titled);

/* Brings a workspace menu (null: nothing) in line with the workspaces. */
void wUpdateWorkspaceMenu(ManagedScreen *scr, Menu *menu);

/* Puts "Workspaces" (one dictionary per workspace: Name, Clip) into the
 * screen's session_state; with clips disabled each Clip comes from
 * old_state's array at the same index. */
void wSaveWorkspacesState(ManagedScreen *scr, proplist_t old_state);

/* Names (and creates) the workspaces from the "Workspaces" entry of the
 * screen's session_state, rebuilding their clips unless clips are
 * disabled. */
void wRestoreWorkspacesState(ManagedScreen *scr);

#ifdef __cplusplus
}
#endif

#endif
