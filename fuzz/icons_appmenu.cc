// Fuzz target for the reader of application menus: any list of strings
// (the input split at newlines, as the property's strings) is read into a
// menu tree or refused, without a fault, nested no deeper than the bound.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "icons/appmenu.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The reader warns on stderr; the fuzzer keeps writing to descriptor 2.
    FILE *null = fopen("/dev/null", "w");
    if (null)
        stderr = null;
    return 0;
}

static int depthOf(const AppMenuLevel *level)
{
    int deepest = 0;
    for (int i = 0; i < level->count; i++)
        if (level->items[i].submenu) {
            int d = 1 + depthOf(level->items[i].submenu);
            if (d > deepest)
                deepest = d;
        }
    return deepest;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n')
            lines.emplace_back();
        else if (data[i] != '\0')
            lines.back().push_back((char)data[i]);
    }
    // Most inputs should get past the version line.
    lines.insert(lines.begin(), "KVMenu 0");
    std::vector<char *> strings;
    for (std::string &line : lines)
        strings.push_back(&line[0]);
    AppMenuLevel *level = wAppMenuParse(strings.data(), (int)strings.size(), 1);
    if (level) {
        if (depthOf(level) > WAPPMENU_MAX_DEPTH + 1)
            abort();
        for (int i = 0; i < level->count; i++)
            if (!level->items[i].title)
                abort();
    }
    wAppMenuFreeLevel(level);
    return 0;
}
