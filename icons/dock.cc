/* The dock and the clips: their record, the main icons, the cells of
 * docked icons, icons coming in, moving, changing dock and leaving, the
 * clip's workspace switching, its drawing and name balloon, and the state
 * domain's dictionaries of both. */
#include "icons/dock.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include <X11/Xutil.h>

#include "client/netwm.h"
#include "client/stacking.h"
#include "client/window.h"
#include "config/font.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/command.h"
#include "core/globals.h"
#include "icons/application.h"
#include "icons/icon.h"
#include "menus/menu.h"
#include "menus/workspace.h"
#include "panels/panels.h"
#include "toolkit/util/wutil.h"

namespace {

// Cells, offsets and limits below all rest on this one size, so a preference of zero or less falls
// back to 64. It is also a divisor in wDockNew, wDockSnapCell and wClipFindSlot, which must never
// see zero.
int iconSize()
{
    return wPreferences.icon_size > 0 ? wPreferences.icon_size : 64;
}

bool clipsDisabled()
{
    return (wPreferences.flags & WPREF_NOCLIP) != 0;
}

// A lowered dock shares the level of ordinary windows and can be covered by them; otherwise its
// icons get the dock level. Code that changes dock->lowered has to apply this level again to the
// icons, as wDockToggleFloating does.
int dockLevel(Dock *dock)
{
    return dock->lowered ? WMNormalLevel : WMDockLevel;
}

// Null for an empty slot as well as for an icon without its window part, so loops over icon_array
// can pass a slot straight in and test only the result.
CoreWindow *coreOf(AppIcon *aicon)
{
    return aicon && aicon->icon ? aicon->icon->core : nullptr;
}

/* Puts an icon at the top of a level: a new one goes straight into the
 * stacking list there, which saves the server a restack or two per icon
 * while a dock of many is rebuilt. */
void stackOnTop(CoreWindow *core, int level)
{
    if (!core || !core->stacking)
        return;
    // The level is written directly only while the window is not yet in the stacking list, because
    // wAddToStackList then files it under that level. A window already listed has to go through
    // wChangeStackingLevel instead.
    if (!wIsInStackList(core)) {
        core->stacking->window_level = (int16_t)level;
        wAddToStackList(core);
        return;
    }
    wChangeStackingLevel(core, level);
    wRaiseFrame(core);
}

/* The clip whose icons show now: the clip icon belongs to it. */
bool isShownClip(Dock *dock)
{
    return dock->type == WM_CLIP && dock->screen->clip_icon &&
           dock->screen->clip_icon->dock == dock;
}

// The clips share one clip icon, so a clip that is not the shown one must not repaint it: its own
// change of state would otherwise redraw another clip's icon. A dock has a main icon of its own
// and repaints it whenever there is a display.
void repaintMain(Dock *dock)
{
    AppIcon *main = dock->icon_array[0];
    if (!main || !dpy)
        return;
    if (dock->type == WM_CLIP) {
        if (isShownClip(dock))
            wClipRepaint(main);
    } else {
        wAppIconRepaint(main);
    }
}

void iconExpose(ObjDescriptor *desc, XEvent *)
{
    wAppIconRepaint(static_cast<AppIcon *>(desc->parent));
}

/* The clip icon has been shown: it may be drawn from now on. */
bool clipExposed = false;
// Non-null while a delayed first drawing is pending, so that several Expose events during start-up
// queue just one timer.
KVHandlerID clipDrawTimer = nullptr;

// Runs from the timer set in clipIconExpose. The handle is cleared first because the timer has
// fired, and clipExposed must be set before wClipRepaint, which returns without drawing while it
// is false.
void drawClipLater(void *data)
{
    clipDrawTimer = nullptr;
    clipExposed = true;
    wClipRepaint(static_cast<AppIcon *>(data));
}

void clipIconExpose(ObjDescriptor *desc, XEvent *)
{
    AppIcon *aicon = static_cast<AppIcon *>(desc->parent);
    /* Its name and number wait for the event loop while start-up manages
     * the windows: their font is made then, not while the desktop waits
     * for its windows. */
    if (aicon->icon->core->screen->flags &
        (SCREEN_STARTING_UP | SCREEN_PROCESSING_INITIAL_EVENTS)) {
        // A delay of 0 means the drawing happens once control is back in the event loop, not after
        // a fixed time.
        if (!clipDrawTimer)
            clipDrawTimer = KVAddTimerHandler(0, drawClipLater, aicon);
        return;
    }
    clipExposed = true;
    wClipRepaint(aicon);
}

/* The handlers of a docked icon; the clip's icons also follow the pointer
 * for auto-collapse. */
void installDockedHandlers(AppIcon *aicon, Dock *dock)
{
    CoreWindow *core = coreOf(aicon);
    if (!core)
        return;
    // The descriptor is what event dispatch goes by: parent is the pointer the handlers cast back
    // to AppIcon, so it must be set along with them. wDockTakeIcon swaps these handlers for the
    // running ones when the icon goes on living outside the dock.
    core->descriptor.parent_type = WCLASS_DOCKICON;
    core->descriptor.parent = aicon;
    core->descriptor.handle_mousedown = wDockIconMouseDown;
    bool clipIcon = aicon == dock->screen->clip_icon;
    core->descriptor.handle_expose = clipIcon ? clipIconExpose : iconExpose;
    if (dock->type == WM_CLIP) {
        core->descriptor.handle_enternotify = wClipIconEnter;
        core->descriptor.handle_leavenotify = wClipIconLeave;
    } else {
        // An icon handed from a clip to a dock still carries the clip's enter and leave handlers,
        // so they are cleared here and not just left unset.
        core->descriptor.handle_enternotify = nullptr;
        core->descriptor.handle_leavenotify = nullptr;
    }
}

// The search starts at 1 because slot 0 is kept for the main icon. A full dock gives max_icons,
// which is not a valid index: callers must compare before they store.
int firstFreeSlot(Dock *dock)
{
    for (int i = 1; i < dock->max_icons; i++)
        if (!dock->icon_array[i])
            return i;
    return dock->max_icons;
}

// Gives -1 for an icon that is not in this dock and 0 for the main icon. Callers test for less
// than 1, which turns away both at once, so the main icon can't be moved, handed over or taken
// out.
int slotOf(Dock *dock, AppIcon *aicon)
{
    for (int i = 0; i < dock->max_icons; i++)
        if (dock->icon_array[i] == aicon)
            return i;
    return -1;
}

/* The icon of the nearest used slot before index, to stack under. */
AppIcon *previousIcon(Dock *dock, int index)
{
    for (int i = index - 1; i >= 0; i--)
        if (dock->icon_array[i])
            return dock->icon_array[i];
    return nullptr;
}

// An icon's root position is derived, never kept apart from its cell: with the dock at (100, 200)
// and 64 pixel icons, cell (1, -2) lands at (164, 72). Without a display or window only the
// recorded position changes.
void placeIcon(Dock *dock, AppIcon *aicon)
{
    int s = iconSize();
    int x = dock->x_pos + aicon->xindex * s, y = dock->y_pos + aicon->yindex * s;
    if (dpy && coreOf(aicon))
        wAppIconMoveTo(aicon, x, y);
    else
        aicon->x_pos = x, aicon->y_pos = y;
}

void restartCollapseTimer(Dock *dock);

// The handle is dropped first, since the timer has fired and must not be deleted later. The flags
// are tested again because auto-collapse may have been turned off, or the clip collapsed by hand,
// during the wait.
void collapseTimeout(void *data)
{
    Dock *dock = static_cast<Dock *>(data);
    dock->collapse_timer = nullptr;
    if (dock->auto_collapse && !dock->collapsed) {
        dock->collapsed = 1;
        wDockHideIcons(dock);
    }
}

// Deletes a pending timer before adding the next, so a dock has at most one and the second counts
// from the latest call. A lasting second timer would fire with its handle already overwritten.
void restartCollapseTimer(Dock *dock)
{
    if (dock->collapse_timer)
        KVDeleteTimerHandler(dock->collapse_timer);
    dock->collapse_timer = KVAddTimerHandler(1000, collapseTimeout, dock);
}

/* The launching command of an icon from its owner's WM_COMMAND, or null. */
char *ownerCommand(AppIcon *aicon)
{
    Window window = aicon->main_window;
    if (window == None && aicon->icon && aicon->icon->owner)
        window = aicon->icon->owner->client_win;
    if (window == None || !dpy)
        return nullptr;
    char **argv = nullptr;
    int argc = 0;
    char *line = nullptr;
    // An empty first word counts as no command, since there would be nothing to launch. The list
    // is released below whether or not a line was made from it.
    if (XGetCommand(dpy, window, &argv, &argc) && argc > 0 && argv && argv[0] && argv[0][0])
        line = wJoinWords(argv, argc);
    if (argv)
        XFreeStringList(argv);
    return line;
}

/* Asks for the command of an icon that has none. 1 with *command set (or
 * null for "no command"), 0 when the user cancelled. */
int askCommand(ManagedScreen *scr, const char *title, char **command)
{
    char *text = nullptr;
    *command = nullptr;
    if (wInputPanel(scr, title, _("Type the command used to launch the application"), &text) != 0)
        return 0;
    // An empty answer and "-" both mean "no command" and are freed here; otherwise the text itself
    // passes to the caller. Such an icon is saved with "-" as its command.
    if (text && text[0] && strcmp(text, "-") != 0)
        *command = text;
    else
        free(text);
    return 1;
}

// Walks up the stacking list from the main icon and looks for a viewable window whose outer
// rectangle, borders included, overlaps the icon's square. Touching edges don't count: for an icon
// at x 0 and 64 wide, a window starting at x 64 covers nothing. wDockRaiseOrLower picks its
// direction from this.
bool coversMainIcon(Dock *dock)
{
    CoreWindow *core = coreOf(dock->icon_array[0]);
    if (!core || !core->stacking || !dpy)
        return false;
    int s = iconSize();
    int mx = dock->icon_array[0]->x_pos, my = dock->icon_array[0]->y_pos;
    for (CoreWindow *above = core->stacking->above; above;
         above = above->stacking ? above->stacking->above : nullptr) {
        XWindowAttributes attr;
        if (!XGetWindowAttributes(dpy, above->window, &attr) || attr.map_state != IsViewable)
            continue;
        if (attr.x < mx + s && attr.x + attr.width + 2 * attr.border_width > mx &&
            attr.y < my + s && attr.y + attr.height + 2 * attr.border_width > my)
            return true;
    }
    return false;
}

// Makes a new icon on each call; wDockMainIcon is what keeps the clip's down to one per screen. It
// starts at the normal level, and wDockNew then moves it to the level of its dock. The clip begins
// in the top left corner, the dock's logo two pixels from the right edge.
AppIcon *makeMainIcon(ManagedScreen *scr, int type)
{
    int s = iconSize();
    AppIcon *aicon = wAppIconNewDocked(scr, nullptr, "Logo", type == WM_CLIP ? "KVClip" : "KVDock",
                                       type == WM_CLIP ? ICON_TILE_CLIP : ICON_TILE_NORMAL);
    if (!aicon)
        return nullptr;
    aicon->xindex = aicon->yindex = 0;
    aicon->docked = 1;
    CoreWindow *core = coreOf(aicon);
    if (type == WM_CLIP) {
        core->descriptor.parent_type = WCLASS_DOCKICON;
        core->descriptor.parent = aicon;
        core->descriptor.handle_expose = clipIconExpose;
        core->descriptor.handle_mousedown = wDockIconMouseDown;
        core->descriptor.handle_enternotify = wClipIconEnter;
        core->descriptor.handle_leavenotify = wClipIconLeave;
        wAppIconMoveTo(aicon, 0, 0);
    } else {
        core->descriptor.parent_type = WCLASS_DOCKICON;
        core->descriptor.parent = aicon;
        core->descriptor.handle_expose = iconExpose;
        core->descriptor.handle_mousedown = wDockIconMouseDown;
        wAppIconMoveTo(aicon, scr->scr_width - s - 2, 0);
    }
    stackOnTop(core, WMNormalLevel);
    XMapWindow(dpy, core->window);
    return aicon;
}

/* The six corner lines of the clip tile over a copy of the icon tile. */
void drawClipCorners(RImage *image, int s)
{
    // The measures scale with the icon: at 64 pixels a is 23, c is 24 and d is 40, so the upper
    // black line runs from (39, 0) to (63, 24). wClipRepaint uses the same s * 23 / 64 to start
    // the name clear of the lower corner.
    int a = s * 23 / 64, c = a + 1, d = s - c;
    RColor shade = {0x50, 0x50, 0x50, 0xff};
    RColor black = {0, 0, 0, 0xff};
    RDrawLineWithOperation(image, ROpSubtract, d, 0, s - 2, a - 1, &shade);
    RDrawLine(image, d - 1, 0, s - 1, c, &black);
    RDrawLineWithOperation(image, ROpAdd, d, 2, s - 3, a, &shade);
    RDrawLineWithOperation(image, ROpAdd, 2, d + 2, a - 2, s - 3, &shade);
    RDrawLine(image, 0, d - 1, c, s - 1, &black);
    RDrawLineWithOperation(image, ROpSubtract, 0, d - 2, c, s - 2, &shade);
}

/* ---- state: keys, values ---- */

struct StateKeys {
    proplist_t command, name, autolaunch, forced, buggy, position, dropcommand, applications,
        lowered, collapsed, autocollapse, autoattract, keepattracted, yes, no, dash;
};

// The strings are made on the first call and kept for the life of the process. k.command is the
// sign that they exist, so a key added here needs no test of its own. Callers borrow these
// references and don't release them.
const StateKeys &keys()
{
    static StateKeys k;
    if (!k.command) {
        k.command = PLMakeString("Command");
        k.name = PLMakeString("Name");
        k.autolaunch = PLMakeString("AutoLaunch");
        k.forced = PLMakeString("Forced");
        k.buggy = PLMakeString("BuggyApplication");
        k.position = PLMakeString("Position");
        k.dropcommand = PLMakeString("DropCommand");
        k.applications = PLMakeString("Applications");
        k.lowered = PLMakeString("Lowered");
        k.collapsed = PLMakeString("Collapsed");
        k.autocollapse = PLMakeString("AutoCollapse");
        k.autoattract = PLMakeString("AutoAttractIcons");
        k.keepattracted = PLMakeString("KeepAttracted");
        k.yes = PLMakeString("Yes");
        k.no = PLMakeString("No");
        k.dash = PLMakeString("-");
    }
    return k;
}

// Takes a null or non-dictionary value and answers null, so the restoring code can look up keys
// without checking first and treat a missing key and a wrong container alike.
proplist_t getEntry(proplist_t dict, proplist_t key)
{
    return dict && PLIsDictionary(dict) ? PLGetDictionaryEntry(dict, key) : nullptr;
}

bool isYes(proplist_t value)
{
    return value && PLIsString(value) && strcasecmp(PLGetString(value), "YES") == 0;
}

// Returns one of the shared strings without retaining it, so the result may go straight into a
// dictionary but must not be released by the caller.
proplist_t yesNo(bool on)
{
    return on ? keys().yes : keys().no;
}

/* Two whole numbers separated by a comma, each within [low, high]. */
bool parsePair(const char *text, long low, long high, int *first, int *second)
{
    if (!text)
        return false;
    char *end = nullptr;
    errno = 0;
    long a = strtol(text, &end, 10);
    if (errno || end == text || a < low || a > high)
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end != ',')
        return false;
    const char *rest = end + 1;
    errno = 0;
    long b = strtol(rest, &end, 10);
    if (errno || end == rest || b < low || b > high)
        return false;
    *first = (int)a;
    *second = (int)b;
    return true;
}

