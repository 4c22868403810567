/* The menu itself: records and their brothers, entries and cascades, the
 * layout and painting of entries, showing and hiding, the selection that
 * opens submenus on either side, mouse tracking of a chain of menus,
 * keyboard traversal, dragging and tearing off by the title, scrolling at
 * the screen edges, editing an entry in place, and the torn-off menus kept
 * in the state domain. */
#include "menus/menu.h"
#include "menus/rootmenu.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

#include "client/actions.h"
#include "client/framewin.h"
#include "client/moveres.h"
#include "client/stacking.h"
#include "client/window.h"
#include "config/defaults.h"
#include "config/font.h"
#include "config/keybind.h"
#include "config/options.h"
#include "config/preferences.h"
#include "config/texture.h"
#include "config/wconfig.h"
#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "core/text.h"
#include "menus/workspace.h"
#include "platform/proplist/proplist.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

namespace {

/* Every menu made, primary copies and brothers: the refresh after new
 * looks, closing open chains and finding the menu under the pointer walk
 * it. */
std::vector<Menu *> &allMenus()
{
    // The list lives inside the function, so it exists before the first menu is made. makeMenu
    // adds to it and wDestroyMenu erases from it; walkers that may hide or change menus on the way
    // copy it first.
    static std::vector<Menu *> menus;
    return menus;
}

inline bool has(const Menu *menu, unsigned flag)
{
    return (menu->flags & flag) != 0;
}

int titleHeight(const Menu *menu)
{
    // The entry area starts right below this height, so the mouse, placement and scrolling
    // arithmetic all add it to frame_y.
    return menu->frame ? menu->frame->top_width : 0;
}

int menuWidth(const Menu *menu)
{
    return menu->menu ? menu->menu->width : 0;
}

/* Height of the entry area: zero without entries. */
int entriesHeight(const Menu *menu)
{
    // The last row gives up one pixel: five entries of 20 make 99, not 100.
    return menu->entry_no > 0 ? menu->entry_height * menu->entry_no - 1 : 0;
}

ManagedFont *entryFont(const ManagedScreen *scr)
{
    // Null stands for a font that cannot draw. textWidth then gives 0 and paintEntry draws no
    // text, so callers need no check of font_set.
    return scr->menu_entry_font && scr->menu_entry_font->font_set ? scr->menu_entry_font : nullptr;
}

int textWidth(ManagedFont *font, const char *text)
{
    if (!font || !text)
        return 0;
    // The length is in bytes, not characters, as Xlib expects for multibyte text.
    return XmbTextEscapement(font->font_set, text, (int)strlen(text));
}

Menu *submenuOf(const Menu *menu, int index)
{
    // An index of -1 is fine here, so callers pass selected_entry unchecked. The result can also
    // be null because wClearEntryCascade empties a slot without shrinking the array, and it is the
    // brother of the submenu while that one is torn off.
    if (index < 0 || index >= menu->entry_no)
        return nullptr;
    int c = menu->entries[index]->cascade;
    if (c < 0 || c >= menu->cascade_no)
        return nullptr;
    return menu->cascades[c];
}

/* The brother shares the primary's entry array: after every change to it
 * the brother's view follows. */
void syncBrother(Menu *menu)
{
    // Call this with the primary, since the copy goes from menu to its brother. The cascade arrays
    // are not copied: each of the two has its own. Dropping MENU_REALIZED makes the next realize
    // lay both out again, and until then paintEntry draws nothing for them.
    if (Menu *b = menu->brother) {
        b->entries = menu->entries;
        b->entry_no = menu->entry_no;
        b->alloced_entries = menu->alloced_entries;
        b->flags &= ~MENU_REALIZED;
    }
    menu->flags &= ~MENU_REALIZED;
}

void paintEntry(Menu *menu, int index, bool selected);

void paintMenu(Menu *menu)
{
    if (!has(menu, MENU_MAPPED))
        return;
    for (int i = 0; i < menu->entry_no; i++)
        paintEntry(menu, i, i == menu->selected_entry);
}

void menuExpose(ObjDescriptor *desc, XEvent *)
{
    paintMenu(static_cast<Menu *>(desc->parent));
}

void menuMouseDown(ObjDescriptor *desc, XEvent *event);
void titleMouseDown(CoreWindow *core, void *child, XEvent *event);
void closeClick(CoreWindow *core, void *child, XEvent *event);

Menu *makeMenu(ManagedScreen *scr, const char *title, bool app_menu)
{
    Menu *menu = wnew<Menu>();
    menu->screen = scr;
    menu->selected_entry = -1;
    if (title)
        menu->flags |= MENU_TITLED;
    if (app_menu)
        menu->flags |= MENU_APP_MENU;
    // Only a titled menu gets a title bar and a close button, and so only such a menu can be
    // dragged.
    int flags = WFF_SINGLE_STATE | (title ? WFF_TITLEBAR | WFF_RIGHT_BUTTON : 0);
    menu->frame =
        wFrameWindowCreate(scr, WMTopLevel, 8, 2, 1, 1, flags, &scr->menu_title_texture, nullptr,
                           &scr->menu_title_pixel, &scr->menu_title_gc, &scr->menu_title_font);
    FrameWindow *frame = menu->frame;
    // The title bar callbacks receive this pointer as their child argument and cast it back to
    // Menu.
    frame->child = menu;
    frame->on_mousedown_titlebar = titleMouseDown;
    frame->on_click_right = closeClick;
    if (title) {
        // The close button starts hidden. wTearOffMenu shows it and wHideMenu hides it again, so
        // it is seen only on torn-off menus.
        wFrameWindowHideButton(frame, WFF_RIGHT_BUTTON);
        wFrameWindowChangeTitle(frame, title);
    }
    // The entry window is a child of the frame, just below the title, and stays 1 by 1 until
    // wLayoutMenu gives it its size.
    menu->menu = wCoreCreate(frame->core, 0, frame->top_width, 1, 1);
    menu->menu->descriptor.parent_type = WCLASS_MENU;
    menu->menu->descriptor.parent = menu;
    menu->menu->descriptor.handle_expose = menuExpose;
    menu->menu->descriptor.handle_mousedown = menuMouseDown;
    /* Motion without a button too: a menu left open by a click scrolls
     * when the pointer rests at a screen edge over it. */
    XSelectInput(dpy, menu->menu->window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     EnterWindowMask | LeaveWindowMask | ButtonMotionMask | PointerMotionMask |
                     ExposureMask);
    // Mapping the inner window now shows nothing while the frame is unmapped. From here on,
    // showing or hiding a menu only has to map or unmap the frame.
    XMapWindow(dpy, menu->menu->window);
    allMenus().push_back(menu);
    return menu;
}

/* ---- the selection and the placement of submenus ---- */

void unmapOnly(Menu *menu)
{
    // Touches neither the selection, the submenus nor the scroll timer; wHideMenu takes care of
    // those around this call.
    XUnmapWindow(dpy, menu->frame->core->window);
    menu->flags &= ~MENU_MAPPED;
}

void mapAt(Menu *menu, int x, int y)
{
    // The move comes before the mapping, so the menu never appears at its old place first.
    wMoveMenu(menu, x, y, false);
    XMapWindow(dpy, menu->frame->core->window);
    wRaiseFrame(menu->frame->core);
    // The flag must be set before paintMenu, which returns at once for a menu not marked as
    // mapped.
    menu->flags |= MENU_MAPPED;
    /* The title bar paints itself on its first exposure; the entries are
     * painted here too, so that a menu shown again looks right at once. */
    paintMenu(menu);
}

void realize(Menu *menu)
{
    // Layout is put off until a size is needed. Changes to the entries only clear the flag, so
    // adding twenty entries costs one layout.
    if (!has(menu, MENU_REALIZED))
        wLayoutMenu(menu);
}

/* Where submenu opens beside menu for entry index. */
void placeSubmenu(Menu *menu, int index, Menu *sub, int *x, int *y)
{
    ManagedScreen *scr = menu->screen;
    int w = wMenuWidth(menu), sw = wMenuWidth(sub);
    // Cleared first, so that a side chosen at an earlier opening does not carry over.
    sub->flags &= ~MENU_OPENS_LEFT;
    if (wPreferences.wrap_menus) {
        // A menu that opened to the left passes the direction on to its submenus, so a chain keeps
        // going one way. Otherwise the room decides: on a screen 1000 wide, a menu at 700 with
        // width 150 and a submenu of 160 gives 1014, so the submenu goes left, to 700 - 160 - 2 =
        // 538.
        bool left = has(menu, MENU_OPENS_LEFT) || menu->frame_x + w + sw + 4 >= scr->scr_width;
        if (left) {
            *x = std::max(0, menu->frame_x - sw - 2);
            sub->flags |= MENU_OPENS_LEFT;
        } else {
            *x = menu->frame_x + w + 2;
        }
    } else {
        *x = menu->frame_x + w + 2;
    }
    // Aligned submenus share the top edge of the menu. Otherwise the submenu's first entry is
    // level with the entry that opens it: with frame_y 100, titles of 22, entries of 20 and index
    // 3, y is 100 + 60 + 22 - 22 = 160, and both rows start at 182.
    if (wPreferences.align_submenus) {
        *y = menu->frame_y;
    } else {
        *y = menu->frame_y + index * menu->entry_height;
        if (has(menu, MENU_TITLED))
            *y += titleHeight(menu);
        if (has(sub, MENU_TITLED))
            *y -= titleHeight(sub);
    }
}

/* ---- closing a chain ---- */

void blink(Menu *menu, int index)
{
    if (wPreferences.disable_blinking)
        return;
    // Each paint is flushed before the wait, or the changes would reach the server together and
    // not be seen. The last paint leaves the entry selected. No events are handled meanwhile.
    for (int i = 0; i < 2; i++) {
        paintEntry(menu, index, false);
        XFlush(dpy);
        wusleep(60000);
        paintEntry(menu, index, true);
        XFlush(dpy);
        wusleep(60000);
    }
}

bool chainStop(const Menu *menu)
{
    // An app menu without a parent counts like a torn-off one: it stays up when an entry has been
    // chosen.
    return has(menu, MENU_TORN_OFF) || (has(menu, MENU_APP_MENU) && !menu->parent);
}

/* Deselects, then unmaps the menu and its parents up to the first torn-off
 * menu (or parentless app menu), which stays and only loses its
 * selection. */
void closeChain(Menu *menu)
{
    // Deselecting also hides the submenu open below this menu, so the loop that follows only has
    // to go upwards.
    wSelectMenuEntry(menu, -1);
    XFlush(dpy);
    wusleep(30000);
    Menu *m = menu;
    while (m && !chainStop(m)) {
        // wHideMenu clears the selection of each menu it takes down, which leaves only the menu
        // where the loop stopped to be deselected.
        Menu *parent = m->parent;
        wHideMenu(m);
        m = parent;
    }
    if (m)
        wSelectMenuEntry(m, -1);
}

/* The topmost menu of the chain menu is part of: parents up to a torn-off
 * one. */
Menu *chainTop(Menu *menu)
{
    // The parent pointer stays set after a submenu is hidden or torn off, so it alone proves
    // nothing: the parent must be mapped, and a torn-off menu is its own top.
    while (menu->parent && has(menu->parent, MENU_MAPPED) && !has(menu, MENU_TORN_OFF))
        menu = menu->parent;
    return menu;
}

/* The menu of the chain from top whose entry area holds the root point,
 * and the entry there (-1 when between entries or in the title). */
Menu *menuAtPoint(Menu *top, int x, int y, int *entry)
{
    // The walk follows the selected entries downwards and stops at the first menu that holds the
    // point, so where two menus overlap the one nearer the top of the chain wins.
    for (Menu *m = top; m;) {
        if (has(m, MENU_MAPPED)) {
            // The entry area lies inside a border of one pixel and below the title. For a frame at
            // y 50 with a title of 22 and entries of 20, it starts at 73, and a point at y 115
            // falls on entry (115 - 73) / 20 = 2.
            int ex = m->frame_x + 1, ey = m->frame_y + 1 + titleHeight(m);
            int w = menuWidth(m), h = m->entry_height * m->entry_no;
            // Title and border count as part of the menu. Callers rely on the difference between a
            // menu with entry -1 (over the menu, on no entry) and null (away from the whole
            // chain).
            if (x >= m->frame_x && x < m->frame_x + w + 2 && y >= m->frame_y &&
                y < ey + std::max(h, 0) + 1) {
                int e = -1;
                if (x >= ex && x < ex + w && y >= ey && y < ey + h && m->entry_height > 0)
                    e = (y - ey) / m->entry_height;
                *entry = e;
                return m;
            }
        }
        Menu *sub = submenuOf(m, m->selected_entry);
        if (!sub || !has(sub, MENU_MAPPED) || sub == m)
            break;
        m = sub;
    }
    *entry = -1;
    return nullptr;
}

/* The deepest open menu of the chain from top. */
Menu *chainBottom(Menu *top)
{
    Menu *m = top;
    for (;;) {
        // A torn-off submenu is a chain of its own and is not followed.
        Menu *sub = submenuOf(m, m->selected_entry);
        if (!sub || !has(sub, MENU_MAPPED) || has(sub, MENU_TORN_OFF))
            return m;
        m = sub;
    }
}

/* ---- loops: the presses and motions a loop leaves behind ---- */

void discardPointerEvents(Window window)
{
    XEvent ev;
    // The sync brings in everything the server has already sent, so the loop below finds it in the
    // queue. A press left there would start another round of tracking. Only events of this one
    // window are dropped.
    XSync(dpy, False);
    while (
        XCheckWindowEvent(dpy, window, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask, &ev))
        ;
}

/* ---- mouse tracking ---- */

void runEntry(Menu *menu, int index)
{
    // The entry is looked up before the chain closes, and its callback runs last, when the menus
    // are already down.
    MenuEntry *entry = menu->entries[index];
    blink(menu, index);
    closeChain(menu);
    if (entry->callback)
        entry->callback(menu, entry);
}

bool activatable(Menu *menu, int index)
{
    if (index < 0 || index >= menu->entry_no)
        return false;
    MenuEntry *e = menu->entries[index];
    // An entry with a submenu never runs on release or Return, even when it has a callback: that
    // one is called by wSelectMenuEntry as the submenu opens.
    return (e->flags & MENU_ENTRY_ENABLED) && e->callback && e->cascade < 0;
}

void menuMouseDown(ObjDescriptor *desc, XEvent *event)
{
    Menu *menu = static_cast<Menu *>(desc->parent);
    ManagedScreen *scr = menu->screen;
    // While an entry is edited the menu takes no presses, so the selection cannot change under the
    // text field.
    if (!has(menu, MENU_MAPPED) || menu->editing)
        return;
    unsigned button = event->xbutton.button;
    int px = event->xbutton.x_root, py = event->xbutton.y_root;
    // Tracking covers the whole chain and not just the menu pressed, since the pointer may move
    // into a parent or a submenu.
    Menu *top = chainTop(menu);

    int index;
    Menu *at = menuAtPoint(top, px, py, &index);
    // Control with a press on an editable entry starts the edit instead of selecting, and no
    // pointer grab is made.
    if (at && index >= 0 && index < at->entry_no && (event->xbutton.state & ControlMask) &&
        (at->entries[index]->flags & MENU_ENTRY_EDITABLE)) {
        wEditMenuEntry(at, index);
        return;
    }
    if (at && index >= 0 && index < at->entry_no) {
        Menu *sub = submenuOf(at, index);
        // A press on an entry whose submenu is already open closes it; a press on another entry
        // selects it, which opens its submenu if it has one.
        if (at->selected_entry == index && sub && has(sub, MENU_MAPPED) && !has(sub, MENU_TORN_OFF))
            wSelectMenuEntry(at, -1);
        else
            wSelectMenuEntry(at, index);
    }

    Window grabWin = menu->menu->window;
    // With this grab the events are reported to the one window, wherever the pointer is. That is
    // why the loop works with root coordinates and menuAtPoint instead of the event's window.
    XGrabPointer(dpy, grabWin, False, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask,
                 GrabModeAsync, GrabModeAsync, None, wCursor[WCUR_ROOT], CurrentTime);
    bool moved = false;
    // The last menu that had the pointer on one of its entries; null when the press hit no menu of
    // the chain.
    Menu *current = at;
    XEvent ev;
    int rx = px, ry = py;
    for (;;) {
        /* A menu needs no motion to where the button went up: the release
         * there selects. */
        wLoopNextEvent(scr->root_win, button,
                       ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | ExposureMask, &ev);
        // Moving through submenus uncovers other windows, which would stay blank for the whole
        // drag if their exposures were not handled here.
        if (ev.type == Expose) {
            KVHandleEvent(&ev);
            continue;
        }
        if (ev.type == ButtonPress)
            continue;
        if (ev.type == ButtonRelease) {
            // The release of another button does not end the tracking.
            if (ev.xbutton.button != button)
                continue;
            rx = ev.xbutton.x_root;
            ry = ev.xbutton.y_root;
            break;
        }
        /* Motion: only the newest counts. */
        while (XCheckMaskEvent(dpy, ButtonMotionMask, &ev))
            ;
        int x = ev.xmotion.x_root, y = ev.xmotion.y_root;
        // Once set, this stays set: a movement of more than 3 pixels turns the click into a drag.
        // A still click outside leaves the menus open, a drag that ends outside closes them.
        if (abs(x - px) > 3 || abs(y - py) > 3)
            moved = true;
        // The two outermost pixels on each side start scrolling: 0, 1, 998 and 999 on a screen
        // 1000 wide.
        if (wPreferences.scrollable_menus &&
            (x <= 1 || x >= scr->scr_width - 2 || y <= 1 || y >= scr->scr_height - 2)) {
            if (Menu *under = wMenuUnderPointer(scr))
                wMenuScroll(under, &ev);
        }
        Menu *m = menuAtPoint(top, x, y, &index);
        if (m && index >= 0 && index < m->entry_no) {
            // Selecting the same entry again would close and reopen its submenu and call its
            // callback anew at each motion.
            if (m->selected_entry != index)
                wSelectMenuEntry(m, index);
            current = m;
        } else if (current && current->selected_entry >= 0) {
            // Off the entries, a plain entry loses its highlight, but one with a submenu keeps it.
            // Otherwise the submenu would close while the pointer crosses the gap between the two
            // menus.
            Menu *sub = submenuOf(current, current->selected_entry);
            if (!sub)
                wSelectMenuEntry(current, -1);
        }
    }
    // The pointer is let go before an entry runs, so its callback does not work under this grab.
    XUngrabPointer(dpy, CurrentTime);

    // The release decides: an entry that can run is run, a drag ending away from the chain closes
    // it, and an entry that neither runs nor has a submenu is deselected. In the remaining cases,
    // such as an entry with a submenu or the title, the menus stay open.
    Menu *m = menuAtPoint(top, rx, ry, &index);
    if (m && activatable(m, index)) {
        if (m->selected_entry != index)
            wSelectMenuEntry(m, index);
        runEntry(m, index);
    } else if (!m && moved && has(top, MENU_MAPPED)) {
        /* A drag that ended away from every menu closes the chain. */
        closeChain(chainBottom(top));
    } else if (m && index >= 0 && !submenuOf(m, index)) {
        wSelectMenuEntry(m, -1);
    }
    discardPointerEvents(grabWin);
}

/* ---- dragging by the title ---- */

void moveChainBy(Menu *menu, int dx, int dy)
{
    // The submenus open below the menu come along by the same distance.
    wMoveMenu(menu, menu->frame_x + dx, menu->frame_y + dy, true);
}

void setLowered(Menu *menu, bool lowered)
{
    for (Menu *m = menu; m;) {
        // Lowered menus go to the normal level. Otherwise a submenu still attached to its parent
        // gets the menu level, and a top or torn-off menu the top level.
        int level = lowered ? WMNormalLevel
                            : (m->parent && !has(m, MENU_TORN_OFF) ? WMMenuLevel : WMTopLevel);
        if (lowered)
            m->flags |= MENU_LOWERED;
        else
            m->flags &= ~MENU_LOWERED;
        if (m->frame->core->stacking && m->frame->core->stacking->window_level != level)
            wChangeStackingLevel(m->frame->core, level);
        if (lowered)
            wLowerFrame(m->frame->core);
        else
            wRaiseFrame(m->frame->core);
        // The submenus are treated after their parent, so a raised chain ends with the deepest
        // menu in front.
        Menu *sub = submenuOf(m, m->selected_entry);
        if (!sub || !has(sub, MENU_MAPPED) || has(sub, MENU_TORN_OFF))
            break;
        m = sub;
    }
}

void titleMouseDown(CoreWindow *, void *child, XEvent *event)
{
    Menu *menu = static_cast<Menu *>(child);
    ManagedScreen *scr = menu->screen;
    unsigned button = event->xbutton.button;
    if (button != Button1 && button != Button2)
        return;
    // A brother only stands in for its primary and cannot be torn off, so its title merely raises
    // it.
    if (has(menu, MENU_BROTHER)) {
        wRaiseFrame(menu->frame->core);
        return;
    }
    // With the modifier held the press switches between lowered and raised. Without it the present
    // state is applied again, which brings a raised chain to the front. With no modifier
    // configured the mask is zero and the press never switches.
    bool modifier = wPreferences.modifier_mask &&
                    (event->xbutton.state & ValidModMask & wPreferences.modifier_mask);
    if (modifier)
        setLowered(menu, !has(menu, MENU_LOWERED));
    else
        setLowered(menu, has(menu, MENU_LOWERED));

    Window grabWin = menu->frame->titlebar ? menu->frame->titlebar->window : menu->menu->window;
    if (XGrabPointer(dpy, grabWin, False, ButtonMotionMask | ButtonReleaseMask | ButtonPressMask,
                     GrabModeAsync, GrabModeAsync, None, wCursor[WCUR_MOVE],
                     CurrentTime) != GrabSuccess) {
        wwarning("%s", _("pointer grab failed for menu move\n"));
        return;
    }
    // The menu is torn off on the press, before any motion, so a click on the title is enough to
    // keep it on the screen. An app menu without a parent already stays up by chainStop and needs
    // no tearing off.
    if (!has(menu, MENU_TORN_OFF) && !(has(menu, MENU_APP_MENU) && !menu->parent))
        wTearOffMenu(menu);

    int lastX = event->xbutton.x_root, lastY = event->xbutton.y_root;
    XEvent ev;
    for (;;) {
        wLoopNextEvent(scr->root_win, button,
                       ButtonMotionMask | ButtonReleaseMask | ButtonPressMask | ExposureMask, &ev);
        if (ev.type == Expose) {
            KVHandleEvent(&ev);
        } else if (ev.type == MotionNotify) {
            while (XCheckMaskEvent(dpy, ButtonMotionMask, &ev))
                ;
            // Each step moves by the distance since the last one, so the pointer keeps its place
            // on the title: a press at 300, a motion to 310 and a release at 312 move the menu by
            // 10 and then by 2.
            int dx = ev.xmotion.x_root - lastX, dy = ev.xmotion.y_root - lastY;
            lastX = ev.xmotion.x_root;
            lastY = ev.xmotion.y_root;
            moveChainBy(menu, dx, dy);
        } else if (ev.type == ButtonRelease && ev.xbutton.button == button) {
            // The release may lie beyond the last motion seen, and that rest is added here.
            int dx = ev.xbutton.x_root - lastX, dy = ev.xbutton.y_root - lastY;
            if (dx || dy)
                moveChainBy(menu, dx, dy);
            break;
        }
    }
    XUngrabPointer(dpy, CurrentTime);
    discardPointerEvents(grabWin);
}

void closeClick(CoreWindow *, void *child, XEvent *)
{
    wCloseTornMenu(static_cast<Menu *>(child));
}

/* ---- keyboard traversal ---- */

enum { TRAVERSE_END, TRAVERSE_BACK };

/* Keeps the selected entry of menu visible by moving the chain. */
void keepSelectionVisible(Menu *menu)
{
    ManagedScreen *scr = menu->screen;
    if (menu->selected_entry < 0)
        return;
    // Top of the selected row on the screen. On a screen 800 high, a row of 20 at 790 gives 800 -
    // 810 = -10, so the chain goes up by 10; a row at -30 brings it down by 30.
    int ey = menu->frame_y + titleHeight(menu) + menu->selected_entry * menu->entry_height;
    int dy = 0;
    if (ey < 0)
        dy = -ey;
    else if (ey + menu->entry_height > scr->scr_height)
        dy = scr->scr_height - (ey + menu->entry_height);
    // The move starts at the top of the chain, so that menus and submenus keep their places beside
    // each other.
    if (dy)
        moveChainBy(chainTop(menu), 0, dy);
}

void keySelect(Menu *menu, int index)
{
    wSelectMenuEntry(menu, index);
    keepSelectionVisible(menu);
}

int nextStartingWith(Menu *menu, int c)
{
    int n = menu->entry_no;
    if (n <= 0)
        return -1;
    int lower = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    // The search starts after the selected entry, wraps around and tries the selected one last:
    // with 5 entries and 3 selected the order is 4, 0, 1, 2, 3. Typing the same letter again thus
    // steps through the entries that begin with it. With nothing selected it starts at 0.
    for (int k = 1; k <= n; k++) {
        int i = ((menu->selected_entry < 0 ? -1 : menu->selected_entry) + k) % n;
        const char *t = menu->entries[i]->text;
        int first = t && t[0] ? (unsigned char)t[0] : 0;
        // Only ASCII letters are matched without regard to case; other first bytes must be equal.
        if (first >= 'A' && first <= 'Z')
            first = first - 'A' + 'a';
        if (first == lower)
            return i;
    }
    return -1;
}

/* Runs until Return, Escape, a press or Left in a submenu; *done_menu and
 * *done_index name the entry Return chose (or null). */
int traverse(Menu *menu, Menu **done_menu, int *done_index)
{
    XEvent ev;
    for (;;) {
        // There is one call of traverse for each submenu entered by key. TRAVERSE_BACK resumes the
        // loop of the menu above, while TRAVERSE_END unwinds all of them.
        KVNextEvent(dpy, &ev);
        if (ev.type == ButtonPress) {
            // The press goes back into the queue, to be handled as usual when the traversal is
            // over.
            XPutBackEvent(dpy, &ev);
            return TRAVERSE_END;
        }
        if (ev.type != KeyPress) {
            // Other events take their normal course, and handling one may hide this menu, so it is
            // checked afterwards.
            KVHandleEvent(&ev);
            if (!has(menu, MENU_MAPPED))
                return TRAVERSE_END;
            continue;
        }
        /* The shortcut that opens a menu, pressed again, closes it. */
        int shortcut = wShortcutForKey((KeyCode)ev.xkey.keycode, ev.xkey.state, ValidModMask);
        if (shortcut == WKBD_ROOTMENU || shortcut == WKBD_WINDOWMENU || shortcut == WKBD_WINDOWLIST)
            return TRAVERSE_END;
        KeySym ks = XLookupKeysym(&ev.xkey, 0);
        int n = menu->entry_no;
        int sel = menu->selected_entry;
        switch (ks) {
        case XK_Escape:
            return TRAVERSE_END;
        // The selection is reported as it is, even -1 or a disabled entry; keyboardTraversal
        // decides whether it can run. The traversal ends in either case.
        case XK_Return:
        case XK_KP_Enter:
            *done_menu = menu;
            *done_index = sel;
            return TRAVERSE_END;
        case XK_Home:
        case XK_KP_Home:
            if (n > 0)
                keySelect(menu, 0);
            break;
        case XK_End:
        case XK_KP_End:
            if (n > 0)
                keySelect(menu, n - 1);
            break;
        case XK_Up:
        case XK_KP_Up:
            // From the first entry, or from no selection at all, Up goes to the last one.
            if (n > 0)
                keySelect(menu, sel <= 0 ? n - 1 : sel - 1);
            break;
        case XK_Down:
        case XK_KP_Down:
            // Down wraps from the last entry to the first, and also starts there when nothing is
            // selected.
            if (n > 0)
                keySelect(menu, sel < 0 || sel >= n - 1 ? 0 : sel + 1);
            break;
        case XK_Left:
        case XK_KP_Left:
            // Only this menu loses its selection. The parent's entry stays selected, so the
            // submenu remains open beside it.
            if (menu->parent && !has(menu, MENU_TORN_OFF)) {
                wSelectMenuEntry(menu, -1);
                return TRAVERSE_BACK;
            }
            break;
        case XK_Right:
        case XK_KP_Right: {
            // Selecting an entry has already opened its submenu, so Right only steps into it. A
            // submenu that is not on the screen is not entered.
            Menu *sub = submenuOf(menu, sel);
            if (sub && sub->entry_no > 0 && has(sub, MENU_MAPPED)) {
                keySelect(sub, 0);
                // After TRAVERSE_BACK the loop goes on with this menu, its entry still selected.
                if (traverse(sub, done_menu, done_index) == TRAVERSE_END)
                    return TRAVERSE_END;
            }
            break;
        }
        default: {
            char buf[8];
            KeySym sym;
            int len = XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
            // Only a single byte from 0x20 up counts as a typed letter; modifier keys alone give
            // no text and are ignored.
            if (len == 1 && (unsigned char)buf[0] >= 0x20) {
                int i = nextStartingWith(menu, (unsigned char)buf[0]);
                if (i >= 0)
                    keySelect(menu, i);
            }
            break;
        }
        }
    }
}

void rememberHome(Menu *menu)
{
    Menu *top = chainTop(menu);
    // Only the first move records the place, so the many steps of one scroll still lead back to
    // where the menu began. It is kept on the top menu, since that is the one moved and the
    // submenus follow.
    if (!top->has_home) {
        top->has_home = true;
        top->home_x = top->frame_x;
        top->home_y = top->frame_y;
    }
}

void returnHome(Menu *menu)
{
    if (menu->has_home) {
        // Clearing the mark first makes the way back happen once for each place remembered.
        menu->has_home = false;
        wMoveMenu(menu, menu->home_x, menu->home_y, true);
    }
}

void keyboardTraversal(Menu *menu)
{
    ManagedScreen *scr = menu->screen;
    /* Wholly onto the screen first. */
    int x = menu->frame_x, y = menu->frame_y;
    // The right and bottom edges are dealt with first and the clamp to 0 comes last, so of a menu
    // larger than the screen the top left corner shows: a width of 1200 on 1000 gives -200, then
    // 0.
    int w = wMenuWidth(menu), h = wMenuHeight(menu);
    if (x + w > scr->scr_width)
        x = scr->scr_width - w;
    if (y + h > scr->scr_height)
        y = scr->scr_height - h;
    x = std::max(0, x);
    y = std::max(0, y);
    if (x != menu->frame_x || y != menu->frame_y) {
        rememberHome(menu);
        wMoveMenu(menu, x, y, true);
    }
    // If the grab fails the menu stays open and can still be used with the mouse.
    if (XGrabKeyboard(dpy, menu->frame->core->window, True, GrabModeAsync, GrabModeAsync,
                      CurrentTime) != GrabSuccess) {
        wwarning("%s", _("could not grab keyboard"));
        return;
    }
    Menu *doneMenu = nullptr;
    int doneIndex = -1;
    // The return value is not needed at this level; doneMenu alone tells whether Return was
    // pressed.
    traverse(menu, &doneMenu, &doneIndex);
    // The keyboard is released before the entry runs, so that its callback can take the keyboard
    // itself.
    XUngrabKeyboard(dpy, CurrentTime);
    if (doneMenu && activatable(doneMenu, doneIndex)) {
        runEntry(doneMenu, doneIndex);
        returnHome(chainTop(menu));
        return;
    }
    if (!has(menu, MENU_TORN_OFF)) {
        wHideMenu(menu);
    } else {
        wSelectMenuEntry(menu, -1);
    }
    // A menu that wHideMenu took off the screen is home already and has no mark left; this moves
    // back the torn-off menu that stays up.
    returnHome(menu);
}

/* ---- edge scrolling ---- */

const int scrollSteps[5][2] = {{14, 0}, {10, 5}, {6, 5}, {4, 6}, {1, 8}};

/* How far the chain may still move in the direction the pointer asks, for
 * the menu under it (0 when nothing is hidden that way). */
void scrollNeed(Menu *menu, int px, int py, int *dx, int *dy)
{
    ManagedScreen *scr = menu->screen;
    int x = menu->frame_x, y = menu->frame_y;
    // The 2 covers the border on both sides.
    int w = wMenuWidth(menu) + 2, h = wMenuHeight(menu) + 2;
    *dx = *dy = 0;
    // The sign gives the direction of the move. A menu at -30 with the pointer at the left edge
    // gives 30. One at 900, 152 wide with its border, on a screen of 1000 with the pointer at the
    // right edge gives 1000 - 1052 = -52.
    if (px <= 1 && x < 0)
        *dx = -x;
    else if (px >= scr->scr_width - 2 && x + w > scr->scr_width)
        *dx = scr->scr_width - (x + w);
    if (py <= 1 && y < 0)
        *dy = -y;
    else if (py >= scr->scr_height - 2 && y + h > scr->scr_height)
        *dy = scr->scr_height - (y + h);
}

void scrollTick(void *data)
{
    Menu *menu = static_cast<Menu *>(data);
    ManagedScreen *scr = menu->screen;
    // The timer that led here has fired, so its handle must not be deleted later. A null timer
    // also tells wMenuScroll that no scrolling is under way.
    menu->timer = nullptr;
    Window r, c;
    int px, py, wx, wy;
    unsigned mask;
    // The pointer is asked for anew, since a tick comes without any motion event. Scrolling stops
    // by itself when the menu is hidden, when the pointer leaves it or the edge, or when nothing
    // more is hidden that way.
    if (!has(menu, MENU_MAPPED) ||
        !XQueryPointer(dpy, scr->root_win, &r, &c, &px, &py, &wx, &wy, &mask))
        return;
    if (wMenuUnderPointer(scr) != menu)
        return;
    int needX, needY;
    scrollNeed(menu, px, py, &needX, &needY);
    if (!needX && !needY)
        return;
    // Speed 0 is the fastest, 14 pixels a step with a timer delay of 0, and speed 4 the slowest, 1
    // pixel with a delay of 8. The clamp keeps other settings inside the table.
    int speed = std::clamp((int)wPreferences.menu_scroll_speed, 0, 4);
    int step = scrollSteps[speed][0];
    // The last step is cut to what is left, so the menu ends flush with the edge: a need of -52
    // with steps of 14 moves by -14 three times and then by -10.
    int dx = std::clamp(needX, -step, step), dy = std::clamp(needY, -step, step);
    /* Wrapped menus stay where scrolling took them; the others (and app
     * menus always) go back when the interaction ends. */
    if (!wPreferences.wrap_menus || has(chainTop(menu), MENU_APP_MENU))
        rememberHome(menu);
    moveChainBy(chainTop(menu), dx, dy);
    // The timer belongs to the menu under the pointer, though the whole chain moves. It carries a
    // bare pointer, so wHideMenu and wDestroyMenu must delete it.
    menu->timer = KVAddTimerHandler(scrollSteps[speed][1], scrollTick, menu);
}

/* ---- the state domain ---- */

Menu **stateSlot(ManagedScreen *scr, int i)
{
    // The order has to match stateKeys and the branches in wRestoreMenusState, which use the same
    // numbers.
    switch (i) {
    case 0:
        return &scr->root_menu;
    case 1:
        return &scr->switch_menu;
    default:
        return &scr->workspace_menu;
    }
}
const char *const stateKeys[3] = {"RootMenu", "SwitchMenu", "WorkspaceMenu"};

} // namespace

