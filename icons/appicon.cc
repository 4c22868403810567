/* Application icons: made for an application's first window with the
 * miniwindow's picture sources, kept at a free icon slot, and the mouse on
 * them (a double click shows the application back, a press raises and
 * drags). */
#include "icons/appicon.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <X11/Xutil.h>

#include "client/actions.h"
#include "client/stacking.h"
#include "client/window.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/command.h"
#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "icons/application.h"
#include "icons/dock.h"
#include "icons/icon.h"
#include "menus/menu.h"
#include "menus/workspace.h"
#include "panels/panels.h"
#include "state/wdefaults.h"
#include "toolkit/util/wutil.h"

namespace {

// Creates, draws, moves and frees application icons and handles the mouse on them. Both
// constructors wrap an Icon in an AppIcon, link it at the head of the screen's app_icon_list and
// install handlers that find it again through the core window's descriptor; wAppIconFree unlinks
// it and frees what it owns. A press goes to onMouseDown, which shows the application on a double
// click, opens the menu on the third button, or else starts a drag that ends in a dock cell or at
// a free position. One menu per screen serves all its icons, so it is pointed at the pressed icon
// each time it opens.
void onExpose(ObjDescriptor *desc, XEvent *)
{
    wAppIconRepaint(static_cast<AppIcon *>(desc->parent));
}

/* Where a dragged icon would dock: the dock first, then the current
 * workspace's clip. */
struct DockTarget {
    // Null means that the icon hangs over no usable cell; column and row count only when this is
    // set.
    Dock *dock = nullptr;
    int column = 0, row = 0;
};

DockTarget snapTarget(ManagedScreen *scr, AppIcon *aicon, int x, int y)
{
    DockTarget target;
    // The order decides: where both would take the icon, the dock wins. Either pointer may be null
    // and is then passed over.
    Dock *candidates[2] = {scr->dock, wClipCurrent(scr)};
    for (Dock *dock : candidates) {
        if (dock && wDockSnapCell(dock, aicon, x, y, &target.column, &target.row, false)) {
            target.dock = dock;
            return target;
        }
    }
    return target;
}

/* Follows the pointer until the button that started it is let go; over a
 * free cell of the dock or the current clip the shadow shows where the icon
 * would dock, and letting go there docks it. */
void dragAppIcon(AppIcon *aicon, XEvent *event)
{
    ManagedScreen *scr = aicon->icon->core->screen;
    Window win = aicon->icon->core->window;
    unsigned button = event->xbutton.button;
    int start_x = event->xbutton.x_root, start_y = event->xbutton.y_root;
    // Where inside the icon the pointer holds it. An icon at (100, 200) pressed at (110, 215)
    // gives (10, 15), so a pointer at (150, 260) puts the icon at (140, 245).
    int ofs_x = start_x - aicon->x_pos, ofs_y = start_y - aicon->y_pos;
    int x = aicon->x_pos, y = aicon->y_pos;
    // Kept unchanged through the drag, as the place to return to if the dock refuses the icon.
    int old_x = aicon->x_pos, old_y = aicon->y_pos;
    int s = wPreferences.icon_size;
    // Docking needs a class or an instance name, and at least one of dock and clip in use: only
    // when both flags are set is it ruled out.
    bool dockable =
        (aicon->wm_class || aicon->wm_instance) &&
        (wPreferences.flags & (WPREF_NODOCK | WPREF_NOCLIP)) != (WPREF_NODOCK | WPREF_NOCLIP);
    DockTarget target;
    Dock *expanded = nullptr; /* a collapsed clip opened for this drag */
    bool shadowShown = false, shadowStacked = false;
    if (XGrabPointer(dpy, win, True, ButtonMotionMask | ButtonReleaseMask | ButtonPressMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
        wwarning("pointer grab failed for appicon move");
    bool moving = false;
    for (;;) {
        XEvent ev;
        XMaskEvent(dpy,
                   PointerMotionMask | ButtonReleaseMask | ButtonPressMask | ButtonMotionMask |
                       ExposureMask,
                   &ev);
        // The main loop does not run during the drag, so exposures are passed on here; otherwise
        // windows uncovered by the icon would stay unpainted.
        if (ev.type == Expose) {
            wDispatchEvent(&ev);
            continue;
        }
        if (ev.type == MotionNotify) {
            // Drops all but the newest queued motion, so that the icon does not lag behind the
            // pointer.
            while (XCheckMaskEvent(dpy, ButtonMotionMask, &ev)) {
            }
            if (!moving) {
                // A shaky click is not a drag: a shift of (2, -2) is ignored, (3, 0) starts the
                // move. Once moving, the icon follows even the smallest step.
                if (abs(ev.xmotion.x_root - start_x) <= 2 && abs(ev.xmotion.y_root - start_y) <= 2)
                    continue;
                moving = true;
                // The move cursor is set only now, so a plain click does not show it.
                XChangeActivePointerGrab(dpy,
                                         ButtonMotionMask | ButtonReleaseMask | ButtonPressMask,
                                         wCursor[WCUR_MOVE], CurrentTime);
            }
            x = ev.xmotion.x_root - ofs_x;
            y = ev.xmotion.y_root - ofs_y;
            XMoveWindow(dpy, win, x, y);
            if (!dockable)
                continue;
            DockTarget now = snapTarget(scr, aicon, x, y);
            // A clip opened for this drag is folded again as soon as the icon leaves it, but not
            // while the icon is still over it.
            if (now.dock != target.dock && expanded && expanded != now.dock) {
                wDockToggleCollapsed(expanded);
                expanded = nullptr;
            }
            // Opened so that its cells can be seen, and remembered so that it can be folded again.
            if (now.dock && now.dock->collapsed) {
                wDockToggleCollapsed(now.dock);
                expanded = now.dock;
            }
            target = now;
            if (target.dock) {
                // The cell's corner is the dock's origin plus whole icon sizes: with icons of 64,
                // row 3 lies 192 below the dock's y_pos.
                XMoveWindow(dpy, scr->dock_shadow, target.dock->x_pos + target.column * s,
                            target.dock->y_pos + target.row * s);
                if (!shadowStacked) {
                    // The list runs from top to bottom, so the shadow goes directly beneath the
                    // dragged icon. Once per drag is enough.
                    Window order[2] = {win, scr->dock_shadow};
                    XRestackWindows(dpy, order, 2);
                    shadowStacked = true;
                }
                if (!shadowShown)
                    XMapWindow(dpy, scr->dock_shadow);
                shadowShown = true;
            } else if (shadowShown) {
                XUnmapWindow(dpy, scr->dock_shadow);
                shadowShown = false;
            }
            continue;
        }
        // Other buttons pressed or released meanwhile are swallowed without effect.
        if (ev.type == ButtonRelease && ev.xbutton.button == button)
            break;
    }
    XUngrabPointer(dpy, CurrentTime);
    if (target.dock) {
        int cx = target.dock->x_pos + target.column * s, cy = target.dock->y_pos + target.row * s;
        wSlideWindow(win, x, y, cx, cy);
        XUnmapWindow(dpy, scr->dock_shadow);
        shadowShown = false;
        // On refusal the icon slides back to where it started, and wAppIconMoveTo makes the window
        // and the stored position agree again.
        if (!wDockPutIcon(target.dock, aicon, target.column, target.row)) {
            wSlideWindow(win, cx, cy, old_x, old_y);
            wAppIconMoveTo(aicon, old_x, old_y);
        }
    } else {
        // The drag moved only the window; this stores its final place in the icon. After a plain
        // click x and y are still the old position.
        wAppIconMoveTo(aicon, x, y);
    }
    if (shadowShown)
        XUnmapWindow(dpy, scr->dock_shadow);
    if (expanded && expanded != target.dock)
        wDockToggleCollapsed(expanded);
    XFlush(dpy);
}

/* The menu entries carry the leader window rather than the application:
 * the application may be gone by the time an entry is chosen, or while a
 * panel asks. */
Application *entryApp(MenuEntry *entry)
{
    // The pointer holds the window's number itself, not an address: it must not be dereferenced or
    // freed.
    return wAppLookup((Window)(uintptr_t)entry->clientdata);
}

/* A window of the application, to kill or to picture. */
ClientWindow *memberOf(Application *app)
{
    // The walk starts at the focused window, so that one is chosen if it belongs to the
    // application. The result is null when no listed window does.
    for (ClientWindow *wwin = app->screen->focused_window; wwin; wwin = wwin->next)
        if (wwin->main_window == app->main_window && wAppHolds(wwin))
            return wwin;
    return nullptr;
}

void doUnhideHere(Menu *, MenuEntry *entry)
{
    // The same call as a double click makes with Shift held and a button other than the second.
    if (Application *app = entryApp(entry))
        wUnhideApplication(app, false, true);
}

void doHideToggle(Menu *, MenuEntry *entry)
{
    wAppToggleHidden(entryApp(entry));
}

void doSetIcon(Menu *menu, MenuEntry *entry)
{
    Application *app = entryApp(entry);
    // editing keeps a second chooser from being opened for an icon that already has one.
    if (!app || !app->app_icon || app->app_icon->editing)
        return;
    ManagedScreen *scr = menu->screen;
    // The window number is kept because the application pointer may not survive the panel.
    Window leader = app->main_window;
    app->app_icon->editing = 1;
    char *file = nullptr;
    int ok = wIconChooserPanel(scr, &file);
    /* The chooser ran its own loop: the application may have gone. */
    app = wAppLookup(leader);
    AppIcon *aicon = app ? app->app_icon : nullptr;
    // Cleared whether or not a file was chosen, and on the icon found now; otherwise its chooser
    // could not be opened again.
    if (aicon)
        aicon->editing = 0;
    if (ok && aicon) {
        // The choice is written to the defaults only after the picture has loaded, so a file that
        // cannot be read is not remembered.
        if (wIconSetImageFile(aicon->icon, file)) {
            wDefaultChangeIcon(scr, aicon->wm_instance, aicon->wm_class, file);
            wAppIconRepaint(aicon);
        } else {
            wMessagePanel(scr, _("Error"), _("Could not open specified icon file"), WMP_ERROR);
        }
    }
    free(file);
}

void doKill(Menu *menu, MenuEntry *entry)
{
    Application *app = entryApp(entry);
    if (!app)
        return;
    Window leader = app->main_window;
    // Asking comes first and the lookup second, so that the pointer used below is one found after
    // the answer.
    if (!wAppConfirmKill(menu->screen) || !(app = wAppLookup(leader)))
        return;
    if (ClientWindow *wwin = memberOf(app))
        wClientKill(wwin);
}

Menu *iconMenu(ManagedScreen *scr)
{
    // Built at first use and kept for the screen. The entries have no application yet;
    // openIconMenu fills that in.
    if (!scr->icon_menu) {
        Menu *menu = wCreateMenu(scr, nullptr, false);
        if (!menu)
            return nullptr;
        wAddMenuEntry(menu, -1, _("Unhide Here"), doUnhideHere, nullptr);
        wAddMenuEntry(menu, -1, _("(Un)Hide"), doHideToggle, nullptr);
        wAddMenuEntry(menu, -1, _("Set Icon..."), doSetIcon, nullptr);
        wAddMenuEntry(menu, -1, _("Kill"), doKill, nullptr);
        scr->icon_menu = menu;
    }
    return scr->icon_menu;
}

/* Opens the menu centred on the pointer for the icon's application, the
 * press going on as a drag through it. */
void openIconMenu(AppIcon *aicon, XEvent *event)
{
    ManagedScreen *scr = aicon->icon->core->screen;
    Menu *menu = iconMenu(scr);
    if (!menu)
        return;
    // The menu may still be up for another icon, so it is hidden before its entries are changed.
    if (menu->flags & MENU_MAPPED)
        wHideMenu(menu);
    for (int i = 0; i < menu->entry_no; i++)
        menu->entries[i]->clientdata = (void *)(uintptr_t)aicon->main_window;
    // Done before the width is read for centring.
    wLayoutMenu(menu);
    int x = event->xbutton.x_root - wMenuWidth(menu) / 2;
    int maxX = scr->scr_width - wMenuWidth(menu);
    // On a screen 1024 wide, a menu of 120 opened at 1000 would start at 940 and is pulled back to
    // 904. The left edge is checked last, so a menu wider than the screen starts at 0.
    if (x > maxX)
        x = maxX;
    if (x < 0)
        x = 0;
    wShowMenuAt(menu, x, event->xbutton.y_root, false);
    Window window = wMenuWindow(menu);
    ObjDescriptor *desc = window != None ? wDescriptorFor(window) : nullptr;
    if (desc && desc->handle_mousedown) {
        // A copy is redirected to the menu's window; the caller's event stays as it was.
        XEvent press = *event;
        press.xbutton.send_event = True;
        press.xbutton.window = window;
        desc->handle_mousedown(desc, &press);
    }
}

void onMouseDown(ObjDescriptor *desc, XEvent *event)
{
    AppIcon *aicon = static_cast<AppIcon *>(desc->parent);
    ManagedScreen *scr = aicon->icon->core->screen;
    unsigned state = event->xbutton.state;
    // Tested before the button, so a double click with the third button shows the application
    // instead of opening the menu.
    if (wIsDoubleClick(scr, event)) {
        Application *app =
            aicon->icon->owner ? wAppLookup(aicon->icon->owner->main_window) : nullptr;
        if (!app) {
            wwarning("could not find application descriptor for app icon!!");
            return;
        }
        // With Shift the user stays on the current workspace, and the last argument below passes
        // that on.
        if (!(state & ShiftMask) && app->last_workspace != scr->current_workspace)
            wChangeWorkspace(scr, app->last_workspace);
        wUnhideApplication(app, event->xbutton.button == Button2, (state & ShiftMask) != 0);
        // The application is looked up afresh by the icon's leader, as the calls above may have
        // changed things. A modifier mask of 0 means that no key has this effect.
        if (wPreferences.modifier_mask && (state & wPreferences.modifier_mask) &&
            (app = wAppLookup(aicon->main_window)))
            wAppHideOthers(app);
        return;
    }
    if (event->xbutton.button == Button3) {
        openIconMenu(aicon, event);
        return;
    }
    // With the modifier the press lowers the icon instead of raising it; the drag follows either
    // way.
    if (wPreferences.modifier_mask && (state & wPreferences.modifier_mask))
        wLowerFrame(aicon->icon->core);
    else
        wRaiseFrame(aicon->icon->core);
    dragAppIcon(aicon, event);
}

} // namespace

AppIcon *wAppIconNewRunning(ClientWindow *wwin, Window leader)
{
    if (!wwin || !wwin->screen)
        return nullptr;
    ManagedScreen *scr = wwin->screen;
    /* The picture is made as for a miniwindow of the window; the
     * window's own miniwindow place is kept. */
    int keep_x = wwin->icon_x, keep_y = wwin->icon_y;
    int x = 0, y = 0;
    wFindIconSlot(scr, &x, &y);
    // The free slot is lent to the window for the call that makes the icon; position and flag are
    // put back right after it, even if no icon came of it.
    wwin->icon_x = x, wwin->icon_y = y;
    uint32_t moved = wwin->flags3 & WFLAG3_ICON_MOVED;
    wwin->flags3 |= WFLAG3_ICON_MOVED;
    Icon *icon = wIconForWindow(wwin);
    // Only this one bit is restored, to what it was before; any other flag changed during the call
    // is kept.
    wwin->flags3 = (wwin->flags3 & ~WFLAG3_ICON_MOVED) | moved;
    wwin->icon_x = keep_x, wwin->icon_y = keep_y;
    if (!icon)
        return nullptr;

    AppIcon *aicon = static_cast<AppIcon *>(wmalloc(sizeof(AppIcon)));
    *aicon = AppIcon{};
    aicon->xindex = aicon->yindex = -1;
    aicon->icon = icon;
    aicon->main_window = leader;
    aicon->running = 1;
    // Copies of its own, so the names stay valid after the window is gone; wAppIconFree releases
    // them.
    aicon->wm_class = wwin->wm_class ? wstrdup(wwin->wm_class) : nullptr;
    aicon->wm_instance = wwin->wm_instance ? wstrdup(wwin->wm_instance) : nullptr;
    // The head of the list has a null prev, which wAppIconFree relies on to find it.
    aicon->next = scr->app_icon_list;
    if (scr->app_icon_list)
        scr->app_icon_list->prev = aicon;
    scr->app_icon_list = aicon;

    CoreWindow *core = icon->core;
    wAppIconSetRunningHandlers(aicon);
    wAddToStackList(core);
    icon->show_title = 0;
    /* As an application icon the picture may come from the leader. */
    wIconUpdateFromHints(icon);
    // Placed before it is mapped, so that it does not appear elsewhere first, and then lowered so
    // that it does not cover windows.
    wAppIconMoveTo(aicon, x, y);
    XMapWindow(dpy, core->window);
    wLowerFrame(core);
    return aicon;
}

void wAppIconSetRunningHandlers(AppIcon *aicon)
{
    if (!aicon || !aicon->icon)
        return;
    CoreWindow *core = aicon->icon->core;
    core->descriptor.handle_expose = onExpose;
    core->descriptor.handle_mousedown = onMouseDown;
    // An application icon does not react to the pointer entering or leaving, so handlers set
    // earlier are removed.
    core->descriptor.handle_enternotify = nullptr;
    core->descriptor.handle_leavenotify = nullptr;
    core->descriptor.parent_type = WCLASS_APPICON;
    // The expose and press handlers cast this to AppIcon, so it must not point to anything else
    // while they are set.
    core->descriptor.parent = aicon;
}

bool wRecordBundleIcon(ManagedScreen *scr, const char *path, const char *instance,
                       const char *wclass)
{
    // ".app" may stand anywhere in the path. One of the two names is needed to file the icon
    // under.
    if (!scr || !path || !strstr(path, ".app") || (!instance && !wclass))
        return false;
    std::string file;
    // For /Apps/Foo.app/Foo the candidates are Foo.tiff and then Foo.xpm in the same directory;
    // TIFF is tried only where the screen supports it.
    if (scr->flags & SCREEN_SUPPORTS_TIFF) {
        std::string tiff = std::string(path) + ".tiff";
        if (access(tiff.c_str(), R_OK) == 0)
            file = tiff;
    }
    if (file.empty()) {
        std::string xpm = std::string(path) + ".xpm";
        if (access(xpm.c_str(), R_OK) == 0)
            file = xpm;
    }
    // An icon already set for these names is kept: the bundle's picture only fills a gap.
    if (file.empty() || wDefaultGetIconFile(scr, instance, wclass, true))
        return false;
    wDefaultChangeIcon(scr, instance, wclass, file.c_str());
    return true;
}

AppIcon *wAppIconNewDocked(ManagedScreen *scr, const char *command, const char *instance,
                           const char *wclass, int tile)
{
    if (!scr || !scr->icon_tile)
        return nullptr;
    /* The domain's text may go when it is written: copied at once. */
    const char *found = wDefaultGetIconFile(scr, instance, wclass, true);
    char *file = found ? wstrdup(found) : nullptr;
    // Reached only if the first lookup found nothing. The second lookup, with false as its last
    // argument, comes after the bundle's icon may have been recorded and so can find it.
    if (!file && command) {
        /* The program itself, not its arguments, may lie in a bundle. */
        const char *rest = nullptr;
        if (char *program = wNextWord(command, &rest)) {
            wRecordBundleIcon(scr, program, instance, wclass);
            free(program);
        }
        found = wDefaultGetIconFile(scr, instance, wclass, false);
        file = found ? wstrdup(found) : nullptr;
    }
    Icon *icon = wIconFromFile(scr, file, tile);
    free(file);
    if (!icon)
        return nullptr;
    AppIcon *aicon = static_cast<AppIcon *>(wmalloc(sizeof(AppIcon)));
    *aicon = AppIcon{};
    aicon->xindex = aicon->yindex = -1;
    aicon->icon = icon;
    aicon->command = command ? wstrdup(command) : nullptr;
    aicon->wm_class = wclass ? wstrdup(wclass) : nullptr;
    aicon->wm_instance = instance ? wstrdup(instance) : nullptr;
    aicon->next = scr->app_icon_list;
    if (scr->app_icon_list)
        scr->app_icon_list->prev = aicon;
    scr->app_icon_list = aicon;
    // Unlike wAppIconNewRunning, this neither places nor maps the window, and sets no leader; that
    // is left to the caller.
    wAppIconSetRunningHandlers(aicon);
    return aicon;
}

void wAppIconFree(AppIcon *aicon)
{
    if (!aicon)
        return;
    ManagedScreen *scr = aicon->icon->core->screen;
    // Without a predecessor the list head is moved only if it is this icon, so one that is not in
    // the list leaves it untouched.
    if (aicon->prev)
        aicon->prev->next = aicon->next;
    else if (scr->app_icon_list == aicon)
        scr->app_icon_list = aicon->next;
    if (aicon->next)
        aicon->next->prev = aicon->prev;
    /* The client's icon window belongs to the leader's record, not to the
     * window that owned the picture. */
    aicon->icon->owner = nullptr;
    wIconFree(aicon->icon);
    aicon->icon = nullptr;
    free(aicon->command);
    free(aicon->dnd_command);
    free(aicon->wm_class);
    free(aicon->wm_instance);
    aicon->destroyed = 1;
    free(aicon);
}

void wAppIconMoveTo(AppIcon *aicon, int x, int y)
{
    if (!aicon)
        return;
    XMoveWindow(dpy, aicon->icon->core->window, x, y);
    aicon->x_pos = x;
    aicon->y_pos = y;
}

void wAppIconRepaint(AppIcon *aicon)
{
    if (!aicon || !aicon->icon)
        return;
    // The picture is drawn first, because the dots and the stipple go on top of it.
    wIconRepaint(aicon->icon);
    ManagedScreen *scr = aicon->icon->core->screen;
    Window win = aicon->icon->core->window;
    /* A docked icon that could be launched and is not running shows the
     * dots. */
    if (scr->dock_dots && aicon->docked && !aicon->running && aicon->command) {
        // The mask limits the copy to the dots themselves. The context belongs to the screen, so
        // the clip is taken off again below; left on, it would cut later drawing.
        XSetClipMask(dpy, scr->copy_gc, scr->dock_dots->mask);
        XSetClipOrigin(dpy, scr->copy_gc, 0, 0);
        XCopyArea(dpy, scr->dock_dots->image, win, scr->copy_gc, 0, 0,
                  (unsigned)scr->dock_dots->width, (unsigned)scr->dock_dots->height, 0, 0);
        XSetClipMask(dpy, scr->copy_gc, None);
    }
    // While the program is being launched the whole tile is stippled over.
    if (aicon->launching && scr->stipple_gc)
        XFillRectangle(dpy, win, scr->stipple_gc, 0, 0, (unsigned)wPreferences.icon_size,
                       (unsigned)wPreferences.icon_size);
}

void wAppIconSetOwner(AppIcon *aicon, ClientWindow *wwin)
{
    // A double click finds its application through this owner; with a null owner it only warns.
    if (aicon && aicon->icon)
        aicon->icon->owner = wwin;
}

void wAppIconsRefresh(ManagedScreen *scr)
{
    if (!scr)
        return;
    for (AppIcon *aicon = scr->app_icon_list; aicon; aicon = aicon->next) {
        // Set before the rebuild, so that it is already in effect there.
        aicon->icon->force_paint = 1;
        wIconRebuild(aicon->icon);
    }
}
