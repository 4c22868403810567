/* The symbolic modifiers Meta, Alt, Super, Hyper and Mode_switch, derived
 * once from the server's modifier map, the modifier names of key
 * specifications, and the lock masks that shortcut comparison ignores.
 * This module only reads the server's maps; it never changes them. */
#ifndef CORVANE_XMODIFIER_H
#define CORVANE_XMODIFIER_H

#include <X11/Xlib.h>

/* The derived masks: one modifier bit each, 0 when the server's map has no
 * such modifier. Valid after wInitModifierMap. */
extern unsigned int MetaModMask;
extern unsigned int AltModMask;
extern unsigned int SuperModMask;
extern unsigned int HyperModMask;
extern unsigned int ModeSwitchMask;

/* Derives the five masks from the server's modifier map, warning about
 * inconsistent maps; always completes with whatever it found. Run once at
 * start-up, before any option is read. */
void wInitModifierMap(Display *dpy);

/* The mask of a modifier name of a key specification (SHIFT, CONTROL, ALT,
 * META, SUPER, HYPER, MOD1 to MOD5, any ASCII letter case), or -1 when the
 * name is unknown or names a derived modifier the server does not have. */
int wModifierFromName(const char *name);

/* The modifier bits that carry Num_Lock and Scroll_Lock (0 when a key is not
 * mapped), and the bits that count when shortcuts and mouse bindings are
 * compared: every core modifier but Lock and the two lock masks. */
typedef struct LockMasks {
    unsigned int num_lock;
    unsigned int scroll_lock;
    unsigned int valid;
} LockMasks;

LockMasks wComputeLockMasks(Display *dpy);

/* The lock masks of the modifier map that wInitModifierMap read, so that
 * the start-up asks for the map once; before it, none are mapped. */
LockMasks wInitialLockMasks(void);

#endif