/* ---- records ---- */

Menu *wCreateMenu(ManagedScreen *scr, const char *title, bool app_menu)
{
    Menu *menu = makeMenu(scr, title, app_menu);
    // Every menu is made twice. The primary, which is returned, owns the entries and the
    // background pixmap; the brother is a second pair of windows over the same entries. When a
    // submenu is torn off, the brother takes its place in the parent.
    Menu *brother = makeMenu(scr, title, app_menu);
    brother->flags |= MENU_BROTHER;
    menu->brother = brother;
    brother->brother = menu;
    return menu;
}

MenuEntry *wAddMenuEntry(Menu *menu, int index, const char *text, WMenuCallback *callback,
                         void *clientdata)
{
    // The brother only borrows the entry array, and a wrealloc through it would leave the primary
    // with a stale pointer.
    if (has(menu, MENU_BROTHER)) {
        wwarning("%s", "menu->flags.brother==0");
        return nullptr;
    }
    if (menu->entry_no >= menu->alloced_entries) {
        // The counts are 16 bits wide, so growth stops before the capacity could pass INT16_MAX.
        if (menu->alloced_entries > INT16_MAX - 5) {
            wwarning("%s", _("wrealloc() failed while trying to add menu item"));
            return nullptr;
        }
        int capacity = menu->alloced_entries + 5;
        menu->entries = static_cast<MenuEntry **>(
            wrealloc(menu->entries, sizeof(MenuEntry *) * (size_t)capacity));
        menu->alloced_entries = (int16_t)capacity;
    }
    MenuEntry *entry = wnew<MenuEntry>();
    entry->text = wstrdup(text ? text : "");
    entry->callback = callback;
    entry->clientdata = clientdata;
    entry->cascade = -1;
    entry->flags = MENU_ENTRY_ENABLED;
    // An index outside the present entries, such as -1, appends. Otherwise the rest moves up:
    // inserting at 1 among 3 entries shifts two pointers, and a selected entry 2 becomes 3, so the
    // same entry stays selected.
    if (index < 0 || index >= menu->entry_no) {
        index = menu->entry_no;
    } else {
        memmove(&menu->entries[index + 1], &menu->entries[index],
                sizeof(MenuEntry *) * (size_t)(menu->entry_no - index));
        if (menu->selected_entry >= index)
            menu->selected_entry++;
    }
    menu->entries[index] = entry;
    menu->entry_no++;
    // The order field follows the position in the array and is renewed from the first entry that
    // moved.
    for (int i = index; i < menu->entry_no; i++)
        menu->entries[i]->order = i;
    syncBrother(menu);
    return entry;
}

