/* Property-list objects: reference-counted strings, data, arrays and
 * dictionaries; their text form, reading from files, atomic saving and the
 * advisory lock of a domain file's writers. */
#ifndef CORVANE_PROPLIST_H
#define CORVANE_PROPLIST_H

#include <stddef.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PLObject *proplist_t;

/* Non-zero when the two texts are equal; installed process-wide, null for
 * exact comparison. Large dictionaries index their keys on the text with
 * ASCII letter case folded, so a hook may only call texts equal that are
 * equal ignoring ASCII case (exact and case-insensitive hooks both do). */
typedef int (*PLStringCmpHook)(const char *a, const char *b);
void PLSetStringCmpHook(PLStringCmpHook hook);

proplist_t PLMakeString(const char *text);
proplist_t PLMakeData(const unsigned char *bytes, unsigned length);
char *PLGetString(proplist_t string);
const unsigned char *PLGetDataBytes(proplist_t data);
unsigned PLGetDataLength(proplist_t data);

int PLIsString(proplist_t pl);
int PLIsData(proplist_t pl);
int PLIsArray(proplist_t pl);
int PLIsDictionary(proplist_t pl);
int PLIsEqual(proplist_t a, proplist_t b);

/* Null-ended element lists; the containers take their own references. */
proplist_t PLMakeArrayFromElements(proplist_t first, ...);
proplist_t PLAppendArrayElement(proplist_t array, proplist_t element);
proplist_t PLInsertArrayElement(proplist_t array, proplist_t element, unsigned index);
proplist_t PLRemoveArrayElement(proplist_t array, unsigned index);
unsigned PLGetNumberOfElements(proplist_t pl);
proplist_t PLGetArrayElement(proplist_t array, unsigned index);

proplist_t PLMakeDictionaryFromEntries(proplist_t key, proplist_t value, ...);
proplist_t PLGetDictionaryEntry(proplist_t dict, proplist_t key);
proplist_t PLInsertDictionaryEntry(proplist_t dict, proplist_t key, proplist_t value);
proplist_t PLRemoveDictionaryEntry(proplist_t dict, proplist_t key);
proplist_t PLMergeDictionaries(proplist_t dest, proplist_t source);
/* A new array of the dictionary's keys, in insertion order. */
proplist_t PLGetAllDictionaryKeys(proplist_t dict);

proplist_t PLRetain(proplist_t pl);
void PLRelease(proplist_t pl);
/* A deep copy with one reference. */
proplist_t PLDeepCopy(proplist_t pl);

/* Files read whole (domains, state, menus) are read only when they are
 * regular files (after following links) of at most a bound: a FIFO, a device
 * or a huge file would stall or swamp the reader. */
#define PL_DOMAIN_FILE_LIMIT (16u * 1024u * 1024u)

typedef enum PLFileStatus {
    PLFileRead = 0,   /* the whole file was read */
    PLFileOpenFailed, /* open failed; errno tells why (ENOENT: missing) */
    PLFileNotRegular, /* a directory, FIFO, socket or device */
    PLFileTooLarge,   /* more than the bound */
    PLFileReadFailed, /* reading failed part way; errno tells why */
    PLFileNoMemory
} PLFileStatus;

/* Opens path for reading without ever blocking (a FIFO with no writer
 * opens at once) and keeps it only if it is a regular file of at most limit
 * bytes. Returns the descriptor (close-on-exec) or -1; status and mtime may
 * be null, mtime gets the modification time of the file opened. */
int PLOpenRegularFile(const char *path, unsigned long limit, PLFileStatus *status,
                      struct timespec *mtime);
/* The whole of such a file in new memory from malloc with a zero byte after
 * its length bytes (the caller frees it), or null. A file that grows past
 * the bound while it is read is refused as too large. */
char *PLReadRegularFile(const char *path, unsigned long limit, size_t *length, PLFileStatus *status,
                        struct timespec *mtime);

/* The library reader: the strict syntax plus // and block comments and
 * <hex> data. Nesting deeper than PL_MAX_DEPTH is refused. */
#define PL_MAX_DEPTH 512
proplist_t PLGetProplistWithDescription(const char *description);
/* Reads a file as PLReadRegularFile does, bounded by PL_DOMAIN_FILE_LIMIT;
 * null with errno EFBIG for a file too large, ENODEV for one that is not a
 * regular file, EINVAL for a syntax fault. */
proplist_t PLGetProplistWithPath(const char *filename);
/* The same, telling also how the file was found (status may be null; it
 * is PLFileRead for a file read but not understood). */
proplist_t PLGetProplistWithPathStatus(const char *filename, PLFileStatus *status);
/* The same reader on length bytes that need not end in a zero byte. */
proplist_t PLGetProplistWithBytes(const char *bytes, unsigned long length);

/* New text from malloc; the caller frees it. */
char *PLGetDescription(proplist_t pl);
char *PLGetDescriptionIndent(proplist_t pl, unsigned level);

proplist_t PLSetFilename(proplist_t pl, proplist_t filename);
proplist_t PLGetFilename(proplist_t pl);

/* How long a writer of a domain file waits for another one's lock, in
 * milliseconds. */
#define PL_DOMAIN_LOCK_WAIT 10000

typedef enum PLLockFailure {
    PLLockTaken = 0,  /* no failure */
    PLLockOpenFailed, /* the lock file could not be opened; errno tells why */
    PLLockNotRegular, /* the lock file is no regular file */
    PLLockStillHeld,  /* another writer kept it past the wait */
    PLLockFailed,     /* flock failed otherwise; errno tells why */
} PLLockFailure;

/* Every writer of a domain file (the window manager, corvane-defaults, the
 * toolkit's exit-time save) holds this lock across its read and its save,
 * so that concurrent writers take in each other's changes instead of
 * saving over them. It is an advisory lock on "<path>.lock", made with mode
 * 0600 in the file's directory, which must exist; the lock file is never
 * followed through a link and never waited on. Waits up to waitMs for a
 * lock held by another writer. Gives the lock to hand to PLUnlockDomainFile,
 * or -1 with *failure (when given) saying why; the lock file's name for a
 * message is path + ".lock". Nothing is printed. */
int PLLockDomainFile(const char *path, int waitMs, PLLockFailure *failure);
/* Gives the lock back; -1 is allowed. */
void PLUnlockDomainFile(int lock);

/* Writes the object to its file name; atomically non-zero writes a
 * temporary file in the same directory, syncs and renames it over. Through a
 * symbolic link the link stays and the file it leads to is replaced, in that
 * file's directory. The atomic save replaces only a regular file (a
 * directory fails with EISDIR, anything else with EINVAL, a link to nothing
 * with ENOENT); the direct one writes into a regular file or a device and
 * refuses a FIFO, a socket or a directory without waiting.
 * Returns non-zero on success; on failure the old file is left intact. */
int PLSave(proplist_t pl, int atomically);

#ifdef __cplusplus
}
#endif

#endif
