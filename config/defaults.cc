/* The defaults database: the places of the user and global domain files, the
 * loading of a domain (global contents merged under the user's) and the
 * periodic check of the user files, and the lock that every writer of a
 * domain file holds. It reads files only through the strict reader and never
 * writes them; what the contents mean belongs to the option tables, the root
 * menu and the window attributes. */
#include "config/defaults.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "config/plreader.h"
#include "config/wconfig.h"
#include "platform/pathroot/pathroot.h"
#include "toolkit/util/wutil.h"

namespace {

WDefaultsFirstLoadHook firstLoadHook = nullptr;
bool loadedBefore = false;

char *concat3(const char *a, const char *b, const char *c)
{
    size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
    char *s = static_cast<char *>(wmalloc(la + lb + lc + 1));
    memcpy(s, a, la);
    memcpy(s + la, b, lb);
    memcpy(s + la + lb, c, lc + 1);
    return s;
}

bool later(const struct timespec &t, time_t sec, long nsec)
{
    return t.tv_sec > sec || (t.tv_sec == sec && t.tv_nsec > nsec);
}

void setTimestamp(DefaultsDomain *d, const struct timespec &t)
{
    d->timestamp = t.tv_sec;
    d->timestamp_nsec = t.tv_nsec;
}

/* Reads the global file of a domain, or gives null (with the warning). */
proplist_t readGlobal(const char *name, int requireDictionary, struct timespec *mtime)
{
    char *gpath = wDefaultsGlobalPath(name);
    struct stat st;
    proplist_t global = nullptr;
    if (stat(gpath, &st) == 0) {
        global = wReadPropListFile(gpath);
        if (!global) {
            wwarning(_("could not load domain %s from global defaults database"), name);
        } else if (requireDictionary && !PLIsDictionary(global)) {
            wwarning(_("Domain %s (%s) of global defaults database is corrupted!"), name, gpath);
            PLRelease(global);
            global = nullptr;
        } else if (mtime) {
            *mtime = st.st_mtim;
        }
    }
    free(gpath);
    return global;
}

enum class Kind { Dictionary, MenuSource };

bool acceptable(proplist_t pl, Kind kind)
{
    if (kind == Kind::Dictionary)
        return PLIsDictionary(pl);
    return PLIsArray(pl) || PLIsString(pl);
}

void checkMainDomain(DefaultsWatch *watch)
{
    DefaultsDomain *d = watch->domain;
    struct stat st;
    if (stat(d->path, &st) != 0 || !later(st.st_mtim, d->timestamp, d->timestamp_nsec))
        return;
    /* Taken first: a faulty file is not read again until it changes. */
    setTimestamp(d, st.st_mtim);

    proplist_t global = readGlobal(d->name, 1, nullptr);
    proplist_t user = wReadPropListFile(d->path);
    if (!user) {
        wwarning(_("could not load domain %s from user defaults database"), d->name);
    } else if (!PLIsDictionary(user)) {
        PLRelease(user);
        wwarning(_("Domain %s (%s) of defaults database is corrupted!"), d->name, d->path);
    } else {
        if (global) {
            PLSetFilename(global, PLGetFilename(user));
            PLMergeDictionaries(global, user);
            PLRelease(user);
            user = global;
            global = nullptr;
        }
        proplist_t old = d->dictionary;
        d->dictionary = user;
        if (watch->apply_options)
            watch->apply_options(watch, user, old);
        if (old)
            PLRelease(old);
    }
    if (global)
        PLRelease(global);
}

/* A domain reloaded from its user file alone. */
/* Window names in the attributes domain match exactly: while its files are
 * read and merged, keys that differ only in letter case stay apart. */
struct ExactKeysWhileReading {
    bool exact;
    explicit ExactKeysWhileReading(const char *domain)
        : exact(strcmp(domain, WDEFAULTS_WINDOW_ATTRIBUTES_DOMAIN) == 0)
    {
        if (exact)
            PLSetStringCmpHook(nullptr);
    }
    ~ExactKeysWhileReading()
    {
        if (exact)
            PLSetStringCmpHook(wDefaultsStringEqual);
    }
    ExactKeysWhileReading(const ExactKeysWhileReading &) = delete;
    ExactKeysWhileReading &operator=(const ExactKeysWhileReading &) = delete;
};

bool checkUserDomain(DefaultsDomain *d, Kind kind)
{
    ExactKeysWhileReading exactKeys(d->name);
    struct stat st;
    if (stat(d->path, &st) != 0 || !later(st.st_mtim, d->timestamp, d->timestamp_nsec))
        return false;
    bool replaced = false;
    proplist_t pl = wReadPropListFile(d->path);
    if (!pl) {
        wwarning(_("could not load domain %s from user defaults database"), d->name);
    } else if (!acceptable(pl, kind)) {
        PLRelease(pl);
        wwarning(_("Domain %s (%s) of defaults database is corrupted!"), d->name, d->path);
    } else {
        if (d->dictionary)
            PLRelease(d->dictionary);
        d->dictionary = pl;
        replaced = true;
    }
    setTimestamp(d, st.st_mtim);
    return replaced;
}

} // namespace

