/* Application menus: the lines of _CORVANE_MENU read level by level with
 * their warnings, the Menu made from them, where it shows, and the client
 * message that tells the client what was chosen. */
#include "icons/appmenu.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "client/window.h"
#include "config/preferences.h"
#include "core/globals.h"
#include "core/screen.h"
#include "icons/application.h"
#include "menus/menu.h"
#include "toolkit/util/wutil.h"

namespace {

/* Reads one integer in C literal form (decimal, 0x hexadecimal, 0 octal)
 * after white space; false when there is none or it does not fit. */
bool readInt(const char *&p, long &value)
{
    // The cast matters for bytes above 127: as a negative char they would be outside what isspace
    // accepts.
    while (*p && isspace((unsigned char)*p))
        p++;
    if (!*p)
        return false;
    // strtol leaves errno alone when it succeeds, so an old ERANGE would otherwise make a good
    // number fail.
    errno = 0;
    char *end = nullptr;
    value = strtol(p, &end, 0);
    // The number must end at white space or at the end of the line: "10x" is refused, a last "2"
    // is taken. p moves only on success.
    if (end == p || errno == ERANGE || (*end && !isspace((unsigned char)*end)))
        return false;
    p = end;
    return true;
}

// Stops at the first number that fails. The values after it stay unset, so callers test the result
// before they look at them.
bool readInts(const char *&p, long *values, int n)
{
    for (int i = 0; i < n; i++)
        if (!readInt(p, values[i]))
            return false;
    return true;
}

/* The rest of the line after the white space that follows the numbers;
 * false when nothing is left. */
bool readRest(const char *&p, const char *&rest)
{
    while (*p && isspace((unsigned char)*p))
        p++;
    // rest points into the line itself; whoever keeps the text has to copy it.
    rest = p;
    return *p != '\0';
}

/* One word (the shortcut text). */
char *readWord(const char *&p)
{
    while (*p && isspace((unsigned char)*p))
        p++;
    const char *start = p;
    while (*p && !isspace((unsigned char)*p))
        p++;
    if (p == start)
        return nullptr;
    size_t n = (size_t)(p - start);
    char *word = static_cast<char *>(wmalloc(n + 1));
    memcpy(word, start, n);
    word[n] = '\0';
    return word;
}

bool tooLong(const char *line, Window window)
{
    if (strlen(line) <= WAPPMENU_MAX_LINE)
        return false;
    wwarning("appmenu: menu command size exceeded in window %lx", (unsigned long)window);
    return true;
}

// The array may move when it grows, so a pointer to an earlier item is stale after the next call.
// The new item starts cleared, which lets wAppMenuFreeLevel run on it before its fields are
// filled.
AppMenuItem *addItem(AppMenuLevel *level)
{
    level->items = static_cast<AppMenuItem *>(
        wrealloc(level->items, sizeof(AppMenuItem) * (size_t)(level->count + 1)));
    AppMenuItem *item = &level->items[level->count++];
    *item = AppMenuItem{};
    return item;
}

// Reads one level by recursive descent. On entry i is at the begin line; on success it is one past
// the level's end line, or equal to count when the lines ran out. Null drops the whole menu, and
// the call that met the bad line has already given the one warning.
AppMenuLevel *parseLevel(char **strings, int count, int &i, Window window, int depth)
{
    const char *line = strings[i];
    if (tooLong(line, window))
        return nullptr;
    const char *p = line, *rest = nullptr;
    long begin[2];
    if (!readInts(p, begin, 2) || begin[0] != WAPPMENU_BEGIN || !readRest(p, rest)) {
        wwarning("appmenu: bad menu entry \"%s\" in window %lx", line, (unsigned long)window);
        return nullptr;
    }
    // The top level has depth 0, so a submenu at depth 32 is still read and one at depth 33 is
    // refused.
    if (depth > WAPPMENU_MAX_DEPTH) {
        wwarning("appmenu: bad menu entry \"%s\" in window %lx", line, (unsigned long)window);
        return nullptr;
    }
    AppMenuLevel *level = static_cast<AppMenuLevel *>(wmalloc(sizeof(AppMenuLevel)));
    *level = AppMenuLevel{};
    level->title = wstrdup(rest);
    level->code = begin[1];
    // A missing end line is no error: when the lines stop, the level is returned with what it has,
    // here with no items.
    if (++i == count)
        return level;
    for (;;) {
        line = strings[i];
        if (tooLong(line, window)) {
            wAppMenuFreeLevel(level);
            return nullptr;
        }
        p = line;
        long v[5];
        bool ok = readInt(p, v[0]);
        // Stepping past the end line leaves i where the enclosing level goes on reading. Text
        // after the 2 is ignored.
        if (ok && v[0] == WAPPMENU_END) {
            i++;
            return level;
        }
        AppMenuItem *item = nullptr;
        if (ok && (v[0] == WAPPMENU_ITEM || v[0] == WAPPMENU_ITEM_SHORTCUT)) {
            char *shortcut = nullptr;
            // "10 1 5 0 Open" gives v = {10, 1, 5, 0} and the title "Open". The second number must
            // repeat the code of the open level; the fourth has to be there but is not used.
            ok = readInts(p, v + 1, 3) && v[1] == level->code;
            if (ok && v[0] == WAPPMENU_ITEM_SHORTCUT)
                ok = (shortcut = readWord(p)) != nullptr;
            ok = ok && readRest(p, rest);
            if (ok) {
                item = addItem(level);
                item->title = wstrdup(rest);
                item->shortcut = shortcut;
                // Narrowed to 16 bits, so 0xffff becomes -1.
                item->tag = (int16_t)v[2];
            } else {
                // A shortcut may have been read before the title was found missing, as in "11 1 5
                // 0 ^x"; no item owns it yet.
                free(shortcut);
            }
        } else if (ok && v[0] == WAPPMENU_SUBMENU) {
            // Five numbers come before the title here, as in "12 1 0 0 0 More"; the last three are
            // read only to reach it.
            ok = readInts(p, v + 1, 4) && v[1] == level->code && readRest(p, rest);
            if (ok) {
                char *title = wstrdup(rest);
                if (++i == count) {
                    /* A submenu line with nothing after it opens nothing. */
                    free(title);
                    ok = false;
                } else {
                    AppMenuLevel *sub = parseLevel(strings, count, i, window, depth + 1);
                    if (!sub) {
                        free(title);
                        wAppMenuFreeLevel(level);
                        return nullptr;
                    }
                    // Added only once the submenu is complete, so a failure above has just the
                    // loose title to free besides the level.
                    item = addItem(level);
                    item->title = title;
                    item->submenu = sub;
                    if (i == count)
                        return level;
                    // The nested call already left i on the next unread line; the step at the
                    // bottom of the loop would skip it.
                    continue;
                }
            }
        } else {
            ok = false;
        }
        if (!ok) {
            wAppMenuFreeLevel(level);
            wwarning("appmenu: bad menu entry \"%s\" in window %lx", line, (unsigned long)window);
            return nullptr;
        }
        if (++i == count)
            return level;
    }
}

/* What a chosen item sends back. */
struct ItemData {
    int16_t code, tag;
    Window window;
};

void freeItemData(void *data)
{
    free(data);
}

// Runs when an item is chosen. The window and tag come from the ItemData that buildMenu hung on
// the entry, since the parsed tree is gone by then.
void notifyClient(Menu *, MenuEntry *entry)
{
    const ItemData *data = static_cast<const ItemData *>(entry->clientdata);
    if (!data)
        return;
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = data->window;
    ev.xclient.message_type = wAtoms.corvane_menu;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)LastTimestamp;
    ev.xclient.data.l[1] = 1;
    ev.xclient.data.l[2] = (long)data->tag;
    ev.xclient.data.l[3] = 0;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, whatever events it selected.
    XSendEvent(dpy, data->window, False, NoEventMask, &ev);
    // Sends the request now instead of leaving it in Xlib's output buffer.
    XFlush(dpy);
}

