/* Workspaces: the screen's array of Workspace records, their creation,
 * destruction and renaming, the change of the shown workspace (which
 * windows are mapped and unmapped, which one gets the focus), and the
 * "Workspaces" entry of the state domain. The workspace menus, the clips
 * and the miniwindows belong to their own modules; the calls into them are
 * gathered below under "calls into the menus, the clips and the icons". */
#include "menus/workspace.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "client/actions.h"
#include "client/framewin.h"
#include "client/netwm.h"
#include "client/window.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/globals.h"
#include "core/screen.h"
#include "icons/icons.h"
#include "menus/menu.h"
#include "toolkit/util/wutil.h"

/* ---- calls into the menus, the clips and the icons ---- */

/* The clip icon shows the current workspace's name and number, and so
 * does its balloon while it is up. */
static void clipRepaint(ManagedScreen *scr)
{
    if (!scr->clip_icon)
        return;
    wClipRepaint(scr->clip_icon);
    if (scr->flags & SCREEN_CLIP_BALLOON_MAPPED)
        wClipShowBalloon(scr);
}

/* The clip's workspace menu, once the clip has made it. */
static Menu *clipWorkspaceMenu(ManagedScreen *scr)
{
    return wClipWorkspaceMenu(scr, false);
}

/* The "Move To" list of the window menu drops its entries beyond the
 * count and is laid out again; the clip menu's own list follows the
 * workspaces by itself. */
static void trimWorkspaceSubmenus(ManagedScreen *scr)
{
    Menu *list = scr->workspace_submenu;
    if (!list)
        return;
    bool changed = false;
    while (list->entry_no > scr->workspace_count) {
        wRemoveMenuEntry(list, list->entry_no - 1);
        changed = true;
    }
    if (changed)
        wLayoutMenu(list);
    if (!(wPreferences.flags & WPREF_NOCLIP))
        wDockUpdateWorkspaceMenu(scr);
}

/* Entry index + 2 of a workspace menu takes the workspace's new name and
 * the menu is laid out again when the text changed. */
static void renameMenuEntry(Menu *menu, int workspace, const char *text)
{
    int index = workspace + 2;
    if (!menu || index >= menu->entry_no || strcmp(menu->entries[index]->text, text) == 0)
        return;
    wMenuEntrySetText(menu, index, text);
    wLayoutMenu(menu);
}

/* Maps or unmaps a window's miniwindow, keeping its mapped mark. */
static void miniwindowShow(ClientWindow *wwin, bool show)
{
    CoreWindow *core = wwin->icon ? wIconCore(wwin->icon) : nullptr;
    if (!core)
        return;
    wwin->icon->mapped = show;
    if (show)
        XMapWindow(dpy, core->window);
    else
        XUnmapWindow(dpy, core->window);
}

/* The application of a window keeps the workspace it was last used on. */
static void appSetLastWorkspace(ClientWindow *wwin, int workspace)
{
    if (Application *app = wAppLookup(wwin->main_window))
        wAppSetLastWorkspace(app, workspace);
}

/* ---- workspace menus ---- */

static void newWorkspaceEntry(Menu *menu, MenuEntry *)
{
    int workspace = wCreateWorkspace(menu->screen);
    if (workspace >= 0)
        wChangeWorkspace(menu->screen, workspace);
}

static void destroyLastEntry(Menu *menu, MenuEntry *)
{
    wDestroyWorkspace(menu->screen, menu->screen->workspace_count - 1);
}

static void changeEntry(Menu *menu, MenuEntry *entry)
{
    int workspace = (int)(intptr_t)entry->clientdata;
    if (workspace >= 0 && workspace < menu->screen->workspace_count)
        wChangeWorkspace(menu->screen, workspace);
}

