/* Applications: made with the first managed window of a leader, destroyed
 * with the last one, and hidden or shown back with all their windows. */
#include "icons/application.h"

#include "icons/appicon.h"
#include "icons/appmenu.h"
#include "menus/menu.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "client/actions.h"
#include "client/client.h"
#include "client/stacking.h"
#include "client/window.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/command.h"
#include "core/corewin.h"
#include "core/globals.h"
#include "core/screen.h"
#include "core/sound.h"
#include "icons/dock.h"
#include "icons/icon.h"
#include "menus/workspace.h"
#include "panels/panels.h"
#include "state/wdefaults.h"
#include "toolkit/util/wutil.h"

Application *wAppLookup(Window leader)
{
    XPointer data = nullptr;
    if (leader == None || !dpy || XFindContext(dpy, leader, application_context, &data) != 0)
        return nullptr;
    return reinterpret_cast<Application *>(data);
}

/* The windows of the screen's list that count in the application, head
 * first, as a copy: hiding and focusing reorder the list. */
static std::vector<ClientWindow *> windowsOf(Application *app)
{
    std::vector<ClientWindow *> out;
    for (ClientWindow *wwin = app->screen->focused_window; wwin; wwin = wwin->next)
        if ((wwin->flags3 & WFLAG3_IN_APPLICATION) && wwin->main_window == app->main_window &&
            !(wwin->flags3 & WFLAG3_DESTROYED))
            out.push_back(wwin);
    return out;
}

static bool stillListed(ManagedScreen *scr, ClientWindow *target)
{
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next)
        if (wwin == target)
            return true;
    return false;
}

/* A docked icon outlives its application: it stays in its cell, not
 * running, unless it was only attracted into a clip that lets such icons
 * go. A free icon goes with the application. */
static void releaseIcon(AppIcon *aicon)
{
    if (!aicon)
        return;
    if (!aicon->docked || !aicon->dock) {
        wAppIconFree(aicon);
        return;
    }
    Dock *dock = aicon->dock;
    aicon->running = 0;
    aicon->main_window = None;
    aicon->pid = 0;
    if (aicon->attracted && !dock->keep_attracted) {
        wDockTakeIcon(dock, aicon);
        return;
    }
    aicon->attracted = 0;
    Icon *icon = aicon->icon;
    icon->shadowed = 0;
    /* The client's icon window goes back to the root with the client. */
    if (icon->icon_win != None) {
        XUnmapWindow(dpy, icon->icon_win);
        XReparentWindow(dpy, icon->icon_win, icon->core->screen->root_win, aicon->x_pos,
                        aicon->y_pos);
        XRemoveFromSaveSet(dpy, icon->icon_win);
        icon->icon_win = None;
    }
    icon->owner = nullptr;
    icon->force_paint = 1;
    wAppIconRepaint(aicon);
}

/* The docked icon that stands for the application of leader: in the dock
 * touched last, the dock, then the clips in workspace order. An icon bound
 * to another running application is not taken. */
static AppIcon *findDockedIcon(ManagedScreen *scr, Window leader, const char *instance,
                               const char *wclass)
{
    std::vector<Dock *> docks;
    if (scr->last_dock)
        docks.push_back(scr->last_dock);
    if (scr->dock)
        docks.push_back(scr->dock);
    for (int i = 0; i < scr->workspace_count; i++)
        if (Dock *clip = wWorkspaceClip(scr, i))
            docks.push_back(clip);
    for (Dock *dock : docks) {
        for (int i = 1; i < dock->max_icons; i++) {
            AppIcon *aicon = dock->icon_array[i];
            if (!aicon || aicon->forced ||
                (aicon->main_window != None && aicon->main_window != leader))
                continue;
            if (wDockIconMatches(aicon, instance, wclass))
                return aicon;
        }
    }
    return nullptr;
}

/* The application's icon: a docked one of its kind bound to it, else a
 * new one, attracted into the current clip when that clip attracts. */
