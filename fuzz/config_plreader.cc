// Fuzz target for the strict domain-file reader: any input must be either
// refused or read into an object whose text form reads back to an equal
// object, as saved domain files must.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "config/plreader.h"
#include "platform/proplist/proplist.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The reader's warnings go through stdio's stderr; the fuzzer and the
    // sanitizers keep writing to descriptor 2.
    FILE *null = fopen("/dev/null", "w");
    if (null)
        stderr = null;
    return 0;
}

static proplist_t readBytes(const char *bytes, size_t size, WPLReadStatus *status)
{
    FILE *f = fmemopen(const_cast<char *>(bytes), size, "r");
    if (!f)
        return nullptr;
    proplist_t pl = wReadPropListStream(f, "fuzz", status);
    fclose(f);
    return pl;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    WPLReadStatus status;
    proplist_t pl = readBytes(reinterpret_cast<const char *>(data), size, &status);
    if (!pl) {
        if (status == WPLReadOK)
            abort();
        return 0;
    }
    char *text = PLGetDescription(pl);
    if (!text)
        abort();
    proplist_t back = readBytes(text, strlen(text), &status);
    if (!back || !PLIsEqual(pl, back))
        abort();
    PLRelease(back);
    free(text);
    PLRelease(pl);
    return 0;
}
