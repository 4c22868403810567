/* The window manager's fonts: a font set per configured base name list, its
 * line height and baseline, the report of character sets the fonts do not
 * cover, and the "fixed" fall-back when nothing matches. Font sets are
 * shared by name: several options naming one list get one font set, made
 * once, since making one (a font listing and load per character set of the
 * locale) is the dearest part of starting; for the same reason the fonts
 * of what start-up does not draw are made when first drawn with. */
#include "config/font.h"

#include <ctype.h>
#include <locale.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <X11/Xlibint.h>

#include "config/wconfig.h"
#include "toolkit/util/wutil.h"

namespace {

/* A font set depends on the display and on the locale it was made in. */
struct CachedFont {
    Display *dpy;
    std::string name;
    std::string locale;
    ManagedFont *font;
    int refs;
    bool tried; /* the font set was made, or making it failed */
};

std::vector<CachedFont> &fontCache()
{
    static std::vector<CachedFont> cache;
    return cache;
}

/* Font sets die with their connection: a display closed with fonts still
 * held must not hand them to a later connection at the same address. The
 * handles stay their holders' (freeing one after the close was never
 * possible). */
std::vector<Display *> &watchedDisplays()
{
    static std::vector<Display *> watched;
    return watched;
}

int forgetDisplay(Display *dpy, XExtCodes *)
{
    std::vector<CachedFont> &cache = fontCache();
    for (size_t i = cache.size(); i-- > 0;)
        if (cache[i].dpy == dpy)
            cache.erase(cache.begin() + (long)i);
    std::vector<Display *> &watched = watchedDisplays();
    for (size_t i = watched.size(); i-- > 0;)
        if (watched[i] == dpy)
            watched.erase(watched.begin() + (long)i);
    return 0;
}

/* One close hook per connection, however often its fonts come and go. */
void watchDisplay(Display *dpy)
{
    for (Display *d : watchedDisplays())
        if (d == dpy)
            return;
    if (XExtCodes *codes = XAddExtension(dpy)) {
        XESetCloseDisplay(dpy, codes->extension, forgetDisplay);
        watchedDisplays().push_back(dpy);
    }
}

std::string currentLocale()
{
    const char *locale = setlocale(LC_CTYPE, nullptr);
    return locale ? locale : "";
}

bool isBlank(const char *text)
{
    for (; *text; text++)
        if (!isspace(static_cast<unsigned char>(*text)))
            return false;
    return true;
}

} // namespace

namespace {

/* Fills a handle in place, so that a lazily loaded one keeps its address. */
bool fillFont(Display *dpy, const char *name, ManagedFont *font)
{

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
        if (!font->font_set)
            return false;
    }

    XFontSetExtents *extents = XExtentsOfFontSet(font->font_set);
    font->height = static_cast<int16_t>(extents->max_logical_extent.height);
    font->y = static_cast<int16_t>(-extents->max_logical_extent.y);
    return true;
}

CachedFont *findFont(Display *dpy, const char *name, const std::string &locale)
{
    for (CachedFont &c : fontCache())
        if (c.dpy == dpy && c.name == name && c.locale == locale)
            return &c;
    return nullptr;
}

} // namespace

ManagedFont *wLoadFont(Display *dpy, const char *name)
{
    if (!name)
        name = "";
    std::string locale = currentLocale();
    if (CachedFont *c = findFont(dpy, name, locale)) {
        /* A lazy handle of the same name is made now, for both holders. */
        if (!c->tried) {
            c->tried = true;
            fillFont(dpy, name, c->font);
        }
        if (!c->font->font_set)
            return nullptr;
        c->refs++;
        return c->font;
    }
    ManagedFont *font = wnew<ManagedFont>();
    if (!fillFont(dpy, name, font)) {
        wdelete(font);
        return nullptr;
    }
    watchDisplay(dpy);
    fontCache().push_back(CachedFont{dpy, name, locale, font, 1, true});
    return font;
}

ManagedFont *wLoadFontLazily(Display *dpy, const char *name)
{
    if (!dpy)
        return nullptr;
    if (!name)
        name = "";
    std::string locale = currentLocale();
    if (CachedFont *c = findFont(dpy, name, locale)) {
        c->refs++;
        return c->font;
    }
    ManagedFont *font = wnew<ManagedFont>();
    watchDisplay(dpy);
    fontCache().push_back(CachedFont{dpy, name, locale, font, 1, false});
    return font;
}

bool wFontReady(Display *dpy, ManagedFont *font)
{
    if (!font)
        return false;
    if (font->font_set)
        return true;
    for (CachedFont &c : fontCache()) {
        if (c.font != font || c.dpy != dpy)
            continue;
        /* A font that could not be made is not tried again at every draw. */
        if (!c.tried) {
            c.tried = true;
            fillFont(dpy, c.name.c_str(), font);
        }
        break;
    }
    return font->font_set != nullptr;
}

void wFreeFont(Display *dpy, ManagedFont *font)
{
    if (!font)
        return;
    std::vector<CachedFont> &cache = fontCache();
    for (size_t i = 0; i < cache.size(); i++) {
        if (cache[i].font != font)
            continue;
        if (--cache[i].refs > 0)
            return;
        cache.erase(cache.begin() + (long)i);
        break;
    }
    if (font->font_set)
        XFreeFontSet(dpy, font->font_set);
    wdelete(font);
}