static AppIcon *applicationIcon(Application *app, ClientWindow *wwin)
{
    ManagedScreen *scr = wwin->screen;
    const char *instance = app->main_window_desc.wm_instance;
    const char *wclass = app->main_window_desc.wm_class;
    if (!instance && !wclass) {
        instance = wwin->wm_instance;
        wclass = wwin->wm_class;
    }
    if (AppIcon *aicon = findDockedIcon(scr, app->main_window, instance, wclass)) {
        aicon->running = 1;
        /* A window of the icon's own launch finishes it here too. */
        aicon->launching = 0;
        aicon->relaunching = 0;
        aicon->main_window = app->main_window;
        wAppIconSetOwner(aicon, wwin);
        /* It shows the client's icon window when the client has one. */
        wIconUpdateFromHints(aicon->icon);
        return aicon;
    }
    AppIcon *aicon = wAppIconNewRunning(wwin, app->main_window);
    if (!aicon)
        return nullptr;
    Dock *clip = wClipCurrent(scr);
    int column, row;
    if (clip && clip->attract_icons && wClipFindSlot(clip, &column, &row)) {
        aicon->attracted = 1;
        if (!clip->keep_attracted) {
            aicon->icon->shadowed = 1;
            aicon->icon->force_paint = 1;
        }
        wDockPutIcon(clip, aicon, column, row);
    } else if (wPreferences.auto_arrange_icons) {
        wTidyIcons(scr, true);
    }
    return aicon;
}

Application *wAppAcquire(ManagedScreen *scr, Window leader)
{
    if (!scr)
        return nullptr;
    if (leader == None || leader == scr->root_win) {
        wwarning("trying to create application for %lx", (unsigned long)leader);
        return nullptr;
    }
    Window root;
    int x, y;
    unsigned w, h, bw, depth;
    if (!XGetGeometry(dpy, leader, &root, &x, &y, &w, &h, &bw, &depth))
        return nullptr;
    if (Application *app = wAppLookup(leader)) {
        app->refcount++;
        return app;
    }
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, leader, &attr))
        return nullptr;

    Application *app = (Application *)wmalloc(sizeof(Application));
    memset(app, 0, sizeof(*app));
    app->screen = scr;
    app->main_window = leader;
    app->refcount = 1;
    XClassHint hint = {nullptr, nullptr};
    if (XGetClassHint(dpy, leader, &hint)) {
        app->main_window_desc.wm_instance = hint.res_name ? wstrdup(hint.res_name) : nullptr;
        app->main_window_desc.wm_class = hint.res_class ? wstrdup(hint.res_class) : nullptr;
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    wDefaultFillAttributes(scr, app->main_window_desc.wm_instance, app->main_window_desc.wm_class,
                           &app->main_window_desc.window_flags, true);
    app->main_window_desc.wm_hints = wClientGetWMHints(leader);
    /* The leader's changes and its end are followed even when it is never
     * managed itself. */
    XSelectInput(dpy, leader, attr.your_event_mask | PropertyChangeMask | StructureNotifyMask);

    if (app->main_window_desc.window_flags & WATTR_START_HIDDEN)
        app->flags |= WAPP_HIDDEN;
    if (app->main_window_desc.window_flags & WATTR_EMULATE_APPICON)
        app->flags |= WAPP_EMULATED;
    app->menu = wAppMenuRead(scr, leader);
    XSaveContext(dpy, leader, application_context, reinterpret_cast<XPointer>(app));

    app->next = scr->wapp_list;
    if (scr->wapp_list)
        scr->wapp_list->prev = app;
    scr->wapp_list = app;
    return app;
}

/* The sound server is the first application of its class while it runs:
 * when it goes, the oldest other one of that class still running takes
 * over. */
static void takeOverSoundServer(ManagedScreen *scr)
{
    Application *oldest = nullptr;
    for (Application *app = scr->wapp_list; app; app = app->next)
        if (app->app_icon && app->app_icon->wm_class &&
            strcmp(app->app_icon->wm_class, WSOUND_SERVER_CLASS) == 0)
            oldest = app;
    if (oldest)
        wRegisterSoundServer(oldest->app_icon->wm_class, oldest->main_window);
}