char *wDefaultsUserRoot(void)
{
    const char *root = getenv("GNUSTEP_USER_ROOT");
    /* An empty value would put the user's files at the top of the file
     * system; it counts as unset. */
    if (root && *root)
        return wexpandpath(root);
    return wstrconcat(wgethomedir(), "/GNUstep");
}

char *wDefaultsUserDirectory(void)
{
    char *root = wDefaultsUserRoot();
    char *dir = wstrconcat(root, "/Defaults");
    free(root);
    return dir;
}

char *wDefaultsUserPath(const char *domain)
{
    char *root = wDefaultsUserRoot();
    char *path = concat3(root, "/Defaults/", domain);
    free(root);
    return path;
}

char *wDefaultsGlobalDirectory(void)
{
    static const char kGlobal[] = "/XFree86/lib/X11/Corvane";
    size_t size = sizeof(kGlobal) + strlen(x11RootPrefix());
    char *dir = static_cast<char *>(wmalloc(size));
    return x11RootPath(kGlobal, dir, size);
}

char *wDefaultsGlobalPath(const char *domain)
{
    char *dir = wDefaultsGlobalDirectory();
    char *path = concat3(dir, "/Defaults/", domain);
    free(dir);
    return path;
}

int wDefaultsStringEqual(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return 0;
        if (ca == '\0')
            return 1;
    }
}

void wDefaultsSetFirstLoadHook(WDefaultsFirstLoadHook hook)
{
    firstLoadHook = hook;
}

DefaultsDomain *wDefaultsInitDomain(const char *name, int requireDictionary)
{
    if (!loadedBefore) {
        loadedBefore = true;
        PLSetStringCmpHook(wDefaultsStringEqual);
        if (firstLoadHook)
            firstLoadHook();
    }

    ExactKeysWhileReading exactKeys(name);
    DefaultsDomain *d = wnew<DefaultsDomain>();
    d->name = wstrdup(name);
    d->path = wDefaultsUserPath(name);

    struct stat st;
    if (stat(d->path, &st) == 0) {
        proplist_t user = wReadPropListFile(d->path);
        if (!user) {
            wwarning(_("could not load domain %s from user defaults database"), name);
        } else if (requireDictionary && !PLIsDictionary(user)) {
            PLRelease(user);
            wwarning(_("Domain %s (%s) of defaults database is corrupted!"), name, d->path);
        } else {
            d->dictionary = user;
        }
        /* Taken also when the file is faulty: it has been reported, and the
         * check reads it again only once it changes. */
        setTimestamp(d, st.st_mtim);
    }

    struct timespec gtime {};
    proplist_t global = readGlobal(name, requireDictionary, &gtime);
    if (global) {
        bool taken = true;
        if (!d->dictionary) {
            d->dictionary = global;
        } else if (PLIsDictionary(d->dictionary) && PLIsDictionary(global)) {
            PLMergeDictionaries(global, d->dictionary);
            PLRelease(d->dictionary);
            d->dictionary = global;
        } else {
            PLRelease(global);
            taken = false;
        }
        /* The later of the two times: the check compares the user file with
         * it, and an older global time would make it reload at once. */
        if (taken && later(gtime, d->timestamp, d->timestamp_nsec))
            setTimestamp(d, gtime);
    }

    if (d->dictionary) {
        /* Anything saved goes to the user file, never to the global one. */
        proplist_t filename = PLMakeString(d->path);
        PLSetFilename(d->dictionary, filename);
        PLRelease(filename);
    }
    return d;
}

void wDefaultsDestroyDomain(DefaultsDomain *domain)
{
    if (!domain)
        return;
    if (domain->dictionary)
        PLRelease(domain->dictionary);
    free(domain->name);
    free(domain->path);
    wdelete(domain);
}

void wDefaultsCheckDomains(void *data)
{
    DefaultsWatch *watch = static_cast<DefaultsWatch *>(data);
    if (watch->domain)
        checkMainDomain(watch);
    if (watch->window_attributes_domain &&
        checkUserDomain(watch->window_attributes_domain, Kind::Dictionary) && watch->update_icons)
        watch->update_icons(watch);
    if (watch->root_menu_domain)
        checkUserDomain(watch->root_menu_domain, Kind::MenuSource);
    if (watch->arm_timer)
        watch->arm_timer(watch, WDEFAULTS_CHECK_DELAY);
}

int wDefaultsLockDomainFile(const char *path)
{
    PLLockFailure failure;
    int lock = PLLockDomainFile(path, WDEFAULTS_LOCK_WAIT, &failure);
    if (lock >= 0)
        return lock;
    char *name = concat3(path, ".lock", "");
    switch (failure) {
    case PLLockOpenFailed:
        wsyserror(_("could not open the lock file %s"), name);
        break;
    case PLLockNotRegular:
        wwarning(_("the lock file %s is no regular file"), name);
        break;
    case PLLockStillHeld:
        wwarning(_("%s stays locked by another writer; gave up after %d ms"), path,
                 WDEFAULTS_LOCK_WAIT);
        break;
    case PLLockFailed:
    case PLLockTaken:
        wsyserror(_("could not lock %s"), name);
        break;
    }
    free(name);
    return -1;
}

void wDefaultsUnlockDomainFile(int lock)
{
    PLUnlockDomainFile(lock);
}
