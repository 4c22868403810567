/* The window menu and the window list menu: the actions on one window
 * (with its "Move To" list of workspaces), and the list of every managed
 * window whose entries follow titles, workspaces and states and bring
 * their window into view. Both are made on first use and kept by the
 * screen. */
#include <stdlib.h>
#include <string.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include "client/actions.h"
#include "client/framewin.h"
#include "client/moveres.h"
#include "client/stacking.h"
#include "client/window.h"
#include "config/keybind.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/globals.h"
#include "core/screen.h"
#include "icons/icons.h"
#include "menus/menu.h"
#include "menus/workspace.h"
#include "panels/panels.h"
#include "state/session.h"
#include "toolkit/util/wutil.h"

namespace {

// These values are positions in the window menu. The rows in makeWindowMenu and the enabled array
// in wShowWindowMenu follow the same order, so a new entry has to go in at the same place in all
// three, and the 10 that sizes the array and bounds its loop has to grow with it.
enum {
    WM_MAXIMIZE = 0,
    WM_MINIATURIZE = 1,
    WM_SHADE = 2,
    WM_HIDE = 3,
    WM_HIDE_OTHERS = 4,
    WM_SELECT = 5,
    WM_MOVE_TO = 6,
    WM_ATTRIBUTES = 7,
    WM_CLOSE = 8,
    WM_KILL = 9,
};

/* The window an entry of the window menu acts on, when it is still
 * managed: the kill question and the other nested loops may outlive it. */
ClientWindow *liveWindow(ManagedScreen *scr, void *data)
{
    // The stored pointer is only compared with the windows on the screen's list, not followed, so
    // a stale one yields null instead of a read of freed memory. A window still on the list but
    // already marked destroyed counts as gone.
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next)
        if (wwin == data && !(wwin->flags3 & WFLAG3_DESTROYED))
            return wwin;
    return nullptr;
}

ClientWindow *entryWindow(Menu *menu, MenuEntry *entry)
{
    // The clientdata is the window that wShowWindowMenu last put on the entries. The callbacks go
    // through here or liveWindow before they touch it.
    return liveWindow(menu->screen, entry->clientdata);
}

void doMaximize(Menu *menu, MenuEntry *entry)
{
    if (ClientWindow *wwin = entryWindow(menu, entry)) {
        if (wwin->flags & WFLAG_MAXIMIZED)
            wUnmaximizeWindow(wwin);
        else
            wMaximizeWindow(wwin, MAX_BOTH);
    }
}

void doMiniaturize(Menu *menu, MenuEntry *entry)
{
    if (ClientWindow *wwin = entryWindow(menu, entry)) {
        // A client that announces this protocol is sent the request and does the miniaturizing
        // itself; other windows are iconified here.
        if (wwin->protocols & WPROTO_MINIATURIZE_WINDOW)
            wClientSendProtocol(wwin, wAtoms.corvane_wm_miniaturize_window, LastTimestamp);
        else
            wIconifyWindow(wwin);
    }
}

void doShade(Menu *menu, MenuEntry *entry)
{
    if (ClientWindow *wwin = entryWindow(menu, entry)) {
        if (wwin->flags & WFLAG_SHADED)
            wUnshadeWindow(wwin);
        else
            wShadeWindow(wwin);
    }
}

void doHide(Menu *menu, MenuEntry *entry)
{
    // Hiding works on the whole application, found through the window's main window. Without an
    // application record nothing happens.
    if (ClientWindow *wwin = entryWindow(menu, entry))
        if (Application *app = wAppLookup(wwin->main_window))
            wHideApplication(app);
}

void doHideOthers(Menu *menu, MenuEntry *entry)
{
    if (ClientWindow *wwin = entryWindow(menu, entry))
        wHideOtherApplications(wwin);
}

void doSelect(Menu *menu, MenuEntry *entry)
{
    if (ClientWindow *wwin = entryWindow(menu, entry))
        wSelectWindow(wwin);
}

void doAttributes(Menu *menu, MenuEntry *entry)
{
    if (ClientWindow *wwin = entryWindow(menu, entry))
        if (wwin->wm_instance || wwin->wm_class)
            wShowInspectorForWindow(wwin);
}

