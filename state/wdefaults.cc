/* The window attributes database: lookups of a window's attributes by its
 * full name, instance, class and the global entry. */
#include "state/wdefaults.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "client/window.h"
#include "config/defaults.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/screen.h"
#include "icons/icons.h"
#include "menus/workspace.h"
#include "platform/proplist/proplist.h"
#include "raster/lumra.h"
#include "toolkit/util/wutil.h"

namespace {

struct BoolAttribute {
    const char *key;
    uint32_t bit;
};

/* In the order the attributes are filled. */
const BoolAttribute kBoolAttributes[] = {
    {"NoTitlebar", 1u << 0},         {"NoResizebar", 1u << 4},
    {"NoCloseButton", 1u << 5},      {"NoMiniaturizeButton", 1u << 6},
    {"Omnipresent", 1u << 10},       {"SkipWindowList", 1u << 11},
    {"KeepOnTop", 1u << 12},         {"NoKeyBindings", 1u << 13},
    {"NoMouseBindings", 1u << 14},   {"NoHideOthers", 1u << 15},
    {"NoAppIcon", 1u << 16},         {"KeepInsideScreen", 1u << 17},
    {"Unfocusable", 1u << 18},       {"AlwaysUserIcon", 1u << 19},
    {"StartMiniaturized", 1u << 20}, {"StartHidden", 1u << 21},
    {"DontSaveSession", 1u << 22},   {"EmulateAppIcon", 1u << 23},
};
constexpr int kBoolCount = sizeof(kBoolAttributes) / sizeof(kBoolAttributes[0]);

/* The key strings, made on first use and kept for the life of the process. */
proplist_t boolKeys[kBoolCount];
proplist_t iconKey, startWorkspaceKey, anyKey;

void makeKeys()
{
    if (anyKey)
        return;
    for (int i = 0; i < kBoolCount; i++)
        boolKeys[i] = PLMakeString(kBoolAttributes[i].key);
    iconKey = PLMakeString("Icon");
    startWorkspaceKey = PLMakeString("StartWorkspace");
    anyKey = PLMakeString("*");
}

/* Window names and keys compare exactly while a lookup runs. */
struct ExactKeys {
    ExactKeys() { PLSetStringCmpHook(nullptr); }
    ~ExactKeys() { PLSetStringCmpHook(wDefaultsStringEqual); }
};

proplist_t contents(ManagedScreen *scr)
{
    if (!scr || !scr->window_attributes_domain)
        return nullptr;
    proplist_t dict = scr->window_attributes_domain->dictionary;
    return dict && PLIsDictionary(dict) ? dict : nullptr;
}

/* The entry of one window name, when it exists and is a dictionary. */
proplist_t entryOf(proplist_t dict, const char *name)
{
    if (!dict || !name)
        return nullptr;
    proplist_t key = PLMakeString(name);
    proplist_t entry = PLGetDictionaryEntry(dict, key);
    PLRelease(key);
    return entry && PLIsDictionary(entry) ? entry : nullptr;
}

/* The four entries a window's attributes come from, in search order. */
struct Entries {
    proplist_t e[4] = {nullptr, nullptr, nullptr, nullptr};

    Entries(proplist_t dict, const char *instance, const char *wclass, bool use_global)
    {
        if (!dict)
            return;
        if (instance && wclass) {
            std::string full = std::string(instance) + "." + wclass;
            e[0] = entryOf(dict, full.c_str());
        }
        e[1] = entryOf(dict, instance);
        e[2] = entryOf(dict, wclass);
        if (use_global) {
            proplist_t any = PLGetDictionaryEntry(dict, anyKey);
            e[3] = any && PLIsDictionary(any) ? any : nullptr;
        }
    }

    proplist_t find(proplist_t key) const
    {
        for (proplist_t entry : e)
            if (entry)
                if (proplist_t value = PLGetDictionaryEntry(entry, key))
                    return value;
        return nullptr;
    }
};

bool toBool(const char *key, proplist_t value)
{
    if (!PLIsString(value)) {
        wwarning(_("Wrong option format for key \"%s\". Should be %s."), key, "Boolean");
        return false;
    }
    const char *text = PLGetString(value);
    if (!text)
        return false;
    if (text[0] && !text[1]) {
        if (strchr("yYtT1", text[0]))
            return true;
        if (strchr("nNfF0", text[0]))
            return false;
    }
    if (strcasecmp(text, "YES") == 0 || strcasecmp(text, "TRUE") == 0)
        return true;
    if (strcasecmp(text, "NO") == 0 || strcasecmp(text, "FALSE") == 0)
        return false;
    wwarning(_("can't convert \"%s\" to boolean"), text);
    return false;
}

} // namespace

