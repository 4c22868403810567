/* The installed applications' desktop entries: reading them from the data
 * folders, the one entry each id stands for, the menu of them and the
 * command line of one. */
#ifndef CORVANE_MENUS_DESKTOPENTRY_H
#define CORVANE_MENUS_DESKTOPENTRY_H

#include <string>
#include <vector>

/* Bounds on what the data folders may hold: larger files are skipped,
 * deeper folders not entered, and the listing stops at the count. */
#define WDESKTOP_MAX_FILE (64 * 1024)
#define WDESKTOP_MAX_DEPTH 8
#define WDESKTOP_MAX_ENTRIES 5000
/* The longest name a menu entry shows, in bytes of whole characters. */
#define WDESKTOP_MAX_NAME 200

enum {
    WDE_APPLICATION = 1 << 0,   /* Type=Application */
    WDE_TERMINAL = 1 << 1,      /* runs in a terminal */
    WDE_NO_DISPLAY = 1 << 2,    /* kept out of menus */
    WDE_HIDDEN = 1 << 3,        /* deleted: as if the id did not exist */
    WDE_AUTOSTART_OFF = 1 << 4, /* X-GNOME-Autostart-enabled=false */
};

typedef struct DesktopEntry {
    std::string id;   /* the file's path below applications/, '/' made '-' */
    std::string path; /* the file */
    std::string name; /* in the user's language where the file has it */
    std::string exec, try_exec, icon, work_dir;
    std::vector<std::string> categories, only_show_in, not_show_in;
    unsigned flags;
} DesktopEntry;

/* The data folders, most important first: XDG_DATA_HOME (or
 * ~/.local/share), then XDG_DATA_DIRS (or /usr/local/share:/usr/share). */
std::vector<std::string> wDesktopDataDirs(void);

/* The language part of the user's locale (LC_ALL, LC_MESSAGES, LANG), as
 * "lang_COUNTRY@MODIFIER" with what it has of these. */
std::string wDesktopLocale(void);

/* Reads the [Desktop Entry] group of a file; false when it is no readable
 * entry (too large, no group, no Type or Name). */
bool wReadDesktopEntry(const std::string &path, const std::string &locale, DesktopEntry *entry);
/* The same for the text of such a file; the entry's path stays empty. */
bool wParseDesktopEntry(const std::string &text, const std::string &locale, DesktopEntry *entry);

/* The entries the menu shows: one per id, the first data folder's winning,
 * without hidden, undisplayed, non-application and unrunnable ones, nor
 * those for other desktops (the desktop names: XDG_CURRENT_DESKTOP). Sorted
 * by name. */
std::vector<DesktopEntry> wListDesktopEntries(const std::vector<std::string> &dataDirs,
                                              const std::string &locale,
                                              const std::vector<std::string> &desktops);

/* The autostart folders, most important first: XDG_CONFIG_HOME (or
 * ~/.config), then XDG_CONFIG_DIRS (or /etc/xdg), each with "/autostart". */
std::vector<std::string> wAutostartDirs(void);

/* The entries a session starts: one per file name, the first folder's
 * winning, without hidden, switched-off, non-application and unrunnable
 * ones, nor those for other desktops. Undisplayed ones start too. */
std::vector<DesktopEntry> wListAutostartEntries(const std::vector<std::string> &autostartDirs,
                                                const std::string &locale,
                                                const std::vector<std::string> &desktops);

/* The desktops of XDG_CURRENT_DESKTOP, or "Corvane" when it is unset. */
std::vector<std::string> wCurrentDesktops(void);

/* The entry with this id as the folders have it (hidden ones too), or
 * false. */
bool wFindDesktopEntry(const std::vector<std::string> &dataDirs, const std::string &locale,
                       const std::string &id, DesktopEntry *entry);

/* The argument vector of the entry's Exec line: quoting undone, field
 * codes replaced (no files are given) and, for a terminal program, the
 * terminal in front. False when the line is empty or badly quoted. */
bool wDesktopEntryArgv(const DesktopEntry &entry, std::vector<std::string> *argv);

/* Runs the entry's command in place of this process, in the entry's Path
 * folder when it names one; returns only when that cannot be done (told
 * on the standard error). */
void wDesktopEntryExec(const DesktopEntry &entry);

/* The title of the submenu an entry goes to, by its first main category. */
const char *wDesktopCategoryTitle(const DesktopEntry &entry);

/* A menu file of the entries, in category submenus of a menu titled
 * title; each runs `runner --run "id"`. The text stays the same through
 * the menu preprocessor: every name and id is a quoted string. */
std::string wDesktopMenuText(const std::vector<DesktopEntry> &entries, const std::string &title,
                             const std::string &runner);

#endif
