/* Fonts: reference-counted font sets (and plain fonts) of a screen, the
 * system fonts built from the configured patterns, and text measuring and
 * drawing from a top-left corner. All text is UTF-8, whatever the locale. */
#include "toolkit/ostrelP.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Builds a font set and wraps it in a KVFont holding one reference, which the caller gives back
// with KVReleaseFont. Returns null when Xlib cannot make the set, so callers must test the result.
// Character sets that are missing only cause warnings as long as a set was made.
KVFont *fontSetOf(KVScreen *screen, const char *fontName)
{
    char **missing = nullptr;
    int missingCount = 0;
    char *defaultString = nullptr;
    XFontSet set =
        XCreateFontSet(screen->display, fontName, &missing, &missingCount, &defaultString);
    // Xlib can report missing character sets whether or not it made a set, so the list is freed
    // here in both cases. defaultString belongs to Xlib and must not be freed.
    if (missingCount > 0) {
        if (set) {
            wwarning("the following character sets are missing in %s:", fontName);
            for (int i = 0; i < missingCount; i++)
                wwarning("%s", missing[i]);
            if (defaultString && *defaultString)
                wwarning(
                    "the string \"%s\" will be used in place of any characters from those sets.",
                    defaultString);
        }
        XFreeStringList(missing);
    }
    if (!set)
        return nullptr;

    KVFont *font = (KVFont *)wmalloc(sizeof(KVFont));
    memset(font, 0, sizeof(KVFont));
    font->screen = screen;
    font->font.set = set;
    XFontSetExtents *extents = XExtentsOfFontSet(set);
    font->height = (short)extents->max_logical_extent.height;
    // The extent's y is measured from the baseline and is negative above it, so negating it gives
    // the ascent. With y = -11 and height 14, the font gets y = 11 and height 14.
    font->y = (short)-extents->max_logical_extent.y;
    font->refCount = 1;
    font->notFontSet = 0;
    return font;
}

// Expands the pattern for the size and loads the result, falling back to "fixed". Still returns
// null if the fallback fails too.
KVFont *systemFont(KVScreen *screen, const char *pattern, int size)
{
    char *name = W_MakeFontName(pattern, size);
    KVFont *font = KVCreateFontSet(screen, name);
    if (!font) {
        wwarning("could not load font set %s. Trying fixed.", name);
        font = KVCreateFontSet(screen, "fixed");
        if (!font)
            wwarning("could not load fixed font!");
    }
    free(name);
    return font;
}

/* UTF-8 text as the glyph indexes of a plain font: a font with two-byte
 * indexes is taken as a Unicode font, a one-byte font as Latin-1. A
 * character the font cannot have, or a byte that is no UTF-8, shows as
 * '?'. */
class Glyphs {
  public:
    Glyphs(XFontStruct *fs, const char *text, int length) : fs_(fs)
    {
        // When both byte1 limits are zero, the font is indexed by a single byte.
        twoByte_ = fs->min_byte1 != 0 || fs->max_byte1 != 0;
        // Each character uses up at least one byte of text, so length entries are always enough.
        // Texts of up to 128 bytes stay in small_ and need no allocation.
        glyphs_ = length > (int)(sizeof(small_) / sizeof(small_[0]))
                      ? (XChar2b *)wmalloc(sizeof(XChar2b) * (size_t)length)
                      : small_;
        bytes_ = (char *)glyphs_; /* one-byte indexes are packed at the start */
        int at = 0;
        while (at < length) {
            unsigned code = decode(text, length, &at);
            if (twoByte_) {
                // XChar2b holds 16 bits. U+20AC is stored as byte1 0x20 and byte2 0xAC, while a
                // code above 0xFFFF becomes '?'.
                if (code > 0xFFFF)
                    code = '?';
                glyphs_[count_].byte1 = (unsigned char)(code >> 8);
                glyphs_[count_].byte2 = (unsigned char)code;
            } else {
                // The bytes C3 A9 decode to 0xE9 and fit a one-byte font, but U+20AC does not and
                // shows as '?'.
                bytes_[count_] = (char)(code > 0xFF ? '?' : code);
            }
            count_++;
        }
    }
    ~Glyphs()
    {
        // Only a buffer from wmalloc may be freed; small_ is part of the object.
        if (glyphs_ != small_)
            free(glyphs_);
    }
    Glyphs(const Glyphs &) = delete;
    Glyphs &operator=(const Glyphs &) = delete;