void wSetEntryCascade(Menu *menu, MenuEntry *entry, Menu *submenu)
{
    if (!menu || !entry || !submenu)
        return;
    int slot = -1;
    // A slot emptied by wClearEntryCascade is used again before the array grows.
    for (int i = 0; i < menu->cascade_no; i++)
        if (!menu->cascades[i]) {
            slot = i;
            break;
        }
    if (slot < 0) {
        slot = menu->cascade_no;
        int n = menu->cascade_no + 1;
        menu->cascades = static_cast<Menu **>(wrealloc(menu->cascades, sizeof(Menu *) * (size_t)n));
        menu->cascade_no = (int16_t)n;
        // Both arrays grow together, since the shared entry holds one slot number that must be
        // valid in the primary and in the brother.
        if (Menu *b = menu->brother) {
            b->cascades = static_cast<Menu **>(wrealloc(b->cascades, sizeof(Menu *) * (size_t)n));
            b->cascade_no = (int16_t)n;
        }
    }
    menu->cascades[slot] = submenu;
    // The brother opens the submenu's brother, so each copy of the menu has its own copy of the
    // submenu; a submenu without a brother serves both.
    if (menu->brother)
        menu->brother->cascades[slot] = submenu->brother ? submenu->brother : submenu;
    entry->cascade = slot;
    for (Menu *s : {submenu, submenu->brother}) {
        if (!s)
            continue;
        if (has(menu, MENU_LOWERED))
            s->flags |= MENU_LOWERED;
        // A submenu takes on the lowered state of its menu and the matching stacking level, so
        // that it does not open above or below its chain.
        int level = has(s, MENU_LOWERED) ? WMNormalLevel : WMMenuLevel;
        if (s->frame->core->stacking->window_level != level)
            wChangeStackingLevel(s->frame->core, level);
    }
    realize(menu);
}

