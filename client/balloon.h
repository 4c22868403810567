/* The title balloon: one shaped window per screen that shows the full name
 * of a window whose title does not fit its title bar, of a miniwindow, or
 * of an application icon, a moment after the pointer entered it. */
#ifndef CORVANE_BALLOON_H
#define CORVANE_BALLOON_H

#include <stdbool.h>

#include <X11/Xlib.h>

#include "core/corewin.h"
#include "toolkit/ostrel.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;

typedef struct Balloon {
    Window window; /* override-redirect, save-under, shaped */
    KVHandlerID timer;
    char *text;            /* owned: the text the pending or shown balloon shows */
    ObjDescriptor *object; /* the object it is for */
    Window object_window;  /* its window: the object is gone when it no longer names it */
    bool mapped;
    int x, y, width, height; /* the window's geometry while mapped */
    bool pointer_up;         /* the pointer is at the top (balloon below its anchor) */
    bool pointer_right;      /* the pointer is at the right end */
} Balloon;

/* The balloon record and its window (unmapped). */
Balloon *wBalloonCreate(struct ManagedScreen *scr);

/* The pointer entered the object of descriptor (or none): cancels a pending
 * balloon, then starts one for an object that has a text to show, or moves
 * a shown balloon to it at once; anything else hides the balloon. */
void wBalloonEnteredObject(struct ManagedScreen *scr, ObjDescriptor *descriptor);

/* Cancels a pending balloon and unmaps a shown one. */
void wBalloonHide(struct ManagedScreen *scr);

/* The text shown for an application icon: "instance (class)", or the one
 * that exists; null without both. The caller frees it. */
char *wBalloonAppIconText(const char *instance, const char *wm_class);

/* The balloon's size for a text width and font height: the text width + 16
 * wide, at least the text height + 4 (16 for fonts of 11 pixels or less),
 * and that height plus 12 for the pointer. */
void wBalloonSize(int text_width, int font_height, int *width, int *height);

#ifdef __cplusplus
}
#endif

#endif