/* A saved position pair with the numbers cut to what an int holds: the
 * dock and clips are clamped on the screen afterwards. */
bool parsePosition(const char *text, int *x, int *y)
{
    if (!text)
        return false;
    char *end = nullptr;
    errno = 0;
    long long a = strtoll(text, &end, 10);
    if (end == text)
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end != ',')
        return false;
    const char *rest = end + 1;
    long long b = strtoll(rest, &end, 10);
    if (end == rest)
        return false;
    // strtoll stops at its own limits on overflow, so errno needs no test and the value is cut
    // here. Half the int range leaves room to add icon sizes later: "9999999999,10" gives
    // 1073741823 and 10.
    auto clampInt = [](long long v) {
        return (int)(v < INT_MIN / 2 ? INT_MIN / 2 : v > INT_MAX / 2 ? INT_MAX / 2 : v);
    };
    *x = clampInt(a);
    *y = clampInt(b);
    return true;
}

int clampTo(int v, int low, int high)
{
    // When the range is empty, as with a screen smaller than an icon, low wins, so an upper bound
    // below zero still gives position 0.
    if (high < low)
        high = low;
    return v < low ? low : v > high ? high : v;
}

/* The cell's root position lies on the screen as the snapping rule wants. */
bool cellOnScreen(Dock *dock, int column, int row)
{
    // With 64 pixel icons a cell may start as far left as -62, which leaves two pixel columns in
    // sight, and as far right as the last column of the screen. The sums use long because x_pos
    // and column * s may both be large.
    int s = iconSize();
    long x = (long)dock->x_pos + (long)column * s, y = (long)dock->y_pos + (long)row * s;
    return x >= 2 - s && x <= dock->screen->scr_width - 1 && y >= 2 - s &&
           y <= dock->screen->scr_height - 1;
}