// Makes one Menu for each level, submenus by recursion with main false. On failure it destroys
// what it has built and returns null, which unwinds the outer calls too; the level stays the
// caller's.
Menu *buildMenu(ManagedScreen *scr, const AppMenuLevel *level, Window window, bool main)
{
    Menu *menu = wCreateMenu(scr, level->title, main);
    if (!menu)
        return nullptr;
    for (int k = 0; k < level->count; k++) {
        const AppMenuItem &item = level->items[k];
        if (item.submenu) {
            MenuEntry *entry = wAddMenuEntry(menu, -1, item.title, nullptr, nullptr);
            Menu *sub = buildMenu(scr, item.submenu, window, false);
            // The submenu is not linked to its entry yet, so destroying the parent would not reach
            // it and it is destroyed on its own.
            if (!entry || !sub) {
                if (sub)
                    wDestroyMenu(sub, true);
                wwarning("appmenu: out of memory creating menu for window %lx",
                         (unsigned long)window);
                wDestroyMenu(menu, true);
                return nullptr;
            }
            wSetEntryCascade(menu, entry, sub);
            continue;
        }
        ItemData *data = static_cast<ItemData *>(malloc(sizeof(ItemData)));
        if (!data) {
            wwarning("appmenu: out of memory making menu for window %lx", (unsigned long)window);
            wDestroyMenu(menu, true);
            return nullptr;
        }
        *data = ItemData{(int16_t)level->code, item.tag, window};
        MenuEntry *entry = wAddMenuEntry(menu, -1, item.title, notifyClient, data);
        if (!entry) {
            // free_cdata is set only further down, so until then the data has to be freed by hand.
            free(data);
            wwarning("appmenu: out of memory creating menu for window %lx", (unsigned long)window);
            wDestroyMenu(menu, true);
            return nullptr;
        }
        entry->free_cdata = freeItemData;
        if (item.shortcut)
            entry->rtext = wstrdup(item.shortcut);
    }
    // Comes after the loop so that the entries and their shortcut texts are in place when the menu
    // is laid out.
    wLayoutMenu(menu);
    return menu;
}

} // namespace