void doClose(Menu *menu, MenuEntry *entry)
{
    // The protocol is tested again at the moment of choice, because it was last looked at when the
    // menu was shown. A window without it gets no message, and is not killed instead.
    if (ClientWindow *wwin = entryWindow(menu, entry))
        if (wwin->protocols & WPROTO_DELETE_WINDOW)
            wClientSendProtocol(wwin, wAtoms.wm_delete_window, LastTimestamp);
}

void doKill(Menu *menu, MenuEntry *entry)
{
    ManagedScreen *scr = menu->screen;
    ClientWindow *wwin = entryWindow(menu, entry);
    if (!wwin)
        return;
    if (!wPreferences.dont_confirm_kill) {
        int answer = wMessagePanel(scr, _("Kill Application"),
                                   _("This will kill the application.\nAny unsaved changes "
                                     "will be lost.\nPlease confirm."),
                                   WMP_YES_NO);
        if (answer != WAPR_YES)
            return;
        /* The question ran its own loop: the window may have gone. */
        wwin = liveWindow(scr, wwin);
        if (!wwin)
            return;
    }
    wClientKill(wwin);
}

void doMoveTo(Menu *menu, MenuEntry *entry)
{
    ManagedScreen *scr = menu->screen;
    ClientWindow *wwin = liveWindow(scr, entry->clientdata);
    // An entry's order is its position, which is also the workspace number. updateMoveTo doesn't
    // remove entries, so after workspaces have gone an entry may stand past the end: with 3
    // workspaces, order 3 is refused.
    if (!wwin || entry->order >= scr->workspace_count)
        return;
    if (wwin->flags2 & WFLAG2_SELECTED)
        wSelectWindow(wwin);
    wWindowChangeWorkspace(wwin, entry->order);
}

/* The name of the key of a bound shortcut, without its modifiers. */
const char *shortcutLabel(int number)
{
    KeyCode code = wKeyBindings[number].keycode;
    // Keycode 0 is no real key in X, so it means the shortcut is unbound and the entry gets no
    // label.
    if (!code)
        return nullptr;
    // Group 0 and level 0 give the key's unshifted symbol, so a binding of Shift with the A key is
    // labelled "a".
    KeySym sym = XkbKeycodeToKeysym(dpy, code, 0, 0);
    return sym == NoSymbol ? nullptr : XKeysymToString(sym);
}

/* Brings the "Move To" list in line with the workspaces: names that
 * differ are replaced, missing entries appended. */
void updateMoveTo(ManagedScreen *scr)
{
    Menu *list = scr->workspace_submenu;
    if (!list)
        return;
    bool changed = false;
    // With 2 entries and 3 workspaces, entries 0 and 1 are compared by name and workspace 2 is
    // appended. A new entry has no window yet; wShowWindowMenu sets it before the menu appears.
    for (int i = 0; i < scr->workspace_count; i++) {
        const char *name = scr->workspaces[i]->name;
        if (i < list->entry_no) {
            if (strcmp(list->entries[i]->text, name) != 0) {
                wMenuEntrySetText(list, i, name);
                changed = true;
            }
        } else {
            wAddMenuEntry(list, -1, name, doMoveTo, nullptr);
            changed = true;
        }
    }
    // The layout is done once after all the changes, and skipped when every name already matched.
    if (changed)
        wLayoutMenu(list);
}

Menu *makeWindowMenu(ManagedScreen *scr)
{
    Menu *menu = wCreateMenu(scr, nullptr, false);
    struct Row {
        const char *text;
        WMenuCallback *run;
        int shortcut;
    };
    // A shortcut of -1 means the row gets no key label. "Move To" has no callback because it
    // serves only to open the submenu attached below.
    const Row rows[] = {
        {_("(Un)Maximize"), doMaximize, WKBD_MAXIMIZE},
        {_("Miniaturize"), doMiniaturize, WKBD_MINIATURIZE},
        {_("(Un)Shade"), doShade, WKBD_SHADE},
        {_("Hide"), doHide, WKBD_HIDE},
        {_("Hide Others"), doHideOthers, -1},
        {_("Select"), doSelect, WKBD_SELECT},
        {_("Move To"), nullptr, -1},
        {_("Attributes..."), doAttributes, -1},
        {_("Close"), doClose, WKBD_CLOSE},
        {_("Kill"), doKill, -1},
    };
    for (const Row &row : rows) {
        MenuEntry *e = wAddMenuEntry(menu, -1, row.text, row.run, nullptr);
        if (e && row.shortcut >= 0)
            if (const char *label = shortcutLabel(row.shortcut))
                e->rtext = wstrdup(label);
    }
    Menu *list = wCreateMenu(scr, nullptr, false);
    if (!list) {
        wwarning("%s", _("could not create workspace submenu for window menu"));
    } else {
        // The screen's field must be set before the call, since updateMoveTo takes the list from
        // there. When the list couldn't be made, wShowWindowMenu finds the field null and disables
        // "Move To".
        scr->workspace_submenu = list;
        updateMoveTo(scr);
        wSetEntryCascade(menu, menu->entries[WM_MOVE_TO], list);
    }
    wLayoutMenu(menu);
    return menu;
}