// Builds one icon from its saved dictionary, or gives null when the entry has no usable command or
// name. Bad optional values only cause a warning and keep their default. The icon isn't stored in
// any slot yet: wDockRestoreState settles its cell, puts it in the array and sets its dock.
AppIcon *restoreIcon(ManagedScreen *scr, proplist_t info, int type, int index)
{
    const StateKeys &k = keys();
    if (!info || !PLIsDictionary(info))
        return nullptr;
    proplist_t cmd = getEntry(info, k.command);
    if (!cmd || !PLIsString(cmd))
        return nullptr;
    const char *command = PLGetString(cmd);
    // "-" is what wDockIconSaveState writes for an icon without a command, so such an entry does
    // not come back as a docked icon.
    if (!command || strcmp(command, "-") == 0)
        return nullptr;
    proplist_t name = getEntry(info, k.name);
    if (!name)
        return nullptr;
    char *instance = nullptr, *wclass = nullptr;
    wParseWindowName(name, &instance, &wclass, "dock");
    if (!instance && !wclass)
        return nullptr;

    AppIcon *aicon = wAppIconNewDocked(scr, command, instance, wclass, ICON_TILE_NORMAL);
    free(instance);
    free(wclass);
    if (!aicon)
        return nullptr;

    if (proplist_t value = getEntry(info, k.dropcommand)) {
        if (PLIsString(value))
            aicon->dnd_command = wstrdup(PLGetString(value));
        else
            wwarning(_("bad value in docked icon state info %s"), PLGetString(k.dropcommand));
    }
    // Each row pairs a key with a setter, since the targets are single fields of the icon that a
    // loop could not otherwise reach. A key that is absent leaves its field alone; a string other
    // than "Yes" in any case turns it off.
    struct {
        proplist_t key;
        void (*set)(AppIcon *, bool);
    } flags[] = {
        {k.autolaunch, [](AppIcon *a, bool on) { a->auto_launch = on; }},
        {k.forced, [](AppIcon *a, bool on) { a->forced = on; }},
        {k.buggy, [](AppIcon *a, bool on) { a->buggy_app = on; }},
    };
    for (auto &f : flags) {
        proplist_t value = getEntry(info, f.key);
        if (!value)
            continue;
        if (PLIsString(value))
            f.set(aicon, isYes(value));
        else
            wwarning(_("bad value in docked icon state info %s"), PLGetString(f.key));
    }

    // Without a usable position the icon goes in column 0 at the row equal to its slot number,
    // which for a dock is the plain top to bottom order.
    aicon->xindex = 0;
    aicon->yindex = (int16_t)index;
    if (proplist_t value = getEntry(info, k.position)) {
        int column = 0, row = 0;
        if (!PLIsString(value) ||
            !parsePair(PLGetString(value), SHRT_MIN, SHRT_MAX, &column, &row)) {
            wwarning(_("bad value in docked icon state info %s"), PLGetString(k.position));
        } else {
            if (type == WM_DOCK) {
                // A dock is one column wide, so a saved column is dropped. A negative row is only
                // reported here; settleCell then moves the icon to a free row when it isn't the
                // leading one.
                column = 0;
                if (row < 0)
                    wwarning(_("bad value in docked icon position %i,%i"), column, row);
            }
            aicon->xindex = (int16_t)column;
            aicon->yindex = (int16_t)row;
        }
    }
    aicon->running = 0;
    aicon->docked = 1;
    return aicon;
}

/* A restored icon whose cell is off the screen, on another icon, or (in
 * the dock) not a row below the logo gets the first cell free; false when
 * there is none. */
bool settleCell(Dock *dock, AppIcon *aicon, int slot)
{
    // Compares with the icons already placed, so of two saved icons claiming one cell the earlier
    // keeps it and the later is moved. The slot and the icon itself are left out of the
    // comparison.
    auto taken = [&](int column, int row) {
        for (int i = 0; i < dock->max_icons; i++) {
            AppIcon *other = dock->icon_array[i];
            if (other && i != slot && other != aicon && other->xindex == column &&
                other->yindex == row)
                return true;
        }
        return false;
    };
    int column = aicon->xindex, row = aicon->yindex;
    /* The dock's rows all fit on the screen once it is moved up far
     * enough, which its restoring does afterwards. */
    bool fits = !taken(column, row);
    // Row 0 of a dock and cell (0, 0) of a clip belong to the main icon. In a dock with 16 slots
    // the rows 1 to 15 are allowed, one for each slot after the first.
    if (dock->type == WM_DOCK)
        fits = fits && column == 0 && row >= 1 && row < dock->max_icons;
    else
        fits = fits && !(column == 0 && row == 0) && cellOnScreen(dock, column, row);
    if (fits)
        return true;
    if (dock->type == WM_DOCK) {
        for (int r = 1; r < dock->max_icons; r++)
            if (!taken(0, r)) {
                aicon->xindex = 0;
                aicon->yindex = (int16_t)r;
                return true;
            }
        return false;
    }
    int c, r;
    if (!wClipFindSlot(dock, &c, &r))
        return false;
    aicon->xindex = (int16_t)c;
    aicon->yindex = (int16_t)r;
    return true;
}

} // namespace

/* ---- shared rules ---- */

bool wDockIconMatches(AppIcon *aicon, const char *instance, const char *wclass)
{
    if (!aicon || (!aicon->wm_instance && !aicon->wm_class))
        return false;
    if (!instance && !wclass)
        return false;
    if (aicon->wm_instance && instance && strcmp(aicon->wm_instance, instance) != 0)
        return false;
    if (aicon->wm_class && wclass && strcmp(aicon->wm_class, wclass) != 0)
        return false;
    return true;
}

void wSlideWindow(Window window, int from_x, int from_y, int to_x, int to_y)
{
    if (!dpy || window == None)
        return;
    if (!wPreferences.disable_animations && (from_x != to_x || from_y != to_y)) {
        /* A few steps, slower as the speed option asks; the window
         * manager waits meanwhile, as it does for any animation. */
        int steps = 8 + 4 * clampTo(wPreferences.icon_slide_speed, 0, 4);
        for (int i = 1; i < steps; i++) {
            XMoveWindow(dpy, window, from_x + (to_x - from_x) * i / steps,
                        from_y + (to_y - from_y) * i / steps);
            XFlush(dpy);
            wusleep(4000);
        }
    }
    XMoveWindow(dpy, window, to_x, to_y);
    XFlush(dpy);
}

/* ---- the record ---- */

AppIcon *wDockMainIcon(ManagedScreen *scr, int type)
{
    if (!scr)
        return nullptr;
    // The clip icon is made on first need and then shared by every clip of the screen through
    // scr->clip_icon. Each call for a dock makes another logo, which the caller then owns.
    if (type == WM_CLIP) {
        if (!scr->clip_icon)
            scr->clip_icon = makeMainIcon(scr, WM_CLIP);
        return scr->clip_icon;
    }
    return makeMainIcon(scr, WM_DOCK);
}

// Creates the record around a main icon in slot 0 and takes its position from that icon. A new
// dock starts lowered, mapped and on the right, with a count of 1 because the main icon is
// counted. wDockRestoreState calls this first and then overwrites what was saved.
Dock *wDockNew(ManagedScreen *scr, int type)
{
    if (!scr)
        return nullptr;
    AppIcon *main = wDockMainIcon(scr, type);
    if (!main)
        return nullptr;
    Dock *dock = wnew<Dock>();
    dock->screen = scr;
    dock->type = type;
    // A dock has as many slots as whole icons fit the screen's height, for example 1080 / 64 = 16,
    // main icon included. The minimum of 1 keeps slot 0 present on a very low screen.
    dock->max_icons = type == WM_CLIP ? 32 : scr->scr_height / iconSize();
    if (dock->max_icons < 1)
        dock->max_icons = 1;
    dock->icon_array =
        static_cast<AppIcon **>(wmalloc(sizeof(AppIcon *) * (size_t)dock->max_icons));
    memset(dock->icon_array, 0, sizeof(AppIcon *) * (size_t)dock->max_icons);
    dock->x_pos = main->x_pos;
    dock->y_pos = main->y_pos;
    dock->icon_count = 1;
    dock->on_right_side = 1;
    dock->lowered = 1;
    dock->mapped = 1;
    dock->icon_array[0] = main;
    // The first clip made takes the shared icon; later clips leave it with the one that has it
    // until wClipSwitchWorkspace or wClipShowCurrent hands it on. For those the raising and moving
    // below are skipped as well, because the icon isn't theirs to place.
    if (type == WM_DOCK || !main->dock)
        main->dock = dock;
    if (type == WM_DOCK || main->dock == dock) {
        stackOnTop(coreOf(main), dockLevel(dock));
        wAppIconMoveTo(main, dock->x_pos, dock->y_pos);
    }
    dock->menu = wDockMakeMenu(scr, type);
    return dock;
}

void wDockFree(Dock *dock)
{
    if (!dock)
        return;
    ManagedScreen *scr = dock->screen;
    if (dock->collapse_timer) {
        KVDeleteTimerHandler(dock->collapse_timer);
        dock->collapse_timer = nullptr;
    }
    // Noted before the icons leave, because icons of a hidden or collapsed dock are unmapped and
    // the ones that live on have to be mapped again below.
    bool shown = dock->mapped && !dock->collapsed;
    // Slot 0 of a clip is the shared clip icon, which outlives any single clip, so the loop starts
    // after it. A dock's main icon is its own and is freed here.
    for (int i = dock->type == WM_CLIP ? 1 : 0; i < dock->max_icons; i++) {
        AppIcon *aicon = dock->icon_array[i];
        if (!aicon)
            continue;
        // Read before wDockTakeIcon, which frees the icon when no running application uses it.
        // Afterwards the pointer may only be compared, until the lookup shows that the application
        // still holds this very icon.
        Window leader = aicon->main_window;
        if (i == 0) {
            /* The logo stands for no application. */
            dock->icon_array[0] = nullptr;
            wAppIconFree(aicon);
            continue;
        }
        wDockTakeIcon(dock, aicon);
        Application *app = leader != None ? wAppLookup(leader) : nullptr;
        if (app && app->app_icon == aicon) {
            int x, y;
            // The icon of a running application stays on the desktop as an ordinary one: it gets a
            // free place and is lowered there, since its dock cell no longer exists.
            wFindIconSlot(scr, &x, &y);
            wLowerFrame(coreOf(aicon));
            wAppIconMoveTo(aicon, x, y);
            if (!shown)
                XMapWindow(dpy, coreOf(aicon)->window);
        }
    }
    if (wPreferences.auto_arrange_icons)
        wTidyIcons(scr, true);
    // Pointers to this record held by the screen are cleared before it is freed. Without that the
    // clip icon's handlers and repaint would go on reading a dead dock through clip_icon->dock.
    if (dock->type == WM_CLIP && scr->clip_icon && scr->clip_icon->dock == dock)
        scr->clip_icon->dock = nullptr;
    if (scr->last_dock == dock)
        scr->last_dock = nullptr;
    if (dock->menu && dock->type == WM_DOCK)
        wDestroyMenu(dock->menu, true);
    free(dock->icon_array);
    wdelete(dock);
}

