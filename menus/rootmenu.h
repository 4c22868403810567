/* The root menu: reading it from a menu file through the preprocessor or
 * from the KVRootMenu property list, the lazily opened file, directory and
 * pipe menus, the commands of its entries, their keyboard shortcuts and the
 * built-in menu used when there is nothing else. */
#ifndef CORVANE_ROOTMENU_H
#define CORVANE_ROOTMENU_H

#include <stddef.h>

#include <X11/Xlib.h>

#include "platform/proplist/proplist.h"

typedef struct ManagedScreen ManagedScreen;
typedef struct Menu Menu;
typedef struct MenuEntry MenuEntry;

/* ---- bounds of what a menu source may ask for ---- */

/* A physical line of a menu file, and a line joined from continuations. */
#define WMENU_MAX_PHYSICAL_LINE 1023
#define WMENU_MAX_LINE 1024
/* The preprocessor's definitions and include directories, together. */
#define WMENU_MAX_CPP_ARGUMENTS 1023
/* Menus within menus, in a file or a property list: deeper ones are left
 * out, so that a hostile menu cannot exhaust the stack. */
#define WMENU_MAX_DEPTH 32
/* A menu file, or what the preprocessor or a pipe gives, in bytes. */
#define WMENU_MAX_TEXT (4u * 1024u * 1024u)
/* How long the preprocessor or a pipe menu's command may take, in ms: one
 * that never ends its output or never exits is ended after it. */
#define WMENU_FILTER_TIMEOUT 5000
/* Names read from one menu directory, and entries a directory menu keeps:
 * a directory of a hundred thousand files costs a bounded time. */
#define WMENU_MAX_DIRECTORY_SCAN 20000
#define WMENU_MAX_DIRECTORY_ENTRIES 1000

/* Where menu files are looked for (";" separated, paths expanded). */
#define WMENU_SEARCH_PATH "~/GNUstep/Library/Corvane;/XFree86/lib/X11/Corvane"

/* Opens, closes (a second click) or builds and opens the root menu, its
 * title bar centred on (x, y); with keyboard, keyboard traversal starts.
 * Returns the menu opened, or null. */
Menu *wOpenRootMenu(ManagedScreen *scr, int x, int y, bool keyboard);

/* Runs the entries whose shortcut is the key of a key press event; false
 * when none is. */
bool wHandleMenuShortcut(ManagedScreen *scr, XEvent *event);

/* Grabs every menu shortcut on a window (a frame). */
void wGrabMenuShortcuts(Window window);

/* Takes away every key grab of the managed windows and places them again. */
void wRegrabAllKeys(ManagedScreen *scr);

/* A menu built from a menu file, a pipe menu's parameters ("|command"), the
 * contents of directories (with an optional WITH command) or a KVRootMenu
 * value (an array, or a string naming a file); null when nothing was built. */
Menu *wReadMenuFile(ManagedScreen *scr, const char *path);
Menu *wReadMenuPipe(ManagedScreen *scr, const char *parameters);
Menu *wMakeDirectoryMenu(ManagedScreen *scr, const char *title, char **directories, int count,
                         const char *command);
Menu *wMenuFromPropList(ManagedScreen *scr, proplist_t object);

/* Adds an entry for one command to a menu; source (a file or "KVRootMenu")
 * prefixes the warnings. Null when the command is refused. */
MenuEntry *wAddMenuCommand(Menu *menu, const char *title, const char *shortcut, const char *command,
                           const char *parameters, const char *source);

/* ---- the readers, apart from the menus they build ---- */

/* One line of a menu file, split. Every field is a new block or null. */
typedef struct WMenuLine {
    char *title;
    char *command;
    char *shortcut;       /* the key specification of a SHORTCUT line */
    char *parameters;     /* the text of a single quoted parameter, unquoted */
    char *raw_parameters; /* the rest of the line as written (OPEN_MENU) */
} WMenuLine;

/* Splits a line that holds no line end; false when it has no command
 * (fields that were found are still set). */
bool wParseMenuLine(const char *line, WMenuLine *out);
void wFreeMenuLine(WMenuLine *line);

/* What a reader makes of a menu source, through callbacks: the window
 * manager builds menus, the fuzzing targets only count. */
typedef struct WMenuReader {
    const char *source; /* prefixes the warnings */
    void *client_data;
    /* A new menu with a title; null refuses it (and its lines). */
    void *(*begin_menu)(struct WMenuReader *reader, const char *title);
    /* An entry for a command line. */
    void (*add_command)(struct WMenuReader *reader, void *menu, const char *title,
                        const char *shortcut, const char *command, const char *parameters,
                        const char *raw_parameters);
    /* A finished submenu, entered under its title. */
    void (*add_submenu)(struct WMenuReader *reader, void *menu, void *submenu, const char *title);
    /* A menu that is not used after all. */
    void (*discard_menu)(struct WMenuReader *reader, void *menu);
} WMenuReader;

/* Reads the lines of a menu file's text (length bytes) into menus; the top
 * menu, or null with the warnings of a bad file. */
void *wReadMenuText(WMenuReader *reader, const char *text, size_t length);

/* Reads a KVRootMenu array into menus; the top menu or null. */
void *wReadMenuPropList(WMenuReader *reader, proplist_t array);

/* The words of an OPEN_MENU parameter text up to WITH (new strings in a new
 * array ending in null; *count words) and the command after WITH (or null).
 * False, warned, for an unclosed quote or a WITH without command. */
bool wSplitOpenMenuParameters(const char *parameters, char ***paths, int *count, char **command);

#endif