bool hasApplicationIcon(ClientWindow *wwin)
{
    Application *app = wAppLookup(wwin->main_window);
    if (!app)
        return false;
    ClientWindow *main = wWindowForClient(wwin->screen, wwin->main_window);
    // A main window that isn't managed can't carry the attribute, so the application then counts
    // as having an icon. The result decides whether "Hide" is enabled.
    return !(main && WATTR(main, WATTR_NO_APPICON));
}

/* ---- the window list ---- */

bool listed(ClientWindow *wwin)
{
    return !(wwin->flags3 & WFLAG3_INTERNAL_WINDOW) && !WATTR(wwin, WATTR_SKIP_WINDOW_LIST);
}

int entryOf(Menu *menu, ClientWindow *wwin)
{
    // The window pointer is the key of a list entry; titles may repeat. The result of -1 means not
    // listed, which addWindow relies on to avoid duplicates.
    for (int i = 0; i < menu->entry_no; i++)
        if (menu->entries[i]->clientdata == wwin)
            return i;
    return -1;
}

const char *titleOf(ClientWindow *wwin)
{
    // The result is never null, so fillEntry can hand it straight to strcmp.
    if (wwin->frame && wwin->frame->title)
        return wwin->frame->title;
    return wwin->wm_instance ? wwin->wm_instance : "";
}

/* The text, right text and indicator of a window's entry. */
void fillEntry(Menu *menu, int index, ClientWindow *wwin)
{
    ManagedScreen *scr = menu->screen;
    MenuEntry *e = menu->entries[index];
    const char *title = titleOf(wwin);
    if (strcmp(e->text, title) != 0)
        wMenuEntrySetText(menu, index, title);
    const char *ws = nullptr;
    int workspace = wWindowWorkspace(wwin);
    if (!WATTR(wwin, WATTR_OMNIPRESENT) && workspace >= 0 && workspace < scr->workspace_count)
        ws = scr->workspaces[workspace]->name;
    // The first test catches a name on one side only, for instance when a window becomes
    // omnipresent and its workspace name must be cleared. It also ensures that strcmp runs only
    // when both strings exist.
    if ((ws == nullptr) != (e->rtext == nullptr) || (ws && strcmp(ws, e->rtext) != 0))
        wMenuEntrySetRightText(menu, index, ws);
    // One indicator has to stand for several states, so the first match wins: hidden, then
    // miniaturized, then shaded. A window both shaded and miniaturized shows MI_MINIWINDOW. The
    // plain diamond is switched on only for the focused window.
    int kind = MI_DIAMOND;
    bool on = (wwin->flags & WFLAG_FOCUSED) != 0;
    if (wwin->flags & WFLAG_HIDDEN) {
        kind = MI_HIDDEN;
        on = true;
    } else if (wwin->flags & WFLAG_MINIATURIZED) {
        kind = MI_MINIWINDOW;
        on = true;
    } else if (wwin->flags & WFLAG_SHADED) {
        kind = MI_SHADED;
        on = true;
    }
    // The old kind bits are cleared first; otherwise a window going from shaded to hidden would
    // end up with both kinds mixed together.
    e->flags = (e->flags & ~MENU_ENTRY_KIND_MASK) | MENU_ENTRY_INDICATOR |
               ((unsigned)kind << MENU_ENTRY_KIND_SHIFT);
    wMenuEntrySetIndicator(menu, index, on);
}