    int width() const
    {
        return twoByte_ ? XTextWidth16(fs_, glyphs_, count_) : XTextWidth(fs_, bytes_, count_);
    }

    // The caller must have set this font in the GC already, since these Xlib calls draw with the
    // GC's font. With image set, the background behind the text is painted as well.
    void draw(Display *display, Drawable d, GC gc, int x, int baseline, bool image) const
    {
        if (twoByte_) {
            if (image)
                XDrawImageString16(display, d, gc, x, baseline, glyphs_, count_);
            else
                XDrawString16(display, d, gc, x, baseline, glyphs_, count_);
        } else if (image) {
            XDrawImageString(display, d, gc, x, baseline, bytes_, count_);
        } else {
            XDrawString(display, d, gc, x, baseline, bytes_, count_);
        }
    }

  private:
    /* The code of the character at *at, moving *at past it. */
    static unsigned decode(const char *text, int length, int *at)
    {
        const unsigned char *s = (const unsigned char *)text + *at;
        int left = length - *at;
        unsigned c = s[0];
        // The lead byte's high bits give the number of continuation bytes, from 0 to 3. A stray
        // continuation byte or an invalid lead byte gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        // Only one byte is skipped, so E2 82 at the end shows as two '?'.
        if (extra < 0 || extra >= left) {
            (*at)++;
            return extra == 0 ? c : '?';
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes.
        // For C3 A9, C3 gives 3, and 3 << 6 | 0x29 is 0xE9.
        unsigned code = extra == 0 ? c : c & (0x3F >> extra);
        for (int i = 1; i <= extra; i++) {
            // After a broken sequence, decoding resumes at the very next byte, so a valid
            // character that follows a stray lead byte is kept.
            if ((s[i] & 0xC0) != 0x80) {
                (*at)++;
                return '?';
            }
            code = code << 6 | (s[i] & 0x3F);
        }
        *at += extra + 1;
        return code;
    }

    XFontStruct *fs_;
    bool twoByte_;
    XChar2b small_[128];
    XChar2b *glyphs_;
    // Points to the same storage as glyphs_, so just one of the two views is filled, as twoByte_
    // decides.
    char *bytes_;
    int count_ = 0;
};

/* Text for a font set. A font set made in a UTF-8 locale takes the text
 * as it is; one made in another locale cannot convert the characters
 * outside ASCII and would drop the whole text, so each of them shows as
 * '?'. */
class SetText {
  public:
    SetText(XFontSet set, const char *text, int length) : text_(text), length_(length)
    {
        // The locale the set was created in counts here, not the current one. On this path and for
        // plain ASCII the caller's text is borrowed, so it must outlive this object.
        if (isUtf8Locale(XLocaleOfFontSet(set)))
            return;
        bool plain = true;
        for (int i = 0; i < length && plain; i++)
            plain = (unsigned char)text[i] < 0x80;
        if (plain)
            return;
        // The replacement never grows, because each '?' stands for one or more bytes. It gets no
        // terminator, so text() must be used together with length().
        own_ = (char *)wmalloc((size_t)length + 1);
        int count = 0;
        for (int at = 0; at < length;) {
            unsigned char c = (unsigned char)text[at];
            if (c < 0x80) {
                own_[count++] = (char)c;
                at++;
                continue;
            }
            int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
            int step = 1;
            // A complete, well-formed sequence is skipped whole and gives one '?'; otherwise just
            // one byte is skipped, as in Glyphs::decode. The bytes 61 C3 A9 become "a?", with
            // length 2.
            if (extra > 0 && extra < length - at) {
                step = extra + 1;
                for (int i = 1; i <= extra; i++)
                    if (((unsigned char)text[at + i] & 0xC0) != 0x80)
                        step = 1;
            }
            own_[count++] = '?';
            at += step;
        }
        text_ = own_;
        length_ = count;
    }
    ~SetText() { free(own_); }
    SetText(const SetText &) = delete;
    SetText &operator=(const SetText &) = delete;
    const char *text() const { return text_; }
    int length() const { return length_; }