/* The text of an entry edited in place names its workspace. */
static void renameEntry(Menu *menu, MenuEntry *entry)
{
    int workspace = entry->order - 2;
    if (workspace < 0)
        return;
    char *text = wstrdup(entry->text);
    wRenameWorkspace(menu->screen, workspace, text);
    free(text);
    /* The name kept may differ from the text typed (trimmed, shortened,
     * the default for blanks): the entry shows the name. */
    if (workspace < menu->screen->workspace_count)
        renameMenuEntry(menu, workspace, menu->screen->workspaces[workspace]->name);
}

Menu *wMakeWorkspaceMenu(ManagedScreen *scr, bool titled)
{
    Menu *menu = wCreateMenu(scr, titled ? _("Workspaces") : nullptr, false);
    if (!menu) {
        wwarning("%s", _("could not create Workspace menu"));
        return nullptr;
    }
    menu->on_edit = renameEntry;
    wAddMenuEntry(menu, -1, _("New"), newWorkspaceEntry, nullptr);
    wAddMenuEntry(menu, -1, _("Destroy Last"), destroyLastEntry, nullptr);
    return menu;
}

void wUpdateWorkspaceMenu(ManagedScreen *scr, Menu *menu)
{
    if (!scr || !menu)
        return;
    while (menu->entry_no < scr->workspace_count + 2) {
        int workspace = menu->entry_no - 2;
        MenuEntry *entry = wAddMenuEntry(menu, -1, scr->workspaces[workspace]->name, changeEntry,
                                         reinterpret_cast<void *>((intptr_t)workspace));
        if (!entry)
            break;
        entry->flags |= MENU_ENTRY_INDICATOR | MENU_ENTRY_EDITABLE;
    }
    while (menu->entry_no > scr->workspace_count + 2)
        wRemoveMenuEntry(menu, menu->entry_no - 1);
    wLayoutMenu(menu);
    for (int i = 2; i < menu->entry_no; i++)
        wMenuEntrySetIndicator(menu, i, i - 2 == scr->current_workspace);
    wEnableMenuEntry(menu, 1, scr->current_workspace != scr->workspace_count - 1);
    /* Part of the title bar stays on the screen. */
    int least = (menu->frame ? menu->frame->top_width : 0) - wMenuWidth(menu) + 5;
    if (menu->frame_x < least)
        wMoveMenu(menu, least, menu->frame_y, true);
    for (Menu *m : {menu, menu->brother})
        if (m && (m->flags & MENU_MAPPED))
            for (int i = 0; i < m->entry_no; i++)
                wMenuEntrySetIndicator(m, i, (m->entries[i]->flags & MENU_ENTRY_INDICATOR_ON) != 0);
}

static void updateWorkspaceMenus(ManagedScreen *scr)
{
    if (scr->workspace_menu)
        wUpdateWorkspaceMenu(scr, scr->workspace_menu);
    if (Menu *clipMenu = clipWorkspaceMenu(scr))
        wUpdateWorkspaceMenu(scr, clipMenu);
    /* The clip menu's "Move Icon(s) To" list: one entry a workspace, the
     * shown one disabled. */
    wDockUpdateWorkspaceMenu(scr);
}

/* ---- the records ---- */

static bool clipsEnabled(void)
{
    return !(wPreferences.flags & WPREF_NOCLIP);
}

static char *defaultName(int number)
{
    char buffer[128];
    snprintf(buffer, sizeof buffer, _("Workspace %i"), number);
    return wstrdup(buffer);
}

int wCreateWorkspace(ManagedScreen *scr)
{
    /* A screen that counts workspaces without holding their records
     * cannot grow: there is nothing to copy. */
    if (!scr || scr->workspace_count >= MAX_WORKSPACES ||
        (scr->workspace_count > 0 && !scr->workspaces))
        return -1;
    Workspace *workspace = wnew<Workspace>();
    int count = scr->workspace_count + 1;
    workspace->name = defaultName(count);
    if (clipsEnabled())
        workspace->clip = wDockNew(scr, WM_CLIP);

    Workspace **array = static_cast<Workspace **>(wmalloc(sizeof(Workspace *) * (size_t)count));
    for (int i = 0; i < scr->workspace_count; i++)
        array[i] = scr->workspaces[i];
    array[count - 1] = workspace;
    free(scr->workspaces);
    scr->workspaces = array;
    scr->workspace_count = count;

    updateWorkspaceMenus(scr);
    wNetUpdateDesktops(scr);
    return count - 1;
}

