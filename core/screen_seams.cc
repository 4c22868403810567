/* Seams of the screen set-up towards subsystems that are not in the
 * program yet; see screen_seams.h. */
#include "core/screen_seams.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "client/balloon.h"
#include "client/framewin.h"
#include "config/preferences.h"
#include "platform/proplist/proplist.h"
#include "core/screen.h"
#include "config/wconfig.h"
#include "menus/workspace.h"
#include "toolkit/util/wutil.h"

void wScreenSeamCreateFirstWorkspace(ManagedScreen *scr)
{
    wCreateWorkspace(scr);
}

ManagedPixmap *wScreenSeamPixmapFromBitmapData(ManagedScreen *scr, const unsigned char *bits,
                                               const unsigned char *mask_bits, int width,
                                               int height, unsigned long fg, unsigned long bg)
{
    /* Will be wPixmapFromBitmapData of the icon module; the record it
     * returns does not exist before that module. */
    (void)scr, (void)bits, (void)mask_bits, (void)width, (void)height, (void)fg, (void)bg;
    return nullptr;
}

ManagedPixmap *wScreenSeamPixmapFromXpmData(ManagedScreen *scr, const char *const *data)
{
    /* Will be wPixmapFromXpmData of the icon module; the frame module's
     * form until then. The screen's images are shared by every frame. */
    ManagedPixmap *pixmap = wFramePixmapFromXpm(scr, data);
    if (pixmap)
        pixmap->flags |= MPIXMAP_SHARED;
    return pixmap;
}

ManagedPixmap *wScreenSeamPixmapCreate(ManagedScreen *scr, Pixmap pixmap, Pixmap mask)
{
    /* Will be wPixmapCreate of the icon module. */
    (void)scr, (void)pixmap, (void)mask;
    return nullptr;
}

namespace {

/* The "Icon" value of one entry of the attributes dictionary, or null. */
const char *iconOf(proplist_t dict, const char *entry)
{
    proplist_t key = PLMakeString(entry);
    proplist_t value = PLGetDictionaryEntry(dict, key);
    PLRelease(key);
    if (!value || !PLIsDictionary(value))
        return nullptr;
    proplist_t iconKey = PLMakeString("Icon");
    proplist_t icon = PLGetDictionaryEntry(value, iconKey);
    PLRelease(iconKey);
    return icon && PLIsString(icon) ? PLGetString(icon) : nullptr;
}

} // namespace

RImage *wScreenSeamPanelLogoImage(ManagedScreen *scr)
{
    /* Will be wDefaultGetImage(scr, "Logo", "KVPanel") of the window
     * attributes module, which also reduces the image to the icon size.
     * Until then: the same lookup order (full name, instance, class, "*"),
     * matched exactly, the file found along IconPath and loaded. */
    if (!scr->window_attributes_domain || !scr->window_attributes_domain->dictionary ||
        !PLIsDictionary(scr->window_attributes_domain->dictionary))
        return nullptr;
    proplist_t dict = scr->window_attributes_domain->dictionary;

    PLSetStringCmpHook(nullptr);
    const char *file = nullptr;
    for (const char *entry : {"Logo.KVPanel", "Logo", "KVPanel", "*"})
        if ((file = iconOf(dict, entry)))
            break;
    char *name = file ? wstrdup(file) : nullptr;
    PLSetStringCmpHook(wDefaultsStringEqual);
    if (!name)
        return nullptr;

    char *path = nullptr;
    const char *colon = strrchr(name, ':');
    if (colon) {
        char *head = wstrdup(name);
        head[colon - name] = 0;
        path = wfindfileinarray(wPreferences.icon_path, head);
        free(head);
    }
    if (!path)
        path = wfindfileinarray(wPreferences.icon_path, name);
    if (!path) {
        wwarning(_("could not find icon file \"%s\""), name);
        free(name);
        return nullptr;
    }
    RImage *image = RLoadImage(scr->rcontext, path, 0);
    if (!image)
        wwarning(_("error loading image file \"%s\""), path);
    free(path);
    free(name);
    return image;
}

Balloon *wScreenSeamCreateBalloon(ManagedScreen *scr)
{
    return wBalloonCreate(scr);
}

void wScreenSeamPrepareRootMenu(ManagedScreen *scr)
{
    /* Will be wOpenRootMenu(scr, -10000, -10000, false) followed by
     * unmapping the menu, so that the menu and its keyboard shortcuts exist
     * from the start. Nothing is built before the menu module exists. */
    (void)scr;
}

void wScreenSeamUpdateIcons(DefaultsWatch *watch)
{
    /* Will be wDefaultUpdateIcons(screen): new images for application
     * icons, the clip and miniwindows. There are no icons yet. */
    (void)watch;
}