void wAppRelease(Application *app)
{
    if (!app || --app->refcount > 0)
        return;
    ManagedScreen *scr = app->screen;
    if (app->prev)
        app->prev->next = app->next;
    else if (scr->wapp_list == app)
        scr->wapp_list = app->next;
    if (app->next)
        app->next->prev = app->prev;
    XDeleteContext(dpy, app->main_window, application_context);
    if (wSoundServerGone(app->main_window))
        takeOverSoundServer(scr);
    if (app->menu)
        wDestroyMenu(app->menu, true);
    app->menu = nullptr;
    releaseIcon(app->app_icon);
    app->app_icon = nullptr;
    free(app->main_window_desc.wm_instance);
    free(app->main_window_desc.wm_class);
    if (app->main_window_desc.wm_hints)
        XFree(app->main_window_desc.wm_hints);
    free(app);
    if (wPreferences.auto_arrange_icons)
        wTidyIcons(scr, false);
    wSoundEvent(WSOUND_APPEXIT);
}

bool wAppHolds(ClientWindow *wwin)
{
    return wwin && (wwin->flags3 & WFLAG3_IN_APPLICATION);
}

void wAppJoin(ClientWindow *wwin, int workspace)
{
    if (!wwin || (wwin->flags3 & WFLAG3_IN_APPLICATION) || wwin->main_window == None)
        return;
    bool fresh = !wAppLookup(wwin->main_window);
    Application *app = wAppAcquire(wwin->screen, wwin->main_window);
    if (!app)
        return;
    wwin->flags3 |= WFLAG3_IN_APPLICATION;
    wAppSetLastWorkspace(app, workspace);
    if (!app->app_icon && !(app->main_window_desc.window_flags & WATTR_NO_APPICON) &&
        !(wwin->flags3 & WFLAG3_INTERNAL_WINDOW)) {
        app->app_icon = applicationIcon(app, wwin);
    }
    /* The class of the icon names the sound server; the first one stays
     * until it goes. */
    if (app->app_icon) {
        wRegisterSoundServer(app->app_icon->wm_class, app->main_window);
        if (!app->app_icon->command)
            wAppCommandChanged(app, wwin->client_win);
    }
    /* After the sound server is known: it hears its own start too. */
    if (fresh)
        wSoundEvent(WSOUND_APPSTART);
    if (app->flags & WAPP_HIDDEN)
        wwin->flags |= WFLAG_HIDDEN;
    else if (wwin->flags & WFLAG_HIDDEN)
        app->flags |= WAPP_HIDDEN;
}

void wAppLeave(ClientWindow *wwin)
{
    if (!wwin || !(wwin->flags3 & WFLAG3_IN_APPLICATION))
        return;
    wwin->flags3 &= ~WFLAG3_IN_APPLICATION;
    Application *app = wAppLookup(wwin->main_window);
    if (!app)
        return;
    if (app->last_focused == wwin)
        app->last_focused = nullptr;
    if (app->app_icon && app->app_icon->icon && app->app_icon->icon->owner == wwin) {
        /* The picture goes on with another window of the application. */
        ClientWindow *next = nullptr;
        for (ClientWindow *other : windowsOf(app))
            if (!next && other != wwin)
                next = other;
        wAppIconSetOwner(app->app_icon, next);
    }
    wAppRelease(app);
}

void wAppLeaderDestroyed(ManagedScreen *scr, Application *app)
{
    if (!scr || !app)
        return;
    Window leader = app->main_window;
    std::vector<ClientWindow *> members = windowsOf(app);
    /* Each release may be the last: the application is not touched after
     * the loop. */
    for (ClientWindow *wwin : members) {
        wAppLeave(wwin);
        wwin->main_window = None;
    }
    /* A leader counted by nobody (every window already gone) still loses
     * its record. */
    if (Application *left = wAppLookup(leader)) {
        left->refcount = 1;
        wAppRelease(left);
    }
}

/* The command line of a window from its WM_COMMAND, or null. */
static char *commandOf(Window window)
{
    char **argv = nullptr;
    int argc = 0;
    if (window == None || !XGetCommand(dpy, window, &argv, &argc) || argc <= 0) {
        if (argv)
            XFreeStringList(argv);
        return nullptr;
    }
    char *command = wJoinWords(argv, argc);
    XFreeStringList(argv);
    return command;
}