/* ---- icons in and out ---- */

bool wDockPutIcon(Dock *dock, AppIcon *aicon, int column, int row)
{
    if (!dock || !aicon)
        return false;
    ManagedScreen *scr = dock->screen;
    if (!aicon->command) {
        aicon->command = ownerCommand(aicon);
        // The user is asked only when the window gives no command, and not for an icon a clip has
        // attracted without keeping it: wDockSaveState leaves such icons out, so they need nothing
        // to launch.
        if (!aicon->command &&
            !(aicon->attracted && dock->type == WM_CLIP && !dock->keep_attracted)) {
            /* A modal panel cannot be shown while the server is held at
             * start-up: the icon then comes without a command. */
            char *command = nullptr;
            if (scr->flags & SCREEN_STARTING_UP) {
                if (dock->type == WM_DOCK)
                    return false;
                // A clip accepts the icon even without an answer, but only as an attracted one,
                // drawn shadowed. force_paint is needed because the look changed while the picture
                // may already be drawn.
                aicon->attracted = 1;
                aicon->icon->shadowed = 1;
                aicon->icon->force_paint = 1;
            } else if (!askCommand(scr, _("Dock Icon"), &command)) {
                if (dock->type == WM_DOCK)
                    return false;
                aicon->attracted = 1;
                aicon->icon->shadowed = 1;
                aicon->icon->force_paint = 1;
            } else {
                aicon->command = command;
            }
        }
    }
    int index = firstFreeSlot(dock);
    wassert(index < dock->max_icons);
    if (index >= dock->max_icons)
        return false;
    dock->icon_array[index] = aicon;
    aicon->xindex = (int16_t)column;
    aicon->yindex = (int16_t)row;
    dock->icon_count++;
    aicon->docked = 1;
    aicon->running = 1;
    aicon->launching = 0;
    aicon->dock = dock;
    installDockedHandlers(aicon, dock);
    CoreWindow *core = coreOf(aicon);
    // The new icon goes directly under the one in the nearest used slot before it, so the stacking
    // order follows the slots. Without a previous icon it takes the dock's level by itself.
    if (AppIcon *prev = previousIcon(dock, index))
        wStackBelow(coreOf(prev), core);
    else
        wChangeStackingLevel(core, dockLevel(dock));
    placeIcon(dock, aicon);
    // A collapsed or hidden dock must not gain one visible icon. The new one is unmapped and comes
    // up with the others when wDockShowIcons runs with the dock uncollapsed.
    if (dock->collapsed || !dock->mapped)
        XUnmapWindow(dpy, core->window);
    else
        XMapWindow(dpy, core->window);
    wAppIconRepaint(aicon);
    if (wPreferences.auto_arrange_icons)
        wTidyIcons(scr, true);
    return true;
}

// Only changes the cell; slot, stacking and count stay as they are. The target is not checked for
// another icon, so callers need a free cell first. Icons not in this dock and the main icon are
// ignored.
void wDockMoveIcon(Dock *dock, AppIcon *aicon, int column, int row)
{
    if (!dock || !aicon)
        return;
    int index = slotOf(dock, aicon);
    if (index < 1)
        return;
    aicon->xindex = (int16_t)column;
    aicon->yindex = (int16_t)row;
    placeIcon(dock, aicon);
}

// Moves an icon from one dock to another without freeing it or its command, unlike wDockTakeIcon.
// Both slots are found before either array changes, so a full destination returns false with the
// icon still in its old slot.
bool wDockHandOver(Dock *src, Dock *dest, AppIcon *aicon, int column, int row)
{
    if (!src || !dest || !aicon)
        return false;
    // A dock wants a command to launch, so the user is asked when the window gives none.
    // Cancelling does not stop the transfer: the icon then goes over without one.
    if (dest->type == WM_DOCK && !aicon->command) {
        aicon->command = ownerCommand(aicon);
        char *command = nullptr;
        if (!aicon->command && askCommand(dest->screen, _("Dock Icon"), &command))
            aicon->command = command;
    }
    int from = slotOf(src, aicon);
    wassert(from < src->max_icons);
    if (from < 1)
        return false;
    int to = firstFreeSlot(dest);
    wassert(to < dest->max_icons);
    if (to >= dest->max_icons)
        return false;
    src->icon_array[from] = nullptr;
    src->icon_count--;
    dest->icon_array[to] = aicon;
    dest->icon_count++;
    aicon->dock = dest;
    if (aicon->icon && aicon->icon->selected)
        wIconToggleSelection(aicon->icon);
    installDockedHandlers(aicon, dest);
    // With a command, and in a place that keeps its icons, it stops being an attracted guest: the
    // mark and the shadow go, and wDockSaveState will include it. In a clip that doesn't keep
    // attracted icons the mark stays as it was.
    if (aicon->command && (dest->type == WM_DOCK || dest->keep_attracted)) {
        aicon->attracted = 0;
        if (aicon->icon && aicon->icon->shadowed) {
            aicon->icon->shadowed = 0;
            aicon->icon->force_paint = 1;
        }
    }
    // The pointer may have left the source clip together with the icon, so its countdown is
    // started here and does not depend on a leave event.
    if (src->auto_collapse)
        restartCollapseTimer(src);
    aicon->xindex = (int16_t)column;
    aicon->yindex = (int16_t)row;
    placeIcon(dest, aicon);
    if (AppIcon *prev = previousIcon(dest, to))
        wStackBelow(coreOf(prev), coreOf(aicon));
    wAppIconRepaint(aicon);
    return true;
}

// Ends an icon's stay in the dock. Its commands are freed, its cell becomes (-1, -1), and then it
// either returns to the desktop or is freed. The caller must not use the pointer afterwards unless
// it knows that a running application holds the icon, as wDockFree checks.
void wDockTakeIcon(Dock *dock, AppIcon *aicon)
{
    if (!dock || !aicon)
        return;
    int index = slotOf(dock, aicon);
    if (index < 1)
        return;
    ManagedScreen *scr = dock->screen;
    // Done while the icon still has its dock and commands, so that the settings panel doesn't stay
    // open on an icon about to lose them or be freed.
    wCloseDockAppSettingsPanel(aicon);
    aicon->docked = 0;
    aicon->attracted = 0;
    aicon->dock = nullptr;
    if (aicon->icon->shadowed) {
        aicon->icon->shadowed = 0;
        aicon->icon->force_paint = 1;
    }
    if (aicon->icon->selected)
        wIconToggleSelection(aicon->icon);
    free(aicon->command);
    aicon->command = nullptr;
    free(aicon->dnd_command);
    aicon->dnd_command = nullptr;
    dock->icon_array[index] = nullptr;
    aicon->xindex = aicon->yindex = -1;
    dock->icon_count--;
    Application *app = aicon->main_window != None ? wAppLookup(aicon->main_window) : nullptr;
    // Only an icon that the application itself records as its own goes on living, with the
    // handlers and level of an ordinary icon. One that merely stands for a program to launch has
    // no further use.
    if (app && app->app_icon == aicon) {
        wAppIconSetRunningHandlers(aicon);
        wChangeStackingLevel(coreOf(aicon), WMNormalLevel);
        wAppIconRepaint(aicon);
        if (wPreferences.auto_arrange_icons)
            wTidyIcons(scr, true);
    } else {
        wAppIconFree(aicon);
    }
    if (dock->auto_collapse)
        restartCollapseTimer(dock);
}

/* ---- cells ---- */

AppIcon *wDockIconAt(Dock *dock, int column, int row)
{
    if (!dock)
        return nullptr;
    for (int i = 0; i < dock->max_icons; i++) {
        AppIcon *aicon = dock->icon_array[i];
        if (aicon && aicon->xindex == column && aicon->yindex == row)
            return aicon;
    }
    return nullptr;
}

