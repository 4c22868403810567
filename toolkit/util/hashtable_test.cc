// The hash table: growth, replacement and key ownership, chains of colliding
// keys, removal, enumeration and the string hash values.
#include "toolkit/util/wutil.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Drives the table through its public functions and also looks into its buckets, since size, chain
// order and the stored key pointers are part of what is checked. Small integers cast to pointers
// serve as keys and values; with no hash callback their bucket can be worked out by hand. The
// tests of key ownership use a fixture whose callbacks copy keys and log released ones in a shared
// vector, which is emptied before each test.
void *intKey(uintptr_t n)
{
    return reinterpret_cast<void *>(n);
}

TEST(KVHashTable, GrowsFrom23To46AndKeepsEveryEntry)
{
    KVHashTable *t = KVCreateHashTable(KVIntHashCallbacks);
    EXPECT_EQ(t->size, 23u);
    // The first 23 entries fit the 23 buckets. The 24th makes the count larger than the size, so
    // only the last round sees 46.
    for (uintptr_t i = 1; i <= 24; i++) {
        EXPECT_EQ(KVHashInsert(t, intKey(i * 8), intKey(i * 1000)), nullptr);
        EXPECT_EQ(t->size, i <= 23 ? 23u : 46u) << "after " << i << " keys";
    }
    EXPECT_EQ(KVCountHashTable(t), 24u);
    for (uintptr_t i = 1; i <= 24; i++)
        EXPECT_EQ(KVHashGet(t, intKey(i * 8)), intKey(i * 1000)) << i;
    // Key 200 was not inserted; the loop stopped at 192.
    EXPECT_EQ(KVHashGet(t, intKey(25 * 8)), nullptr);
    KVFreeHashTable(t);
}

TEST(KVHashTable, CollidingKeysShareAChainAndAreRemovedOneByOne)
{
    KVHashTable *t = KVCreateHashTable(KVIntHashCallbacks);
    // Without a hash function the bucket is (key >> 2) mod 23.
    void *a = intKey(4), *b = intKey(4 + 23 * 4), *c = intKey(4 + 46 * 4);
    // The keys are 4, 96 and 188. Shifted they are 1, 24 and 47, and each leaves 1 when divided by
    // 23.
    KVHashInsert(t, a, intKey(1));
    KVHashInsert(t, b, intKey(2));
    KVHashInsert(t, c, intKey(3));
    unsigned used = 0;
    for (unsigned i = 0; i < t->size; i++)
        used += t->table[i] != nullptr;
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(t->table[1]->key, c) << "newest first";

    // The chain is c, b, a at this point, so this removes from the middle and both neighbours must
    // survive.
    KVHashRemove(t, b);
    EXPECT_EQ(KVCountHashTable(t), 2u);
    EXPECT_EQ(KVHashGet(t, b), nullptr);
    EXPECT_EQ(KVHashGet(t, a), intKey(1));
    EXPECT_EQ(KVHashGet(t, c), intKey(3));

    // Key 280 gives 70, again bucket 1, so the whole chain is walked without a match. Key 400
    // gives 100 and lands in bucket 8, which is empty.
    KVHashRemove(t, intKey(4 + 69 * 4)); // same chain, absent
    KVHashRemove(t, intKey(400));        // other chain, absent
    EXPECT_EQ(KVCountHashTable(t), 2u);
    KVFreeHashTable(t);
}

// Keys copied into the table, with a record of every key it lets go.
std::vector<std::string> released;

void *copyKey(const void *key)
{
    return wstrdup(static_cast<const char *>(key));
}

void dropKey(const void *key)
{
    // The text is recorded before the block is freed, as the vector keeps its own copy.
    released.push_back(static_cast<const char *>(key));
    free(const_cast<void *>(key));
}

class OwnedKeys : public ::testing::Test {
  protected:
    void SetUp() override
    {
        released.clear();
        // A local copy of the string callbacks gets the two ownership functions, leaving the
        // shared constant as it is.
        KVHashTableCallbacks cb = KVStringPointerHashCallbacks;
        cb.retainKey = copyKey;
        cb.releaseKey = dropKey;
        t = KVCreateHashTable(cb);
    }
    void TearDown() override { KVFreeHashTable(t); }
    KVHashTable *t = nullptr;
};