  private:
    static bool isUtf8Locale(const char *locale)
    {
        if (!locale)
            return false;
        // Finds "utf8" or "utf-8" in any letter case anywhere in the name, as in en_US.UTF-8. Each
        // test runs only if the one before matched, so the terminator is never passed.
        for (const char *p = locale; *p; p++)
            if ((p[0] == 'u' || p[0] == 'U') && (p[1] == 't' || p[1] == 'T') &&
                (p[2] == 'f' || p[2] == 'F') && (p[3] == '8' || (p[3] == '-' && p[4] == '8')))
                return true;
        return false;
    }

    const char *text_;
    int length_;
    char *own_ = nullptr;
};

} // namespace

// Copies a comma-separated pattern element by element, putting in the size; the caller frees the
// result. With size 12, "a-%d,b-%d" becomes "a-12,b-12". Elements of 256 bytes or more, comma
// included, are left out with a warning.
char *W_MakeFontName(const char *pattern, int size)
{
    /* The pattern is the user's text: it is never used as a printf format.
     * Only the first "%d" of each element becomes the size. */
    size_t capacity = strlen(pattern) + 64;
    char *result = (char *)wmalloc(capacity);
    size_t used = 0;
    // Keeps the result a valid empty string when the pattern is empty or every element is dropped.
    result[0] = 0;

    const char *element = pattern;
    while (*element) {
        const char *comma = strchr(element, ',');
        // The length takes in the trailing comma, so separators are copied along with their
        // element and the next one starts right after it.
        size_t length = comma ? (size_t)(comma - element) + 1 : strlen(element);
        if (length >= 256) {
            char *text = (char *)wmalloc(length + 1);
            memcpy(text, element, length);
            text[length] = 0;
            wwarning("font description %s is too large.", text);
            free(text);
        } else {
            char number[16];
            snprintf(number, sizeof(number), "%d", size);
            const char *mark = nullptr;
            for (size_t i = 0; i + 1 < length; i++) {
                if (element[i] == '%' && element[i + 1] == 'd') {
                    mark = element + i;
                    break;
                }
            }
            // An upper bound that counts the digits and the terminator but ignores the two bytes
            // "%d" gives back. The buffer may move when it grows, while mark stays valid because
            // it points into the pattern.
            size_t need = used + length + strlen(number) + 1;
            if (need > capacity) {
                capacity = need * 2;
                result = (char *)wrealloc(result, capacity);
                wassert(result != NULL);
            }
            if (mark) {
                size_t before = (size_t)(mark - element);
                memcpy(result + used, element, before);
                used += before;
                memcpy(result + used, number, strlen(number));
                used += strlen(number);
                // Skips the two bytes of "%d" and copies the rest. For "a-%d," that is 5 - 2 - 2 =
                // 1 byte, the comma.
                memcpy(result + used, mark + 2, length - before - 2);
                used += length - before - 2;
            } else {
                memcpy(result + used, element, length);
                used += length;
            }
            result[used] = 0;
        }
        element += length;
    }
    return result;
}

KVFont *KVCreateFontSet(KVScreen *screen, const char *fontName)
{
    return fontSetOf(screen, fontName);
}

// Loads a single X font instead of a set, with height and y meaning the same as for a set. Returns
// null if the font cannot be loaded; otherwise the caller owns one reference.
KVFont *KVCreateNormalFont(KVScreen *screen, const char *fontName)
{
    XFontStruct *fs = XLoadQueryFont(screen->display, fontName);
    if (!fs)
        return nullptr;
    KVFont *font = (KVFont *)wmalloc(sizeof(KVFont));
    memset(font, 0, sizeof(KVFont));
    font->screen = screen;
    font->font.normal = fs;
    font->height = (short)(fs->ascent + fs->descent);
    font->y = (short)fs->ascent;
    font->refCount = 1;
    // Tells the measuring, drawing and release code to use font.normal rather than font.set.
    font->notFontSet = 1;
    return font;
}