// Turns a dragged position into a cell and tells whether the icon may land there; column and row
// are written only on success. With redocking the icon already has a slot, so a full dock is no
// obstacle and its own cell counts as vacant.
bool wDockSnapCell(Dock *dock, AppIcon *aicon, int x, int y, int *column, int *row, bool redocking)
{
    if (!dock || !dock->screen)
        return false;
    if (!redocking && dock->icon_count >= dock->max_icons)
        return false;
    int s = iconSize(), h = s / 2;
    int X = dock->x_pos, Y = dock->y_pos;
    // Rounds to the nearest cell. Integer division cuts toward zero, so half an icon is added on
    // the positive side and subtracted on the negative: with 64 pixel icons an offset of 40 gives
    // 72 / 64 = 1, -40 gives -72 / 64 = -1, and -20 gives -52 / 64 = 0.
    int r = (y - Y + (y < Y ? -h : h)) / s;
    int c = (x - X + (x < X ? -h : h)) / s;
    if (dock->type == WM_DOCK && (c != 0 || r <= 0))
        return false;
    if (!cellOnScreen(dock, c, r))
        return false;
    AppIcon *occupant = wDockIconAt(dock, c, r);
    bool vacant = !occupant || (redocking && occupant == aicon);
    if (!vacant)
        return false;
    // Clip icons must stay connected: the cell needs a neighbour within one step in any direction,
    // diagonals included. The dragged icon doesn't count, or it could creep away from the others
    // by being its own neighbour.
    if (dock->type == WM_CLIP) {
        bool neighbour = false;
        for (int i = 0; i < dock->max_icons && !neighbour; i++) {
            AppIcon *other = dock->icon_array[i];
            if (!other || other == aicon)
                continue;
            if (abs(other->xindex - c) <= 1 && abs(other->yindex - r) <= 1)
                neighbour = true;
        }
        if (!neighbour)
            return false;
    }
    *column = c;
    *row = r;
    return true;
}

// Picks a free cell for an icon nobody placed by hand. A clip in a corner of the screen first
// fills the row and column running from it; otherwise, or when those are full, square rings around
// the clip are searched from the inside outward. False means the clip is full or no cell
// qualifies.
bool wClipFindSlot(Dock *clip, int *column, int *row)
{
    if (!clip || !clip->screen || clip->icon_count >= clip->max_icons)
        return false;
    ManagedScreen *scr = clip->screen;
    int s = iconSize();
    int W = scr->scr_width, H = scr->scr_height;
    int X = clip->x_pos, Y = clip->y_pos;
    Dock *dock = scr->dock;
    // L and R bound the part of the screen beside the dock's column, which is an icon plus two
    // pixels wide. They are limited by the clip's own position, so a clip standing in that column
    // doesn't get bounds that shut out its surroundings.
    int R = W, L = 0;
    if (dock && dock->on_right_side) {
        R = W - (s + 2);
        if (R < X)
            R = X;
    }
    if (dock && !dock->on_right_side) {
        L = s + 2;
        if (L > X + s)
            L = X + s;
    }

    /* Corner clips: (dx, dy) point from the corner into the screen. */
    int dx = 0, dy = 0;
    if (X <= 0 && Y <= 0)
        dx = 1, dy = 1;
    else if (X <= 0 && Y >= H - s)
        dx = 1, dy = -1;
    else if (X >= R - s && Y >= H - s)
        dx = -1, dy = -1;
    else if (X >= R - s && Y <= 0)
        dx = -1, dy = 1;
    if (dx != 0) {
        // One mark per cell along each edge, limited by both the screen and the number of slots.
        // Multiplying an index by dx or dy turns it into a distance from the corner, so one loop
        // serves all four corners and cells on the far side drop out as negative.
        int mx = std::min(W / s, clip->max_icons), my = std::min(H / s, clip->max_icons);
        std::vector<char> hor((size_t)std::max(mx, 1), 0), ver((size_t)std::max(my, 1), 0);
        for (int i = 1; i < clip->max_icons; i++) {
            AppIcon *a = clip->icon_array[i];
            if (!a)
                continue;
            if (a->yindex == 0 && a->xindex * dx > 0 && a->xindex * dx < mx)
                hor[(size_t)(a->xindex * dx)] = 1;
            if (a->xindex == 0 && a->yindex * dy > 0 && a->yindex * dy < my)
                ver[(size_t)(a->yindex * dy)] = 1;
        }
        // Alternates between the edges at growing distance, vertical first. From an empty top left
        // corner the cells come as (0, 1), (1, 0), (0, 2), (2, 0) and so on.
        for (int i = 1; i < std::max(mx, my); i++) {
            if (i < my && !ver[(size_t)i]) {
                *column = 0;
                *row = i * dy;
                return true;
            }
            if (i < mx && !hor[(size_t)i]) {
                *column = i * dx;
                *row = 0;
                return true;
            }
        }
    }

    // k is chosen so that k by k cells hold all the slots: 32 slots give k = 6, so offsets run
    // from -5 to 5 and the grid has 11 by 11 = 121 marks. Adding k - 1 shifts an offset to a valid
    // index.
    int k = (int)ceil(sqrt((double)clip->max_icons));
    int span = 2 * k - 1;
    std::vector<char> taken((size_t)span * (size_t)span, 0);
    auto at = [&](int c, int r) -> char & {
        return taken[(size_t)(r + k - 1) * (size_t)span + (size_t)(c + k - 1)];
    };
    for (int i = 0; i < clip->max_icons; i++) {
        AppIcon *a = clip->icon_array[i];
        if (!a)
            continue;
        // Icons outside the searched square are skipped: they can't clash with a cell tried below,
        // and marking them would write outside the vector.
        if (std::max(abs(a->xindex), abs(a->yindex)) <= k - 1)
            at(a->xindex, a->yindex) = 1;
    }
    at(0, 0) = 1;
    auto usable = [&](int c, int r) {
        if (at(c, r))
            return false;
        // The centre of the cell has to lie inside the bounds, so a chosen cell may stick out by
        // up to half an icon but is never mostly hidden.
        long cx = (long)X + (long)c * s + s / 2, cy = (long)Y + (long)r * s + s / 2;
        return cx >= L && cx <= R && cy >= 0 && cy <= H;
    };
    // Each ring tries its left and right sides without the corners, then its top and bottom rows
    // with them. The first ring therefore starts with (-1, 0) and (1, 0) and reaches the diagonals
    // later.
    for (int i = 1; i < k; i++) {
        for (int j = -i + 1; j <= i - 1; j++) {
            if (usable(-i, j)) {
                *column = -i;
                *row = j;
                return true;
            }
            if (usable(i, j)) {
                *column = i;
                *row = j;
                return true;
            }
        }
        for (int j = -i; j <= i; j++) {
            if (usable(j, -i)) {
                *column = j;
                *row = -i;
                return true;
            }
            if (usable(j, i)) {
                *column = j;
                *row = i;
                return true;
            }
        }
    }
    return false;
}

/* ---- placing, showing, stacking ---- */

void wDockPlaceAt(Dock *dock, int x, int y)
{
    if (!dock)
        return;
    dock->x_pos = x;
    dock->y_pos = y;
    for (int i = 0; i < dock->max_icons; i++)
        if (AppIcon *aicon = dock->icon_array[i]) {
            // A clip that isn't showing still moves its own icons, but the shared main icon must
            // stay where the shown clip has it.
            if (i == 0 && dock->type == WM_CLIP && !isShownClip(dock))
                continue;
            placeIcon(dock, aicon);
        }
}

void wDockPlaceSide(Dock *dock)
{
    if (!dock)
        return;
    int s = iconSize();
    // Two pixels are left free at either edge. wClipFindSlot counts on this when it reserves s + 2
    // for the dock's column.
    int x = dock->on_right_side ? dock->screen->scr_width - s - 2 : 2;
    wDockPlaceAt(dock, x, dock->y_pos);
    /* Pagers and panels keep out of the column it now takes. */
    if (dock->type == WM_DOCK)
        wNetUpdateWorkarea(dock->screen);
}

// The main icon stays mapped because it is what the user clicks to get the rest back. Only mapped
// changes here: collapsed is left to the caller, since the icons are also hidden on a workspace
// switch without the clip being collapsed.
void wDockHideIcons(Dock *dock)
{
    if (!dock)
        return;
    for (int i = 1; i < dock->max_icons; i++)
        if (CoreWindow *core = coreOf(dock->icon_array[i]))
            XUnmapWindow(dpy, core->window);
    dock->mapped = 0;
    repaintMain(dock);
}

// Places all icons, then rebuilds the stacking as a chain, each icon under the one before it,
// starting from the main icon at the dock's level. In a collapsed dock the icons stay unmapped,
// yet mapped is set: it says that the dock is the one in use, not that its icons are visible.
void wDockShowIcons(Dock *dock)
{
    if (!dock)
        return;
    AppIcon *main = dock->icon_array[0];
    for (int i = 1; i < dock->max_icons; i++)
        if (AppIcon *aicon = dock->icon_array[i])
            placeIcon(dock, aicon);
    if (main) {
        wChangeStackingLevel(coreOf(main), dockLevel(dock));
        placeIcon(dock, main);
    }
    AppIcon *prev = main;
    for (int i = 1; i < dock->max_icons; i++) {
        AppIcon *aicon = dock->icon_array[i];
        if (!aicon)
            continue;
        if (prev)
            wStackBelow(coreOf(prev), coreOf(aicon));
        else
            wChangeStackingLevel(coreOf(aicon), dockLevel(dock));
        prev = aicon;
        if (!dock->collapsed)
            XMapWindow(dpy, coreOf(aicon)->window);
    }
    dock->mapped = 1;
    repaintMain(dock);
}

