/* Keyboard shortcuts: the table of the window manager's fixed shortcut
 * actions with their option names, the key specification parser shared by
 * the key options and the root menu's SHORTCUT entries, the messages for
 * failing specifications, and the short labels shown beside menu entries.
 * Placing and removing the key grabs is not done here. */
#ifndef CORVANE_KEYBIND_H
#define CORVANE_KEYBIND_H

#include <stdint.h>

#include <X11/Xlib.h>

/* Shortcut numbers: indexes of the shortcut table. 18 and 19 are unused. */
enum {
    WKBD_ROOTMENU = 0,
    WKBD_WINDOWMENU = 1,
    WKBD_WINDOWLIST = 2,
    WKBD_MINIATURIZE = 3,
    WKBD_HIDE = 4,
    WKBD_MAXIMIZE = 5,
    WKBD_VMAXIMIZE = 6,
    WKBD_SELECT = 7,
    WKBD_CLIPLOWER = 8,
    WKBD_CLIPRAISE = 9,
    WKBD_CLIPRAISELOWER = 10,
    WKBD_RAISE = 11,
    WKBD_LOWER = 12,
    WKBD_RAISELOWER = 13,
    WKBD_SHADE = 14,
    WKBD_CLOSE = 15,
    WKBD_FOCUSNEXT = 16,
    WKBD_FOCUSPREV = 17,
    WKBD_WORKSPACE1 = 20, /* Workspace1Key to Workspace10Key are 20 to 29 */
    WKBD_WORKSPACE10 = 29,
    WKBD_NEXTWORKSPACE = 30,
    WKBD_PREVWORKSPACE = 31,
    WKBD_NEXTWSLAYER = 32,
    WKBD_PREVWSLAYER = 33,
    WKBD_LAST = 34 /* the number of entries */
};

/* One bound shortcut; a key code of 0 binds nothing. */
typedef struct ShortcutKey {
    uint32_t modifier;
    KeyCode keycode;
} ShortcutKey;

/* The shortcut table, indexed by shortcut number. */
extern ShortcutKey wKeyBindings[WKBD_LAST];

/* The option of each shortcut number ("RootMenuKey" ...); null for the
 * unused numbers. */
extern const char *const wShortcutOptionNames[WKBD_LAST];

/* Empties every entry of the shortcut table (start-up). */
void wClearShortcuts(void);

/* The shortcut number of an option name (ASCII letter case ignored), or -1. */
int wShortcutFromOptionName(const char *option);

/* Binds a shortcut number; a programming error for numbers outside the
 * table and for the unused ones. */
void wSetShortcut(int number, uint32_t modifier, KeyCode keycode);

/* The action of a key press: the first entry, in number order, bound to the
 * key code with exactly the event's modifiers that count (state restricted
 * to validModMask, the lock-free modifier bits). -1 when none matches. */
int wShortcutForKey(KeyCode keycode, unsigned int state, unsigned int validModMask);

/* ---- key specifications ("Meta+Up", "None") ---- */

/* Longest specification accepted, in characters. */
#define WKEYSPEC_MAX_LENGTH 127

typedef enum WKeySpecResult {
    WKeySpecOK = 0,      /* bound: a modifier mask and a key code */
    WKeySpecNone,        /* "None" in any letter case, or no text: nothing bound */
    WKeySpecBadModifier, /* a part before the last "+" is not a modifier name */
    /* the key name is not a known key symbol, or the whole text is longer
     * than WKEYSPEC_MAX_LENGTH */
    WKeySpecBadSymbol,
    WKeySpecNoKeyCode /* the key symbol has no key code on the server */
} WKeySpecResult;

/* Splits and checks a specification without asking the server. modifiers
 * and keysym are set for WKeySpecOK (0 and NoSymbol for WKeySpecNone), left
 * alone otherwise. badModifier, when not null, must hold
 * WKEYSPEC_MAX_LENGTH + 1 characters; for WKeySpecBadModifier it receives
 * the modifier that failed. Never returns WKeySpecNoKeyCode. */
WKeySpecResult wSplitKeySpec(const char *text, unsigned int *modifiers, KeySym *keysym,
                             char *badModifier);

/* The full parse: the split above and the key code of the symbol on the
 * server. modifiers and keycode are set (both 0 for WKeySpecNone) only on
 * WKeySpecOK and WKeySpecNone; a failure binds nothing. */
WKeySpecResult wParseKeySpec(Display *dpy, const char *text, unsigned int *modifiers,
                             KeyCode *keycode, char *badModifier);

/* The warning for a failed parse of a key option (key, text); nothing for
 * WKeySpecOK and WKeySpecNone. */
void wKeySpecOptionWarning(WKeySpecResult result, const char *key, const char *text);

/* The same for a SHORTCUT entry of a menu (source file or domain, text,
 * entry title). */
void wKeySpecMenuWarning(WKeySpecResult result, const char *source, const char *text,
                         const char *entry);

/* The short label of a specification for a menu entry's right text
 * ("Meta+Up" gives "M+Up", "Control+Meta+x" gives "M+^x"); "bug" when a
 * modifier is not valid. A new block the caller frees. */
char *wShortcutLabel(const char *text);

#endif
