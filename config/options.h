/* The option tables of the Corvane domain: every option with its default
 * text, its converter and its update callback. The static options are read
 * once before the screen exists; the dynamic ones when the screen is set up
 * and again whenever the user file of the domain changes, after which the
 * screen is refreshed once according to what changed. */
#ifndef CORVANE_OPTIONS_H
#define CORVANE_OPTIONS_H

#include "config/defaults.h"
#include "config/preferences.h"
#include "platform/proplist/proplist.h"

struct ManagedScreen;
typedef struct WDefaultEntry WDefaultEntry;

/* Checks and converts value. The converted value lives in storage of the
 * converter (overwritten by its next call); *result receives its address;
 * with a target the value is also copied there. Non-zero on success; a
 * failure changes nothing. scr is null for the static table. */
typedef int WDefaultConvertProc(struct ManagedScreen *scr, WDefaultEntry *entry, proplist_t value,
                                void *target, void **result);

/* Applies a converted value (the address the converter gave) to the screen
 * (null for the static table); returns the refresh bits below. */
typedef unsigned WDefaultUpdateProc(struct ManagedScreen *scr, WDefaultEntry *entry, void *value,
                                    void *extra);

struct WDefaultEntry {
    const char *key;
    const char *default_text; /* property-list text */
    void *extra;              /* small integer for the update, or a field */
    void *target;             /* a Preferences field, or null */
    WDefaultConvertProc *convert;
    WDefaultUpdateProc *update;
    proplist_t key_object;     /* made at preparation */
    proplist_t default_object; /* parsed default, null when it does not parse */
};

/* Refresh bits returned by update callbacks. */
#define WREFRESH_TITLE_TEXTURE 0x01
#define WREFRESH_MENU_TEXTURE 0x02
#define WREFRESH_WINDOW_FONT 0x04
#define WREFRESH_MENU_TITLE_FONT 0x08
#define WREFRESH_MENU_FONT 0x10
#define WREFRESH_COLORS 0x20 /* colours or justification: repaint only */
#define WREFRESH_ICON_TILE 0x40
#define WREFRESH_ICON_FONT 0x80 /* icon or clip title font: repaint only */

/* Largest IconSize taken; larger values are lowered with a warning, as an
 * icon tile of such a size could not be rendered or shown. */
#define WOPTION_MAX_ICON_SIZE 512

/* Makes every entry's key and default objects and the words the converters
 * compare with. Registered as the defaults database's first-load hook; safe
 * to call again (it does the work once). */
void wOptionsPrepare(void);

/* Applies the static table from the dictionary (null: every default). */
void wReadStaticDefaults(proplist_t dict);

/* Applies the dynamic table from new_dict, comparing with the main
 * domain's current contents (none when they are new_dict itself, as at
 * screen set-up), then refreshes the screen. */
void wReadDefaults(struct ManagedScreen *scr, proplist_t new_dict);

/* The same with the old contents given (null: none). */
void wReadDefaultsComparing(struct ManagedScreen *scr, proplist_t new_dict, proplist_t old_dict);

/* For DefaultsWatch.apply_options; client_data is the ManagedScreen. An
 * edit of a static option is reported once as taking effect at the next
 * start. */
void wOptionsApplyFromWatch(DefaultsWatch *watch, proplist_t new_dict, proplist_t old_dict);

/* Runs the refresh steps for the collected bits (nothing for 0). */
void wOptionsRefreshScreen(struct ManagedScreen *scr, unsigned bits);

/* Gives back everything the options put into the screen record (textures,
 * fonts, the icon tile, allocated colours, the root background's colour)
 * and forgets it, for an orderly end of a screen. */
void wOptionsReleaseScreen(struct ManagedScreen *scr);

/* The tables, in their order. */
WDefaultEntry *wStaticOptionTable(int *count);
WDefaultEntry *wDynamicOptionTable(int *count);
/* The entry of an option of either table (ASCII letter case ignored), or
 * null. */
WDefaultEntry *wFindOption(const char *key);

#endif