void wDockToggleCollapsed(Dock *dock)
{
    if (!dock)
        return;
    // The flag has to change before the call, because wDockShowIcons reads it to decide whether to
    // map the icons. Hiding sets it first as well, so that the main icon is repainted in its
    // collapsed colour.
    if (dock->collapsed) {
        dock->collapsed = 0;
        wDockShowIcons(dock);
    } else {
        dock->collapsed = 1;
        wDockHideIcons(dock);
    }
}

void wDockToggleFloating(Dock *dock)
{
    if (!dock)
        return;
    dock->lowered = !dock->lowered;
    for (int i = 0; i < dock->max_icons; i++) {
        CoreWindow *core = coreOf(dock->icon_array[i]);
        // The shared clip icon follows the level of the shown clip only, so changing another
        // clip's flag must not move it.
        if (!core || (i == 0 && dock->type == WM_CLIP && !isShownClip(dock)))
            continue;
        wChangeStackingLevel(core, dockLevel(dock));
        if (dock->lowered)
            wLowerFrame(core);
    }
}

// Goes from the last slot to the first so that the main icon is raised last and ends on top.
// wDockLowerAll goes the other way for the same result: what is lowered last lies lowest.
void wDockRaiseAll(Dock *dock)
{
    if (!dock)
        return;
    for (int i = dock->max_icons - 1; i >= 0; i--)
        if (CoreWindow *core = coreOf(dock->icon_array[i]))
            wRaiseFrame(core);
}

void wDockLowerAll(Dock *dock)
{
    if (!dock)
        return;
    for (int i = 0; i < dock->max_icons; i++)
        if (CoreWindow *core = coreOf(dock->icon_array[i]))
            wLowerFrame(core);
}

void wDockRaiseOrLower(Dock *dock)
{
    if (!dock)
        return;
    if (coversMainIcon(dock))
        wDockRaiseAll(dock);
    else
        wDockLowerAll(dock);
}

AppIcon *wDockIconForWindow(Dock *dock, Window main_window)
{
    if (!dock || main_window == None)
        return nullptr;
    for (int i = 0; i < dock->max_icons; i++) {
        AppIcon *aicon = dock->icon_array[i];
        if (aicon && aicon->main_window == main_window)
            return aicon;
    }
    return nullptr;
}

int wDockColumnSide(Dock *dock)
{
    if (!dock)
        return 0;
    return dock->on_right_side ? 2 : 1;
}

/* ---- the clips ---- */

Dock *wClipCurrent(ManagedScreen *scr)
{
    if (!scr || clipsDisabled())
        return nullptr;
    return wWorkspaceClip(scr, scr->current_workspace);
}

// Hands the shared clip icon from the old workspace's clip to the next one. The icons of the old
// clip are hidden before clip_icon->dock changes, since the repaint at the end of hiding applies
// only to the clip that holds the icon.
void wClipSwitchWorkspace(ManagedScreen *scr, int workspace)
{
    if (!scr || clipsDisabled() || !scr->clip_icon)
        return;
    Dock *next = wWorkspaceClip(scr, workspace);
    Dock *old = scr->clip_icon->dock;
    if (next)
        next->icon_array[0] = scr->clip_icon;
    if (next && next != old) {
        if (old) {
            wDockHideIcons(old);
            // An auto-collapsing clip is left marked as collapsed, so that it comes back closed
            // and not open with no pointer over it.
            if (old->auto_collapse && !old->collapsed)
                old->collapsed = 1;
        }
        scr->clip_icon->dock = next;
        wDockShowIcons(next);
    } else if (workspace != scr->current_workspace && old) {
        wDockHideIcons(old);
        if (old->auto_collapse && !old->collapsed)
            old->collapsed = 1;
    }
    if (scr->flags & SCREEN_CLIP_BALLOON_MAPPED)
        wClipShowBalloon(scr);
}

// Brings all clips in line with the current workspace: those of other workspaces that are still
// mapped get hidden, then the current one takes the icon and is shown. wClipSwitchWorkspace, in
// contrast, deals only with the old and the new clip.
void wClipShowCurrent(ManagedScreen *scr)
{
    if (!scr || clipsDisabled() || !scr->clip_icon)
        return;
    Dock *clip = wClipCurrent(scr);
    for (int i = 0; i < scr->workspace_count; i++) {
        Dock *other = wWorkspaceClip(scr, i);
        if (other && other != clip && other->mapped)
            wDockHideIcons(other);
    }
    if (clip) {
        clip->icon_array[0] = scr->clip_icon;
        scr->clip_icon->dock = clip;
        wDockShowIcons(clip);
    }
}

void wClipLower(ManagedScreen *scr)
{
    wDockLowerAll(wClipCurrent(scr));
}

void wClipRaise(ManagedScreen *scr)
{
    wDockRaiseAll(wClipCurrent(scr));
}

void wClipRaiseLower(ManagedScreen *scr)
{
    wDockRaiseOrLower(wClipCurrent(scr));
}

Menu *wClipWorkspaceMenu(ManagedScreen *scr, bool make)
{
    /* One managed screen: the menu lives as long as the process. */
    static Menu *menu = nullptr;
    if (!menu && make && scr && !clipsDisabled()) {
        menu = wMakeWorkspaceMenu(scr, false);
        if (menu)
            wUpdateWorkspaceMenu(scr, menu);
    }
    return menu;
}

void *wClipIconOwner(ManagedScreen *scr)
{
    return scr ? scr->clip_icon : nullptr;
}

void wClipUpdateTile(ManagedScreen *scr)
{
    if (!scr || !scr->icon_tile || clipsDisabled())
        return;
    // The new tile and its pixmap are finished before the old ones are released, so a failed
    // conversion leaves the previous tile in use. The image then belongs to the screen and is
    // freed at the next update.
    RImage *tile = RCloneImage(scr->icon_tile);
    if (!tile)
        return;
    drawClipCorners(tile, iconSize());
    Pixmap pixmap = None;
    if (!RConvertImage(scr->rcontext, tile, &pixmap)) {
        wwarning(_("error rendering image:%s"), RErrorText);
        RDestroyImage(tile);
        return;
    }
    /* The options may be applied on a display of their own, the raster
     * context's. */
    if (scr->clip_tile)
        RDestroyImage(scr->clip_tile);
    if (scr->clip_tile_pixmap)
        XFreePixmap(scr->rcontext->display, scr->clip_tile_pixmap);
    scr->clip_tile = tile;
    scr->clip_tile_pixmap = pixmap;
    if (scr->clip_icon && scr->clip_icon->icon) {
        scr->clip_icon->icon->force_paint = 1;
        wClipRepaint(scr->clip_icon);
    }
}

// Gives 1 for the upper right corner, 2 for the lower left and 0 elsewhere. At 64 pixels b is 25
// and the first test becomes y <= x - 38, so (60, 10) gives 1, (10, 60) gives 2 and the centre
// gives 0.
int wClipArrowAt(Dock *, int x, int y)
{
    int s = iconSize(), b = s * 25 / 64;
    if (x < 0 || y < 0 || x >= s || y >= s)
        return 0;
    if (y <= b - (s - (x + 1)))
        return 1;
    if (x <= b - (s - (y + 1)))
        return 2;
    return 0;
}

