/* The chained hash table with caller-supplied hashing, equality and key
 * ownership; 23 buckets at first, doubled whenever the entries outnumber
 * them. */
#include "toolkit/util/wutil.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Keeps each entry in a singly linked chain that hangs from one bucket of an array. Lookup,
// insertion and removal choose the bucket with bucketOf() and compare keys with matches(), so the
// hash and equality callbacks must agree: equal keys need equal hashes. New entries go to the head
// of their chain, and growth relinks the same entries into a larger array. Values are stored and
// handed back but not freed here. An enumerator points straight into the chains, so inserting, or
// removing the entry due next, must wait until the walk is over.
constexpr unsigned kInitialSize = 23;

// The shift runs 0, 1, 2, 3 and starts again. For "abc" that is 97 ^ (98 << 1) ^ (99 << 2) = 97 ^
// 196 ^ 396 = 297.
unsigned hashString(const void *key)
{
    /* Bytes are taken as signed chars, so 0x80 and above widen negative;
     * stored tables and their users depend on these exact values. */
    uint32_t h = 0;
    unsigned shift = 0;
    for (const char *p = static_cast<const char *>(key); *p; p++) {
        int32_t byte = static_cast<signed char>(*p);
        h ^= static_cast<uint32_t>(byte) << shift;
        shift = (shift + 1) % 4;
    }
    return h;
}

int equalStrings(const void *a, const void *b)
{
    return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}

// The size is a parameter because grow() needs bucket numbers for the new array while the table
// still has its old size. Without a hash callback the two low bits of the key are dropped: key 96
// gives 24, which is bucket 1 of 23 but bucket 24 of 46.
unsigned bucketOf(const KVHashTable *table, const void *key, unsigned size)
{
    uint32_t h = table->callbacks.hash
                     ? static_cast<uint32_t>(table->callbacks.hash(key))
                     : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 2);
    return h % size;
}

bool matches(const KVHashTable *table, const void *probe, const void *stored)
{
    if (table->callbacks.isEqual)
        return table->callbacks.isEqual(probe, stored) != 0;
    return probe == stored;
}

// The callback's result is what gets stored, so it may be a copy. Without a callback the caller's
// pointer is kept and must stay valid as long as its entry.
const void *storedKey(const KVHashTable *table, const void *key)
{
    return table->callbacks.retainKey ? table->callbacks.retainKey(key) : key;
}

KVHashEntry *findEntry(KVHashTable *table, const void *key)
{
    for (KVHashEntry *e = table->table[bucketOf(table, key, table->size)]; e; e = e->next)
        if (matches(table, key, e->key))
            return e;
    return nullptr;
}

// Entries are moved, not copied, so pointers to them stay valid and the key callbacks for
// retaining and releasing are not involved. The order within a chain can change.
void grow(KVHashTable *table)
{
    unsigned newSize = table->size * 2;
    KVHashEntry **buckets = static_cast<KVHashEntry **>(wmalloc(newSize * sizeof(KVHashEntry *)));
    memset(buckets, 0, newSize * sizeof(KVHashEntry *));
    for (unsigned i = 0; i < table->size; i++) {
        KVHashEntry *e = table->table[i];
        while (e) {
            // Read before e->next is overwritten, or the rest of the old chain would be lost.
            KVHashEntry *next = e->next;
            unsigned b = bucketOf(table, e->key, newSize);
            e->next = buckets[b];
            buckets[b] = e;
            e = next;
        }
    }
    free(table->table);
    table->table = buckets;
    table->size = newSize;
}

void dropAll(KVHashTable *table)
{
    for (unsigned i = 0; i < table->size; i++) {
        KVHashEntry *e = table->table[i];
        while (e) {
            KVHashEntry *next = e->next;
            if (table->callbacks.releaseKey)
                table->callbacks.releaseKey(e->key);
            free(e);
            e = next;
        }
        // Leaves an empty but usable table after a reset; its size stays what it had grown to.
        table->table[i] = nullptr;
    }
    table->itemCount = 0;
}

} // namespace