Dock *wWorkspaceClip(ManagedScreen *scr, int workspace)
{
    if (!scr || workspace < 0 || workspace >= scr->workspace_count)
        return nullptr;
    return scr->workspaces[workspace]->clip;
}

void wDestroyWorkspace(ManagedScreen *scr, int workspace)
{
    if (!scr || workspace <= 0 || workspace >= scr->workspace_count)
        return;
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next) {
        if (wWindowWorkspace(wwin) == workspace)
            return;
    }

    Workspace *gone = scr->workspaces[workspace];
    if (clipsEnabled() && gone->clip)
        wDockFree(gone->clip);
    free(gone->name);
    wdelete(gone);
    for (int i = workspace; i < scr->workspace_count - 1; i++)
        scr->workspaces[i] = scr->workspaces[i + 1];
    scr->workspace_count--;
    scr->workspaces[scr->workspace_count] = nullptr;

    /* Closing up the array renumbers the workspaces after the destroyed
     * one: their windows follow, so that none is left on an index that no
     * longer exists. */
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next) {
        if (wwin->frame && wwin->frame->workspace > workspace)
            wwin->frame->workspace = (int16_t)(wwin->frame->workspace - 1);
    }
    bool wasCurrent = scr->current_workspace == workspace;
    if (scr->current_workspace > workspace)
        scr->current_workspace--;

    updateWorkspaceMenus(scr);
    wNetUpdateDesktops(scr);
    trimWorkspaceSubmenus(scr);

    /* The shown workspace was the one destroyed (it held no window): show
     * the one before it, which now takes its place as current. */
    if (wasCurrent) {
        scr->current_workspace = workspace - 1;
        wForceChangeWorkspace(scr, workspace - 1);
    }
}

void wRenameWorkspace(ManagedScreen *scr, int workspace, const char *name)
{
    if (!scr || workspace < 0 || workspace >= scr->workspace_count)
        return;
    const char *start = name ? name : "";
    while (*start && isspace((unsigned char)*start))
        start++;
    size_t length = strlen(start);
    while (length > 0 && isspace((unsigned char)start[length - 1]))
        length--;

    char *text;
    if (length == 0) {
        text = defaultName(workspace + 1);
    } else {
        /* Characters, not bytes: a multibyte name is never cut inside a
         * character. */
        mbstate_t state;
        memset(&state, 0, sizeof state);
        size_t bytes = 0;
        for (int chars = 0; chars < MAX_WORKSPACENAME_WIDTH && bytes < length; chars++) {
            size_t n = mbrlen(start + bytes, length - bytes, &state);
            if (n == (size_t)-1 || n == (size_t)-2 || n == 0)
                n = 1; /* not a valid character here: take the byte alone */
            bytes += n;
        }
        text = static_cast<char *>(wmalloc(bytes + 1));
        memcpy(text, start, bytes);
        text[bytes] = '\0';
    }

    Workspace *ws = scr->workspaces[workspace];
    free(ws->name);
    ws->name = text;

    if (scr->workspace_menu)
        renameMenuEntry(scr->workspace_menu, workspace, text);
    if (Menu *clipMenu = clipWorkspaceMenu(scr))
        renameMenuEntry(clipMenu, workspace, text);
    wDockUpdateWorkspaceMenu(scr);
    /* The window list shows each window's workspace name; the window
     * menu's "Move To" list reads the names each time it opens. */
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next)
        wWindowListUpdate(scr, wwin, WLIST_TITLE_CHANGED);
    clipRepaint(scr);
    wNetUpdateDesktops(scr);
}

