// Fuzz target for the menu file reader: any text must be read into menus
// (or refused) without a fault, each line split by the line parser, menus
// nested no deeper than the bound.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz/menu_counter.h"
#include "menus/rootmenu.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The readers warn on stderr; the fuzzer and the sanitizers keep
    // writing to descriptor 2.
    FILE *null = fopen("/dev/null", "w");
    if (null)
        stderr = null;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);

    // One line alone, as the parser sees it (it stops at a zero byte).
    std::string line(text, size);
    WMenuLine parsed;
    bool hasCommand = wParseMenuLine(line.c_str(), &parsed);
    if (hasCommand && !parsed.command)
        abort();
    if (parsed.parameters && !parsed.raw_parameters)
        abort();
    wFreeMenuLine(&parsed);

    MenuCounter counter;
    WMenuReader reader = counter.reader("fuzz");
    void *top = wReadMenuText(&reader, text, size);
    if (top)
        counter.check(top);
    if (counter.menus.size() > size + 1)
        abort();
    return 0;
}
