/* The toolkit's user defaults: the application domain and the global
 * KVGLOBAL domain of the user's defaults directory, searched in that
 * order, and the application domain's save at exit under the writers'
 * lock. */
#include "platform/proplist/proplist.h"
#include "toolkit/ostrelP.h"

#include <stdlib.h>
#include <string.h>

struct KVUserDefaults {
    proplist_t defaults; /* domain name -> domain dictionary */
    proplist_t appDomain;
    proplist_t searchList; /* array of domain names */
    bool dirty;
};

namespace {

KVUserDefaults *sharedUserDefaults = nullptr;
bool exitActionRegistered = false;

/* The GNUstep user root: $GNUSTEP_USER_ROOT expanded, or ~/GNUstep. */
char *userDefaultsPathForDomain(const char *domain)
{
    char *root;
    const char *env = getenv("GNUSTEP_USER_ROOT");
    if (env) {
        root = wexpandpath(env);
    } else {
        root = wstrconcat(wgethomedir(), "/GNUstep");
    }
    char *dir = wstrconcat(root, "/Defaults/");
    free(root);
    char *path = wstrconcat(dir, domain);
    free(dir);
    return path;
}

proplist_t readDomain(const char *domain, bool withFile)
{
    proplist_t dict = nullptr;
    char *path = userDefaultsPathForDomain(domain);
    if (withFile) {
        PLFileStatus found = PLFileRead;
        dict = PLGetProplistWithPathStatus(path, &found);
        /* A missing file is the usual case and no fault. */
        if (found == PLFileNotRegular)
            wwarning("file \"%s\" is not a regular file: not read", path);
        else if (found == PLFileTooLarge)
            wwarning("file \"%s\" is larger than %u bytes: not read", path, PL_DOMAIN_FILE_LIMIT);
        if (dict && !PLIsDictionary(dict)) {
            PLRelease(dict);
            dict = nullptr;
        }
    }
    if (!dict) {
        dict = PLMakeDictionaryFromEntries(nullptr, nullptr);
        if (withFile) {
            proplist_t file = PLMakeString(path);
            PLSetFilename(dict, file);
            PLRelease(file);
        }
    }
    free(path);
    return dict;
}

/* The exit-time save takes the lock of every writer of the file, waiting
 * as long as they do at most; a file that stays locked is reported and
 * left as it is, so that exit is never held up for longer than that. */
void saveDefaultsChanges(void)
{
    KVUserDefaults *ud = sharedUserDefaults;
    if (!ud || !ud->dirty || !ud->appDomain)
        return;
    proplist_t file = PLGetFilename(ud->appDomain);
    if (!file || !PLIsString(file))
        return;
    const char *path = PLGetString(file);
    PLLockFailure failure;
    int lock = PLLockDomainFile(path, PL_DOMAIN_LOCK_WAIT, &failure);
    if (lock < 0) {
        switch (failure) {
        case PLLockStillHeld:
            wwarning("%s stays locked by another writer; gave up after %d ms: not saved", path,
                     PL_DOMAIN_LOCK_WAIT);
            break;
        case PLLockNotRegular:
            wwarning("the lock file %s.lock is no regular file: %s not saved", path, path);
            break;
        default:
            wsyserror("could not lock %s.lock: %s not saved", path, path);
            break;
        }
        return;
    }
    if (!PLSave(ud->appDomain, 1))
        wsyserror("could not save %s", path);
    PLUnlockDomainFile(lock);
}

proplist_t objectForKey(KVUserDefaults *database, const char *defaultName)
{
    proplist_t key = PLMakeString(defaultName);
    proplist_t found = nullptr;
    unsigned count = PLGetNumberOfElements(database->searchList);
    for (unsigned i = 0; i < count && !found; i++) {
        proplist_t domainName = PLGetArrayElement(database->searchList, i);
        proplist_t domain = PLGetDictionaryEntry(database->defaults, domainName);
        if (domain)
            found = PLGetDictionaryEntry(domain, key);
    }
    PLRelease(key);
    return found;
}

} // namespace

/* Marks the application domain changed, so that it is saved at exit (no
 * toolkit call changes it yet). */
extern "C" void W_MarkStandardUserDefaultsChanged(void)
{
    if (KVUserDefaults *ud = KVStandardUserDefaults())
        ud->dirty = true;
}

/* Forgets the standard defaults so that the next call reads them again
 * (for programs that change the defaults directory). */
extern "C" void W_ResetStandardUserDefaults(void)
{
    KVUserDefaults *ud = sharedUserDefaults;
    if (!ud)
        return;
    PLRelease(ud->defaults);
    PLRelease(ud->searchList);
    free(ud);
    sharedUserDefaults = nullptr;
}

KVUserDefaults *KVStandardUserDefaults(void)
{
    if (sharedUserDefaults)
        return sharedUserDefaults;

    KVUserDefaults *ud = (KVUserDefaults *)wmalloc(sizeof(KVUserDefaults));
    memset(ud, 0, sizeof(*ud));
    ud->defaults = PLMakeDictionaryFromEntries(nullptr, nullptr);

    const char *appName = KVApplication.applicationName ? KVApplication.applicationName : "";
    proplist_t appKey = PLMakeString(appName);
    proplist_t globalKey = PLMakeString("KVGLOBAL");
    ud->searchList = PLMakeArrayFromElements(appKey, globalKey, nullptr);

    /* The window manager reads its own domain elsewhere: here it is empty. */
    proplist_t appDomain = readDomain(appName, strcmp(appName, "Corvane") != 0 && *appName);
    PLInsertDictionaryEntry(ud->defaults, appKey, appDomain);
    ud->appDomain = appDomain;
    PLRelease(appDomain);

    proplist_t globalDomain = readDomain("KVGLOBAL", true);
    PLInsertDictionaryEntry(ud->defaults, globalKey, globalDomain);
    PLRelease(globalDomain);

    PLRelease(appKey);
    PLRelease(globalKey);

    if (!exitActionRegistered) {
        atexit(saveDefaultsChanges);
        exitActionRegistered = true;
    }
    sharedUserDefaults = ud;
    return ud;
}

char *KVGetUDStringForKey(KVUserDefaults *database, const char *defaultName)
{
    proplist_t value = objectForKey(database, defaultName);
    if (!value || !PLIsString(value))
        return nullptr;
    return wstrdup(PLGetString(value));
}

int KVGetUDIntegerForKey(KVUserDefaults *database, const char *defaultName)
{
    proplist_t value = objectForKey(database, defaultName);
    if (!value || !PLIsString(value))
        return 0;
    const char *text = PLGetString(value);
    char *end;
    long number = strtol(text, &end, 0);
    if (end == text)
        return 0;
    return (int)number;
}