/* ---- changing ---- */

/* The managed window whose frame is under the pointer, or null. */
static ClientWindow *windowUnderPointer(ManagedScreen *scr)
{
    Window rootReturn, child = None;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(dpy, scr->root_win, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) ||
        child == None)
        return nullptr;
    ObjDescriptor *descriptor = wDescriptorFor(child);
    if (!descriptor)
        return nullptr;
    if (descriptor->parent_type == WCLASS_FRAME) {
        FrameWindow *frame = static_cast<FrameWindow *>(descriptor->parent);
        if (frame && frame->flags3.is_client_window)
            return static_cast<ClientWindow *>(frame->child);
        return nullptr;
    }
    if (descriptor->parent_type == WCLASS_WINDOW)
        return static_cast<ClientWindow *>(descriptor->parent);
    return nullptr;
}

void wChangeWorkspace(ManagedScreen *scr, int workspace)
{
    if (!scr || workspace == scr->current_workspace)
        return;
    wForceChangeWorkspace(scr, workspace);
}

void wForceChangeWorkspace(ManagedScreen *scr, int workspace)
{
    if (!scr || workspace < 0 || workspace >= MAX_WORKSPACES)
        return;
    while (workspace >= scr->workspace_count) {
        if (wCreateWorkspace(scr) < 0)
            return;
    }

    wClipSwitchWorkspace(scr, workspace);
    scr->current_workspace = workspace;
    updateWorkspaceMenus(scr);

    bool sticky = wPreferences.sticky_icons;
    ClientWindow *candidate = nullptr;
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next) {
        if (!wwin->frame)
            continue;
        bool omnipresent = WATTR(wwin, WATTR_OMNIPRESENT);
        if (wwin->flags2 & WFLAG2_SELECTED) {
            wWindowChangeWorkspace(wwin, workspace);
            if (!(wwin->flags & WFLAG_MINIATURIZED) && !candidate)
                candidate = wwin;
        } else if (wwin->frame->workspace == workspace) {
            if (wwin->flags & WFLAG_HIDDEN)
                continue;
            if (!(wwin->flags & (WFLAG_MAPPED | WFLAG_MINIATURIZED))) {
                XMapWindow(dpy, wwin->frame->core->window);
                if (!(wwin->flags & WFLAG_SHADED))
                    wwin->flags |= WFLAG_MAPPED;
                if (!candidate)
                    candidate = wwin;
            } else if ((wwin->flags & WFLAG_MINIATURIZED) && !omnipresent && !sticky) {
                miniwindowShow(wwin, true);
            }
        } else if (!omnipresent) {
            if ((wwin->flags & (WFLAG_MAPPED | WFLAG_SHADED)) &&
                !(wwin->flags3 & WFLAG3_CHANGING_WORKSPACE)) {
                XUnmapWindow(dpy, wwin->frame->core->window);
                wwin->flags &= ~WFLAG_MAPPED;
            } else if (wwin->flags & WFLAG_MINIATURIZED) {
                miniwindowShow(wwin, sticky);
            }
        } else {
            wwin->frame->workspace = (int16_t)workspace;
            appSetLastWorkspace(wwin, workspace);
        }
    }

    ClientWindow *focus = scr->focused_window;
    if (!focus || !(focus->flags & WFLAG_MAPPED))
        focus = candidate;
    if (wPreferences.focus_mode != WKF_CLICK) {
        ClientWindow *under = windowUnderPointer(scr);
        if (under || wPreferences.focus_mode == WKF_POINTER)
            focus = under;
    }
    wSetFocusTo(scr, focus);

    if (!sticky)
        wTidyIcons(scr, false);
    clipRepaint(scr);
    wNetUpdateDesktops(scr);
}