void wClearEntryCascade(Menu *menu, MenuEntry *entry)
{
    if (!menu || !entry || entry->cascade < 0 || entry->cascade >= menu->cascade_no)
        return;
    int slot = entry->cascade;
    Menu *sub = menu->cascades[slot];
    /* A torn-off submenu leaves its brother in the slot: the one to destroy
     * is the primary. */
    if (sub && has(sub, MENU_BROTHER))
        sub = sub->brother;
    // The slot is emptied in both copies and the entry unlinked before the submenu is destroyed,
    // so nothing reachable from here points to it afterwards.
    menu->cascades[slot] = nullptr;
    if (menu->brother && slot < menu->brother->cascade_no)
        menu->brother->cascades[slot] = nullptr;
    entry->cascade = -1;
    if (sub)
        wDestroyMenu(sub, true);
}

void wRemoveMenuEntry(Menu *menu, int index)
{
    if (!menu || has(menu, MENU_BROTHER) || index < 0 || index >= menu->entry_no)
        return;
    // Both copies have a selection of their own. One on the removed entry is dropped, which also
    // closes its submenu, and one behind it moves down: with 4 selected, removing 2 leaves 3.
    for (Menu *m : {menu, menu->brother}) {
        if (m && m->selected_entry == index)
            wSelectMenuEntry(m, -1);
        else if (m && m->selected_entry > index)
            m->selected_entry--;
    }
    MenuEntry *entry = menu->entries[index];
    // The submenu goes while the entry still exists, since the entry holds its slot number.
    wClearEntryCascade(menu, entry);
    free(entry->text);
    free(entry->rtext);
    // The client data belongs to the entry only if free_cdata was set; otherwise it is left alone.
    if (entry->free_cdata && entry->clientdata)
        entry->free_cdata(entry->clientdata);
    wdelete(entry);
    // For the last entry the count is zero and nothing moves.
    memmove(&menu->entries[index], &menu->entries[index + 1],
            sizeof(MenuEntry *) * (size_t)(menu->entry_no - index - 1));
    menu->entry_no--;
    for (int i = index; i < menu->entry_no; i++)
        menu->entries[i]->order = i;
    syncBrother(menu);
}

