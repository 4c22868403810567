/* The window attributes database: looking up the attributes that the user
 * gave a window, or a whole class of windows, in the KVWindowAttributes
 * domain by instance and class with a global "*" entry. Window names and
 * attribute keys match exactly (letter case counts). */
#ifndef CORVANE_WDEFAULTS_H
#define CORVANE_WDEFAULTS_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;
struct DefaultsWatch;
typedef struct RImage RImage;

/* Sets or clears the bit of each boolean attribute of the window in
 * attributes (the window_flags word). With use_global the "*" entry is
 * consulted last and an attribute found nowhere is cleared; without it an
 * attribute found in no specific entry keeps its bit. */
void wDefaultFillAttributes(struct ManagedScreen *scr, const char *instance, const char *wclass,
                            uint32_t *attributes, bool use_global);

/* The "Icon" attribute, looking in "*" too unless no_default; the text
 * belongs to the domain and stays valid until it is reloaded or changed.
 * Null when there is none. */
const char *wDefaultGetIconFile(struct ManagedScreen *scr, const char *instance, const char *wclass,
                                bool no_default);

/* The "StartWorkspace" attribute ("*" allowed) as an index: a number counts
 * from 1, else a workspace name; -1 when there is none. The caller checks
 * that the index exists. */
int wDefaultGetStartWorkspace(struct ManagedScreen *scr, const char *instance, const char *wclass);

/* The icon image of a window by its "Icon" attribute ("*" allowed), found
 * along IconPath and loaded for the screen, reduced to fit an icon; null
 * (with a warning) when there is none to be had. The caller owns it. */
RImage *wDefaultGetImage(struct ManagedScreen *scr, const char *instance, const char *wclass);

/* Records file as the "Icon" attribute of the window's entry (the full
 * name, the instance or the class that exists, else a new full-name
 * entry; "*" for neither), or removes it for null or for the file that
 * "*" names already, and writes the domain to its user file. */
void wDefaultChangeIcon(struct ManagedScreen *scr, const char *instance, const char *wclass,
                        const char *file);

/* KVWindowAttributes was reloaded: the application icons, the clip and the
 * miniwindows take their new images. The update_icons callback of the
 * screen's defaults watch. */
void wDefaultUpdateIcons(struct DefaultsWatch *watch);

#ifdef __cplusplus
}
#endif

#endif