// Draws over the freshly painted icon in a fixed order: name and number, the launching stipple,
// the white corner of a pressed arrow, and last the arrows themselves, so that a black arrow shows
// on the white.
void wClipRepaint(AppIcon *aicon)
{
    if (!aicon || !aicon->icon || !dpy)
        return;
    ManagedScreen *scr = aicon->icon->core->screen;
    /* The clip icon's first Expose, handled once start-up is done, draws
     * it first: the title font is not made while the desktop waits. */
    if (!clipExposed)
        return;
    Window win = aicon->icon->core->window;
    Dock *clip = aicon->dock;
    wIconRepaint(aicon->icon);
    int s = iconSize();
    GC gc = scr->clip_title_gc;
    if (!gc)
        return;
    unsigned long title = scr->clip_title_pixel[clip && clip->collapsed ? 1 : 0];
    ManagedFont *font = scr->clip_title_font;
    int ws = scr->current_workspace;
    if (font && wFontReady(dpy, font) && font->font_set && ws >= 0 && ws < scr->workspace_count &&
        scr->workspaces && scr->workspaces[ws]) {
        XSetForeground(dpy, gc, title);
        const char *name = scr->workspaces[ws]->name ? scr->workspaces[ws]->name : "";
        XmbDrawString(dpy, win, font->font_set, gc, s * 23 / 64, font->y + s - font->height - 3,
                      name, (int)strlen(name));
        char number[16];
        snprintf(number, sizeof number, "%i", ws + 1);
        int tw = XmbTextEscapement(font->font_set, number, (int)strlen(number));
        // Centres the number in the left half of the tile: at 64 pixels a number 8 wide starts at
        // (32 - 8) / 2 = 12. Workspaces count from 0 inside and from 1 for the user.
        XmbDrawString(dpy, win, font->font_set, gc, (s / 2 - tw) / 2, font->y + 2, number,
                      (int)strlen(number));
    }
    if (aicon->launching && scr->stipple_gc)
        XFillRectangle(dpy, win, scr->stipple_gc, 0, 0, (unsigned)s, (unsigned)s);

    // t is the arrow's leg length: 64 pixel icons give a = 23 and t = 8. At 44 pixels and below t
    // is zero or less and no arrows are drawn, though the corners still react to clicks.
    int a = s * 23 / 64, t = a - 15;
    bool rightPushed = clip && clip->right_arrow_pushed;
    bool leftPushed = clip && clip->left_arrow_pushed;
    if (rightPushed) {
        XPoint corner[3] = {
            {(short)(s - a + 1), 1}, {(short)(s - 2), 1}, {(short)(s - 2), (short)(a - 1)}};
        XSetForeground(dpy, gc, scr->white_pixel);
        XFillPolygon(dpy, win, gc, corner, 3, Convex, CoordModeOrigin);
    }
    if (leftPushed) {
        XPoint corner[3] = {{1, (short)(s - a)}, {(short)a, (short)(s - 2)}, {1, (short)(s - 2)}};
        XSetForeground(dpy, gc, scr->white_pixel);
        XFillPolygon(dpy, win, gc, corner, 3, Convex, CoordModeOrigin);
    }
    if (t > 0) {
        // Three points make the filled triangle; the fourth repeats the first so that XDrawLines
        // closes the outline.
        XPoint right[4] = {{(short)(s - t - 6), 5},
                           {(short)(s - 6), 5},
                           {(short)(s - 6), (short)(t + 5)},
                           {(short)(s - t - 6), 5}};
        XPoint left[4] = {{5, (short)(s - t - 6)},
                          {5, (short)(s - 6)},
                          {(short)(t + 5), (short)(s - 6)},
                          {5, (short)(s - t - 6)}};
        XSetForeground(dpy, gc, rightPushed ? scr->black_pixel : title);
        XFillPolygon(dpy, win, gc, right, 3, Convex, CoordModeOrigin);
        XDrawLines(dpy, win, gc, right, 4, CoordModeOrigin);
        XSetForeground(dpy, gc, leftPushed ? scr->black_pixel : title);
        XFillPolygon(dpy, win, gc, left, 3, Convex, CoordModeOrigin);
        XDrawLines(dpy, win, gc, left, 4, CoordModeOrigin);
    }
    // The GC is shared with the name balloon and later repaints, so it isn't left in the colour of
    // a pressed arrow.
    XSetForeground(dpy, gc, title);
}

void wClipShowBalloon(ManagedScreen *scr)
{
    if (!scr || !scr->clip_icon || !scr->clip_balloon || !dpy)
        return;
    ManagedFont *font = scr->clip_title_font;
    int ws = scr->current_workspace;
    if (!font || !wFontReady(dpy, font) || !font->font_set || ws < 0 || ws >= scr->workspace_count)
        return;
    const char *name = scr->workspaces[ws]->name ? scr->workspaces[ws]->name : "";
    int s = iconSize();
    int length = (int)strlen(name);
    // The width holds two spare pixels on each side of the name, which is why the text is drawn at
    // x = 2.
    int w = XmbTextEscapement(font->font_set, name, length) + 4, h = font->height;
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    AppIcon *clip = scr->clip_icon;
    int x = clip->x_pos + s * 23 / 64, y = clip->y_pos + s - h - 3;
    XMoveResizeWindow(dpy, scr->clip_balloon, x, y, (unsigned)w, (unsigned)h);
    // A balloon that would pass the right edge is shifted left and raised over everything, because
    // it may now lie across the clip icon. With a screen 1920 wide, x = 1850 and w = 104 it goes
    // to 1816. Otherwise it is stacked just under the clip icon and looks like a continuation of
    // its name.
    if (x + w > scr->scr_width) {
        XMoveWindow(dpy, scr->clip_balloon, scr->scr_width - w, y);
        XMapRaised(dpy, scr->clip_balloon);
    } else {
        Window order[2] = {coreOf(clip)->window, scr->clip_balloon};
        XRestackWindows(dpy, order, 2);
        XMapWindow(dpy, scr->clip_balloon);
    }
    XClearWindow(dpy, scr->clip_balloon);
    XSetForeground(dpy, scr->clip_title_gc, scr->clip_title_pixel[0]);
    XmbDrawString(dpy, scr->clip_balloon, font->font_set, scr->clip_title_gc, 2, font->y, name,
                  length);
    // wClipSwitchWorkspace looks at this flag to decide whether the balloon has to be drawn again.
    scr->flags |= SCREEN_CLIP_BALLOON_MAPPED;
}

void wClipHideBalloon(ManagedScreen *scr)
{
    if (!scr || !scr->clip_balloon || !dpy)
        return;
    XUnmapWindow(dpy, scr->clip_balloon);
    scr->flags &= ~SCREEN_CLIP_BALLOON_MAPPED;
}

// The balloon belongs to the clip icon alone, while auto-collapse reacts to any icon of the clip.
// Entering cancels the pending collapse and opens a collapsed clip at once.
void wClipIconEnter(ObjDescriptor *desc, XEvent *)
{
    AppIcon *aicon = static_cast<AppIcon *>(desc->parent);
    if (!aicon)
        return;
    Dock *dock = aicon->dock;
    ManagedScreen *scr = aicon->icon->core->screen;
    if (aicon == scr->clip_icon)
        wClipShowBalloon(scr);
    if (!dock || dock->type != WM_CLIP || !dock->auto_collapse)
        return;
    if (dock->collapse_timer) {
        KVDeleteTimerHandler(dock->collapse_timer);
        dock->collapse_timer = nullptr;
    }
    if (dock->collapsed)
        wDockToggleCollapsed(dock);
}

// Starts the one second wait instead of collapsing at once. Moving from one icon of the clip to
// the next gives a leave and then an enter, which cancels the timer, so the clip stays open.
void wClipIconLeave(ObjDescriptor *desc, XEvent *)
{
    AppIcon *aicon = static_cast<AppIcon *>(desc->parent);
    Dock *dock = aicon ? aicon->dock : nullptr;
    if (!dock || dock->type != WM_CLIP || !dock->auto_collapse || dock->collapsed)
        return;
    restartCollapseTimer(dock);
}

/* ---- the state domain ---- */

proplist_t wDockIconSaveState(AppIcon *aicon)
{
    if (!aicon)
        return nullptr;
    const StateKeys &k = keys();
    std::string name;
    // Joined as instance.class, with a leading dot marking a class without an instance.
    // restoreIcon has the name split again by wParseWindowName.
    if (aicon->wm_instance && aicon->wm_class)
        name = std::string(aicon->wm_instance) + "." + aicon->wm_class;
    else if (aicon->wm_instance)
        name = aicon->wm_instance;
    else if (aicon->wm_class)
        name = std::string(".") + aicon->wm_class;
    else
        name = ".";
    // The shared dash is retained so that the release below is right in both cases. Without it,
    // saving an icon that has no command would drop a reference that keys() still relies on.
    proplist_t command = aicon->command ? PLMakeString(aicon->command) : PLRetain(k.dash);
    proplist_t vName = PLMakeString(name.c_str());
    char position[48];
    // The clip icon is always at cell (0, 0), which says nothing, so its root position in pixels
    // is saved instead. Other icons save their cell, which stays valid when the dock moves.
    if (aicon->icon && aicon == aicon->icon->core->screen->clip_icon)
        snprintf(position, sizeof position, "%i,%i", aicon->x_pos, aicon->y_pos);
    else
        snprintf(position, sizeof position, "%hi,%hi", aicon->xindex, aicon->yindex);
    proplist_t vPosition = PLMakeString(position);
    proplist_t dict = PLMakeDictionaryFromEntries(
        k.command, command, k.name, vName, k.autolaunch, yesNo(aicon->auto_launch), k.forced,
        yesNo(aicon->forced), k.buggy, yesNo(aicon->buggy_app), k.position, vPosition, nullptr);
    PLRelease(command);
    PLRelease(vName);
    PLRelease(vPosition);
    if (aicon->dnd_command) {
        proplist_t drop = PLMakeString(aicon->dnd_command);
        PLInsertDictionaryEntry(dict, k.dropcommand, drop);
        PLRelease(drop);
    }
    return dict;
}

proplist_t wDockSaveState(Dock *dock)
{
    if (!dock)
        return nullptr;
    const StateKeys &k = keys();
    proplist_t list = PLMakeArrayFromElements(nullptr);
    // A clip's list leaves out slot 0, since the shared icon is saved once by wClipIconSaveState
    // and not with each clip. Icons attracted for the moment are skipped unless the clip keeps
    // them.
    for (int i = dock->type == WM_DOCK ? 0 : 1; i < dock->max_icons; i++) {
        AppIcon *aicon = dock->icon_array[i];
        if (!aicon || (aicon->attracted && !dock->keep_attracted))
            continue;
        if (proplist_t icon = wDockIconSaveState(aicon)) {
            PLAppendArrayElement(list, icon);
            PLRelease(icon);
        }
    }
    proplist_t dict =
        PLMakeDictionaryFromEntries(k.applications, list, k.lowered, yesNo(dock->lowered), nullptr);
    PLRelease(list);
    if (dock->type == WM_DOCK) {
        char position[48];
        // For the horizontal part only the sign matters on restoring: a negative value means the
        // right side and zero the left. The real x is worked out again from the screen's width, so
        // it also holds after a change of resolution.
        snprintf(position, sizeof position, "%i,%i", dock->on_right_side ? -iconSize() : 0,
                 dock->y_pos);
        proplist_t value = PLMakeString(position);
        PLInsertDictionaryEntry(dict, k.position, value);
        PLRelease(value);
    } else {
        PLInsertDictionaryEntry(dict, k.collapsed, yesNo(dock->collapsed));
        PLInsertDictionaryEntry(dict, k.autocollapse, yesNo(dock->auto_collapse));
        PLInsertDictionaryEntry(dict, k.autoattract, yesNo(dock->attract_icons));
        PLInsertDictionaryEntry(dict, k.keepattracted, yesNo(dock->keep_attracted));
    }
    return dict;
}

