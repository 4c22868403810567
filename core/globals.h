/* Process-wide state of the window manager: the display connection, the one
 * managed screen, the settings of the command line, the interned atoms, the
 * cursors, the lock masks and the last timestamp used in requests. */
#ifndef CORVANE_GLOBALS_H
#define CORVANE_GLOBALS_H

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;

/* The display connection (defined with the screen); null until it is
 * open, and again while a crash hands the display over. */
extern Display *dpy;

/* The one managed screen; null until wScreenInit returns. */
extern struct ManagedScreen *wScreen;

/* The first command-line word after its last "/": prefixes the SIGTERM
 * message and the abort message. */
extern const char *ProgName;

/* The command line of this start, kept for restarting in place. */
extern int wArgc;
extern char **wArgv;

/* From -display; the empty string selects Xlib's default display. */
extern const char *wDisplayName;

/* From -locale, else $LANG; null for "C" and "POSIX". Read by the root menu
 * code to find a localised menu file. */
extern const char *wLocale;

/* From -visualid; -1 keeps the screen's default visual. */
extern int wVisualID;

/* Time of the event being handled, or CurrentTime (0) for events without
 * one: used in focus changes, grabs and protocol messages. */
extern Time LastTimestamp;

/* The modifier bits of Num_Lock and Scroll_Lock (0 when not mapped), and
 * the bits that count when shortcuts and mouse bindings are compared. */
extern unsigned int NumLockMask;
extern unsigned int ScrollLockMask;
extern unsigned int ValidModMask;

/* The atoms interned at start-up, in the order they are interned. */
typedef struct WAtoms {
    Atom wm_state;
    Atom wm_change_state;
    Atom wm_protocols;
    Atom wm_take_focus;
    Atom wm_delete_window;
    Atom wm_save_yourself;
    Atom wm_client_leader;
    Atom wm_colormap_windows;
    Atom gnustep_wm_attr;
    Atom motif_wm_hints;
    Atom corvane_menu;
    Atom corvane_state;
    Atom corvane_wm_protocols;
    Atom corvane_wm_miniaturize_window;
    Atom gnustep_wm_resizebar;
    Atom corvane_wm_function;
    Atom dnd_selection;
    Atom dnd_protocol;
} WAtoms;
extern WAtoms wAtoms;

/* The cursors, created at start-up in this order. */
enum {
    WCUR_NORMAL = 0, /* left_ptr */
    WCUR_ROOT,       /* top_left_arrow: root window and menus */
    WCUR_MOVE,       /* fleur */
    WCUR_RESIZE,     /* sizing */
    WCUR_WAIT,       /* watch */
    WCUR_SELECT,     /* question_arrow */
    WCUR_TEXT,       /* xterm */
    WCUR_LAST
};
extern Cursor wCursor[WCUR_LAST];

/* The Shape extension: whether the server has it and its first event. */
extern int wShapeSupported;
extern int wShapeEventBase;

#ifdef __cplusplus
}
#endif

#endif