void wAppCommandChanged(Application *app, Window fallback)
{
    AppIcon *aicon = app ? app->app_icon : nullptr;
    /* A docked icon keeps the command it was given in the dock. */
    if (!aicon || aicon->docked)
        return;
    /* Without a window named, the one the icon pictures stands in. */
    if (fallback == None && aicon->icon && aicon->icon->owner)
        fallback = aicon->icon->owner->client_win;
    char *command = commandOf(app->main_window);
    if (!command && fallback != app->main_window)
        command = commandOf(fallback);
    free(aicon->command);
    aicon->command = command;
}

void wAppCheckProperty(Application *app, XPropertyEvent *event)
{
    if (!app || !event)
        return;
    if (event->atom == XA_WM_COMMAND) {
        wAppCommandChanged(app, None);
        return;
    }
    if (event->atom == XA_WM_HINTS) {
        /* The application icon shows the leader's icon before its
         * window's, and follows it. */
        if (app->main_window_desc.wm_hints)
            XFree(app->main_window_desc.wm_hints);
        app->main_window_desc.wm_hints = wClientGetWMHints(app->main_window);
        if (app->app_icon && app->app_icon->icon)
            wIconUpdateFromHints(app->app_icon->icon);
        return;
    }
    if (event->atom != wAtoms.corvane_menu)
        return;
    ManagedScreen *scr = app->screen;
    if (app->menu)
        wDestroyMenu(app->menu, true);
    app->menu = wAppMenuRead(scr, app->main_window);
    /* Giving the focus again shows the new menu when the application has
     * it. */
    ClientWindow *focused = scr->focused_window;
    if (focused && (focused->flags & WFLAG_FOCUSED)) {
        wSetFocusTo(scr, nullptr);
        wSetFocusTo(scr, focused);
    }
}

void wAppToggleHidden(Application *app)
{
    if (!app)
        return;
    if (!(app->flags & WAPP_HIDDEN)) {
        wHideApplication(app);
        return;
    }
    ManagedScreen *scr = app->screen;
    Window leader = app->main_window;
    if (app->last_workspace != scr->current_workspace)
        wChangeWorkspace(scr, app->last_workspace);
    /* The switch may have ended the application. */
    if ((app = wAppLookup(leader)))
        wUnhideApplication(app, false, false);
}

bool wAppConfirmKill(ManagedScreen *scr)
{
    if (wPreferences.dont_confirm_kill)
        return true;
    return wMessagePanel(scr, _("Kill Application"),
                         _("This will kill the application.\nAny unsaved changes "
                           "will be lost.\nPlease confirm."),
                         WMP_YES_NO) == WAPR_YES;
}

void wAppSetLastWorkspace(Application *app, int workspace)
{
    if (app)
        app->last_workspace = workspace;
}

void wAppSetNoAnimation(Application *app)
{
    if (app)
        app->flags |= WAPP_SKIP_NEXT_ANIMATION;
}

/* Where hiding shrinks to and unhiding grows from: the application icon,
 * else nowhere in particular (no animation is drawn to a point of zero
 * size). */
static void iconRect(Application *app, int *x, int *y, int *w, int *h)
{
    *x = *y = *w = *h = 0;
    if (AppIcon *aicon = app->app_icon) {
        *x = aicon->x_pos;
        *y = aicon->y_pos;
        *w = *h = wPreferences.icon_size;
    }
}

