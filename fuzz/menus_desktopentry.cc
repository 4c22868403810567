// Fuzz target for the desktop entry reader and what is made of an entry:
// any text is read (or refused) without a fault, its Exec line split or
// refused, and its menu line stays one line of a quoted title the menu
// line parser reads back.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "menus/desktopentry.h"
#include "menus/rootmenu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    for (const char *locale : {"", "de_AT@euro"}) {
        DesktopEntry entry;
        if (!wParseDesktopEntry(text, locale, &entry))
            continue;
        if (entry.name.size() > WDESKTOP_MAX_NAME)
            abort();
        std::vector<std::string> argv;
        if (wDesktopEntryArgv(entry, &argv) && (argv.empty() || argv.front().empty()))
            abort();
        entry.id = "fuzz.desktop";
        std::string menu = wDesktopMenuText({entry}, "Fuzz", "runner");
        size_t lines = 0, start = 0;
        while (start < menu.size()) {
            size_t end = menu.find('\n', start);
            if (end == std::string::npos)
                abort();
            std::string line = menu.substr(start, end - start);
            WMenuLine parsed;
            if (!wParseMenuLine(line.c_str(), &parsed) || !parsed.title)
                abort();
            wFreeMenuLine(&parsed);
            lines++;
            start = end + 1;
        }
        if (lines != 5)
            abort();
    }
    return 0;
}
