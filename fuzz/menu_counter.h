/* A menu reader for the fuzz targets that builds nothing: it counts the
 * menus and entries it is given and checks that what it is given is
 * well formed (texts present, submenus that it made, each entered once). */
#ifndef CORVANE_FUZZ_MENU_COUNTER_H
#define CORVANE_FUZZ_MENU_COUNTER_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "menus/rootmenu.h"

struct MenuCounter {
    std::vector<int> menus; // per menu: 0 open, 1 entered into a parent or discarded
    size_t entries = 0;

    static MenuCounter *of(WMenuReader *reader)
    {
        return static_cast<MenuCounter *>(reader->client_data);
    }
    static size_t index(void *menu) { return (size_t)(uintptr_t)menu - 1; }
    void check(void *menu)
    {
        if (!menu || index(menu) >= menus.size() || menus[index(menu)] != 0)
            abort();
    }
    static void *begin(WMenuReader *reader, const char *title)
    {
        if (!title)
            abort();
        MenuCounter *c = of(reader);
        c->menus.push_back(0);
        return (void *)(uintptr_t)c->menus.size();
    }
    static void command(WMenuReader *reader, void *menu, const char *title, const char *,
                        const char *command, const char *, const char *)
    {
        MenuCounter *c = of(reader);
        c->check(menu);
        if (!title || !command)
            abort();
        c->entries++;
    }
    static void submenu(WMenuReader *reader, void *menu, void *sub, const char *title)
    {
        MenuCounter *c = of(reader);
        c->check(menu);
        c->check(sub);
        if (!title || menu == sub)
            abort();
        c->menus[index(sub)] = 1;
    }
    static void discard(WMenuReader *reader, void *menu)
    {
        MenuCounter *c = of(reader);
        c->check(menu);
        c->menus[index(menu)] = 1;
    }
    WMenuReader reader(const char *source)
    {
        return {source, this, begin, command, submenu, discard};
    }
};

#endif