KVFont *KVSystemFontOfSize(KVScreen *screen, int size)
{
    return systemFont(screen, KVConfiguration.systemFont, size);
}

KVFont *KVBoldSystemFontOfSize(KVScreen *screen, int size)
{
    return systemFont(screen, KVConfiguration.boldSystemFont, size);
}

// Loads the font on first use and keeps it in the screen. The count is not raised for the caller,
// so one that holds on to the font should retain it. A failed load leaves the field null, and the
// next call tries again.
KVFont *KVScreenNormalFont(KVScreen *screen)
{
    if (!screen->normalFont)
        screen->normalFont = KVSystemFontOfSize(screen, 12);
    return screen->normalFont;
}

KVFont *KVScreenBoldFont(KVScreen *screen)
{
    if (!screen->boldFont)
        screen->boldFont = KVBoldSystemFontOfSize(screen, 12);
    return screen->boldFont;
}

KVFont *KVRetainFont(KVFont *font)
{
    // clang-format off
    wassert(font!=NULL);
    // clang-format on
    font->refCount++;
    return font;
}

// Drops one reference; the last one frees the X font or set and then the KVFont. The screen's
// display must still be open at that point.
void KVReleaseFont(KVFont *font)
{
    // clang-format off
    wassert(font!=NULL);
    // clang-format on
    if (--font->refCount > 0)
        return;
    if (font->notFontSet)
        XFreeFont(font->screen->display, font->font.normal);
    else
        XFreeFontSet(font->screen->display, font->font.set);
    free(font);
}

unsigned KVFontHeight(KVFont *font)
{
    return (unsigned)font->height;
}

// Distance from the top of the line to the baseline, which the drawing functions add to y.
unsigned KVFontAscent(KVFont *font)
{
    return (unsigned)font->y;
}

// Width in pixels of the first length bytes of text. It goes through the same conversion as
// drawing, so replaced characters are measured as the '?' that will be shown.
int KVWidthOfString(KVFont *font, const char *text, int length)
{
    // clang-format off
    wassert(text!=NULL);
    // clang-format on
    if (font->notFontSet) {
        Glyphs glyphs(font->font.normal, text, length);
        return glyphs.width();
    }
    SetText set(font->font.set, text, length);
    return Xutf8TextEscapement(font->font.set, set.text(), set.length());
}

// Takes y as the top of the text while Xlib wants the baseline: y = 10 with an ascent of 11 draws
// at 21. The length is in bytes.
void KVDrawString(KVScreen *screen, Drawable d, GC gc, KVFont *font, int x, int y, const char *text,
                  int length)
{
    if (font->notFontSet) {
        // Glyphs draws with whatever font the GC holds, so it is set first; the GC keeps this font
        // afterwards.
        XSetFont(screen->display, gc, font->font.normal->fid);
        Glyphs glyphs(font->font.normal, text, length);
        glyphs.draw(screen->display, d, gc, x, y + font->y, false);
    } else {
        SetText set(font->font.set, text, length);
        Xutf8DrawString(screen->display, d, font->font.set, gc, x, y + font->y, set.text(),
                        set.length());
    }
}

// Works like KVDrawString but also fills the text's background with the GC's background colour,
// overwriting what was there.
void KVDrawImageString(KVScreen *screen, Drawable d, GC gc, KVFont *font, int x, int y,
                       const char *text, int length)
{
    if (font->notFontSet) {
        XSetFont(screen->display, gc, font->font.normal->fid);
        Glyphs glyphs(font->font.normal, text, length);
        glyphs.draw(screen->display, d, gc, x, y + font->y, true);
    } else {
        SetText set(font->font.set, text, length);
        Xutf8DrawImageString(screen->display, d, font->font.set, gc, x, y + font->y, set.text(),
                             set.length());
    }
}