/* ---- state ---- */

void wSaveWorkspacesState(ManagedScreen *scr, proplist_t old_state)
{
    if (!scr || !scr->session_state)
        return;
    proplist_t nameKey = PLMakeString("Name");
    proplist_t clipKey = PLMakeString("Clip");
    proplist_t workspacesKey = PLMakeString("Workspaces");

    proplist_t oldList = nullptr;
    if (old_state && PLIsDictionary(old_state)) {
        oldList = PLGetDictionaryEntry(old_state, workspacesKey);
        if (oldList && !PLIsArray(oldList))
            oldList = nullptr;
    }

    proplist_t list = PLMakeArrayFromElements(nullptr);
    for (int i = 0; i < scr->workspace_count; i++) {
        Workspace *ws = scr->workspaces[i];
        proplist_t name = PLMakeString(ws->name ? ws->name : "");
        proplist_t entry = PLMakeDictionaryFromEntries(nameKey, name, nullptr);
        PLRelease(name);
        if (clipsEnabled()) {
            if (proplist_t clip = ws->clip ? wDockSaveState(ws->clip) : nullptr) {
                PLInsertDictionaryEntry(entry, clipKey, clip);
                PLRelease(clip);
            }
        } else if (oldList && (unsigned)i < PLGetNumberOfElements(oldList)) {
            proplist_t oldEntry = PLGetArrayElement(oldList, (unsigned)i);
            proplist_t oldClip = oldEntry && PLIsDictionary(oldEntry)
                                     ? PLGetDictionaryEntry(oldEntry, clipKey)
                                     : nullptr;
            if (oldClip)
                PLInsertDictionaryEntry(entry, clipKey, oldClip);
        }
        PLAppendArrayElement(list, entry);
        PLRelease(entry);
    }
    PLInsertDictionaryEntry(scr->session_state, workspacesKey, list);
    PLRelease(list);
    PLRelease(workspacesKey);
    PLRelease(clipKey);
    PLRelease(nameKey);
}

void wRestoreWorkspacesState(ManagedScreen *scr)
{
    if (!scr || !scr->session_state || !PLIsDictionary(scr->session_state))
        return;
    proplist_t workspacesKey = PLMakeString("Workspaces");
    proplist_t list = PLGetDictionaryEntry(scr->session_state, workspacesKey);
    PLRelease(workspacesKey);
    if (!list || !PLIsArray(list))
        return;

    proplist_t nameKey = PLMakeString("Name");
    proplist_t clipKey = PLMakeString("Clip");
    unsigned count = PLGetNumberOfElements(list);
    for (unsigned i = 0; i < count && i < MAX_WORKSPACES; i++) {
        proplist_t element = PLGetArrayElement(list, i);
        proplist_t name = nullptr;
        proplist_t clip = nullptr;
        if (element && PLIsString(element)) {
            name = element;
        } else if (element && PLIsDictionary(element)) {
            name = PLGetDictionaryEntry(element, nameKey);
            clip = PLGetDictionaryEntry(element, clipKey);
        }
        /* An element of another kind still holds its place, so that the
         * workspaces after it keep their numbers. */
        while ((int)i >= scr->workspace_count) {
            if (wCreateWorkspace(scr) < 0)
                break;
        }
        if ((int)i >= scr->workspace_count)
            break;
        if (name && PLIsString(name))
            wRenameWorkspace(scr, (int)i, PLGetString(name));

        if (clipsEnabled()) {
            Workspace *ws = scr->workspaces[i];
            if (ws->clip)
                wDockFree(ws->clip);
            ws->clip = wDockRestoreState(scr, clip, WM_CLIP);
            /* Only the shown workspace's clip shows its icons. */
            if (ws->clip && (int)i != scr->current_workspace)
                wDockHideIcons(ws->clip);
        }
    }
    PLRelease(clipKey);
    PLRelease(nameKey);
}