/* Sets or clears a flag of the entry, and paints the entry again where
 * the menu or its brother shows. */
static void setEntryFlag(Menu *menu, int index, unsigned flag, bool on)
{
    if (!menu || index < 0 || index >= menu->entry_no)
        return;
    MenuEntry *e = menu->entries[index];
    if (on)
        e->flags |= flag;
    else
        e->flags &= ~flag;
    // Painting again is enough here. Neither being enabled nor the indicator being on enters into
    // the widths that wLayoutMenu works out.
    for (Menu *m : {menu, menu->brother})
        if (m && has(m, MENU_MAPPED) && has(m, MENU_REALIZED))
            paintEntry(m, index, index == m->selected_entry);
}

void wEnableMenuEntry(Menu *menu, int index, bool enable)
{
    setEntryFlag(menu, index, MENU_ENTRY_ENABLED, enable);
}

void wMenuEntrySetIndicator(Menu *menu, int index, bool on)
{
    setEntryFlag(menu, index, MENU_ENTRY_INDICATOR_ON, on);
}

void wMenuEntrySetText(Menu *menu, int index, const char *text)
{
    if (!menu || index < 0 || index >= menu->entry_no)
        return;
    MenuEntry *e = menu->entries[index];
    // The old text is freed before the new one is copied, so text must not be the entry's own
    // string.
    free(e->text);
    e->text = wstrdup(text ? text : "");
    // syncBrother must start from the primary. A menu already on the screen shows the new text
    // only after its next layout.
    syncBrother(has(menu, MENU_BROTHER) ? menu->brother : menu);
}

void wMenuEntrySetRightText(Menu *menu, int index, const char *text)
{
    if (!menu || index < 0 || index >= menu->entry_no)
        return;
    MenuEntry *e = menu->entries[index];
    free(e->rtext);
    // Null removes the right text altogether, and the entry then needs less room in wLayoutMenu.
    e->rtext = text ? wstrdup(text) : nullptr;
    syncBrother(has(menu, MENU_BROTHER) ? menu->brother : menu);
}

void wDestroyMenu(Menu *menu, bool recursive)
{
    if (!menu)
        return;
    // The hook runs first, while the menu, its entries and its windows are still whole.
    if (menu->on_destroy)
        menu->on_destroy(menu);
    if (menu->timer)
        KVDeleteTimerHandler(menu->timer);
    ManagedScreen *scr = menu->screen;
    // The screen's own pointers are cleared, so that the next use finds null and not a freed menu.
    for (Menu **slot : {&scr->root_menu, &scr->workspace_menu, &scr->switch_menu, &scr->window_menu,
                        &scr->workspace_submenu})
        if (*slot == menu)
            *slot = nullptr;
    if (recursive) {
        for (int i = 0; i < menu->cascade_no; i++) {
            Menu *sub = menu->cascades[i];
            if (!sub)
                continue;
            // While a submenu is torn off its slot holds the brother. Destroying the primary takes
            // the brother along, so the primary is always the one to go for.
            if (has(sub, MENU_BROTHER))
                sub = sub->brother;
            if (!has(menu, MENU_BROTHER))
                wDestroyMenu(sub, true);
        }
    }
    // Entries, their array and the pixmap are freed once, by the primary. The brother holds copies
    // of the same pointers.
    if (!has(menu, MENU_BROTHER)) {
        for (int i = 0; i < menu->entry_no; i++) {
            MenuEntry *e = menu->entries[i];
            free(e->text);
            free(e->rtext);
            if (e->free_cdata && e->clientdata)
                e->free_cdata(e->clientdata);
            wdelete(e);
        }
        free(menu->entries);
        if (menu->menu_texture_data)
            XFreePixmap(dpy, menu->menu_texture_data);
    }
    free(menu->cascades);
    std::vector<Menu *> &all = allMenus();
    all.erase(std::remove(all.begin(), all.end(), menu), all.end());
    /* Menus whose parent this was forget it. */
    for (Menu *m : all)
        if (m->parent == menu)
            m->parent = nullptr;
    wCoreDestroy(menu->menu);
    wFrameWindowDestroy(menu->frame);
    // The brother is noted before the record is freed. Both links are cut so that neither record
    // can reach the other once it is gone.
    Menu *brother = has(menu, MENU_BROTHER) ? nullptr : menu->brother;
    if (menu->brother)
        menu->brother->brother = nullptr;
    wdelete(menu);
    if (brother) {
        // The entries are freed by now, so the brother must not see them while it is destroyed in
        // turn.
        brother->entries = nullptr;
        brother->entry_no = 0;
        wDestroyMenu(brother, false);
    }
}

/* ---- layout and painting ---- */

