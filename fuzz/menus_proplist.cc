// Fuzz target for the property-list root menu reader: any text that reads
// as a property list must be read into menus (or refused) without a fault,
// nested no deeper than the bound.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "fuzz/menu_counter.h"
#include "menus/rootmenu.h"
#include "platform/proplist/proplist.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FILE *null = fopen("/dev/null", "w");
    if (null)
        stderr = null;
    return 0;
}

static size_t depthOf(proplist_t pl)
{
    if (!PLIsArray(pl))
        return 0;
    size_t deepest = 0;
    for (unsigned i = 0; i < PLGetNumberOfElements(pl); i++) {
        size_t d = depthOf(PLGetArrayElement(pl, i));
        if (d > deepest)
            deepest = d;
    }
    return deepest + 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    proplist_t pl = PLGetProplistWithBytes(reinterpret_cast<const char *>(data), size);
    if (!pl)
        return 0;
    MenuCounter counter;
    WMenuReader reader = counter.reader("KVRootMenu");
    void *top = wReadMenuPropList(&reader, pl);
    if (top)
        counter.check(top);
    if (counter.menus.size() > 0 && depthOf(pl) == 0)
        abort();
    PLRelease(pl);
    return 0;
}