void addWindow(Menu *menu, ClientWindow *wwin)
{
    if (!listed(wwin) || entryOf(menu, wwin) >= 0)
        return;
    MenuEntry *e = wAddMenuEntry(menu, -1, titleOf(wwin), wWindowListSelect, wwin);
    if (!e)
        return;
    e->flags |= MENU_ENTRY_INDICATOR;
    fillEntry(menu, e->order, wwin);
}

void showListAt(Menu *menu, int x, int y, bool keyboard)
{
    // Centres the menu on x and puts y halfway down its top bar: at x 500 with a width of 200 the
    // left edge is 400, and a bar of 20 lifts the menu by 10.
    int x0 = x - wMenuWidth(menu) / 2;
    int y0 = y - (menu->frame ? menu->frame->top_width : 0) / 2;
    wShowMenuAt(menu, x0, y0, keyboard);
}

} // namespace

/* ---- the window menu ---- */

void wShowWindowMenu(ClientWindow *wwin, int x, int y, bool keyboard)
{
    if (!wwin)
        return;
    ManagedScreen *scr = wwin->screen;
    // One menu serves all windows of the screen, so the target window, the enabled states and the
    // workspace names are renewed at each showing.
    if (!scr->window_menu)
        scr->window_menu = makeWindowMenu(scr);
    else
        updateMoveTo(scr);
    Menu *menu = scr->window_menu;
    if (menu->flags & MENU_MAPPED) {
        // Entry 0 still holds the window of the last showing, so this must be read before the loop
        // below overwrites it. Asking again for the same window just closes the menu; another
        // window moves it there.
        bool same = menu->entry_no > 0 && menu->entries[0]->clientdata == wwin;
        wHideMenu(menu);
        if (same)
            return;
    }

    bool app = hasApplicationIcon(wwin);
    bool enabled[10] = {
        true,
        !WATTR(wwin, WATTR_NO_MINIATURIZABLE),
        !WATTR(wwin, WATTR_NO_SHADEABLE),
        app,
        true,
        true,
        !WATTR(wwin, WATTR_OMNIPRESENT) && scr->workspace_submenu != nullptr,
        (wwin->wm_instance || wwin->wm_class) && !(wwin->flags3 & WFLAG3_HAS_INSPECTOR),
        (wwin->protocols & WPROTO_DELETE_WINDOW) && !WATTR(wwin, WATTR_NO_CLOSABLE),
        true,
    };
    // Both bounds matter: the menu may hold fewer entries than the array if one couldn't be added.
    for (int i = 0; i < menu->entry_no && i < 10; i++) {
        menu->entries[i]->clientdata = wwin;
        wEnableMenuEntry(menu, i, enabled[i]);
    }
    if (Menu *list = scr->workspace_submenu) {
        for (int i = 0; i < list->entry_no; i++) {
            list->entries[i]->clientdata = wwin;
            // Moving to the workspace in view is not offered.
            wEnableMenuEntry(list, i, i != scr->current_workspace);
        }
    }
    if (!(menu->flags & MENU_REALIZED))
        wLayoutMenu(menu);

    int w = wMenuWidth(menu);
    int mx = x - w / 2;
    if (wwin->frame) {
        // Keeps the menu within the frame's sides. For a frame from 100 to 400, a width of 200 and
        // x 350, the left edge goes from 250 to 200. The left side is tested last, so a menu wider
        // than the frame starts at the frame's left edge.
        int left = wwin->frame_x, right = wwin->frame_x + wwin->frame->core->width;
        if (mx + w > right)
            mx = right - w;
        if (mx < left)
            mx = left;
    }
    if (!(wwin->flags3 & WFLAG3_INTERNAL_WINDOW))
        wShowMenuAt(menu, mx, y, keyboard);
}

void wShortcutWindowMenu(ClientWindow *wwin)
{
    if (!wwin || !wwin->frame)
        return;
    wShowWindowMenu(wwin, wwin->frame_x + wMenuWidth(wwin->screen->window_menu) / 2,
                    wwin->frame_y + wwin->frame->top_width, true);
}