void wLayoutMenu(Menu *menu)
{
    if (!menu)
        return;
    ManagedScreen *scr = menu->screen;
    // The measures come from the primary whichever copy is given, and both copies get the same
    // size.
    Menu *primary = has(menu, MENU_BROTHER) && menu->brother ? menu->brother : menu;
    ManagedFont *font = entryFont(scr);
    int fontHeight = font ? font->height : 0;
    // Three of the six extra pixels lie above the text, which paintEntry draws at font->y + 3.
    int entryHeight = fontHeight + 6;

    int titleW = 0;
    if (has(primary, MENU_TITLED) && primary->frame->title) {
        ManagedFont *tf =
            scr->menu_title_font && scr->menu_title_font->font_set ? scr->menu_title_font : nullptr;
        // The title gets one and a half times its height as extra room: 33 pixels for a title bar
        // of 22.
        titleW = textWidth(tf, primary->frame->title) + primary->frame->top_width * 3 / 2;
        if (has(primary, MENU_TORN_OFF) ||
            (primary->brother && has(primary->brother, MENU_TORN_OFF)))
            titleW += 8;
    }
    int textPart = 0, rightPart = 0;
    for (int i = 0; i < primary->entry_no; i++) {
        MenuEntry *e = primary->entries[i];
        // paintEntry starts the text at 19 with an indicator and at 5 without, so the allowances
        // of 24 and 12 leave 5 and 7 pixels behind it.
        int tw = textWidth(font, e->text) + ((e->flags & MENU_ENTRY_INDICATOR) ? 24 : 12);
        int rw;
        // The right column holds the right text, or a square for the submenu arrow, or just a
        // margin of 4.
        if (e->rtext)
            rw = textWidth(font, e->rtext) + 5;
        else if (e->cascade >= 0)
            rw = entryHeight;
        else
            rw = 4;
        // The two columns are measured apart. Texts of 80 and 50 with right parts of 4 and 40 make
        // 80 + 40 = 120, so no right text runs into another entry's column.
        textPart = std::max(textPart, tw);
        rightPart = std::max(rightPart, rw);
    }
    int width = std::max(textPart + rightPart, titleW);
    if (width < 1)
        width = 1;

    Texture *tex = scr->menu_item_texture;
    // The old pixmap is freed here once for both copies; the loop below then gives the brother the
    // new value, or None.
    if (primary->menu_texture_data) {
        XFreePixmap(dpy, primary->menu_texture_data);
        primary->menu_texture_data = None;
    }
    // A solid texture needs no pixmap. paintEntry takes the missing pixmap as the sign to draw on
    // a plain background.
    if (tex && !(tex->type == WTEX_SOLID) && width > 0 && entryHeight > 0)
        primary->menu_texture_data = wRenderTexturePixmap(scr, width, entryHeight, tex, WREL_ENTRY);

    for (Menu *m : {primary, primary->brother}) {
        if (!m)
            continue;
        m->entry_height = (int16_t)entryHeight;
        m->menu_texture_data = primary->menu_texture_data;
        int h = entriesHeight(m);
        wFrameWindowResize(m->frame, width, m->frame->top_width + h);
        // X refuses windows of height zero, so an empty menu keeps a height of 1 and is unmapped
        // just below.
        wCoreConfigure(m->menu, 0, m->frame->top_width, width, std::max(h, 1));
        if (h > 0)
            XMapWindow(dpy, m->menu->window);
        else
            XUnmapWindow(dpy, m->menu->window);
        // The pixmap is one entry high, and X repeats a background pixmap down the window, so
        // every row gets the same picture.
        if (m->menu_texture_data)
            XSetWindowBackgroundPixmap(dpy, m->menu->window, m->menu_texture_data);
        else if (tex)
            XSetWindowBackground(dpy, m->menu->window, tex->color.pixel);
        else
            XSetWindowBackground(dpy, m->menu->window, scr->white_pixel);
        // Set before the painting below, because paintEntry draws nothing without it.
        m->flags |= MENU_REALIZED;
        if (has(m, MENU_MAPPED)) {
            // A new background does not show until the window is cleared.
            XClearWindow(dpy, m->menu->window);
            paintMenu(m);
        }
    }
}

namespace {

void paintEntry(Menu *menu, int index, bool selected)
{
    ManagedScreen *scr = menu->screen;
    // Without a layout the entry height may be out of date, and the row would land in the wrong
    // place.
    if (index < 0 || index >= menu->entry_no || !has(menu, MENU_REALIZED))
        return;
    MenuEntry *entry = menu->entries[index];
    Window win = menu->menu->window;
    int h = menu->entry_height, w = menuWidth(menu), y = index * h;
    Texture *tex = scr->menu_item_texture;
    bool solid = !menu->menu_texture_data;
    Texture *bevel = tex && tex->type == WTEX_SOLID ? tex : nullptr;
    if (selected) {
        XSetForeground(dpy, scr->select_gc, scr->select_pixel);
        XFillRectangle(dpy, win, scr->select_gc, 1, y + 1, (unsigned)std::max(w - 2, 1),
                       (unsigned)std::max(h - 3, 1));
    } else if (solid) {
        XClearArea(dpy, win, 0, y + 1, (unsigned)std::max(w - 1, 1), (unsigned)std::max(h - 3, 1),
                   False);
    } else {
        // Over a pixmap the whole row is cleared, so that the background picture comes back with
        // its edges.
        XClearArea(dpy, win, 0, y, (unsigned)w, (unsigned)h, False);
    }
    // Light lines at the top and left with dim and dark ones at the bottom and right make the row
    // look raised. Only solid textures are drawn this way.
    if (bevel && bevel->light_gc) {
        XDrawLine(dpy, win, bevel->light_gc, 0, y, w - 1, y);
        XDrawLine(dpy, win, bevel->light_gc, 0, y, 0, y + h - 2);
        XDrawLine(dpy, win, bevel->dark_gc, 0, y + h - 1, w - 1, y + h - 1);
        XDrawLine(dpy, win, bevel->dim_gc, 1, y + h - 2, w - 1, y + h - 2);
        XDrawLine(dpy, win, bevel->dim_gc, w - 1, y + 1, w - 1, y + h - 2);
    }

    bool enabled = (entry->flags & MENU_ENTRY_ENABLED) != 0;
    GC gc = scr->menu_entry_gc;
    if (selected) {
        // The same GC has just filled the bar, so its foreground must change, or the text would be
        // drawn in the bar's own colour.
        XSetForeground(dpy, scr->select_gc, enabled ? scr->select_text_pixel : scr->dtext_pixel);
        gc = scr->select_gc;
    } else if (!enabled) {
        gc = scr->disabled_gc;
    }
    ManagedFont *font = entryFont(scr);
    int x = (entry->flags & MENU_ENTRY_INDICATOR) ? 19 : 5;
    if (font && entry->text)
        XmbDrawString(dpy, win, font->font_set, gc, x, y + font->y + 3, entry->text,
                      (int)strlen(entry->text));

    // The arrow is a triangle pointing right: in a row 150 wide and 20 high its tip is at (144, 9)
    // and its back runs from 6 to 12 at x 138.
    if (entry->cascade >= 0 && bevel && bevel->light_gc) {
        XDrawLine(dpy, win, bevel->dim_gc, w - 11, y + 6, w - 6, y + h / 2 - 1);
        XDrawLine(dpy, win, bevel->light_gc, w - 11, y + h - 8, w - 6, y + h / 2 - 1);
        XDrawLine(dpy, win, bevel->dark_gc, w - 12, y + 6, w - 12, y + h - 8);
    } else if (entry->cascade >= 0) {
        XDrawLine(dpy, win, gc, w - 11, y + 6, w - 6, y + h / 2 - 1);
        XDrawLine(dpy, win, gc, w - 11, y + h - 8, w - 6, y + h / 2 - 1);
        XDrawLine(dpy, win, gc, w - 12, y + 6, w - 12, y + h - 8);
    }

    if ((entry->flags & MENU_ENTRY_INDICATOR) && (entry->flags & MENU_ENTRY_INDICATOR_ON)) {
        // The kind is packed into the flags. Kinds from 5 up have no picture and draw nothing.
        int kind = (int)((entry->flags & MENU_ENTRY_KIND_MASK) >> MENU_ENTRY_KIND_SHIFT);
        ManagedPixmap *ind = kind < 5 ? scr->menu_indicators[kind] : nullptr;
        if (ind && ind->image) {
            int iy = y + (h - ind->height) / 2;
            GC igc = scr->draw_gc;
            XSetForeground(dpy, igc, selected ? scr->black_pixel : scr->mtext_pixel);
            // The clip mask gives the filled rectangle the shape of the indicator; without a mask
            // the image itself serves as one.
            XSetClipMask(dpy, igc, ind->mask ? ind->mask : ind->image);
            XSetClipOrigin(dpy, igc, 5, iy);
            XFillRectangle(dpy, win, igc, 5, iy, (unsigned)ind->width, (unsigned)ind->height);
            // draw_gc is shared by the screen, so later drawing would be cut to this shape if the
            // clip stayed.
            XSetClipMask(dpy, igc, None);
            XSetClipOrigin(dpy, igc, 0, 0);
        }
    }
    // Right text ends 6 pixels before the edge. An entry with a submenu does not show it, since
    // the arrow is drawn there.
    if (entry->rtext && entry->cascade < 0 && font) {
        int rw = textWidth(font, entry->rtext);
        XmbDrawString(dpy, win, font->font_set, gc, w - rw - 6, y + font->y + 3, entry->rtext,
                      (int)strlen(entry->rtext));
    }
}

} // namespace

/* ---- showing and hiding ---- */

