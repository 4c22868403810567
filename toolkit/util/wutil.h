/* The utility layer: diagnostics, memory, reference counts, paths, the hash
 * table, sleeping and the singly linked list that the whole program uses. */
#ifndef CORVANE_WUTIL_H
#define CORVANE_WUTIL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- diagnostics (error.cc) ---- */

/* A programming-contract check that stays on in every build type: it names
 * the source file, the line, the function and the expression, then aborts. */
#define wassert(expr) ((expr) ? (void)0 : wassertfailed(#expr, __FILE__, __LINE__, __func__))
void wassertfailed(const char *expr, const char *file, int line, const char *func)
    __attribute__((noreturn));

/* The prefix of every diagnostic; the text is kept, not copied. */
void wsetprogramname(const char *name);
const char *wgetprogramname(void);

void wfatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void wwarning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void wsyserror(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* ---- memory (memory.cc) ---- */

/* The abnormal exit taken when memory stays exhausted; the window manager
 * registers its own (it saves state, restores the desktop, exits). It must
 * not return. dumpCore false asks for exit status 1 instead of a core. */
typedef void (*WAbortHandler)(int dumpCore);
void wsetaborthandler(WAbortHandler handler);

void *wmalloc(size_t size);
void *wrealloc(void *ptr, size_t newsize);
char *wstrdup(const char *str);
char *wstrconcat(const char *a, const char *b);
void *wretain(void *ptr);
void wrelease(void *ptr);

/* ---- paths and files (findfile.cc) ---- */

char *wgethomedir(void);
char *wexpandpath(const char *path);
char *wfindfile(const char *paths, const char *file);
char *wfindfileinarray(char **array, const char *file);

/* ---- timing (usleep.cc) ---- */

void wusleep(uint32_t microseconds);

/* ---- hash table (hashtable.cc) ---- */

typedef struct KVHashTableCallbacks {
    unsigned (*hash)(const void *key);
    int (*isEqual)(const void *key1, const void *key2);
    void *(*retainKey)(const void *key);
    void (*releaseKey)(const void *key);
} KVHashTableCallbacks;

typedef struct KVHashEntry {
    const void *key;
    const void *value;
    struct KVHashEntry *next;
} KVHashEntry;

typedef struct KVHashTable {
    KVHashTableCallbacks callbacks;
    unsigned itemCount;
    unsigned size;
    KVHashEntry **table;
} KVHashTable;

extern const KVHashTableCallbacks KVIntHashCallbacks;
extern const KVHashTableCallbacks KVStringPointerHashCallbacks;

KVHashTable *KVCreateHashTable(KVHashTableCallbacks callbacks);
void KVFreeHashTable(KVHashTable *table);
void KVResetHashTable(KVHashTable *table);
void *KVHashGet(KVHashTable *table, const void *key);
void *KVHashInsert(KVHashTable *table, const void *key, const void *data);
void KVHashRemove(KVHashTable *table, const void *key);
unsigned KVCountHashTable(KVHashTable *table);

/* Walks every entry; the enumerator is valid until the table changes. */
typedef struct KVHashEnumerator {
    KVHashTable *table;
    KVHashEntry *nextItem;
    unsigned index;
} KVHashEnumerator;
KVHashEnumerator KVEnumerateHashTable(KVHashTable *table);
void *KVNextHashEnumeratorItem(KVHashEnumerator *enumerator);

/* ---- linked list (llist.cc) ---- */

typedef struct LinkedList {
    void *head;
    struct LinkedList *tail;
} LinkedList;

LinkedList *wListCons(void *head, LinkedList *tail);
int wListLength(LinkedList *list);
void *wListNth(int n, LinkedList *list);
void wListMap(LinkedList *list, void (*function)(void *));
LinkedList *wListFind(LinkedList *list, void *data);
LinkedList *wListRemove(LinkedList *list, void *data);
LinkedList *wListPop(LinkedList *list);
void wListFree(LinkedList *list);
void wListInsertSorted(void *data, LinkedList **list, int (*compare)(void *, void *));

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <new>
#include <stdlib.h>
#include <string.h>
#include <type_traits>

/* The one way to make a record: zeroed (unions and padding too), with the
 * defaults its type gives, from wmalloc, so never null. Records are plain
 * structures, freed with wdelete by their owner. */
template <typename T> T *wnew()
{
    static_assert(std::is_trivially_destructible_v<T>, "records are plain structures");
    void *block = wmalloc(sizeof(T));
    memset(block, 0, sizeof(T));
    return new (block) T{};
}

/* Frees a record made by wnew (null is accepted). The record's type may
 * be opaque where it is freed: wnew has checked that it is plain. */
template <typename T> void wdelete(T *record)
{
    free(record);
}
#endif

#endif