TEST_F(OwnedKeys, ReplacingReturnsTheOldValueAndReleasesTheOldKey)
{
    // Two arrays with the same text at different addresses: only a comparison by content can treat
    // them as one key.
    char first[] = "name", second[] = "name";
    int v1 = 1, v2 = 2;
    EXPECT_EQ(KVHashInsert(t, first, &v1), nullptr);
    // Repeats the table's own choice of bucket. The entry is the only one, so it must be the head
    // of its chain.
    const void *stored = t->table[KVStringPointerHashCallbacks.hash("name") % t->size]->key;
    EXPECT_NE(stored, first) << "the table keeps its own copy";

    EXPECT_EQ(KVHashInsert(t, second, &v2), &v1);
    EXPECT_EQ(KVCountHashTable(t), 1u);
    // One release so far, for the first copy; the copy made from the second array is now the
    // stored key and goes with the removal below.
    EXPECT_EQ(released, std::vector<std::string>{"name"});
    EXPECT_EQ(KVHashGet(t, "name"), &v2);

    KVHashRemove(t, "name");
    EXPECT_EQ(released.size(), 2u);
    EXPECT_EQ(KVCountHashTable(t), 0u);
    EXPECT_EQ(KVHashGet(t, "name"), nullptr);
}

TEST_F(OwnedKeys, ResetAndFreeReleaseEveryKey)
{
    int v = 0;
    for (const char *k : {"a", "b", "c"})
        KVHashInsert(t, k, &v);
    KVResetHashTable(t);
    EXPECT_EQ(KVCountHashTable(t), 0u);
    EXPECT_EQ(released.size(), 3u);
    EXPECT_EQ(KVHashGet(t, "a"), nullptr);
    // A reset table must accept new entries; this key is released later, when TearDown frees the
    // table.
    KVHashInsert(t, "d", &v);
    EXPECT_EQ(KVHashGet(t, "d"), &v);
}

TEST(KVHashTable, StringKeysMatchByContentAndTheCallersPointerIsKept)
{
    KVHashTable *t = KVCreateHashTable(KVStringPointerHashCallbacks);
    char key[] = "KVViewSizeDidChangeNotification";
    int v = 7;
    KVHashInsert(t, key, &v);
    // Has its own storage, so finding the value proves that the text was compared and not the
    // address.
    std::string probe = key;
    EXPECT_EQ(KVHashGet(t, probe.c_str()), &v);
    EXPECT_EQ(t->table[KVStringPointerHashCallbacks.hash(key) % t->size]->key, key);
    KVFreeHashTable(t);
}

TEST(KVHashTable, EnumerationVisitsEveryValueOnce)
{
    KVHashTable *t = KVCreateHashTable(KVIntHashCallbacks);
    KVHashEnumerator empty = KVEnumerateHashTable(t);
    EXPECT_EQ(KVNextHashEnumeratorItem(&empty), nullptr);
    std::set<uintptr_t> expected;
    // Sixty entries take the table through two growths, at the 24th and the 47th. The values start
    // at 1 because a null value would end the loop below early.
    for (uintptr_t i = 1; i <= 60; i++) {
        KVHashInsert(t, intKey(i * 12), intKey(i));
        expected.insert(i);
    }
    std::set<uintptr_t> seen;
    KVHashEnumerator en = KVEnumerateHashTable(t);
    // The second member of insert()'s result is false for a value seen before, which catches an
    // entry visited twice.
    while (void *v = KVNextHashEnumeratorItem(&en))
        EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(v)).second);
    EXPECT_EQ(seen, expected);
    KVFreeHashTable(t);
}

struct HashCase {
    const char *text;
    uint32_t hash;
};

TEST(StringHash, SignedBytesShiftedByZeroToThree)
{
    // The fifth "a" is shifted by 0 again and cancels the first one. The last three rows would
    // differ if bytes were taken as unsigned.
    const HashCase cases[] = {
        {"", 0},
        {"abc", 297},
        {"aaaaa", 97 ^ (97 << 1) ^ (97 << 2) ^ (97 << 3) ^ 97},
        {"\x80", 0xFFFFFF80u},                    // sign extension
        {"a\xff", 97 ^ 0xFFFFFFFEu},              // -1 shifted by one
        {"ab\xe9", 97 ^ (98 << 1) ^ 0xFFFFFFA4u}, // -23 shifted by two
    };
    for (const auto &c : cases)
        EXPECT_EQ(KVStringPointerHashCallbacks.hash(c.text), c.hash) << '"' << c.text << '"';
    EXPECT_EQ(KVStringPointerHashCallbacks.isEqual("abc", "abd"), 0);
    EXPECT_NE(KVStringPointerHashCallbacks.isEqual("abc", "abc"), 0);
}

} // namespace
