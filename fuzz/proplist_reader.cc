// Fuzz target for the property-list library reader: whatever parses must
// describe (compactly and indented) to text that reads back to an equal
// object and describes the same again. The first byte chooses exact or
// case-insensitive key comparison.
#include "platform/proplist/proplist.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

int caseInsensitive(const char *a, const char *b)
{
    return strcasecmp(a, b) == 0;
}

void check(bool ok)
{
    if (!ok)
        abort();
}

void roundTrip(proplist_t pl, char *text)
{
    check(text != nullptr);
    proplist_t back = PLGetProplistWithDescription(text);
    check(back != nullptr);
    check(PLIsEqual(pl, back) && PLIsEqual(back, pl));
    char *again = PLGetDescription(back);
    char *first = PLGetDescription(pl);
    check(again && first && strcmp(again, first) == 0);
    free(again);
    free(first);
    PLRelease(back);
    free(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    PLSetStringCmpHook(data[0] & 1 ? caseInsensitive : nullptr);
    proplist_t pl = PLGetProplistWithBytes((const char *)data + 1, size - 1);
    if (pl) {
        roundTrip(pl, PLGetDescription(pl));
        roundTrip(pl, PLGetDescriptionIndent(pl, 1));
        proplist_t copy = PLDeepCopy(pl);
        check(copy && PLIsEqual(copy, pl));
        PLRelease(copy);
        PLRelease(pl);
    }
    PLSetStringCmpHook(nullptr);
    return 0;
}
