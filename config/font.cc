/* The window manager's fonts: a font set per configured base name list, its
 * line height and baseline, the report of character sets the fonts do not
 * cover, and the "fixed" fall-back when nothing matches. */
#include "config/font.h"

#include <ctype.h>
#include <stdlib.h>

#include "config/wconfig.h"
#include "toolkit/util/wutil.h"

namespace {

bool isBlank(const char *text)
{
    for (; *text; text++)
        if (!isspace(static_cast<unsigned char>(*text)))
            return false;
    return true;
}

} // namespace

ManagedFont *wLoadFont(Display *dpy, const char *name)
{
    ManagedFont *font = wnew<ManagedFont>();
    if (!name)
        name = "";

    char **missing = nullptr;
    int missingCount = 0;
    char *defaultString = nullptr;

    /* Xlib frees memory it does not own when the list holds no name at all
     * (empty or blank): such a list is treated as matching nothing. */
    if (!isBlank(name))
        font->font_set = XCreateFontSet(dpy, name, &missing, &missingCount, &defaultString);
    if (missingCount > 0 && font->font_set) {
        wwarning(_("The following character sets are missing in %s:"), name);
        for (int i = 0; i < missingCount; i++)
            wwarning("%s", missing[i]);
        wwarning(_("The string \"%s\" will be used in place"), defaultString ? defaultString : "");
        wwarning(_("of any characters from those sets."));
    }
    if (missing)
        XFreeStringList(missing);

    if (!font->font_set) {
        wwarning(_("could not create font set %s. Trying fixed"), name);
        missing = nullptr;
        font->font_set = XCreateFontSet(dpy, "fixed", &missing, &missingCount, &defaultString);
        if (missing)
            XFreeStringList(missing);
        if (!font->font_set) {
            wdelete(font);
            return nullptr;
        }
    }

    XFontSetExtents *extents = XExtentsOfFontSet(font->font_set);
    font->height = static_cast<int16_t>(extents->max_logical_extent.height);
    font->y = static_cast<int16_t>(-extents->max_logical_extent.y);
    return font;
}

void wFreeFont(Display *dpy, ManagedFont *font)
{
    if (!font)
        return;
    if (font->font_set)
        XFreeFontSet(dpy, font->font_set);
    wdelete(font);
}