int wMenuWidth(Menu *menu)
{
    return menu ? menuWidth(menu) : 0;
}

int wMenuHeight(Menu *menu)
{
    // The border is not included; callers that compare with the screen edges add 2.
    return menu ? titleHeight(menu) + entriesHeight(menu) : 0;
}

void wMoveMenu(Menu *menu, int x, int y, bool submenus)
{
    // The distance is taken before the new place is stored, as the submenu is moved by it and not
    // to a fixed spot. A torn-off submenu stays where it is.
    int dx = x - menu->frame_x, dy = y - menu->frame_y;
    menu->frame_x = x;
    menu->frame_y = y;
    XMoveWindow(dpy, menu->frame->core->window, x, y);
    if (!submenus)
        return;
    Menu *sub = submenuOf(menu, menu->selected_entry);
    if (sub && sub != menu && has(sub, MENU_MAPPED) && !has(sub, MENU_TORN_OFF))
        wMoveMenu(sub, sub->frame_x + dx, sub->frame_y + dy, true);
}

void wShowMenuAt(Menu *menu, int x, int y, bool keyboard)
{
    if (!menu)
        return;
    ManagedScreen *scr = menu->screen;
    // The layout comes first, because the clamping below needs the final width and height.
    realize(menu);
    if (wPreferences.wrap_menus) {
        int w = wMenuWidth(menu) + 2, h = wMenuHeight(menu) + 2;
        if (x + w > scr->scr_width)
            x = scr->scr_width - w;
        if (y + h > scr->scr_height)
            y = scr->scr_height - h;
        x = std::max(0, x);
        y = std::max(0, y);
    }
    mapAt(menu, x, y);
    // With keyboard set the call returns only when the traversal has ended, and by then the menu
    // may be hidden or an entry may have run.
    if (keyboard)
        keyboardTraversal(menu);
}

void wShowMenu(Menu *menu)
{
    if (!menu)
        return;
    realize(menu);
    mapAt(menu, menu->frame_x, menu->frame_y);
}

void wHideMenu(Menu *menu)
{
    if (!menu)
        return;
    // Must come before MENU_TORN_OFF is cleared, which is what tells that the button is showing.
    if (has(menu, MENU_TORN_OFF) && has(menu, MENU_TITLED))
        wFrameWindowHideButton(menu->frame, WFF_RIGHT_BUTTON);
    bool wasMapped = has(menu, MENU_MAPPED);
    unmapOnly(menu);
    // Hiding ends the torn-off state, so the menu opens as an ordinary one the next time.
    menu->flags &= ~(MENU_TORN_OFF | MENU_OPENS_LEFT);
    // All slots are looked at and not just the selected one, so no open submenu is left behind.
    // Torn-off submenus live on.
    for (int i = 0; i < menu->cascade_no; i++) {
        Menu *sub = menu->cascades[i];
        if (sub && sub != menu && has(sub, MENU_MAPPED) && !has(sub, MENU_TORN_OFF))
            wHideMenu(sub);
    }
    // Set directly, without wSelectMenuEntry, since there is nothing left on the screen to
    // repaint.
    menu->selected_entry = -1;
    if (menu->timer) {
        KVDeleteTimerHandler(menu->timer);
        menu->timer = nullptr;
    }
    // Only a menu that was really on the screen goes back to the place it had before scrolling.
    if (wasMapped)
        returnHome(menu);
}

void wSelectMenuEntry(Menu *menu, int index)
{
    if (!menu)
        return;
    // An index past the end deselects, just like -1.
    if (index >= menu->entry_no)
        index = -1;
    int old = menu->selected_entry;
    if (old >= 0 && old < menu->entry_no) {
        // The old selection is always undone first, even when the same entry is chosen again, so
        // its submenu closes and opens anew.
        Menu *sub = submenuOf(menu, old);
        if (sub && sub != menu && has(sub, MENU_MAPPED) && !has(sub, MENU_TORN_OFF))
            wHideMenu(sub);
        menu->selected_entry = -1;
        if (has(menu, MENU_MAPPED))
            paintEntry(menu, old, false);
    }
    menu->selected_entry = (int16_t)index;
    if (index < 0)
        return;
    MenuEntry *entry = menu->entries[index];
    Menu *sub = submenuOf(menu, index);
    // A disabled entry can be selected and is highlighted, but its submenu does not open and its
    // callback is not called.
    if ((entry->flags & MENU_ENTRY_ENABLED) && sub && sub != menu) {
        // Here the callback prepares the submenu just before it opens, for instance by filling it.
        // It is left out while the submenu is torn off.
        if (!has(sub, MENU_TORN_OFF) && entry->callback)
            entry->callback(menu, entry);
        sub = submenuOf(menu, index); /* the callback may have changed it */
        if (sub && sub != menu && !has(sub, MENU_MAPPED)) {
            // placeSubmenu needs the width and title height of the submenu, so it is laid out
            // first.
            realize(sub);
            int x, y;
            placeSubmenu(menu, index, sub, &x, &y);
            mapAt(sub, x, y);
            // The parent link made here is what closeChain, chainTop and tearing off follow
            // upwards.
            sub->parent = menu;
        }
    }
    if (has(menu, MENU_MAPPED))
        paintEntry(menu, index, true);
}

void wRefreshMenu(Menu *menu, int flags)
{
    if (!menu)
        return;
    std::vector<Menu *> seen;
    std::vector<Menu *> todo = {menu};
    while (!todo.empty()) {
        Menu *m = todo.back();
        todo.pop_back();
        // Brothers point to each other and a submenu may be reached by several ways, so each menu
        // is handled once and the walk comes to an end.
        if (!m || std::find(seen.begin(), seen.end(), m) != seen.end())
            continue;
        seen.push_back(m);
        if (flags & (MF_SIZE | MF_LAYOUT))
            m->flags &= ~MENU_REALIZED;
        if (has(m, MENU_TITLED) && m->frame) {
            if (flags & (MF_LAYOUT | MF_TITLE))
                wFrameWindowUpdateParts(m->frame,
                                        WFF_SINGLE_STATE | WFF_TITLEBAR | WFF_RIGHT_BUTTON);
            wFrameWindowPaint(m->frame);
        }
        todo.push_back(m->brother);
        for (int i = 0; i < m->cascade_no; i++)
            todo.push_back(m->cascades[i]);
    }
    // The layout waits until all flags are cleared. Brothers are skipped, as wLayoutMenu does both
    // copies from the primary.
    for (Menu *m : seen)
        if (!has(m, MENU_BROTHER) || !m->brother)
            wLayoutMenu(m);
}

void wRefreshMenus(ManagedScreen *scr, unsigned flags)
{
    // Each changed look is turned into the parts of a menu it affects: a new title font, for
    // example, needs both a new layout and a new title bar.
    int mf = 0;
    if (flags & WREFRESH_MENU_FONT)
        mf |= MF_SIZE;
    if (flags & WREFRESH_MENU_TITLE_FONT)
        mf |= MF_LAYOUT | MF_TITLE;
    if (flags & WREFRESH_MENU_TEXTURE)
        mf |= MF_SIZE | MF_TITLE;
    std::vector<Menu *> menus = allMenus();
    for (Menu *m : menus)
        if (m->screen == scr && !has(m, MENU_BROTHER) &&
            std::find(allMenus().begin(), allMenus().end(), m) != allMenus().end())
            wRefreshMenu(m, mf);
}

Window wMenuWindow(Menu *menu)
{
    return menu && has(menu, MENU_MAPPED) ? menu->menu->window : None;
}

Menu *wMenuUnderPointer(ManagedScreen *scr)
{
    Window r, c;
    int px, py, wx, wy;
    unsigned mask;
    // The query gives the child of the root window under the pointer, which is None over the bare
    // root. That child is compared with the frame windows, so the title counts as part of the
    // menu.
    if (!XQueryPointer(dpy, scr->root_win, &r, &c, &px, &py, &wx, &wy, &mask) || c == None)
        return nullptr;
    for (Menu *m : allMenus())
        if (m->screen == scr && has(m, MENU_MAPPED) && m->frame->core->window == c)
            return m;
    return nullptr;
}

void wMenuScroll(Menu *menu, XEvent *event)
{
    // A running timer means that the menu is scrolling already, and further motions must not add
    // steps.
    if (!menu || !wPreferences.scrollable_menus || menu->timer)
        return;
    int px = event->xmotion.x_root, py = event->xmotion.y_root;
    int dx, dy;
    scrollNeed(menu, px, py, &dx, &dy);
    if (!dx && !dy)
        return;
    // The first step is made at once; scrollTick then starts the timer for the next ones.
    scrollTick(menu);
}

void wCloseMenus(ManagedScreen *scr)
{
    std::vector<Menu *> menus = allMenus();
    // Only the tops of open chains are hidden here, since wHideMenu takes their submenus along.
    for (Menu *m : menus)
        if (m->screen == scr && has(m, MENU_MAPPED) && !has(m, MENU_TORN_OFF) &&
            (!m->parent || !has(m->parent, MENU_MAPPED)))
            wHideMenu(m);
}

/* ---- tearing off ---- */