// Accepts null, and frees submenus before the array that points to them.
void wAppMenuFreeLevel(AppMenuLevel *level)
{
    if (!level)
        return;
    for (int k = 0; k < level->count; k++) {
        free(level->items[k].title);
        free(level->items[k].shortcut);
        wAppMenuFreeLevel(level->items[k].submenu);
    }
    free(level->items);
    free(level->title);
    free(level);
}

AppMenuLevel *wAppMenuParse(char **strings, int count, Window window)
{
    if (!strings || count <= 0)
        return nullptr;
    if (strcmp(strings[0], "KVMenu 0") != 0) {
        wwarning("appmenu: unknown version of KVMenu in window %lx: %s", (unsigned long)window,
                 strings[0]);
        return nullptr;
    }
    // parseLevel reads strings[i] without a check, so it needs a line after the version. A version
    // line alone gives null with no warning.
    if (count < 2)
        return nullptr;
    int i = 1;
    return parseLevel(strings, count, i, window, 0);
}

Menu *wAppMenuRead(ManagedScreen *scr, Window leader)
{
    if (!scr || leader == None)
        return nullptr;
    XTextProperty text;
    if (!XGetTextProperty(dpy, leader, &text, wAtoms.corvane_menu))
        return nullptr;
    char **strings = nullptr;
    int count = 0;
    bool listed = text.value && XTextPropertyToStringList(&text, &strings, &count) && count > 0;
    // The string list is a separate allocation, so the property's own data can go at once, whether
    // or not the conversion worked.
    if (text.value)
        XFree(text.value);
    if (!listed) {
        if (strings)
            XFreeStringList(strings);
        return nullptr;
    }
    AppMenuLevel *level = wAppMenuParse(strings, count, leader);
    // The tree holds its own copies of titles and shortcuts and does not need the list any more.
    XFreeStringList(strings);
    if (!level)
        return nullptr;
    Menu *menu = buildMenu(scr, level, leader, true);
    wAppMenuFreeLevel(level);
    return menu;
}

void wAppMenuShow(Application *app, ClientWindow *wwin)
{
    Menu *menu = app ? app->menu : nullptr;
    if (!menu)
        return;
    if (!(menu->flags & MENU_MAPPED))
        wShowMenu(menu);
    if (wwin && wwin->frame && wPreferences.focus_mode != WKF_CLICK) {
        // Puts the menu's right edge at the frame's left edge: frame_x 500 and a width of 150 give
        // 350. Near or beyond the screen's left side it keeps 20 pixels in view: frame_x 10 gives
        // -130.
        int x = wwin->frame_x > 20 ? wwin->frame_x - wMenuWidth(menu) : 20 - wMenuWidth(menu);
        wMoveMenu(menu, x, wwin->frame_y, true);
    }
}

void wAppMenuHide(Application *app)
{
    if (app && app->menu && (app->menu->flags & MENU_MAPPED))
        wHideMenu(app->menu);
}