void wDefaultFillAttributes(ManagedScreen *scr, const char *instance, const char *wclass,
                            uint32_t *attributes, bool use_global)
{
    makeKeys();
    ExactKeys exact;
    Entries entries(contents(scr), instance, wclass, use_global);
    for (int i = 0; i < kBoolCount; i++) {
        proplist_t value = entries.find(boolKeys[i]);
        if (!value) {
            if (use_global)
                *attributes &= ~kBoolAttributes[i].bit;
            continue;
        }
        if (toBool(kBoolAttributes[i].key, value))
            *attributes |= kBoolAttributes[i].bit;
        else
            *attributes &= ~kBoolAttributes[i].bit;
    }
}

const char *wDefaultGetIconFile(ManagedScreen *scr, const char *instance, const char *wclass,
                                bool no_default)
{
    makeKeys();
    ExactKeys exact;
    Entries entries(contents(scr), instance, wclass, !no_default);
    proplist_t value = entries.find(iconKey);
    if (!value)
        return nullptr;
    if (!PLIsString(value)) {
        wwarning(_("Wrong option format for key \"%s\". Should be %s."), "Icon", "String");
        return nullptr;
    }
    return PLGetString(value);
}

int wDefaultGetStartWorkspace(ManagedScreen *scr, const char *instance, const char *wclass)
{
    makeKeys();
    ExactKeys exact;
    Entries entries(contents(scr), instance, wclass, true);
    proplist_t value = entries.find(startWorkspaceKey);
    if (!value || !PLIsString(value))
        return -1;
    const char *text = PLGetString(value);
    if (!text || !text[0])
        return -1;
    int n;
    if (sscanf(text, "%i", &n) == 1)
        return n >= 1 ? n - 1 : -1;
    for (int i = 0; i < scr->workspace_count; i++)
        if (scr->workspaces && scr->workspaces[i] && scr->workspaces[i]->name &&
            strcmp(scr->workspaces[i]->name, text) == 0)
            return i;
    return -1;
}

RImage *wDefaultGetImage(ManagedScreen *scr, const char *instance, const char *wclass)
{
    const char *file = wDefaultGetIconFile(scr, instance, wclass, false);
    if (!file)
        return nullptr;
    /* The domain may be reloaded while the file is searched and loaded. */
    char *name = wstrdup(file);

    char *path = nullptr;
    const char *colon = strrchr(name, ':');
    if (colon) {
        char *head = wstrdup(name);
        head[colon - name] = 0;
        path = wIconFindFile(head);
        free(head);
    }
    if (!path)
        path = wIconFindFile(name);
    if (!path) {
        wwarning(_("could not find icon file \"%s\""), name);
        free(name);
        return nullptr;
    }
    /* An icon is drawn at IconSize square: a JPEG is decoded no larger than
     * that needs, and an image of more than (16 x IconSize)^2 pixels (1024
     * square at the default size, room for the large pictures that icon
     * sets ship) is refused from its header instead of being decoded. */
    const unsigned side =
        static_cast<unsigned>(wPreferences.icon_size > 16 ? wPreferences.icon_size : 16);
    const unsigned long bound = 256UL * side * side;
    bool too_large = false;
    RImage *image = RLoadImageWithin(scr->rcontext, path, 0, side, side, bound, &too_large);
    if (!image && too_large)
        wwarning(_("icon image not used: %s"), RErrorText);
    else if (!image)
        wwarning(_("error loading image file \"%s\""), path);
    free(path);
    free(name);
    return wIconFitImage(scr, image);
}