void wTearOffMenu(Menu *menu)
{
    if (!menu || has(menu, MENU_TORN_OFF) || has(menu, MENU_BROTHER))
        return;
    menu->flags |= MENU_TORN_OFF;
    if (has(menu, MENU_TITLED))
        wFrameWindowShowButton(menu->frame, WFF_RIGHT_BUTTON);
    // The brother takes the slot in the parent, so the same entry can open the submenu again while
    // the torn-off one stays up. The parent link is kept, because wCloseTornMenu needs it to undo
    // the exchange.
    if (Menu *parent = menu->parent) {
        for (int i = 0; i < parent->cascade_no; i++)
            if (parent->cascades[i] == menu && menu->brother)
                parent->cascades[i] = menu->brother;
        // The parent's selected entry now leads to the brother, which is not open, so the
        // highlight is taken away.
        if (submenuOf(parent, parent->selected_entry) == menu->brother)
            wSelectMenuEntry(parent, -1);
    }
    int level = has(menu, MENU_LOWERED) ? WMNormalLevel : WMTopLevel;
    if (menu->frame->core->stacking->window_level != level)
        wChangeStackingLevel(menu->frame->core, level);
    // From now on the menu belongs where it is dragged, and must not jump back to a place noted
    // before scrolling.
    menu->has_home = false;
}

void wCloseTornMenu(Menu *menu)
{
    if (!menu)
        return;
    // Undoes the exchange of wTearOffMenu: the slot gets the primary back, the brother is closed
    // if it is open, and the level returns to that of a submenu. A menu without a parent is simply
    // hidden.
    if (Menu *parent = menu->parent) {
        for (int i = 0; i < parent->cascade_no; i++)
            if (parent->cascades[i] == menu->brother && menu->brother)
                parent->cascades[i] = menu;
        if (menu->brother && has(menu->brother, MENU_MAPPED))
            wHideMenu(menu->brother);
        int level = has(menu, MENU_LOWERED) ? WMNormalLevel : WMMenuLevel;
        if (menu->frame->core->stacking->window_level != level)
            wChangeStackingLevel(menu->frame->core, level);
    }
    wHideMenu(menu);
}

/* ---- editing in place ---- */

void wEditMenuEntry(Menu *menu, int index)
{
    if (!menu || index < 0 || index >= menu->entry_no || menu->editing)
        return;
    ManagedScreen *scr = menu->screen;
    MenuEntry *entry = menu->entries[index];
    int y = index * menu->entry_height, w = menuWidth(menu);
    // The text field covers the row of the entry and is a child of the entry window, so it moves
    // along with the menu.
    WTextInput *text =
        wTextCreate(menu->menu, 1, y, std::max(w - 2, 1), std::max(menu->entry_height - 1, 1));
    if (!text)
        return;
    wTextPutText(text, entry->text);
    wTextSetSelection(text, 0, -1);
    XMapRaised(dpy, text->core->window);
    XSetInputFocus(dpy, text->core->window, RevertToNone, CurrentTime);
    /* The focus goes back to the window that had it. */
    auto refocus = [scr]() { wSetFocusTo(scr, scr->focused_window); };
    if (XGrabKeyboard(dpy, text->core->window, True, GrabModeAsync, GrabModeAsync, CurrentTime) !=
        GrabSuccess) {
        wwarning("%s", _("could not grab keyboard"));
        wTextDestroy(text);
        refocus();
        return;
    }
    // While this is set menuMouseDown ignores presses and a second edit is refused.
    menu->editing = true;
    XEvent ev;
    while (!(text->flags & WTEXT_DONE)) {
        KVNextEvent(dpy, &ev);
        // A press elsewhere ends the edit without WTEXT_DONE, so the typed text is dropped. The
        // press goes back to the queue and acts as usual.
        if (ev.type == ButtonPress && ev.xbutton.window != text->core->window) {
            XPutBackEvent(dpy, &ev);
            break;
        }
        if (ev.type == KeyPress || ev.type == KeyRelease) {
            // The grab still lets key events be reported to another window of this program, so
            // they are addressed to the text field here.
            ev.xkey.window = text->core->window;
            wTextHandleEvent(text, &ev);
            continue;
        }
        if (!wTextHandleEvent(text, &ev) && !has(menu, MENU_MAPPED))
            break;
    }
    XUngrabKeyboard(dpy, CurrentTime);
    // The text has to be fetched before the field is destroyed. Null means that the edit was given
    // up and the entry stays as it was.
    char *result = (text->flags & WTEXT_DONE) ? wTextGetText(text) : nullptr;
    wTextDestroy(text);
    menu->editing = false;
    refocus();
    // An unchanged text counts as no edit, and on_edit is not called.
    if (result && strcmp(result, entry->text) != 0) {
        wMenuEntrySetText(menu, index, result);
        // Changing the text has cleared MENU_REALIZED, and the final paintEntry would draw nothing
        // without a new layout.
        realize(menu);
        if (menu->on_edit)
            menu->on_edit(menu, entry);
    }
    free(result);
    paintEntry(menu, index, index == menu->selected_entry);
}

/* ---- the state domain ---- */

void wSaveMenusState(ManagedScreen *scr)
{
    if (!scr)
        return;
    proplist_t menus = PLMakeDictionaryFromEntries(nullptr, nullptr);
    bool any = false;
    for (int i = 0; i < 3; i++) {
        Menu *m = *stateSlot(scr, i);
        // Only menus both torn off and on the screen are worth restoring; menus merely open at the
        // time are not kept.
        if (!m || !has(m, MENU_TORN_OFF) || !has(m, MENU_MAPPED))
            continue;
        char buf[64];
        snprintf(buf, sizeof buf, "%i,%i", m->frame_x, m->frame_y);
        proplist_t key = PLMakeString(stateKeys[i]);
        proplist_t value = PLMakeString(buf);
        PLInsertDictionaryEntry(menus, key, value);
        PLRelease(key);
        PLRelease(value);
        any = true;
    }
    /* The state dictionary being built for the save (wScreenSaveState)
     * gets the entry; the file is written with the rest. */
    proplist_t menusKey = PLMakeString("Menus");
    if (scr->session_state && PLIsDictionary(scr->session_state)) {
        // The old entry goes even when there is nothing to save, so that menus closed since the
        // last save do not come back.
        PLRemoveDictionaryEntry(scr->session_state, menusKey);
        if (any)
            PLInsertDictionaryEntry(scr->session_state, menusKey, menus);
    }
    PLRelease(menusKey);
    PLRelease(menus);
}

static bool readPosition(proplist_t value, int *x, int *y)
{
    if (!value || !PLIsString(value))
        return false;
    /* Positions beyond any screen are refused before they could wrap. */
    const char *text = PLGetString(value);
    char *end = nullptr;
    // strtol sets errno only on failure, so an older value must be cleared before it is tested.
    errno = 0;
    long px = strtol(text, &end, 10);
    // The first number must be followed at once by a comma and the second by the end of the text:
    // "120,45" is taken, while "120", "120,", and "120,45x" are refused.
    if (end == text || *end != ',' || errno == ERANGE || px < -32768 || px > 32767)
        return false;
    const char *second = end + 1;
    long py = strtol(second, &end, 10);
    if (end == second || *end || errno == ERANGE || py < -32768 || py > 32767)
        return false;
    *x = (int)px, *y = (int)py;
    return true;
}

void wRestoreMenusState(ManagedScreen *scr)
{
    if (!scr)
        return;
    if (!scr->session_state)
        return;
    // The menus dictionary is part of this state, so the state is held until the loop below has
    // opened everything.
    proplist_t state = PLRetain(scr->session_state);
    proplist_t key = PLMakeString("Menus");
    proplist_t menus = PLIsDictionary(state) ? PLGetDictionaryEntry(state, key) : nullptr;
    PLRelease(key);
    if (!menus || !PLIsDictionary(menus)) {
        PLRelease(state);
        return;
    }
    for (int i = 0; i < 3; i++) {
        proplist_t k = PLMakeString(stateKeys[i]);
        proplist_t value = PLGetDictionaryEntry(menus, k);
        PLRelease(k);
        if (!value)
            continue;
        int x, y;
        // A bad position costs only its own menu; the others are still restored.
        if (!readPosition(value, &x, &y)) {
            wwarning(_("bad value in menus state info:%s"), "Position");
            continue;
        }
        Menu *menu = nullptr;
        if (i == 0) {
            menu = wOpenRootMenu(scr, x, y, false);
        } else if (i == 1) {
            menu = wOpenWindowListMenu(scr, x, y, false);
        } else {
            // Without a workspace menu the root menu is opened far off the screen and hidden at
            // once, and the slot is then read again. It may still be null, and the menu is then
            // skipped.
            if (!scr->workspace_menu) {
                if (Menu *root = wOpenRootMenu(scr, -10000, -10000, false))
                    wHideMenu(root);
            }
            menu = scr->workspace_menu;
            if (menu) {
                realize(menu);
                wShowMenu(menu);
            }
        }
        if (!menu)
            continue;
        int w = wMenuWidth(menu), h = wMenuHeight(menu);
        // A menu wholly off to the left comes to 0 and one beyond the right edge is set against
        // it: with width 150 on a screen of 1000, -200 gives 0 and 1200 gives 848, while -100
        // stays as it is.
        if (x < -(w + 2))
            x = 0;
        else if (x > scr->scr_width)
            x = scr->scr_width - (w + 2);
        // Any y above the screen becomes 0, which keeps the title within reach for dragging.
        if (y < 0)
            y = 0;
        else if (y > scr->scr_height)
            y = scr->scr_height - (h + 2);
        wMoveMenu(menu, x, y, true);
        // Tearing off makes the menu stay up like the one that was saved, and shows its close
        // button if it has a title.
        wTearOffMenu(menu);
        if (!has(menu, MENU_MAPPED))
            wShowMenu(menu);
    }
    PLRelease(state);
}
