/* Memory: allocation that never hands a null block to its caller, resizing,
 * the two string copies and the reference counts of shared blocks. Every
 * block from here is released with free(). */
#include "toolkit/util/wutil.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

WAbortHandler abortHandler = nullptr;

/* Set once the exhausted path has begun; the abnormal exit may allocate
 * while it saves state, and a second exhaustion then must not recurse. */
bool outOfMemory = false;

/* Address of a retained block -> its counter (an int32_t of its own). */
KVHashTable *retainRegistry = nullptr;

} // namespace

void wsetaborthandler(WAbortHandler handler)
{
    abortHandler = handler;
}

void *wmalloc(size_t size)
{
    void *block = malloc(size);
    if (block)
        return block;

    wwarning("malloc() failed. Retrying after 2s.");
    sleep(2);
    block = malloc(size);
    if (block)
        return block;

    if (outOfMemory) {
        printf("Real Bad Error: recursive malloc() failure.\n");
        exit(-1);
    }
    wfatal("virtual memory exhausted");
    outOfMemory = true;
    if (abortHandler)
        abortHandler(0);
    /* The handler does not return; should one do so, end here anyway. */
    exit(1);
}

void *wrealloc(void *ptr, size_t newsize)
{
    if (!ptr) {
        void *block = malloc(newsize);
        if (!block)
            printf("Could not do realloc");
        return block;
    }
    /* realloc() with a size of 0 may free the block and return null, which
     * callers would take for a failure that left the old block valid. */
    if (newsize == 0)
        newsize = 1;
    void *block = realloc(ptr, newsize);
    if (!block)
        printf("Could not do realloc");
    return block;
}

char *wstrdup(const char *str)
{
    // clang-format off
    wassert(str!=NULL);
    // clang-format on
    size_t n = strlen(str) + 1;
    char *copy = static_cast<char *>(wmalloc(n));
    memcpy(copy, str, n);
    return copy;
}

char *wstrconcat(const char *a, const char *b)
{
    if (!a && !b)
        return wstrdup("");
    if (!a)
        return wstrdup(b);
    if (!b)
        return wstrdup(a);
    size_t la = strlen(a), lb = strlen(b);
    char *s = static_cast<char *>(wmalloc(la + lb + 1));
    memcpy(s, a, la);
    memcpy(s + la, b, lb + 1);
    return s;
}

void *wretain(void *ptr)
{
    if (!retainRegistry)
        retainRegistry = KVCreateHashTable(KVIntHashCallbacks);
    int32_t *count = static_cast<int32_t *>(KVHashGet(retainRegistry, ptr));
    if (count) {
        (*count)++;
    } else {
        count = static_cast<int32_t *>(wmalloc(sizeof(int32_t)));
        *count = 1;
        KVHashInsert(retainRegistry, ptr, count);
    }
    return ptr;
}

void wrelease(void *ptr)
{
    int32_t *count =
        retainRegistry ? static_cast<int32_t *>(KVHashGet(retainRegistry, ptr)) : nullptr;
    if (!count) {
        wwarning("trying to release unexisting data %p", ptr);
        return;
    }
    (*count)--;
    if (*count <= 0) {
        KVHashRemove(retainRegistry, ptr);
        free(count);
        free(ptr);
    }
}