void wDefaultChangeIcon(ManagedScreen *scr, const char *instance, const char *wclass,
                        const char *file)
{
    if (!scr || !scr->window_attributes_domain)
        return;
    DefaultsDomain *domain = scr->window_attributes_domain;
    makeKeys();
    if (!domain->dictionary || !PLIsDictionary(domain->dictionary)) {
        proplist_t dict = PLMakeDictionaryFromEntries(nullptr, nullptr);
        if (!dict)
            return;
        if (domain->dictionary)
            PLRelease(domain->dictionary);
        domain->dictionary = dict;
        if (domain->path) {
            proplist_t name = PLMakeString(domain->path);
            PLSetFilename(dict, name);
            PLRelease(name);
        }
    }
    proplist_t dict = domain->dictionary;
    ExactKeys exact;

    std::string name;
    if (instance && wclass) {
        std::string full = std::string(instance) + "." + wclass;
        proplist_t key;
        for (const std::string &candidate : {full, std::string(instance), std::string(wclass)}) {
            key = PLMakeString(candidate.c_str());
            bool exists = PLGetDictionaryEntry(dict, key) != nullptr;
            PLRelease(key);
            if (exists) {
                name = candidate;
                break;
            }
        }
        if (name.empty())
            name = full;
    } else if (instance) {
        name = instance;
    } else if (wclass) {
        name = wclass;
    } else {
        name = "*";
    }

    bool isDefault = false;
    if (file) {
        proplist_t any = PLGetDictionaryEntry(dict, anyKey);
        proplist_t icon = any && PLIsDictionary(any) ? PLGetDictionaryEntry(any, iconKey) : nullptr;
        isDefault = name != "*" && icon && PLIsString(icon) && PLGetString(icon) &&
                    strcmp(PLGetString(icon), file) == 0;
    }
    proplist_t key = PLMakeString(name.c_str());
    proplist_t entry = PLGetDictionaryEntry(dict, key);
    if (entry) {
        if (PLIsDictionary(entry)) {
            if (file && !isDefault) {
                proplist_t value = PLMakeString(file);
                PLInsertDictionaryEntry(entry, iconKey, value);
                PLRelease(value);
            } else {
                PLRemoveDictionaryEntry(entry, iconKey);
            }
        }
    } else if (file && !isDefault) {
        proplist_t value = PLMakeString(file);
        proplist_t fresh = PLMakeDictionaryFromEntries(iconKey, value, nullptr);
        PLInsertDictionaryEntry(dict, key, fresh);
        PLRelease(fresh);
        PLRelease(value);
    }
    PLRelease(key);
    if (PLGetFilename(dict) && !PLSave(dict, 1))
        wwarning(_("could not save the window attributes"));
}

namespace {

/* Gives an icon the image of a changed "Icon" attribute of its own window
 * name; true when the picture was made again. An icon whose entry lost
 * its "Icon" chooses again among the window's own sources, and one that
 * never had an entry keeps what its window gives or the default icon. The
 * file is taken even when it cannot be loaded, so that the failure is
 * reported once, not at every check. */
bool takeChangedIcon(ManagedScreen *scr, Icon *icon, const char *instance, const char *wclass)
{
    const char *file = wDefaultGetIconFile(scr, instance, wclass, true);
    if (!file) {
        if (!icon->file)
            return false;
        wIconChooseImage(icon);
        return true;
    }
    if (icon->file && strcmp(icon->file, file) == 0)
        return false;
    char *copy = wstrdup(file);
    free(icon->file);
    icon->file = copy;
    RImage *image = wDefaultGetImage(scr, instance, wclass);
    if (!image)
        return false;
    wIconSetImage(icon, image);
    return true;
}

/* The default icon may have changed with the "*" entry: the icons that
 * show it are drawn again from a fresh default picture. True when this
 * one was. */
bool redrawDefault(Icon *icon)
{
    if (icon->image || icon->file || icon->pixmap != None)
        return false;
    wIconRebuild(icon);
    return true;
}

} // namespace

void wDefaultUpdateIcons(DefaultsWatch *watch)
{
    ManagedScreen *scr = watch ? static_cast<ManagedScreen *>(watch->client_data) : nullptr;
    if (!scr)
        return;
    wIconDropDefaultPixmaps(scr);
    /* Docked icons, the dock's and the clip's own among them, are on the
     * same list. A rebuilt picture is only the image on its tile: a docked
     * icon then needs its dots or its launch stipple again, and the clip
     * icon its arrows and workspace name (its tile stays the clip tile). */
    for (AppIcon *aicon = scr->app_icon_list; aicon; aicon = aicon->next) {
        if (!aicon->icon)
            continue;
        bool changed = takeChangedIcon(scr, aicon->icon, aicon->wm_instance, aicon->wm_class);
        if (!changed)
            changed = redrawDefault(aicon->icon);
        if (!changed)
            continue;
        if (aicon == scr->clip_icon)
            wClipRepaint(aicon);
        else
            wAppIconRepaint(aicon);
    }
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next)
        if ((wwin->flags & WFLAG_MINIATURIZED) && wwin->icon &&
            !takeChangedIcon(scr, wwin->icon, wwin->wm_instance, wwin->wm_class))
            redrawDefault(wwin->icon);
}
