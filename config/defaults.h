/* The defaults database: where the domain files live, loading a domain by
 * merging its global file under its user file, and the periodic check that
 * takes edited user files in while the window manager runs. */
#ifndef CORVANE_DEFAULTS_H
#define CORVANE_DEFAULTS_H

#include <time.h>

#include "platform/proplist/proplist.h"

/* The domains the window manager reads through this database. */
#define WDEFAULTS_MAIN_DOMAIN "Corvane"
#define WDEFAULTS_ROOT_MENU_DOMAIN "KVRootMenu"
#define WDEFAULTS_WINDOW_ATTRIBUTES_DOMAIN "KVWindowAttributes"

/* Delays of the check timer, in milliseconds. */
#define WDEFAULTS_FIRST_CHECK_DELAY 3000
#define WDEFAULTS_CHECK_DELAY 2000

/* One loaded domain. */
typedef struct DefaultsDomain {
    char *name;
    /* The contents; despite the name, KVRootMenu may hold an array or a
     * string. Null when nothing could be read. */
    proplist_t dictionary;
    char *path; /* the user file */
    /* Modification time of the newest file looked at for the contents, also
     * of a faulty user file, which is reported once and read again only when
     * it changes; zero when there was no file. The nanoseconds let two edits
     * within one second count as two changes. */
    time_t timestamp;
    long timestamp_nsec;
} DefaultsDomain;

/* ---- paths (every result is a new block the caller frees) ---- */

/* $GNUSTEP_USER_ROOT expanded, or the home directory followed by /GNUstep. */
char *wDefaultsUserRoot(void);
/* The user root followed by /Defaults; it must be readable at start-up. */
char *wDefaultsUserDirectory(void);
char *wDefaultsUserPath(const char *domain);
/* /XFree86/lib/X11/Corvane below X11ROOT, else below the install prefix. */
char *wDefaultsGlobalDirectory(void);
char *wDefaultsGlobalPath(const char *domain);

/* ---- domains ---- */

/* The comparison that makes option keys and words match in any ASCII
 * letter case; installed by the first domain load. Code that handles window
 * names sets the library's hook to null and puts this one back when done. */
int wDefaultsStringEqual(const char *a, const char *b);

/* Called once, by the first wDefaultsInitDomain of the program, before any
 * file is read: the option tables register here to prepare themselves. */
typedef void (*WDefaultsFirstLoadHook)(void);
void wDefaultsSetFirstLoadHook(WDefaultsFirstLoadHook hook);

/* Loads a domain (global file merged under the user file). Never fails; the
 * contents may be null. requireDictionary refuses files of another kind. */
DefaultsDomain *wDefaultsInitDomain(const char *name, int requireDictionary);

/* Releases the contents, the texts and the record. Null is allowed. */
void wDefaultsDestroyDomain(DefaultsDomain *domain);

/* ---- writing ---- */

/* How long a writer waits for another one's lock, in milliseconds. */
#define WDEFAULTS_LOCK_WAIT PL_DOMAIN_LOCK_WAIT

/* Every read, change and save of a user domain file holds this lock, so
 * that concurrent writers (the window manager, corvane-defaults and the
 * toolkit's exit-time save) each take in the others' changes instead of
 * saving over them: PLLockDomainFile's advisory lock on "<path>.lock".
 * Gives the lock to hand to wDefaultsUnlockDomainFile, or -1 (reported)
 * when it could not be had within WDEFAULTS_LOCK_WAIT. */
int wDefaultsLockDomainFile(const char *path);
/* Gives the lock back; -1 is allowed. */
void wDefaultsUnlockDomainFile(int lock);

/* ---- watching for changes ---- */

/* What the check needs from the screen that owns the domains. Every
 * callback may be null. */
typedef struct DefaultsWatch {
    DefaultsDomain *domain;                   /* Corvane */
    DefaultsDomain *root_menu_domain;         /* KVRootMenu */
    DefaultsDomain *window_attributes_domain; /* KVWindowAttributes */

    void *client_data; /* for the callbacks (the screen) */
    /* The main domain was reloaded: apply the options of new_dict, comparing
     * with old_dict (null when there were none); old_dict is released by the
     * check afterwards. */
    void (*apply_options)(struct DefaultsWatch *watch, proplist_t new_dict, proplist_t old_dict);
    /* The window attributes were reloaded: refresh the icons that depend on
     * them. */
    void (*update_icons)(struct DefaultsWatch *watch);
    /* Run wDefaultsCheckDomains(watch) again after delay_ms. */
    void (*arm_timer)(struct DefaultsWatch *watch, int delay_ms);
} DefaultsWatch;

/* One check of the user files of the three domains; a toolkit timer
 * callback whose data is a DefaultsWatch. Re-arms the timer at its end. */
void wDefaultsCheckDomains(void *watch);

#endif