void wAppHide(Application *app)
{
    if (!app)
        return;
    ManagedScreen *scr = app->screen;
    std::vector<ClientWindow *> members = windowsOf(app);
    if (members.empty() && !wWindowForClient(scr, app->main_window)) {
        wwarning("group leader not found for window group");
        return;
    }
    ClientWindow *focused = scr->focused_window;
    bool hadFocus = false;
    for (ClientWindow *wwin : members)
        if (wwin == focused && (wwin->flags & WFLAG_FOCUSED)) {
            app->last_focused = wwin;
            hadFocus = true;
        }
    int ix, iy, iw, ih;
    iconRect(app, &ix, &iy, &iw, &ih);
    bool anim = !(app->flags & WAPP_SKIP_NEXT_ANIMATION);
    for (ClientWindow *wwin : members)
        if (!(wwin->flags & WFLAG_HIDDEN))
            wHideWindow(wwin, ix, iy, iw, ih, anim);
    app->flags &= ~WAPP_SKIP_NEXT_ANIMATION;
    app->flags |= WAPP_HIDDEN;
    if (hadFocus) {
        ClientWindow *next = nullptr;
        if (wPreferences.focus_mode == WKF_CLICK) {
            for (ClientWindow *wwin = scr->focused_window; wwin && !next; wwin = wwin->next)
                if (!(wwin->flags & WFLAG_HIDDEN) &&
                    (wwin->flags & (WFLAG_MAPPED | WFLAG_SHADED)) && wWindowCanFocus(wwin))
                    next = wwin;
        }
        wSetFocusTo(scr, next);
    }
}

void wAppUnhide(Application *app, bool deiconifyToo, bool bringHere)
{
    if (!app)
        return;
    ManagedScreen *scr = app->screen;
    std::vector<ClientWindow *> members = windowsOf(app);
    int ix, iy, iw, ih;
    iconRect(app, &ix, &iy, &iw, &ih);
    bool anim = !(app->flags & WAPP_SKIP_NEXT_ANIMATION);
    ClientWindow *focused = nullptr, *last = nullptr;
    /* From the tail of the list to its head, so that the window used last
     * ends on top. */
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        ClientWindow *wwin = *it;
        if (!stillListed(scr, wwin))
            continue;
        if (wwin->flags & WFLAG_MINIATURIZED) {
            int ws = wwin->frame ? wwin->frame->workspace : scr->current_workspace;
            if (bringHere || wPreferences.sticky_icons || ws == scr->current_workspace) {
                if (wwin->flags & WFLAG_HIDDEN) {
                    if (CoreWindow *core = wwin->icon ? wIconCore(wwin->icon) : nullptr)
                        XMapWindow(dpy, core->window);
                    wwin->flags &= ~WFLAG_HIDDEN;
                }
                wWindowChangeWorkspace(wwin, scr->current_workspace);
                if (deiconifyToo)
                    wDeiconifyWindow(wwin);
            }
        } else if (wwin->flags & WFLAG_HIDDEN) {
            wUnhideWindow(wwin, ix, iy, iw, ih, anim, bringHere);
        } else {
            if (bringHere)
                wWindowChangeWorkspace(wwin, scr->current_workspace);
            if (wwin->frame)
                wRaiseFrame(wwin->frame->core);
        }
        if (!stillListed(scr, wwin))
            continue;
        if (wwin->flags & WFLAG_FOCUSED)
            focused = wwin;
        last = wwin;
    }
    app->flags &= ~(WAPP_HIDDEN | WAPP_SKIP_NEXT_ANIMATION);
    ClientWindow *target = focused ? focused : last;
    if (!target && app->last_focused && stillListed(scr, app->last_focused) &&
        (app->last_focused->flags & WFLAG_MAPPED))
        target = app->last_focused;
    if (target)
        wSetFocusTo(scr, target);
    if (wPreferences.auto_arrange_icons)
        wTidyIcons(scr, false);
}

void wAppHideOthers(Application *app)
{
    if (!app)
        return;
    std::vector<ClientWindow *> members = windowsOf(app);
    ClientWindow *wwin = app->last_focused && stillListed(app->screen, app->last_focused)
                             ? app->last_focused
                             : (members.empty() ? nullptr : members.front());
    if (wwin)
        wHideOtherApplications(wwin);
}

void wAppRemoveIcon(Application *app)
{
    if (!app || !app->app_icon)
        return;
    releaseIcon(app->app_icon);
    app->app_icon = nullptr;
    if (wPreferences.auto_arrange_icons)
        wTidyIcons(app->screen, false);
}

void wAppMakeIcon(Application *app, ClientWindow *wwin)
{
    if (!app || app->app_icon || !wwin || (wwin->flags3 & WFLAG3_INTERNAL_WINDOW))
        return;
    app->app_icon = applicationIcon(app, wwin);
}