proplist_t wClipIconSaveState(ManagedScreen *scr)
{
    if (!scr || !scr->clip_icon)
        return nullptr;
    return wDockIconSaveState(scr->clip_icon);
}

AppIcon *wClipIconRestoreState(ManagedScreen *scr, proplist_t dictionary)
{
    if (!scr)
        return nullptr;
    // The icon is made, or fetched if it exists, before the dictionary is looked at, so a missing
    // or bad state still gives a usable clip icon at its default place.
    AppIcon *clip = wDockMainIcon(scr, WM_CLIP);
    if (!clip || !dictionary || !PLIsDictionary(dictionary))
        return clip;
    const StateKeys &k = keys();
    int s = iconSize();
    if (proplist_t value = getEntry(dictionary, k.position)) {
        int x = clip->x_pos, y = clip->y_pos;
        if (!PLIsString(value) || !parsePosition(PLGetString(value), &x, &y)) {
            wwarning(_("bad value in dock state info:%s"), PLGetString(k.position));
        } else {
            y = clampTo(y, 0, scr->scr_height - s);
            x = clampTo(x, 0, scr->scr_width - s);
            // If a clip already holds the icon, the whole clip has to move with it, because its
            // icons are placed relative to the clip's position.
            if (clip->dock)
                wDockPlaceAt(clip->dock, x, y);
            else
                wAppIconMoveTo(clip, x, y);
        }
    }
    if (proplist_t value = getEntry(dictionary, k.dropcommand)) {
        if (PLIsString(value)) {
            free(clip->dnd_command);
            clip->dnd_command = wstrdup(PLGetString(value));
        }
    }
    return clip;
}

// Starts from a fresh dock and applies the saved state in an order that matters: position, flags,
// icons, then the main icon. Icon positions depend on the dock's position, and their level and
// visibility on its flags. A missing or bad dictionary gives back the new dock unchanged.
Dock *wDockRestoreState(ManagedScreen *scr, proplist_t dictionary, int type)
{
    Dock *dock = wDockNew(scr, type);
    if (!dock || !dictionary || !PLIsDictionary(dictionary))
        return dock;
    const StateKeys &k = keys();
    int s = iconSize();

    if (type == WM_CLIP) {
        /* Every clip sits where the clip icon does. */
        dock->x_pos = scr->clip_icon->x_pos;
        dock->y_pos = scr->clip_icon->y_pos;
    }
    if (proplist_t value = getEntry(dictionary, k.position)) {
        int x = 0, y = 0;
        if (!PLIsString(value) || !parsePosition(PLGetString(value), &x, &y)) {
            wwarning(_("bad value in dock state info:%s"), PLGetString(k.position));
        } else {
            y = clampTo(y, 0, scr->scr_height - s);
            if (type == WM_CLIP) {
                x = clampTo(x, 0, scr->scr_width - s);
            } else if (x >= 0) {
                dock->on_right_side = 0;
                x = 2;
            } else {
                dock->on_right_side = 1;
                x = scr->scr_width - s - 2;
            }
            dock->x_pos = x;
            dock->y_pos = y;
        }
    }

    // Options absent from the dictionary count as off, so the lowered state that wDockNew sets by
    // default has to be cleared here first.
    dock->lowered = dock->collapsed = dock->attract_icons = dock->keep_attracted = 0;
    struct {
        proplist_t key;
        void (*set)(Dock *, bool);
    } flags[] = {
        {k.lowered, [](Dock *d, bool on) { d->lowered = on; }},
        {k.collapsed, [](Dock *d, bool on) { d->collapsed = on; }},
        {k.autocollapse,
         [](Dock *d, bool on) {
             d->auto_collapse = on;
             if (on)
                 d->collapsed = 1;
         }},
        {k.autoattract, [](Dock *d, bool on) { d->attract_icons = on; }},
        {k.keepattracted, [](Dock *d, bool on) { d->keep_attracted = on; }},
    };
    // The table is applied in its own order, with AutoCollapse after Collapsed: a clip saved open
    // but with auto-collapse on therefore starts collapsed.
    for (auto &f : flags) {
        proplist_t value = getEntry(dictionary, f.key);
        if (!value)
            continue;
        if (PLIsString(value))
            f.set(dock, isYes(value));
        else
            wwarning(_("bad value in dock state info:%s"), PLGetString(f.key));
    }

    AppIcon *logo = dock->icon_array[0];
    if (proplist_t apps = getEntry(dictionary, k.applications)) {
        if (!PLIsArray(apps)) {
            wwarning(_("bad value in dock state info:%s"), PLGetString(k.applications));
        } else {
            unsigned count = PLGetNumberOfElements(apps);
            // counter is the next slot to fill and i the next saved entry. They drift apart as
            // soon as an entry is skipped, so the slots stay filled without gaps.
            int counter = type == WM_DOCK ? 0 : 1;
            if (type == WM_DOCK)
                dock->icon_array[0] = nullptr;
            for (unsigned i = 0; i < count; i++) {
                if (counter >= dock->max_icons) {
                    wwarning(_("there are too many icons stored in dock. Ignoring what doesn't "
                               "fit"));
                    break;
                }
                AppIcon *aicon = restoreIcon(scr, PLGetArrayElement(apps, i), type, counter);
                if (!aicon) {
                    // An unusable first entry leaves slot 0 empty for the logo, which is put back
                    // after the loop; the following icons then start at slot 1.
                    if (type == WM_DOCK && counter == 0)
                        counter = 1;
                    continue;
                }
                if (counter == 0) {
                    /* The first saved icon leads the dock in the logo's place. */
                    aicon->xindex = aicon->yindex = 0;
                } else if (!settleCell(dock, aicon, counter)) {
                    wwarning(_("no room on the screen for the docked icon %s.%s: it is left out"),
                             aicon->wm_instance ? aicon->wm_instance : "",
                             aicon->wm_class ? aicon->wm_class : "");
                    wAppIconFree(aicon);
                    continue;
                }
                dock->icon_array[counter] = aicon;
                aicon->dock = dock;
                installDockedHandlers(aicon, dock);
                CoreWindow *core = coreOf(aicon);
                stackOnTop(core, dockLevel(dock));
                placeIcon(dock, aicon);
                if (!dock->collapsed && (type == WM_DOCK || isShownClip(dock)))
                    XMapWindow(dpy, core->window);
                counter++;
            }
            // Counted afresh from the array, since the loop stores icons without keeping
            // icon_count up to date and the logo may have been taken out of slot 0.
            dock->icon_count = 0;
            for (int i = 0; i < dock->max_icons; i++)
                if (dock->icon_array[i])
                    dock->icon_count++;
        }
    }
    if (type == WM_DOCK) {
        // Exactly one main icon remains: the logo returns if no saved icon took its place, and is
        // freed if one did, because nothing else refers to it.
        if (!dock->icon_array[0]) {
            dock->icon_array[0] = logo;
            dock->icon_count++;
        } else if (dock->icon_array[0] != logo) {
            wAppIconFree(logo);
        }
    } else {
        dock->icon_count = 0;
        for (int i = 0; i < dock->max_icons; i++)
            if (dock->icon_array[i])
                dock->icon_count++;
    }
    if (type == WM_DOCK) {
        /* A dock lower than its last icon allows is moved up to show it. */
        int last = 0;
        for (int i = 1; i < dock->max_icons; i++)
            if (dock->icon_array[i] && dock->icon_array[i]->yindex > last)
                last = dock->icon_array[i]->yindex;
        // The highest y at which the lowest icon still fits. With a screen 1080 high, 64 pixel
        // icons and a last row of 5 it is 1080 - 64 - 320 = 696, so a dock saved at 900 moves to
        // 696. A negative result becomes 0.
        int highest = scr->scr_height - s - last * s;
        if (dock->y_pos > highest) {
            dock->y_pos = highest > 0 ? highest : 0;
            wDockPlaceAt(dock, dock->x_pos, dock->y_pos);
        }
    }
    AppIcon *main = dock->icon_array[0];
    // The main icon is placed last, when position, level and collapsed state are final. For a clip
    // that doesn't hold the shared icon this is left out, as it would pull the icon away from the
    // shown clip.
    if (type == WM_DOCK || isShownClip(dock)) {
        wChangeStackingLevel(coreOf(main), dockLevel(dock));
        placeIcon(dock, main);
        repaintMain(dock);
    }
    return dock;
}
