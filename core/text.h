/* The in-place text field: a small child window that edits one line of text
 * inside a window-manager window (a menu entry's label), with a selection,
 * a one-pixel cursor, and the keys of a simple line editor. */
#ifndef CORVANE_TEXT_H
#define CORVANE_TEXT_H

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CoreWindow CoreWindow;
typedef struct ManagedFont ManagedFont;
typedef struct ManagedScreen ManagedScreen;

/* WTextInput.flags */
#define WTEXT_DONE 0x01     /* Return or Escape ended the edit */
#define WTEXT_CANCELED 0x02 /* Escape ended it */
#define WTEXT_DRAGGING 0x04 /* a button is held: motion extends the selection */

typedef struct WTextInput {
    CoreWindow *core;  /* class TextField, owner this record */
    ManagedFont *font; /* not owned: the screen's menu entry font */
    char *text;        /* the text, always terminated */
    int length;        /* bytes in text */
    int size;          /* bytes allocated for text */
    int cursor;        /* the insertion point, 0 .. length */
    int anchor;        /* the other end of the selection */
    int left_margin;   /* x of the first character */
    int baseline;      /* y of the baseline */
    GC gc;             /* text */
    GC inverted_gc;    /* selected text and the selection box */
    GC cursor_gc;      /* the cursor line */
    unsigned flags;
} WTextInput;

/* A text field as a child of parent at (x, y), empty, not yet mapped. */
WTextInput *wTextCreate(CoreWindow *parent, int x, int y, int width, int height);
void wTextDestroy(WTextInput *text);

/* A new copy of the text (the caller frees it), or null when the edit was
 * cancelled with Escape. */
char *wTextGetText(WTextInput *text);
/* Replaces the text; cursor and anchor go to its end. */
void wTextPutText(WTextInput *text, const char *string);
/* Selects start .. end (end -1: the end of the text); the cursor goes to
 * end. Both are clamped to the text. */
void wTextSetSelection(WTextInput *text, int start, int end);
/* Redraws the text, the inverted selection and the cursor line. */
void wTextRefresh(WTextInput *text);

/* Offers an event to the field: key presses, button presses and motion of
 * its window, and its exposures. Returns true when the field used it;
 * other events are handed back to the toolkit (KVHandleEvent) and give
 * false. The edit has ended when flags has WTEXT_DONE. */
bool wTextHandleEvent(WTextInput *text, XEvent *event);

#ifdef __cplusplus
}
#endif

#endif