void wCloseWindowMenu(ManagedScreen *scr)
{
    if (scr && scr->window_menu && (scr->window_menu->flags & MENU_MAPPED))
        wHideMenu(scr->window_menu);
}

/* ---- the window list menu ---- */

Menu *wOpenWindowListMenu(ManagedScreen *scr, int x, int y, bool keyboard)
{
    Menu *menu = scr->switch_menu;
    if (!menu) {
        menu = wCreateMenu(scr, _("Windows"), false);
        scr->switch_menu = menu;
        /* Focus order, the most recent first. */
        for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next)
            addWindow(menu, wwin);
        wLayoutMenu(menu);
        showListAt(menu, x, y, keyboard);
        return menu;
    }
    // The entries need no refill here, because wUpdateWindowListMenu keeps an existing list
    // current even while it is unmapped.
    if (!(menu->flags & MENU_MAPPED)) {
        showListAt(menu, x, y, keyboard);
        return menu;
    }
    // A mapped list that isn't torn off is toggled away, and null tells the caller that no menu is
    // open.
    if (!(menu->flags & MENU_TORN_OFF)) {
        wHideMenu(menu);
        return nullptr;
    }
    // A torn-off list stays where it is. It is raised, and a keyboard request shows it again at
    // its own position; any other request opens or closes its brother menu instead.
    wRaiseFrame(menu->frame->core);
    if (keyboard) {
        wShowMenuAt(menu, menu->frame_x, menu->frame_y, true);
        return menu;
    }
    Menu *brother = menu->brother;
    if (!brother)
        return menu;
    if (brother->flags & MENU_MAPPED) {
        wHideMenu(brother);
        return nullptr;
    }
    showListAt(brother, x, y, false);
    return brother;
}

void wWindowListSelect(Menu *menu, MenuEntry *entry)
{
    ManagedScreen *scr = menu->screen;
    ClientWindow *wwin = liveWindow(scr, entry->clientdata);
    if (!wwin)
        return;
    int workspace = wWindowWorkspace(wwin);
    // The workspace is switched before the window is unhidden, deiconified or focused. An
    // omnipresent window, or one with a negative workspace, needs no switch.
    if (!WATTR(wwin, WATTR_OMNIPRESENT) && workspace >= 0)
        wChangeWorkspace(scr, workspace);
    if (wwin->flags & WFLAG_SHADED)
        wUnshadeWindow(wwin);
    if (wwin->flags & WFLAG_HIDDEN) {
        if (Application *app = wAppLookup(wwin->main_window))
            wUnhideApplication(app, false, false);
    } else if (wwin->flags & WFLAG_MINIATURIZED) {
        wDeiconifyWindow(wwin);
    } else {
        wSetFocusTo(scr, wwin);
        if (wwin->frame)
            wRaiseFrame(wwin->frame->core);
    }
    if (!wwin->frame)
        return;
    int x = wwin->frame_x, y = wwin->frame_y;
    // The frame's size goes into the test, which may change x and y through the pointers, while
    // the configure call takes the client's size. The window is configured only when the test
    // returns true.
    if (wKeepWindowReachable(scr, &x, &y, wwin->frame->core->width, wwin->frame->core->height))
        wWindowConfigure(wwin, x, y, wwin->client.width, wwin->client.height);
}

void wUpdateWindowListMenu(ManagedScreen *scr, ClientWindow *wwin, int change)
{
    Menu *menu = scr ? scr->switch_menu : nullptr;
    if (!menu || !wwin)
        return;
    int index = entryOf(menu, wwin);
    switch (change) {
    case WLIST_ADDED:
        addWindow(menu, wwin);
        break;
    case WLIST_REMOVED:
        if (index >= 0)
            wRemoveMenuEntry(menu, index);
        break;
    default:
        // A change to a window without an entry may mean that it now qualifies, so addWindow gets
        // a chance to list it.
        if (index >= 0)
            fillEntry(menu, index, wwin);
        else
            addWindow(menu, wwin);
        /* A change of focus moves indicators on other entries too. */
        if (change == WLIST_STATE_CHANGED)
            for (int i = 0; i < menu->entry_no; i++)
                if (ClientWindow *other = liveWindow(scr, menu->entries[i]->clientdata))
                    fillEntry(menu, i, other);
        break;
    }
    wLayoutMenu(menu);
}