const KVHashTableCallbacks KVIntHashCallbacks = {nullptr, nullptr, nullptr, nullptr};
const KVHashTableCallbacks KVStringPointerHashCallbacks = {hashString, equalStrings, nullptr,
                                                           nullptr};

KVHashTable *KVCreateHashTable(KVHashTableCallbacks callbacks)
{
    KVHashTable *table = static_cast<KVHashTable *>(wmalloc(sizeof(KVHashTable)));
    table->callbacks = callbacks;
    table->itemCount = 0;
    table->size = kInitialSize;
    table->table = static_cast<KVHashEntry **>(wmalloc(kInitialSize * sizeof(KVHashEntry *)));
    memset(table->table, 0, kInitialSize * sizeof(KVHashEntry *));
    return table;
}

void KVFreeHashTable(KVHashTable *table)
{
    if (!table)
        return;
    dropAll(table);
    free(table->table);
    free(table);
}

void KVResetHashTable(KVHashTable *table)
{
    dropAll(table);
}

void *KVHashGet(KVHashTable *table, const void *key)
{
    KVHashEntry *e = findEntry(table, key);
    // Null means either that the key is absent or that its stored value is null.
    return e ? const_cast<void *>(e->value) : nullptr;
}

void *KVHashInsert(KVHashTable *table, const void *key, const void *data)
{
    KVHashEntry *e = findEntry(table, key);
    if (e) {
        void *old = const_cast<void *>(e->value);
        e->value = data;
        /* Keep the new key before dropping the old one: they may be the
         * same counted object. */
        const void *oldKey = e->key;
        e->key = storedKey(table, key);
        if (table->callbacks.releaseKey)
            table->callbacks.releaseKey(oldKey);
        return old;
    }

    e = static_cast<KVHashEntry *>(wmalloc(sizeof(KVHashEntry)));
    e->key = storedKey(table, key);
    e->value = data;
    // Hashes the caller's key, while grow() later hashes the stored one, so a retainKey callback
    // must return a key with the same hash.
    unsigned b = bucketOf(table, key, table->size);
    e->next = table->table[b];
    table->table[b] = e;
    table->itemCount++;
    // The 24th entry exceeds 23 buckets and makes them 46; the next growth comes with the 47th
    // entry.
    if (table->itemCount > table->size)
        grow(table);
    return nullptr;
}

void KVHashRemove(KVHashTable *table, const void *key)
{
    // Points at whatever leads to the current entry, the bucket or the previous entry's next
    // field, so the head of a chain needs no special case.
    KVHashEntry **link = &table->table[bucketOf(table, key, table->size)];
    for (KVHashEntry *e = *link; e; link = &e->next, e = e->next) {
        if (matches(table, key, e->key)) {
            *link = e->next;
            if (table->callbacks.releaseKey)
                table->callbacks.releaseKey(e->key);
            free(e);
            table->itemCount--;
            return;
        }
    }
}

unsigned KVCountHashTable(KVHashTable *table)
{
    return table->itemCount;
}

KVHashEnumerator KVEnumerateHashTable(KVHashTable *table)
{
    // Moves on to the first bucket in use; in an empty table nextItem stays null and the walk ends
    // at once.
    KVHashEnumerator en = {table, nullptr, 0};
    while (en.index < table->size && !(en.nextItem = table->table[en.index]))
        en.index++;
    return en;
}

void *KVNextHashEnumeratorItem(KVHashEnumerator *en)
{
    KVHashEntry *e = en->nextItem;
    if (!e)
        return nullptr;
    // The next entry is found before this one's value is returned, so the caller may remove the
    // entry just visited. A stored null value looks the same as the end.
    en->nextItem = e->next;
    while (!en->nextItem && ++en->index < en->table->size)
        en->nextItem = en->table->table[en->index];
    return const_cast<void *>(e->value);
}
