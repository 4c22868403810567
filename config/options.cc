/* The option tables: every option of the Corvane domain with its default,
 * its converter and its update callback; the Preferences record; reading
 * the static options once and the dynamic ones at screen set-up and after
 * every reload, and the one refresh of the screen that follows a reload.
 * A bad value never stops anything: it is reported and the previous or the
 * default value stays. */
#include "config/options.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include <X11/Xlib.h>

#include "client/window.h"
#include "config/color.h"
#include "config/font.h"
#include "config/keybind.h"
#include "config/texture.h"
#include "config/wconfig.h"
#include "config/xmodifier.h"
#include "core/screen.h"
#include "icons/icons.h"
#include "menus/menu.h"
#include "menus/workspace.h"
#include "toolkit/util/wutil.h"

// Two tables bind each option key to a converter and, where storing the value is not enough, to an
// update callback. A converter checks and parses a property-list value, may retry with the
// default, and leaves its result in static storage, which the read loop hands to the callback
// before the next conversion can overwrite it. Callbacks install the result in the screen and
// return refresh bits, which the dynamic read gathers so that the screen is redrawn once. The
// tables need wOptionsPrepare before use, and the functions that read or return them call it
// themselves.
Preferences wPreferences;

namespace {

/* ---- messages ---- */

/* Prints a warning unless quiet: the retry with the default value says
 * nothing of its own. */
void say(bool quiet, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats in two passes: the first measures the text and the second writes it, so that a message
// of any length goes out whole. The finished text is passed on as an argument and not as a format,
// since a percent sign in a user's value must not be taken as a directive.
void say(bool quiet, const char *fmt, ...)
{
    if (quiet)
        return;
    va_list ap;
    va_start(ap, fmt);
    // Measuring consumes an argument list, so it works on a copy and leaves ap for the second
    // pass.
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n >= 0) {
        // One byte more than the measured length, for the terminator that vsnprintf writes; the
        // resize afterwards takes it off again.
        std::string text(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(text.data(), text.size(), fmt, ap);
        text.resize(static_cast<size_t>(n));
        wwarning("%s", text.c_str());
    }
    va_end(ap);
}

// The kind is a translated phrase that fits after "Should be", such as "Boolean" or "one of
// Manual, Auto or Sloppy".
void wrongKind(bool quiet, const WDefaultEntry *entry, const char *kind)
{
    say(quiet, _("Wrong option format for key \"%s\". Should be %s."), entry->key, kind);
}

// Gives null both for no screen and for a screen without a render context. The static options are
// read without a screen, so converters that need the server test for this.
Display *screenDisplay(ManagedScreen *scr)
{
    return scr && scr->rcontext ? scr->rcontext->display : nullptr;
}

/* ---- the conversion frame: kind test, bad value, one retry with the
 * default ---- */

enum class Outcome {
    // The converted value has been stored through out. With the other outcomes the caller must not
    // use what out points to.
    Ok,
    /* The value cannot be used at all (mostly one of the wrong kind): the
     * previous value stays, or the default when there is none yet. */
    Fail,
    Fallback, /* a bad value of the right kind: try the default once */
    Nothing,  /* a value that asks for nothing to be done: no fall-back */
};

/* Set by the tables while they convert a value of an option that has none
 * in force yet (at start-up, and for the first contents read): then even a
 * value that cannot be used gives way to the default, or the field would
 * keep the zero the record was cleared to. Converters called alone leave
 * the previous value on such a failure. */
bool noPreviousValue = false;

// Holds noPreviousValue for one scope. The read loops create one per option, so the destructor
// resets the flag even when the loop goes on early, and a converter called later outside the
// tables sees false.
struct FirstValue {
    explicit FirstValue(bool first) { noPreviousValue = first; }
    ~FirstValue() { noPreviousValue = false; }
    FirstValue(const FirstValue &) = delete;
    FirstValue &operator=(const FirstValue &) = delete;
};

/* Converts value into *out; quiet on the retry. */
typedef Outcome Attempt(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, bool quiet,
                        void *out);

// Tries the given value, then at most once the default. For IconSize = "abc" the attempt reports
// the bad text and returns Fallback, the line about using "64" is printed, and the second attempt
// stores 64. False means that nothing is to be stored or updated.
bool convertWithFallback(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value,
                         Attempt *attempt, void *out)
{
    Outcome outcome = attempt(scr, entry, value, false, out);
    if (outcome == Outcome::Ok)
        return true;
    // Fail ends here only when a value is already in force. On a first read it goes on to the
    // default, just as Fallback does.
    if (outcome == Outcome::Nothing || (outcome == Outcome::Fail && !noPreviousValue))
        return false;
    /* A default that itself fails is not offered again. */
    if (!entry->default_object || value == entry->default_object)
        return false;
    wwarning(_("using default \"%s\" instead"), entry->default_text);
    // Quiet, because the user has been told about the bad value and about the default. A default
    // that fails as well ends in false without another word.
    return attempt(scr, entry, entry->default_object, true, out) == Outcome::Ok;
}

/* The "%i" notation: decimal, 0x hexadecimal, leading-zero octal, with an
 * optional sign; what follows the number is not looked at. Values outside
 * 32 bits cannot be represented and are refused. */
bool parseInteger(const char *text, int *out)
{
    // strtoll reports overflow through errno and leaves it alone on success, so an old value must
    // be cleared first.
    errno = 0;
    char *end;
    long long v = strtoll(text, &end, 0);
    // end == text means that no digit was found. Examples: "010" gives 8, "0x1F" gives 31, "12abc"
    // gives 12, and "3000000000" is refused because it is above INT_MAX even though it fits a long
    // long.
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *out = static_cast<int>(v);
    return true;
}

/* The words of the enumerated options. */
struct Word {
    const char *text;
    int code;
};

// Walks to the entry with a null text that closes each table, ignoring case. On a miss code is
// left unset, so callers must test the result before they use it.
bool lookupWord(const Word *words, const char *text, int *code)
{
    for (; words->text; words++) {
        if (strcasecmp(words->text, text) == 0) {
            *code = words->code;
            return true;
        }
    }
    return false;
}

/* String objects compared through the property-list comparison hook. */
proplist_t wordLine, wordCenter, wordCorner, wordFloating, wordLeft, wordRight;

/* ---- converters ---- */

Outcome attemptBool(ManagedScreen *, WDefaultEntry *entry, proplist_t value, bool quiet, void *out)
{
    // A list or dictionary given for a yes or no is Fail and not Fallback, so during a reload the
    // running setting survives it.
    if (!PLIsString(value)) {
        wrongKind(quiet, entry, _("Boolean"));
        return Outcome::Fail;
    }
    const char *text = PLGetString(value);
    uint8_t v;
    int number;
    // Words are tried before numbers, and a single letter counts only when it stands alone: "y" is
    // true, while "yep" matches nothing here, is no number either, and ends as Fallback.
    if (((text[0] == 'y' || text[0] == 'Y') && text[1] == '\0') || strcasecmp(text, "YES") == 0 ||
        ((text[0] == 't' || text[0] == 'T') && text[1] == '\0') || strcasecmp(text, "TRUE") == 0) {
        v = 1;
    } else if (((text[0] == 'n' || text[0] == 'N') && text[1] == '\0') ||
               strcasecmp(text, "NO") == 0 ||
               ((text[0] == 'f' || text[0] == 'F') && text[1] == '\0') ||
               strcasecmp(text, "FALSE") == 0) {
        v = 0;
    } else if (parseInteger(text, &number)) {
        // Any number other than zero is true, so "2" and "-1" both store 1.
        v = number != 0;
    } else {
        say(quiet, _("can't convert \"%s\" to boolean for key \"%s\""), text, entry->key);
        return Outcome::Fallback;
    }
    *static_cast<uint8_t *>(out) = v;
    return Outcome::Ok;
}

int getBool(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *target, void **result)
{
    // Static because the update callback reads the value through result after this function has
    // returned. It holds until the next getBool call, so it must be used before another boolean
    // option is converted.
    static uint8_t data;
    if (!convertWithFallback(scr, entry, value, attemptBool, &data))
        return 0;
    // Options whose effect lies wholly in their callback, such as DisableDock, have no target.
    if (target)
        *static_cast<uint8_t *>(target) = data;
    *result = &data;
    return 1;
}

Outcome attemptInt(ManagedScreen *, WDefaultEntry *entry, proplist_t value, bool quiet, void *out)
{
    if (!PLIsString(value)) {
        wrongKind(quiet, entry, _("Integer"));
        return Outcome::Fail;
    }
    const char *text = PLGetString(value);
    // On failure parseInteger writes nothing, so the static value in getInt keeps its last good
    // number until the default replaces it.
    if (!parseInteger(text, static_cast<int *>(out))) {
        say(quiet, _("can't convert \"%s\" to integer for key \"%s\""), text, entry->key);
        return Outcome::Fallback;
    }
    return Outcome::Ok;
}

int getInt(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *target, void **result)
{
    static int data;
    if (!convertWithFallback(scr, entry, value, attemptInt, &data))
        return 0;
    if (target)
        *static_cast<int32_t *>(target) = data;
    *result = &data;
    return 1;
}

// Must match the layout of wPreferences.window_place_origin, because getCoord copies it there byte
// by byte; the static assertion in that function checks the size.
struct Coordinate {
    int32_t x, y;
};

Outcome attemptCoord(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, bool quiet,
                     void *out)
{
    // Here even a value of the wrong kind is Fallback, so unlike a boolean or an integer it leads
    // to the default also when an earlier value is in force.
    if (!PLIsArray(value)) {
        wrongKind(quiet, entry, _("Coordinate"));
        return Outcome::Fallback;
    }
    if (PLGetNumberOfElements(value) != 2) {
        say(quiet, _("Incorrect number of elements in array for key \"%s\"."), entry->key);
        return Outcome::Fallback;
    }
    proplist_t ex = PLGetArrayElement(value, 0), ey = PLGetArrayElement(value, 1);
    if (!PLIsString(ex) || !PLIsString(ey)) {
        say(quiet, _("Wrong value for key \"%s\". Should be Coordinate."), entry->key);
        return Outcome::Fallback;
    }
    int x, y;
    if (!parseInteger(PLGetString(ex), &x) || !parseInteger(PLGetString(ey), &y)) {
        say(quiet, _("can't convert array to integers for \"%s\"."), entry->key);
        return Outcome::Fallback;
    }
    // Keeps the origin within the top left third of the screen on each axis. On a screen of 1280
    // by 1024 the limits are 426 and 341, so (500, -5) becomes (426, 0). Without a screen the
    // numbers are stored as read.
    if (scr) {
        int maxX = scr->scr_width / 3, maxY = scr->scr_height / 3;
        x = x < 0 ? 0 : (x > maxX ? maxX : x);
        y = y < 0 ? 0 : (y > maxY ? maxY : y);
    }
    Coordinate *c = static_cast<Coordinate *>(out);
    c->x = x;
    c->y = y;
    return Outcome::Ok;
}

int getCoord(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *target,
             void **result)
{
    static Coordinate data;
    if (!convertWithFallback(scr, entry, value, attemptCoord, &data))
        return 0;
    if (target) {
        static_assert(sizeof(wPreferences.window_place_origin) == sizeof(Coordinate));
        memcpy(target, &data, sizeof(data));
    }
    *result = &data;
    return 1;
}

// Frees a list made by attemptPathList: each string, then the array. The walk stops at the null
// entry, so a list must be ended by one.
void freePathList(char **list)
{
    if (!list)
        return;
    for (char **p = list; *p; p++)
        free(*p);
    free(list);
}

Outcome attemptPathList(ManagedScreen *, WDefaultEntry *entry, proplist_t value, bool quiet,
                        void *out)
{
    if (!PLIsArray(value)) {
        wrongKind(quiet, entry, _("an array of paths"));
        return Outcome::Fallback;
    }
    unsigned count = PLGetNumberOfElements(value);
    // An empty array gives no message of its own; the user sees only the line about the default
    // being used.
    if (count == 0)
        return Outcome::Fallback;
    // One slot more than there are elements, for the closing null. Strings are copied, so the list
    // does not depend on how long the property list lives.
    char **list = static_cast<char **>(wmalloc((count + 1) * sizeof(char *)));
    unsigned n = 0;
    for (; n < count; n++) {
        proplist_t e = PLGetArrayElement(value, n);
        // The list ends at the first element that is not a string: ("/a", (b), "/c") gives just
        // "/a". The null is written at n and not at count, so the entries never filled are not
        // reached.
        if (!PLIsString(e))
            break;
        list[n] = wstrdup(PLGetString(e));
    }
    list[n] = nullptr;
    *static_cast<char ***>(out) = list;
    return Outcome::Ok;
}

int getPathList(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *target,
                void **result)
{
    static char **data;
    static bool owned; /* a list given to no target belongs to the converter */
    // The new list is built apart from the old one, so a failed conversion leaves the paths in
    // force as they were.
    char **list = nullptr;
    if (!convertWithFallback(scr, entry, value, attemptPathList, &list))
        return 0;
    if (owned)
        freePathList(data);
    // Ownership passes to the target when there is one, and the old list there is freed before it
    // is replaced. Without a target the converter keeps the list and frees it on its next
    // successful call. After either case data points to the newest list.
    owned = !target;
    if (target) {
        char ***place = static_cast<char ***>(target);
        freePathList(*place);
        *place = list;
    }
    data = list;
    *result = &data;
    return 1;
}

/* An enumeration read from a string with a table of words. */
Outcome attemptWords(WDefaultEntry *entry, proplist_t value, bool quiet, void *out,
                     const char *kind, const Word *words, const char *message)
{
    if (!PLIsString(value)) {
        wrongKind(quiet, entry, kind);
        return Outcome::Fail;
    }
    const char *text = PLGetString(value);
    int code;
    // The message must hold exactly one %s, for the user's text; the option key is not passed to
    // it.
    if (!lookupWord(words, text, &code)) {
        say(quiet, message, text);
        return Outcome::Fallback;
    }
    *static_cast<int *>(out) = code;
    return Outcome::Ok;
}

// Several words share a code, so older and newer names can be used side by side: "sloppy" and
// "semiauto" both give WKF_SLOPPY.
const Word kFocusWords[] = {{"manual", WKF_CLICK},
                            {"clicktofocus", WKF_CLICK},
                            {"auto", WKF_POINTER},
                            {"focusfollowsmouse", WKF_POINTER},
                            {"semiauto", WKF_SLOPPY},
                            {"sloppy", WKF_SLOPPY},
                            {nullptr, 0}};
// A table of its own because colormap focus has no sloppy mode: "sloppy" is found in the window
// focus table but is refused here.
const Word kColormapFocusWords[] = {{"manual", WKF_CLICK},
                                    {"clicktofocus", WKF_CLICK},
                                    {"auto", WKF_POINTER},
                                    {"focusfollowsmouse", WKF_POINTER},
                                    {nullptr, 0}};
const Word kPlacementWords[] = {{"manual", WPM_MANUAL}, {"cascade", WPM_CASCADE},
                                {"auto", WPM_SMART},    {"smart", WPM_SMART},
                                {"random", WPM_RANDOM}, {nullptr, 0}};
const Word kSpeedWords[] = {{"ultrafast", SPEED_ULTRAFAST}, {"fast", SPEED_FAST},
                            {"medium", SPEED_MEDIUM},       {"slow", SPEED_SLOW},
                            {"ultraslow", SPEED_ULTRASLOW}, {nullptr, 0}};
// The codes are X button numbers. Buttons 4 and 5 have no word for their position, so only their
// numbered names are accepted.
const Word kButtonWords[] = {{"left", 1},    {"button1", 1}, {"middle", 2},
                             {"button2", 2}, {"right", 3},   {"button3", 3},
                             {"button4", 4}, {"button5", 5}, {nullptr, 0}};

Outcome attemptFocus(ManagedScreen *, WDefaultEntry *entry, proplist_t value, bool quiet, void *out)
{
    return attemptWords(entry, value, quiet, out, _("one of Manual, Auto or Sloppy"), kFocusWords,
                        _("Invalid focus mode \"%s\". Should be Manual, Auto or Sloppy."));
}

Outcome attemptColormapFocus(ManagedScreen *, WDefaultEntry *entry, proplist_t value, bool quiet,
                             void *out)
{
    return attemptWords(entry, value, quiet, out, _("one of Manual, Auto or Sloppy"),
                        kColormapFocusWords,
                        _("Invalid colormap focus mode \"%s\". Should be Manual or Auto."));
}

Outcome attemptPlacement(ManagedScreen *, WDefaultEntry *entry, proplist_t value, bool quiet,
                         void *out)
{
    return attemptWords(
        entry, value, quiet, out, _("one of Auto, Cascade, Random or Manual"), kPlacementWords,
        _("Invalid window placement mode \"%s\". Should be Auto, Cascade, Random or Manual."));
}

Outcome attemptSpeed(ManagedScreen *, WDefaultEntry *entry, proplist_t value, bool quiet, void *out)
{
    return attemptWords(
        entry, value, quiet, out, _("one of UltraFast, Fast, Medium, Slow or UltraSlow"),
        kSpeedWords,
        _("Invalid speed \"%s\". Should be UltraFast, Fast, Medium, Slow or UltraSlow."));
}

Outcome attemptButton(ManagedScreen *, WDefaultEntry *entry, proplist_t value, bool quiet,
                      void *out)
{
    return attemptWords(
        entry, value, quiet, out, _("one of Left, Middle, Right or Button1 through Button5"),
        kButtonWords,
        _("Invalid mouse button \"%s\". Should be Left, Middle, Right or Button1 through Button5"));
}

/* The geometry display and justification words are compared through the
 * property-list comparison hook. */
Outcome attemptPLWords(WDefaultEntry *entry, proplist_t value, bool quiet, void *out,
                       const char *kind, const proplist_t *words, const int *codes, int count,
                       const char *message)
{
    // Takes two arrays side by side: words[i] stands for codes[i], and count covers both. They
    // have to be kept in the same order.
    if (!PLIsString(value)) {
        wrongKind(quiet, entry, kind);
        return Outcome::Fail;
    }
    for (int i = 0; i < count; i++) {
        // The word objects are null until wOptionsPrepare has made them, and such entries are
        // passed over. The comparison follows the string hook set there, so these words match by
        // the same rule as option keys.
        if (words[i] && PLIsEqual(value, words[i])) {
            *static_cast<int *>(out) = codes[i];
            return Outcome::Ok;
        }
    }
    say(quiet, message, PLGetString(value));
    return Outcome::Fallback;
}

Outcome attemptGeomDisplay(ManagedScreen *, WDefaultEntry *entry, proplist_t value, bool quiet,
                           void *out)
{
    // Built on each call and not once as static data, because the objects are created at run time
    // and an early copy would hold nulls.
    const proplist_t words[] = {wordCenter, wordCorner, wordFloating, wordLine};
    const int codes[] = {WDIS_CENTER, WDIS_CORNER, WDIS_FLOATING, WDIS_LINE};
    return attemptPLWords(
        entry, value, quiet, out, _("one of Center, Corner, Floating or Line"), words, codes, 4,
        _("Invalid geometry display type \"%s\". Should be Center, Corner, Floating or Line."));
}

Outcome attemptJustification(ManagedScreen *, WDefaultEntry *entry, proplist_t value, bool quiet,
                             void *out)
{
    const proplist_t words[] = {wordLeft, wordCenter, wordRight};
    const int codes[] = {WTJ_LEFT, WTJ_CENTER, WTJ_RIGHT};
    return attemptPLWords(entry, value, quiet, out, _("one of Left, Center or Right"), words, codes,
                          3,
                          _("Invalid justification type \"%s\". Should be Left, Center or Right"));
}

/* The enumerations stored in 8-bit fields. */
template <Attempt *A>
int getEnum8(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *target,
             void **result)
{
    // The attempt function is a template argument so that each enumeration gets its own static
    // result and a converter with the signature the tables need. The result stays an int for
    // callbacks, while the field receives only its low 8 bits, so codes must fit in a byte.
    static int data;
    if (!convertWithFallback(scr, entry, value, A, &data))
        return 0;
    if (target)
        *static_cast<uint8_t *>(target) = static_cast<uint8_t>(data);
    *result = &data;
    return 1;
}

/* Speed codes are 32-bit fields. */
int getSpeed(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *target,
             void **result)
{
    static int data;
    if (!convertWithFallback(scr, entry, value, attemptSpeed, &data))
        return 0;
    if (target)
        *static_cast<int32_t *>(target) = data;
    *result = &data;
    return 1;
}

Outcome attemptIconPosition(ManagedScreen *, WDefaultEntry *entry, proplist_t value, bool quiet,
                            void *out)
{
    if (!PLIsString(value)) {
        wrongKind(quiet, entry, _("one of blv, blh, brv, brh, tlv, tlh, trv, trh"));
        return Outcome::Fail;
    }
    const char *text = PLGetString(value);
    // The three letters are read by position: top, right, vertical. Each sets its bit and another
    // letter leaves it clear, so "trv" sets all three and "blh" gives 0. The length is checked
    // first because the code below indexes three characters.
    if (strlen(text) != 3) {
        say(quiet,
            _("Invalid icon Position \"%s\". Should be one of blv, blh, brv, brh, tlv, tlh, trv, "
              "trh"),
            text);
        return Outcome::Fallback;
    }
    int bits = 0;
    if (text[0] == 't' || text[0] == 'T')
        bits |= IY_TOP;
    if (text[1] == 'r' || text[1] == 'R')
        bits |= IY_RIGHT;
    if (text[2] == 'v' || text[2] == 'V')
        bits |= IY_VERT;
    *static_cast<int *>(out) = bits;
    return Outcome::Ok;
}

int getIconPosition(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *target,
                    void **result)
{
    static int data;
    if (!convertWithFallback(scr, entry, value, attemptIconPosition, &data))
        return 0;
    if (target)
        *static_cast<int32_t *>(target) = data;
    *result = &data;
    return 1;
}

Outcome attemptTexture(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, bool quiet,
                       void *out)
{
    if (!PLIsArray(value)) {
        wrongKind(quiet, entry, _("Texture"));
        return Outcome::Fallback;
    }
    // Parsing a texture needs a screen. Without one the result is the same as for a bad
    // specification, and the retry with the default fails too.
    Texture *texture = scr ? wParseTexture(scr, value) : nullptr;
    if (!texture) {
        say(quiet, _("Error in texture specification for key \"%s\""), entry->key);
        return Outcome::Fallback;
    }
    *static_cast<Texture **>(out) = texture;
    return Outcome::Ok;
}

/* The texture goes to the update callback, which owns it from then on. */
int getTexture(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *, void **result)
{
    static Texture *data;
    // A local start value keeps the static pointer unchanged on failure. After success the
    // converter must not release the texture, because the callback may already have done so or may
    // hold it in the screen.
    Texture *texture = nullptr;
    if (!convertWithFallback(scr, entry, value, attemptTexture, &texture))
        return 0;
    data = texture;
    *result = &data;
    return 1;
}

/* An image name along the pixmap path; a name with ":" is first looked up
 * without what follows its last ":". */
char *findPixmapFile(const char *name)
{
    // For "tile.png:2" the path is searched for "tile.png" first and then for the whole name, so a
    // file whose name really contains a colon can still be found. The result is allocated and the
    // caller frees it, or null when both searches miss.
    const char *colon = strrchr(name, ':');
    if (colon) {
        std::string base(name, static_cast<size_t>(colon - name));
        char *path = wfindfileinarray(wPreferences.pixmap_path, base.c_str());
        if (path)
            return path;
    }
    return wfindfileinarray(wPreferences.pixmap_path, name);
}

/* Puts the image on the root window through the background program, in a
 * child that the window manager does not wait for. The arguments go to the
 * program as they are: no shell sees them. */
void runBackgroundProgram(ManagedScreen *scr, const char *mode, const char *path)
{
    static const char kProgram[] = "drapix";
    /* The render context never uses fewer than two levels, and the program
     * refuses them. */
    int levels = wPreferences.colormap_size < 2 ? 2 : wPreferences.colormap_size;
    char count[16];
    // The program takes its level count as text: a ColormapSize of 4 gives "4", and 1 or less
    // gives "2".
    snprintf(count, sizeof(count), "%d", levels);

    pid_t pid = fork();
    if (pid < 0) {
        wsyserror(_("could not run \"%s\""), kProgram);
        return;
    }
    if (pid == 0) {
        // Closes only the child's copy of the descriptor. XCloseDisplay would send requests over
        // the connection that the parent still uses and upset its stream.
        Display *d = screenDisplay(scr);
        if (d)
            close(ConnectionNumber(d));
        /* The program starts with the signal state of a fresh process, not
         * the window manager's blocked or ignored signals. */
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        // Searches PATH and returns only on failure. With mode "-t" and 4 levels the command is:
        // drapix -t -c 4 path. The closing null needs its cast because the argument list is
        // variadic.
        execlp(kProgram, kProgram, mode, "-c", count, path, static_cast<char *>(nullptr));
        wwarning(_("could not run \"%s\""), kProgram);
        // _exit and not exit: the child is a copy of the window manager, and its exit handlers and
        // unwritten output buffers belong to the parent.
        _exit(1);
    }
}

/* An image for the background program, found by the converter and started
 * by the update once the root shows the image's colour, so that the colour
 * never covers the image the program puts there. */
struct PendingBackground {
    // Valid for a single read of the option. getWorkspaceBack clears it, attemptWorkspaceBack sets
    // it, and setWorkspaceBack clears it again before starting the program, so an image is started
    // once per accepted value.
    bool set;
    std::string mode, path;
} pendingBackground;

Outcome attemptWorkspaceBack(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, bool quiet,
                             void *out)
{
    if (!PLIsArray(value)) {
        wrongKind(quiet, entry, _("Texture"));
        return Outcome::Fallback;
    }
    unsigned count = PLGetNumberOfElements(value);
    if (count == 0) {
        say(quiet, _("Too few elements in array for key \"WorkspaceBack\"."));
        return Outcome::Fallback;
    }
    proplist_t first = PLGetArrayElement(value, 0);
    if (!PLIsString(first)) {
        say(quiet, _("Wrong type for workspace background. Should be Texture."));
        return Outcome::Fallback;
    }
    // The first element decides which syntax applies to the rest: None, one of the three image
    // types with a file and a colour, or an ordinary texture.
    const char *type = PLGetString(first);
    /* None leaves the root as something else painted it. */
    if (strcasecmp(type, "None") == 0)
        return Outcome::Nothing;
    if (!scr)
        return Outcome::Nothing;

    Texture *texture = nullptr;
    // Image types are not handed to wParseTexture, because the image is drawn by another program.
    // What this function makes for them is the solid colour that lies under or around it.
    if (strcasecmp(type, "spixmap") != 0 && strcasecmp(type, "tpixmap") != 0 &&
        strcasecmp(type, "cpixmap") != 0) {
        texture = wParseTexture(scr, value);
    } else {
        if (count != 3) {
            say(quiet, _("Too few elements in array for key \"WorkspaceBack\"."));
            return Outcome::Fallback;
        }
        // The first letter is enough here, since the type is already known to be one of three
        // words: spixmap gives "-s", tpixmap "-t" and cpixmap "-e".
        const char *mode = "-s";
        if (type[0] == 't' || type[0] == 'T')
            mode = "-t";
        else if (type[0] == 'c' || type[0] == 'C')
            mode = "-e";

        proplist_t colorValue = PLGetArrayElement(value, 2);
        if (!PLIsString(colorValue)) {
            say(quiet, _("Cannot get color entry for key \"WorkspaceBack\"."));
            return Outcome::Fallback;
        }
        XColor color = {};
        // The colour is checked before the file, so a bad colour falls back to the default without
        // a search for the image.
        if (!XParseColor(screenDisplay(scr), scr->root_colormap, PLGetString(colorValue), &color)) {
            say(quiet, _("key \"WorkspaceBack\" has invalid color \"%s\""),
                PLGetString(colorValue));
            return Outcome::Fallback;
        }
        proplist_t fileValue = PLGetArrayElement(value, 1);
        if (!PLIsString(fileValue)) {
            say(quiet, _("Cannot get file entry for key \"WorkspaceBack\"."));
            return Outcome::Fallback;
        }
        const char *name = PLGetString(fileValue);
        // A missing file is reported but is not a failure: the root still gets the colour, and no
        // program is started because the path is null.
        char *path = findPixmapFile(name);
        if (!path)
            say(quiet, _("could not find background image \"%s\""), name);
        texture = wCreateSolidTexture(scr, &color);
        // mode and path are copied into strings, which is why path can be freed right after this.
        if (texture && path)
            pendingBackground = {true, mode, path};
        free(path);
    }
    if (!texture) {
        say(quiet, _("Error in texture specification for key \"WorkspaceBack\""));
        return Outcome::Fallback;
    }
    *static_cast<Texture **>(out) = texture;
    return Outcome::Ok;
}

int getWorkspaceBack(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *,
                     void **result)
{
    static Texture *data;
    Texture *texture = nullptr;
    // Cleared before converting so that a request from an earlier value cannot start with this
    // one, and again on failure so that nothing waits for an update that will not come.
    pendingBackground.set = false;
    if (!convertWithFallback(scr, entry, value, attemptWorkspaceBack, &texture)) {
        pendingBackground.set = false;
        return 0;
    }
    data = texture;
    *result = &data;
    return 1;
}

// Reverses EXTRA: slot numbers travel through the table's pointer field as integers and are never
// dereferenced. DoubleClickTime is different, as its extra is a real pointer.
intptr_t extraNumber(void *extra)
{
    return reinterpret_cast<intptr_t>(extra);
}

/* Font slots (extra). */
enum {
    // These values are stored in the dynamic table and switched on in setFont. A new slot needs a
    // case there and an entry in the font list of wOptionsReleaseScreen.
    FONT_WINDOW_TITLE,
    FONT_MENU_TITLE,
    FONT_MENU_TEXT,
    FONT_ICON_TITLE,
    FONT_CLIP_TITLE,
    FONT_DISPLAY
};

Outcome attemptFont(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, bool quiet,
                    void *out)
{
    if (!PLIsString(value)) {
        wrongKind(quiet, entry, _("Font"));
        return Outcome::Fail;
    }
    Display *d = screenDisplay(scr);
    /* Icon and clip titles are not drawn while starting: their font, unless
     * another option shares it, is made when first drawn with (wFontReady). */
    const intptr_t slot = extraNumber(entry->extra);
    const bool lazy = slot == FONT_ICON_TITLE || slot == FONT_CLIP_TITLE;
    // Without a display no font can be made, so the attempt gives Fallback and the default fails
    // in the same way, which leaves the caller with false.
    ManagedFont *font = !d     ? nullptr
                        : lazy ? wLoadFontLazily(d, PLGetString(value))
                               : wLoadFont(d, PLGetString(value));
    if (!font) {
        say(quiet, _("could not load any usable font"));
        return Outcome::Fallback;
    }
    *static_cast<ManagedFont **>(out) = font;
    return Outcome::Ok;
}

/* Fonts are made here and installed only by the update callbacks. */
int getFont(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *target, void **result)
{
    static ManagedFont *data;
    ManagedFont *font = nullptr;
    if (!convertWithFallback(scr, entry, value, attemptFont, &font))
        return 0;
    Display *d = screenDisplay(scr);
    // A font stored straight into a field would bypass setFont, which frees the old one. A table
    // row that names a target is therefore refused, and the font just made is freed because nobody
    // else would hold it.
    if (target) {
        wwarning(_("BUG:can't assign font value outside update function"));
        wFreeFont(d, font);
        return 0;
    }
    data = font;
    *result = &data;
    return 1;
}

Outcome attemptColor(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, bool quiet,
                     void *out)
{
    if (!PLIsString(value)) {
        wrongKind(quiet, entry, _("Color"));
        return Outcome::Fail;
    }
    // Looking up the colour allocates a pixel. After success it belongs to the update callback,
    // which records it in colorAllocated so that it can be given back later.
    if (!scr || !wGetColor(scr, PLGetString(value), static_cast<XColor *>(out))) {
        say(quiet, _("could not get color for key \"%s\""), entry->key);
        return Outcome::Fallback;
    }
    return Outcome::Ok;
}

int getColor(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *target,
             void **result)
{
    static XColor data;
    // Converted into a local first, so that a failure leaves the last good colour in the static
    // result. A target gets the pixel alone, while callbacks see the whole XColor.
    XColor color = {};
    if (!convertWithFallback(scr, entry, value, attemptColor, &color))
        return 0;
    data = color;
    if (target)
        *static_cast<unsigned long *>(target) = data.pixel;
    *result = &data;
    return 1;
}

/* A key specification that fails keeps the binding in force, so that an
 * edit with a typo does not take a working shortcut away; only with none
 * in force yet is the default bound. */
Outcome attemptKeybind(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, bool quiet,
                       void *out)
{
    if (!PLIsString(value)) {
        wrongKind(quiet, entry, _("Key spec"));
        return Outcome::Fail;
    }
    const char *text = PLGetString(value);
    Display *d = screenDisplay(scr);
    // Key codes exist only on a server, so without one there is nothing to bind and no default to
    // try.
    if (!d)
        return Outcome::Nothing;
    unsigned int modifiers = 0;
    KeyCode keycode = 0;
    char badModifier[WKEYSPEC_MAX_LENGTH + 1];
    WKeySpecResult r = wParseKeySpec(d, text, &modifiers, &keycode, badModifier);
    // None counts as success here: it leaves both numbers at 0, and storing that pair empties the
    // table entry. So a user can remove a default such as Meta+Up by writing None.
    if (r != WKeySpecOK && r != WKeySpecNone) {
        if (!quiet)
            wKeySpecOptionWarning(r, entry->key, text);
        return Outcome::Fail;
    }
    ShortcutKey *key = static_cast<ShortcutKey *>(out);
    key->modifier = modifiers;
    key->keycode = keycode;
    return Outcome::Ok;
}

int getKeybind(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *, void **result)
{
    static ShortcutKey data;
    ShortcutKey key = {};
    if (!convertWithFallback(scr, entry, value, attemptKeybind, &key))
        return 0;
    data = key;
    *result = &data;
    return 1;
}

Outcome attemptModMask(ManagedScreen *, WDefaultEntry *entry, proplist_t value, bool quiet,
                       void *out)
{
    if (!PLIsString(value)) {
        wrongKind(quiet, entry, _("Modifier Key"));
        return Outcome::Fail;
    }
    const char *text = PLGetString(value);
    // A negative result marks an unknown name, so the sign must be tested before the cast to an
    // unsigned mask. The outcome is Fail, which still leads to the default "Mod1" at start-up
    // because no earlier value exists then.
    int mask = wModifierFromName(text);
    if (mask < 0) {
        say(quiet, _("%s: modifier key %s is not valid"), entry->key, text);
        return Outcome::Fail;
    }
    *static_cast<uint32_t *>(out) = static_cast<uint32_t>(mask);
    return Outcome::Ok;
}

int getModMask(ManagedScreen *scr, WDefaultEntry *entry, proplist_t value, void *target,
               void **result)
{
    static uint32_t data;
    uint32_t mask = 0;
    if (!convertWithFallback(scr, entry, value, attemptModMask, &mask))
        return 0;
    data = mask;
    if (target)
        *static_cast<uint32_t *>(target) = data;
    *result = &data;
    return 1;
}

/* ---- update callbacks ---- */

#define EXTRA(n) reinterpret_cast<void *>(static_cast<intptr_t>(n))

// getInt has already stored the raw number in wPreferences.icon_size, so only a number above the
// maximum is corrected. IconSize is a static option, which means that the tile made later by
// setIconTile sees the corrected size.
unsigned setIconSize(ManagedScreen *, WDefaultEntry *, void *value, void *)
{
    int size = *static_cast<int *>(value);
    if (size > WOPTION_MAX_ICON_SIZE) {
        wwarning(_("icon size is configured to %i, but it's too large. Using %i, instead"), size,
                 WOPTION_MAX_ICON_SIZE);
        wPreferences.icon_size = WOPTION_MAX_ICON_SIZE;
    }
    return 0;
}

// One callback serves two options: extra 0 is the dock and 1 the clip. A value of NO changes
// nothing, so these options can add a flag but not remove one.
unsigned setDockFlag(ManagedScreen *, WDefaultEntry *, void *value, void *extra)
{
    /* The command line wins: a flag it set stays set. */
    if (*static_cast<uint8_t *>(value))
        wPreferences.flags |= extraNumber(extra) == 0 ? WPREF_NODOCK : WPREF_NOCLIP;
    return 0;
}

unsigned setIconPosition(ManagedScreen *scr, WDefaultEntry *, void *, void *)
{
    wTidyIcons(scr, true);
    return 0;
}

unsigned setStickyIcons(ManagedScreen *scr, WDefaultEntry *, void *, void *)
{
    // Nothing to do while there are no workspaces, as when the options are read before they have
    // been made. Otherwise the current workspace is entered again so that the changed setting
    // reaches the icons on it.
    if (scr && scr->workspaces && scr->workspace_count > 0) {
        wForceChangeWorkspace(scr, scr->current_workspace);
        wTidyIcons(scr, false);
    }
    return 0;
}

unsigned setDoubleClick(ManagedScreen *, WDefaultEntry *, void *, void *extra)
{
    // extra points to the same field that getInt has just filled, so the correction is seen by all
    // readers of the preference. A value of 0 or -20 becomes 1 before it is passed to the toolkit.
    int32_t *field = static_cast<int32_t *>(extra);
    if (*field <= 0)
        *field = 1;
    KVSetDoubleClickDelay(*field);
    return 0;
}

unsigned setWidgetColor(ManagedScreen *scr, WDefaultEntry *, void *value, void *)
{
    // Takes over the texture made by the converter. The old one is released before the pointer is
    // replaced, or its resources would be lost; the other texture callbacks do the same.
    Texture *texture = *static_cast<Texture **>(value);
    if (scr->widget_texture)
        wReleaseTexture(scr, scr->widget_texture);
    scr->widget_texture = texture;
    return 0;
}

/* The solid texture last put on the root: its pixel stays allocated while
 * the root shows it, so that a colormapped server cannot give the cell to
 * another colour. */
Texture *rootSolidTexture;

unsigned setWorkspaceBack(ManagedScreen *scr, WDefaultEntry *, void *value, void *)
{
    Texture *texture = *static_cast<Texture **>(value);
    Display *d = screenDisplay(scr);
    if (texture->type == WTEX_SOLID) {
        // The new colour is on the root before the old texture is released, so the root does not
        // show a cell that may already have been given away.
        XSetWindowBackground(d, scr->root_win, texture->color.pixel);
        XClearWindow(d, scr->root_win);
        if (rootSolidTexture)
            wReleaseTexture(scr, rootSolidTexture);
        rootSolidTexture = texture;
        if (pendingBackground.set) {
            pendingBackground.set = false;
            // The program draws over its own connection, and the server keeps no order between
            // connections. Waiting for the clear to be carried out makes sure that it cannot come
            // after the image.
            XSync(d, False);
            runBackgroundProgram(scr, pendingBackground.mode.c_str(),
                                 pendingBackground.path.c_str());
        }
        return 0;
    }
    int width = scr->scr_width, height = scr->scr_height;
    switch (texture->type) {
    // A gradient along one axis is the same all along the other, so a strip of 8 pixels is enough
    // and the server tiles it. On a screen of 1280 by 1024 a horizontal gradient needs 1280 by 8
    // pixels and not the full area.
    case WTEX_HGRADIENT:
    case WTEX_MHGRADIENT:
        height = 8;
        break;
    case WTEX_VGRADIENT:
    case WTEX_MVGRADIENT:
        width = 8;
        break;
    default:
        break;
    }
    RImage *image = wTextureRenderImage(texture, width, height, WREL_FLAT);
    Pixmap pixmap = None;
    if (!image || !RConvertImage(scr->rcontext, image, &pixmap)) {
        wwarning(_("could not render texture for workspace background"));
    } else {
        XSetWindowBackgroundPixmap(d, scr->root_win, pixmap);
        XClearWindow(d, scr->root_win);
        // The server keeps the background for as long as the window uses it, so the pixmap can be
        // freed at once.
        XFreePixmap(d, pixmap);
    }
    if (image)
        RDestroyImage(image);
    wReleaseTexture(scr, texture);
    return 0;
}

unsigned setIconTile(ManagedScreen *scr, WDefaultEntry *, void *value, void *)
{
    Texture *texture = *static_cast<Texture **>(value);
    Display *d = screenDisplay(scr);
    int size = wPreferences.icon_size;
    // Solid and gradient tiles get a raised edge drawn on them, while other types, such as images,
    // are left flat.
    int relief = (texture->type & WTEX_SOLID_OR_GRADIENT) ? WREL_RAISED : WREL_FLAT;
    RImage *image = wTextureRenderImage(texture, size, size, relief);
    Pixmap pixmap = None;
    // Nothing in the screen has been touched at this point, so a failed render keeps the old tile.
    // The texture is released here too, because this callback owns it on each way out.
    if (!image || !RConvertImage(scr->rcontext, image, &pixmap)) {
        wwarning(_("could not render texture for icon background"));
        if (image)
            RDestroyImage(image);
        wReleaseTexture(scr, texture);
        return 0;
    }
    unsigned bits = 0;
    // The refresh bit is set only when a tile is replaced. On the first read there is none yet, so
    // no icons are asked to redraw.
    if (scr->icon_tile) {
        RDestroyImage(scr->icon_tile);
        if (scr->icon_tile_pixmap)
            XFreePixmap(d, scr->icon_tile_pixmap);
        bits = WREFRESH_ICON_TILE;
    }
    scr->icon_tile = image;
    scr->icon_tile_pixmap = pixmap;
    // The clip tile and the default icon pixmaps derive from the icon tile, so they are renewed
    // only after the new image is in the screen.
    if (!(wPreferences.flags & WPREF_NOCLIP))
        wClipUpdateTile(scr);
    wIconDropDefaultPixmaps(scr);

    // A plain colour derived from the tile serves as background where no image is drawn, the clip
    // balloon among them. If it cannot be made, the former one stays in use.
    Texture *solid = wCreateDerivedSolidTexture(scr, texture);
    if (solid) {
        if (scr->icon_back_texture)
            wReleaseTexture(scr, scr->icon_back_texture);
        scr->icon_back_texture = solid;
        if (scr->clip_balloon)
            XSetWindowBackground(d, scr->clip_balloon, solid->color.pixel);
    }
    wReleaseTexture(scr, texture);
    return bits;
}

// The converter has already stored the alignment. The colour bit alone calls no menu or frame
// refresh, but since it is not zero it still makes the whole screen repaint.
unsigned setJustify(ManagedScreen *, WDefaultEntry *, void *, void *)
{
    return WREFRESH_COLORS;
}

/* The geometry display is as wide as "-8888 x -8888" with a margin and 3/2
 * of a line high in the display font, as the screen first made it. */
void resizeGeometryDisplay(ManagedScreen *scr)
{
    // The display font is first applied when the window may not exist yet, so there may be nothing
    // to resize.
    if (!scr->geometry_display || !scr->info_text_font || !scr->info_text_font->font_set)
        return;
    static const char kText[] = "-8888 x -8888";
    // The sample has 13 characters and the terminator is not measured. If each is 7 pixels wide
    // the window becomes 91 + 4 = 95 wide, and a font height of 15 gives 15 * 3 / 2 = 22. The
    // lower limit of 1 is there because X refuses windows with a zero side.
    int width = XmbTextEscapement(scr->info_text_font->font_set, kText, sizeof(kText) - 1) + 4;
    int height = scr->info_text_font->height * 3 / 2;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    scr->geometry_display_width = width;
    scr->geometry_display_height = height;
    XResizeWindow(screenDisplay(scr), scr->geometry_display, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
}

unsigned setFont(ManagedScreen *scr, WDefaultEntry *, void *value, void *extra)
{
    ManagedFont *font = *static_cast<ManagedFont **>(value);
    Display *d = screenDisplay(scr);
    ManagedFont **place = nullptr;
    unsigned bits = 0;
    // Each slot names the font's place in the screen and what has to be redrawn with it. Icon and
    // clip titles share one bit. The display font returns none, because its window is resized here
    // directly.
    switch (extraNumber(extra)) {
    case FONT_WINDOW_TITLE:
        place = &scr->title_font;
        bits = WREFRESH_WINDOW_FONT;
        break;
    case FONT_MENU_TITLE:
        place = &scr->menu_title_font;
        bits = WREFRESH_MENU_TITLE_FONT;
        break;
    case FONT_MENU_TEXT:
        place = &scr->menu_entry_font;
        bits = WREFRESH_MENU_FONT;
        break;
    case FONT_ICON_TITLE:
        place = &scr->icon_title_font;
        bits = WREFRESH_ICON_FONT;
        break;
    case FONT_CLIP_TITLE:
        place = &scr->clip_title_font;
        bits = WREFRESH_ICON_FONT;
        break;
    case FONT_DISPLAY:
        place = &scr->info_text_font;
        break;
    default:
        wassert(!"font slot");
    }
    // Null only before the first font of this slot. The old font is freed here because nothing
    // else gives it back before the screen is released.
    if (*place)
        wFreeFont(d, *place);
    *place = font;
    if (extraNumber(extra) == FONT_DISPLAY)
        resizeGeometryDisplay(scr);
    return bits;
}

/* Colour slots (extra). */
enum {
    // These numbers index colorAllocated and the pixel list in wOptionsReleaseScreen, so that list
    // must keep this order. COLOR_SLOT_COUNT has to stay last, as it sizes both.
    COLOR_HIGHLIGHT,
    COLOR_HIGHLIGHT_TEXT,
    COLOR_CLIP_TITLE,
    COLOR_CCLIP_TITLE,
    COLOR_FTITLE,
    COLOR_PTITLE,
    COLOR_UTITLE,
    COLOR_MENU_TITLE,
    COLOR_MENU_TEXT,
    COLOR_MENU_DISABLED,
    COLOR_SLOT_COUNT
};

/* Which slots hold a pixel that an option allocated: only those are given
 * back, never a pixel the screen put there itself. */
bool colorAllocated[COLOR_SLOT_COUNT];

// Does nothing for a context that has not been made, so colours can be read before the screen's
// drawing contexts exist.
void setGCForeground(Display *d, GC gc, unsigned long pixel)
{
    if (gc)
        XSetForeground(d, gc, pixel);
}

void setDisabledGC(ManagedScreen *scr)
{
    Display *d = screenDisplay(scr);
    if (!scr->disabled_gc)
        return;
    // When disabled entries would have the same colour as normal ones, they are told apart by
    // drawing through a stipple. Both menu colours call this, since a change of either one can
    // make them equal or different.
    if (scr->mtext_pixel == scr->dtext_pixel) {
        XSetForeground(d, scr->disabled_gc, scr->white_pixel);
        XSetBackground(d, scr->disabled_gc, scr->black_pixel);
        XSetFillStyle(d, scr->disabled_gc, FillStippled);
    } else {
        XSetForeground(d, scr->disabled_gc, scr->dtext_pixel);
        XSetFillStyle(d, scr->disabled_gc, FillSolid);
    }
}

unsigned setColor(ManagedScreen *scr, WDefaultEntry *, void *value, void *extra)
{
    const XColor *color = static_cast<const XColor *>(value);
    Display *d = screenDisplay(scr);
    intptr_t slot = extraNumber(extra);
    unsigned long *place = nullptr;
    switch (slot) {
    case COLOR_HIGHLIGHT:
        place = &scr->select_pixel;
        break;
    case COLOR_HIGHLIGHT_TEXT:
        place = &scr->select_text_pixel;
        break;
    case COLOR_CLIP_TITLE:
        place = &scr->clip_title_pixel[0];
        break;
    case COLOR_CCLIP_TITLE:
        place = &scr->clip_title_pixel[1];
        break;
    case COLOR_FTITLE:
        place = &scr->window_title_pixel[WS_FOCUSED];
        break;
    case COLOR_PTITLE:
        place = &scr->window_title_pixel[WS_PFOCUSED];
        break;
    case COLOR_UTITLE:
        place = &scr->window_title_pixel[WS_UNFOCUSED];
        break;
    case COLOR_MENU_TITLE:
        place = &scr->menu_title_pixel;
        break;
    case COLOR_MENU_TEXT:
        place = &scr->mtext_pixel;
        break;
    case COLOR_MENU_DISABLED:
        place = &scr->dtext_pixel;
        break;
    default:
        wassert(!"colour slot");
    }
    // On the first call the pixel in place was put there by the screen and is left alone. From the
    // second call on it is one that an option allocated, and it is freed before it is overwritten.
    if (colorAllocated[slot])
        wFreeColor(scr, *place);
    *place = color->pixel;
    colorAllocated[slot] = true;

    // A context keeps its own copy of the pixel, so those that draw with this colour must be told.
    // Slots without a case here are read from the screen when they are needed.
    switch (slot) {
    case COLOR_FTITLE:
        setGCForeground(d, scr->window_title_gc, color->pixel);
        break;
    case COLOR_UTITLE:
        setGCForeground(d, scr->icon_title_gc, color->pixel);
        break;
    case COLOR_MENU_TITLE:
        setGCForeground(d, scr->menu_title_gc, color->pixel);
        break;
    case COLOR_MENU_TEXT:
        setGCForeground(d, scr->menu_entry_gc, color->pixel);
        setDisabledGC(scr);
        break;
    case COLOR_MENU_DISABLED:
        setDisabledGC(scr);
        break;
    default:
        break;
    }
    return WREFRESH_COLORS;
}

unsigned setTitleTexture(ManagedScreen *scr, WDefaultEntry *, void *value, void *extra)
{
    Texture *texture = *static_cast<Texture **>(value);
    intptr_t index = extraNumber(extra);
    // extra is a window state used directly as an index into an array of three, so a wrong table
    // row stops here and does not write past the array.
    wassert(index >= 0 && index < 3);
    if (scr->window_title_texture[index])
        wReleaseTexture(scr, scr->window_title_texture[index]);
    scr->window_title_texture[index] = texture;

    // The focused and unfocused states also have a resize bar in a matching plain colour, derived
    // anew from each title texture. The geometry display takes the unfocused colour. The third
    // state has neither.
    if (index == WS_FOCUSED || index == WS_UNFOCUSED) {
        Texture **solid =
            index == WS_FOCUSED ? &scr->focused_resizebar_texture : &scr->resizebar_texture;
        if (*solid)
            wReleaseTexture(scr, *solid);
        *solid = wCreateDerivedSolidTexture(scr, texture);
        if (index == WS_UNFOCUSED && scr->geometry_display && *solid)
            XSetWindowBackground(screenDisplay(scr), scr->geometry_display, (*solid)->color.pixel);
    }
    return WREFRESH_TITLE_TEXTURE;
}

unsigned setMenuTitleTexture(ManagedScreen *scr, WDefaultEntry *, void *value, void *)
{
    Texture *texture = *static_cast<Texture **>(value);
    if (scr->menu_title_texture)
        wReleaseTexture(scr, scr->menu_title_texture);
    scr->menu_title_texture = texture;
    return WREFRESH_MENU_TEXTURE;
}

unsigned setMenuTextTexture(ManagedScreen *scr, WDefaultEntry *, void *value, void *)
{
    Texture *texture = *static_cast<Texture **>(value);
    if (scr->menu_item_texture)
        wReleaseTexture(scr, scr->menu_item_texture);
    scr->menu_item_texture = texture;
    // The auxiliary texture is derived from the item texture, so the two are replaced together and
    // never come from different settings.
    if (scr->menu_item_auxtex)
        wReleaseTexture(scr, scr->menu_item_auxtex);
    scr->menu_item_auxtex = wCreateDerivedSolidTexture(scr, texture);
    return WREFRESH_MENU_TEXTURE;
}

unsigned setKeyGrab(ManagedScreen *scr, WDefaultEntry *, void *value, void *extra)
{
    const ShortcutKey *key = static_cast<const ShortcutKey *>(value);
    // The table is written before the grabs are renewed, since the grabs are made from it. Each
    // changed key renews them, so several edits in one reload repeat the work but end in the same
    // state.
    wSetShortcut(static_cast<int>(extraNumber(extra)), key->modifier, key->keycode);
    wRegrabWindowShortcuts(scr);
    return 0;
}

/* ---- the tables ---- */

#define P(field) static_cast<void *>(&wPreferences.field)

// Each row holds the key, the default text, extra, the target field, the converter, the update
// callback and two object slots filled by prepareTable. The converters and callbacks used here
// must work without a screen, because wReadStaticDefaults passes null.
WDefaultEntry staticOptions[] = {
    {"DisableDithering", "NO", nullptr, P(disable_dithering), getBool, nullptr, nullptr, nullptr},
    {"ColormapSize", "4", nullptr, P(colormap_size), getInt, nullptr, nullptr, nullptr},
    {"IconSize", "64", nullptr, P(icon_size), getInt, setIconSize, nullptr, nullptr},
    {"ModifierKey", "Mod1", nullptr, P(modifier_mask), getModMask, nullptr, nullptr, nullptr},
    {"DisableWSMouseActions", "NO", nullptr, P(disable_ws_mouse_actions), getBool, nullptr, nullptr,
     nullptr},
    {"FocusMode", "manual", nullptr, P(focus_mode), getEnum8<attemptFocus>, nullptr, nullptr,
     nullptr},
    {"NewStyle", "NO", nullptr, P(new_style), getBool, nullptr, nullptr, nullptr},
    {"DisableDock", "NO", EXTRA(0), nullptr, getBool, setDockFlag, nullptr, nullptr},
    {"DisableClip", "NO", EXTRA(1), nullptr, getBool, setDockFlag, nullptr, nullptr},
};

// A plain switch that defaults to NO and is stored in an 8-bit field, with no callback. An option
// that has to act on a change needs a full row, as StickyIcons has.
#define BOOL_OPTION(key, field)                                                                    \
    {                                                                                              \
        key, "NO", nullptr, P(field), getBool, nullptr, nullptr, nullptr                           \
    }
// The target is null because a binding is stored only through setKeyGrab, which writes the table
// entry and renews the grabs together. The number becomes the extra value.
#define KEY_OPTION(key, def, number)                                                               \
    {                                                                                              \
        key, def, EXTRA(number), nullptr, getKeybind, setKeyGrab, nullptr, nullptr                 \
    }

// Rows are applied from top to bottom and the order matters: PixmapPath stands before
// WorkspaceBack, so that an image is searched for along the new path when both change in the same
// reload.
WDefaultEntry dynamicOptions[] = {
    {"IconPosition", "blh", nullptr, P(icon_position), getIconPosition, setIconPosition, nullptr,
     nullptr},
    {"SelectWindowsMouseButton", "Left", nullptr, P(select_windows_button), getEnum8<attemptButton>,
     nullptr, nullptr, nullptr},
    {"WindowListMouseButton", "Middle", nullptr, P(window_list_button), getEnum8<attemptButton>,
     nullptr, nullptr, nullptr},
    {"ApplicationMenuMouseButton", "Right", nullptr, P(app_menu_button), getEnum8<attemptButton>,
     nullptr, nullptr, nullptr},
    {"PixmapPath",
     "(\"~/pixmaps\",\"~/GNUstep/Library/Corvane/Pixmaps\",\"/XFree86/lib/X11/pixmaps\","
     "\"/usr/share/pixmaps\")",
     nullptr, P(pixmap_path), getPathList, nullptr, nullptr, nullptr},
    {"IconPath",
     "(\"~/pixmaps\",\"~/GNUstep/Library/Icons\",\"/usr/include/X11/pixmaps/\","
     "\"/XFree86/lib/X11/pixmaps\",\"/usr/share/pixmaps\",\"/usr/share/icons/hicolor\")",
     nullptr, P(icon_path), getPathList, nullptr, nullptr, nullptr},
    {"ColormapMode", "auto", nullptr, P(colormap_mode), getEnum8<attemptColormapFocus>, nullptr,
     nullptr, nullptr},
    BOOL_OPTION("AutoFocus", auto_focus),
    {"RaiseDelay", "0", nullptr, P(raise_delay), getInt, nullptr, nullptr, nullptr},
    BOOL_OPTION("CirculateRaise", circulate_raise),
    BOOL_OPTION("Superfluous", superfluous),
    BOOL_OPTION("AdvanceToNewWorkspace", advance_to_new_workspace),
    BOOL_OPTION("CycleWorkspaces", cycle_workspaces),
    {"StickyIcons", "NO", nullptr, P(sticky_icons), getBool, setStickyIcons, nullptr, nullptr},
    BOOL_OPTION("SaveSessionOnExit", save_session_on_exit),
    BOOL_OPTION("WrapMenus", wrap_menus),
    BOOL_OPTION("ScrollableMenus", scrollable_menus),
    {"MenuScrollSpeed", "medium", nullptr, P(menu_scroll_speed), getSpeed, nullptr, nullptr,
     nullptr},
    {"IconSlideSpeed", "medium", nullptr, P(icon_slide_speed), getSpeed, nullptr, nullptr, nullptr},
    {"ShadeSpeed", "medium", nullptr, P(shade_speed), getSpeed, nullptr, nullptr, nullptr},
    {"DoubleClickTime", "250", P(double_click_time), P(double_click_time), getInt, setDoubleClick,
     nullptr, nullptr},
    BOOL_OPTION("AlignSubmenus", align_submenus),
    BOOL_OPTION("OnTopTransients", on_top_transients),
    {"WindowPlacement", "auto", nullptr, P(window_placement), getEnum8<attemptPlacement>, nullptr,
     nullptr, nullptr},
    BOOL_OPTION("IgnoreFocusClick", ignore_focus_click),
    BOOL_OPTION("UseSaveUnders", use_save_unders),
    BOOL_OPTION("OpaqueMove", opaque_move),
    BOOL_OPTION("DisableSound", disable_sound),
    BOOL_OPTION("DisableAnimations", disable_animations),
    BOOL_OPTION("DontLinkWorkspaces", dont_link_workspaces),
    BOOL_OPTION("AutoArrangeIcons", auto_arrange_icons),
    BOOL_OPTION("NoWindowUnderDock", no_window_under_dock),
    BOOL_OPTION("NoWindowOverIcons", no_window_over_icons),
    {"WindowPlaceOrigin", "(0, 0)", nullptr, P(window_place_origin), getCoord, nullptr, nullptr,
     nullptr},
    {"ResizeDisplay", "corner", nullptr, P(resize_display), getEnum8<attemptGeomDisplay>, nullptr,
     nullptr, nullptr},
    {"MoveDisplay", "corner", nullptr, P(move_display), getEnum8<attemptGeomDisplay>, nullptr,
     nullptr, nullptr},
    BOOL_OPTION("DontConfirmKill", dont_confirm_kill),
    BOOL_OPTION("WindowTitleBalloons", window_title_balloons),
    BOOL_OPTION("MiniwindowTitleBalloons", miniwindow_title_balloons),
    BOOL_OPTION("AppIconBalloons", appicon_balloons),
    BOOL_OPTION("DisableBlinking", disable_blinking),
    {"WidgetColor", "(solid, gray)", nullptr, nullptr, getTexture, setWidgetColor, nullptr,
     nullptr},
    {"WorkspaceBack", "(solid, black)", nullptr, nullptr, getWorkspaceBack, setWorkspaceBack,
     nullptr, nullptr},
    {"IconBack", "(solid, gray)", nullptr, nullptr, getTexture, setIconTile, nullptr, nullptr},
    {"TitleJustify", "center", nullptr, P(title_justify), getEnum8<attemptJustification>,
     setJustify, nullptr, nullptr},
    {"WindowTitleFont", "\"-*-*-medium-r-normal--14-*\"", EXTRA(FONT_WINDOW_TITLE), nullptr,
     getFont, setFont, nullptr, nullptr},
    {"MenuTitleFont", "\"-*-*-medium-r-normal--14-*\"", EXTRA(FONT_MENU_TITLE), nullptr, getFont,
     setFont, nullptr, nullptr},
    {"MenuTextFont", "\"-*-*-medium-r-normal--14-*\"", EXTRA(FONT_MENU_TEXT), nullptr, getFont,
     setFont, nullptr, nullptr},
    {"IconTitleFont", "\"-*-*-medium-r-normal--10-*\"", EXTRA(FONT_ICON_TITLE), nullptr, getFont,
     setFont, nullptr, nullptr},
    {"ClipTitleFont", "\"-*-*-medium-r-normal--10-*\"", EXTRA(FONT_CLIP_TITLE), nullptr, getFont,
     setFont, nullptr, nullptr},
    {"DisplayFont", "\"-*-*-medium-r-normal--14-*\"", EXTRA(FONT_DISPLAY), nullptr, getFont,
     setFont, nullptr, nullptr},
    {"HighlightColor", "white", EXTRA(COLOR_HIGHLIGHT), nullptr, getColor, setColor, nullptr,
     nullptr},
    {"HighlightTextColor", "black", EXTRA(COLOR_HIGHLIGHT_TEXT), nullptr, getColor, setColor,
     nullptr, nullptr},
    {"ClipTitleColor", "black", EXTRA(COLOR_CLIP_TITLE), nullptr, getColor, setColor, nullptr,
     nullptr},
    {"CClipTitleColor", "\"#454045\"", EXTRA(COLOR_CCLIP_TITLE), nullptr, getColor, setColor,
     nullptr, nullptr},
    {"FTitleColor", "white", EXTRA(COLOR_FTITLE), nullptr, getColor, setColor, nullptr, nullptr},
    {"PTitleColor", "white", EXTRA(COLOR_PTITLE), nullptr, getColor, setColor, nullptr, nullptr},
    {"UTitleColor", "black", EXTRA(COLOR_UTITLE), nullptr, getColor, setColor, nullptr, nullptr},
    {"FTitleBack", "(solid, black)", EXTRA(WS_FOCUSED), nullptr, getTexture, setTitleTexture,
     nullptr, nullptr},
    {"PTitleBack", "(solid, \"#616161\")", EXTRA(WS_PFOCUSED), nullptr, getTexture, setTitleTexture,
     nullptr, nullptr},
    {"UTitleBack", "(solid, gray)", EXTRA(WS_UNFOCUSED), nullptr, getTexture, setTitleTexture,
     nullptr, nullptr},
    {"MenuTitleColor", "white", EXTRA(COLOR_MENU_TITLE), nullptr, getColor, setColor, nullptr,
     nullptr},
    {"MenuTextColor", "black", EXTRA(COLOR_MENU_TEXT), nullptr, getColor, setColor, nullptr,
     nullptr},
    {"MenuDisabledColor", "\"#616161\"", EXTRA(COLOR_MENU_DISABLED), nullptr, getColor, setColor,
     nullptr, nullptr},
    {"MenuTitleBack", "(solid, black)", nullptr, nullptr, getTexture, setMenuTitleTexture, nullptr,
     nullptr},
    {"MenuTextBack", "(solid, gray)", nullptr, nullptr, getTexture, setMenuTextTexture, nullptr,
     nullptr},
    KEY_OPTION("RootMenuKey", "None", WKBD_ROOTMENU),
    KEY_OPTION("WindowListKey", "None", WKBD_WINDOWLIST),
    KEY_OPTION("WindowMenuKey", "None", WKBD_WINDOWMENU),
    KEY_OPTION("ClipLowerKey", "None", WKBD_CLIPLOWER),
    KEY_OPTION("ClipRaiseKey", "None", WKBD_CLIPRAISE),
    KEY_OPTION("ClipRaiseLowerKey", "None", WKBD_CLIPRAISELOWER),
    KEY_OPTION("MiniaturizeKey", "None", WKBD_MINIATURIZE),
    KEY_OPTION("HideKey", "None", WKBD_HIDE),
    KEY_OPTION("CloseKey", "None", WKBD_CLOSE),
    KEY_OPTION("MaximizeKey", "None", WKBD_MAXIMIZE),
    KEY_OPTION("VMaximizeKey", "None", WKBD_VMAXIMIZE),
    KEY_OPTION("RaiseKey", "Meta+Up", WKBD_RAISE),
    KEY_OPTION("LowerKey", "Meta+Down", WKBD_LOWER),
    KEY_OPTION("RaiseLowerKey", "None", WKBD_RAISELOWER),
    KEY_OPTION("ShadeKey", "None", WKBD_SHADE),
    KEY_OPTION("SelectKey", "None", WKBD_SELECT),
    KEY_OPTION("FocusNextKey", "None", WKBD_FOCUSNEXT),
    KEY_OPTION("FocusPrevKey", "None", WKBD_FOCUSPREV),
    KEY_OPTION("NextWorkspaceKey", "None", WKBD_NEXTWORKSPACE),
    KEY_OPTION("PrevWorkspaceKey", "None", WKBD_PREVWORKSPACE),
    KEY_OPTION("NextWorkspaceLayerKey", "None", WKBD_NEXTWSLAYER),
    KEY_OPTION("PrevWorkspaceLayerKey", "None", WKBD_PREVWSLAYER),
    KEY_OPTION("Workspace1Key", "None", WKBD_WORKSPACE1),
    KEY_OPTION("Workspace2Key", "None", WKBD_WORKSPACE1 + 1),
    KEY_OPTION("Workspace3Key", "None", WKBD_WORKSPACE1 + 2),
    KEY_OPTION("Workspace4Key", "None", WKBD_WORKSPACE1 + 3),
    KEY_OPTION("Workspace5Key", "None", WKBD_WORKSPACE1 + 4),
    KEY_OPTION("Workspace6Key", "None", WKBD_WORKSPACE1 + 5),
    KEY_OPTION("Workspace7Key", "None", WKBD_WORKSPACE1 + 6),
    KEY_OPTION("Workspace8Key", "None", WKBD_WORKSPACE1 + 7),
    KEY_OPTION("Workspace9Key", "None", WKBD_WORKSPACE1 + 8),
    KEY_OPTION("Workspace10Key", "None", WKBD_WORKSPACE10),
};

// Counted from the arrays, so a new row is picked up by the loops and by the two arrays of static
// values without further edits.
constexpr int kStaticCount = sizeof(staticOptions) / sizeof(staticOptions[0]);
constexpr int kDynamicCount = sizeof(dynamicOptions) / sizeof(dynamicOptions[0]);

bool prepared = false;

/* The static options take effect at start-up only. What each was read from
 * then (retained), and the edited value last reported as waiting for the
 * next start, so that a reload reports each such edit once. */
proplist_t staticStartValues[kStaticCount];
// Null means that no edit is waiting. Both arrays hold retained references, because the dictionary
// a value came from may be replaced by the next reload.
proplist_t staticPendingValues[kStaticCount];

// The new value is retained before the old one is released, so passing the object already held
// cannot destroy it in between. A null value just empties the place.
void replaceRetained(proplist_t *place, proplist_t value)
{
    if (value)
        PLRetain(value);
    if (*place)
        PLRelease(*place);
    *place = value;
}

/* Reports the static options whose value in new_dict differs from the one
 * read at start-up; a removed key stands for its default. */
void reportStartUpOnlyEdits(proplist_t new_dict)
{
    for (int i = 0; i < kStaticCount; i++) {
        WDefaultEntry *entry = &staticOptions[i];
        proplist_t start = staticStartValues[i];
        // No start value was recorded, so there is nothing to compare with.
        if (!start)
            continue;
        proplist_t value = new_dict ? PLGetDictionaryEntry(new_dict, entry->key_object) : nullptr;
        if (!value)
            value = entry->default_object;
        if (!value)
            continue;
        // Setting an option back to its start value forgets the reported edit. With 64 at start,
        // an edit to 48 is reported, further reloads with 48 are silent, a return to 64 clears the
        // record, and 48 would then be reported again.
        if (PLIsEqual(value, start)) {
            replaceRetained(&staticPendingValues[i], nullptr);
            continue;
        }
        if (staticPendingValues[i] && PLIsEqual(value, staticPendingValues[i]))
            continue;
        wwarning(_("option \"%s\" takes effect at the next start"), entry->key);
        replaceRetained(&staticPendingValues[i], value);
    }
}

void prepareTable(WDefaultEntry *table, int count)
{
    for (int i = 0; i < count; i++) {
        table[i].key_object = PLMakeString(table[i].key);
        // The defaults are written in the same notation as the user's file and parsed once, so
        // converters see one kind of input. Readers test default_object for null before they use
        // it.
        table[i].default_object = PLGetProplistWithDescription(table[i].default_text);
    }
}

/* Registered before main: the first domain load prepares the tables. */
const bool hookRegistered = (wDefaultsSetFirstLoadHook(wOptionsPrepare), true);

} // namespace

void wOptionsPrepare(void)
{
    // Runs once, however many of the entry points call it. The flag is set before the work starts,
    // so a call that comes back here during the set-up returns at once.
    if (prepared)
        return;
    prepared = true;
    (void)hookRegistered;
    // Installed before any object is made, so that keys and words are compared by the rule of the
    // defaults code from the first use on.
    PLSetStringCmpHook(wDefaultsStringEqual);
    prepareTable(staticOptions, kStaticCount);
    prepareTable(dynamicOptions, kDynamicCount);
    wordCenter = PLMakeString("Center");
    wordCorner = PLMakeString("Corner");
    wordFloating = PLMakeString("Floating");
    wordLine = PLMakeString("Line");
    wordLeft = PLMakeString("Left");
    wordRight = PLMakeString("Right");
}

void wReadStaticDefaults(proplist_t dict)
{
    wOptionsPrepare();
    for (int i = 0; i < kStaticCount; i++) {
        WDefaultEntry *entry = &staticOptions[i];
        proplist_t value = dict ? PLGetDictionaryEntry(dict, entry->key_object) : nullptr;
        if (!value)
            value = entry->default_object;
        // Records the raw value and not the converted one, because later edits are compared as
        // property lists. A bad value is recorded too, so leaving it unchanged is not reported as
        // an edit.
        replaceRetained(&staticStartValues[i], value);
        replaceRetained(&staticPendingValues[i], nullptr);
        if (!value)
            continue;
        void *result = nullptr;
        // At start-up nothing is in force, so each value that fails gives way to its default and
        // does not leave a zero in the preferences.
        FirstValue first(true);
        // The callback runs only after a successful conversion, and result then points into the
        // converter's static storage. Both get a null screen.
        if (entry->convert(nullptr, entry, value, entry->target, &result) && entry->update)
            entry->update(nullptr, entry, result, entry->extra);
    }
}

// Decides per key by where it appears. In neither dictionary: apply the default. Only in the old
// one: keep the setting. In both and equal: skip. New or changed: convert and update. So a reload
// that changes one option does the work of that option only.
void wReadDefaultsComparing(ManagedScreen *scr, proplist_t new_dict, proplist_t old_dict)
{
    wOptionsPrepare();
    unsigned bits = 0;
    for (int i = 0; i < kDynamicCount; i++) {
        WDefaultEntry *entry = &dynamicOptions[i];
        proplist_t value = new_dict ? PLGetDictionaryEntry(new_dict, entry->key_object) : nullptr;
        proplist_t old = old_dict ? PLGetDictionaryEntry(old_dict, entry->key_object) : nullptr;
        if (!value && !old) {
            value = entry->default_object;
            if (!value)
                continue;
            /* The in-memory contents list every dynamic option. */
            if (new_dict)
                PLInsertDictionaryEntry(new_dict, entry->key_object, value);
        } else if (!value) {
            /* A removed key keeps the running setting until the next start;
             * the new contents carry it on, so that a later reload does not
             * take the key for one never set and apply its default. */
            if (new_dict)
                PLInsertDictionaryEntry(new_dict, entry->key_object, old);
            continue;
        } else if (old && PLIsEqual(value, old)) {
            continue;
        }
        void *result = nullptr;
        // A key without an old value has nothing in force that could be kept, so even a value of
        // the wrong kind leads to the default. With an old value, Fail keeps the running setting.
        FirstValue first(!old);
        if (entry->convert(scr, entry, value, entry->target, &result) && entry->update)
            bits |= entry->update(scr, entry, result, entry->extra);
    }
    // Refreshed once after the loop, when all values are in place. Doing it per option would
    // redraw the screen several times and show mixtures of old and new settings.
    if (bits)
        wOptionsRefreshScreen(scr, bits);
}

void wReadDefaults(ManagedScreen *scr, proplist_t new_dict)
{
    proplist_t old = scr && scr->domain ? scr->domain->dictionary : nullptr;
    // When the screen's domain already holds the very dictionary passed in, each value would equal
    // itself and nothing would be applied. Dropping the old one makes this a first read in which
    // all options are converted.
    if (old == new_dict)
        old = nullptr;
    wReadDefaultsComparing(scr, new_dict, old);
}

// Entry point for a changed domain: edits of static options are only reported, and the dynamic
// ones are applied. The watch must carry the screen as its client data.
void wOptionsApplyFromWatch(DefaultsWatch *watch, proplist_t new_dict, proplist_t old_dict)
{
    reportStartUpOnlyEdits(new_dict);
    wReadDefaultsComparing(static_cast<ManagedScreen *>(watch->client_data), new_dict, old_dict);
}

void wOptionsRefreshScreen(ManagedScreen *scr, unsigned bits)
{
    if (!bits || !scr)
        return;
    // Each group gets only the bits it handles. The icon tile bit goes to the window frames and
    // also to the application icons below.
    unsigned menuBits =
        bits & (WREFRESH_MENU_TEXTURE | WREFRESH_MENU_TITLE_FONT | WREFRESH_MENU_FONT);
    if (menuBits)
        wRefreshMenus(scr, menuBits);
    unsigned windowBits =
        bits & (WREFRESH_TITLE_TEXTURE | WREFRESH_WINDOW_FONT | WREFRESH_ICON_TILE);
    if (windowBits)
        wRefreshWindowFrames(scr, windowBits);
    if (bits & WREFRESH_ICON_TILE)
        wAppIconsRefresh(scr);

    /* A window over the whole screen, mapped and destroyed at once, makes
     * every window below it repaint. */
    Display *d = screenDisplay(scr);
    if (!d)
        return;
    XSetWindowAttributes attributes;
    // Backing store and save-under are turned off so that the server does not put back saved
    // contents when the window goes. The windows below then get exposure events and draw
    // themselves.
    attributes.backing_store = NotUseful;
    attributes.save_under = False;
    // Without this the mapping would be redirected to the window manager itself, which would treat
    // the window as a client.
    attributes.override_redirect = True;
    Window w = XCreateWindow(d, scr->root_win, 0, 0, static_cast<unsigned>(scr->scr_width),
                             static_cast<unsigned>(scr->scr_height), 0, CopyFromParent,
                             CopyFromParent, CopyFromParent,
                             CWBackingStore | CWSaveUnder | CWOverrideRedirect, &attributes);
    XMapRaised(d, w);
    XDestroyWindow(d, w);
    // The requests would otherwise stay in the output buffer until something else sent them.
    XFlush(d);
}

// Gives back what the update callbacks installed and resets each place, so that a second call
// finds nothing to free and a later read starts as if for the first time. It needs a screen that
// is still connected, since the resources live on the server.
void wOptionsReleaseScreen(ManagedScreen *scr)
{
    Display *d = screenDisplay(scr);
    Texture **textures[] = {&scr->widget_texture,
                            &scr->icon_back_texture,
                            &scr->window_title_texture[0],
                            &scr->window_title_texture[1],
                            &scr->window_title_texture[2],
                            &scr->resizebar_texture,
                            &scr->focused_resizebar_texture,
                            &scr->menu_title_texture,
                            &scr->menu_item_texture,
                            &scr->menu_item_auxtex,
                            &rootSolidTexture};
    for (Texture **t : textures) {
        if (*t)
            wReleaseTexture(scr, *t);
        *t = nullptr;
    }
    ManagedFont **fonts[] = {&scr->title_font,      &scr->menu_title_font, &scr->menu_entry_font,
                             &scr->icon_title_font, &scr->clip_title_font, &scr->info_text_font};
    for (ManagedFont **f : fonts) {
        if (*f)
            wFreeFont(d, *f);
        *f = nullptr;
    }
    if (scr->icon_tile)
        RDestroyImage(scr->icon_tile);
    scr->icon_tile = nullptr;
    if (scr->icon_tile_pixmap)
        XFreePixmap(d, scr->icon_tile_pixmap);
    scr->icon_tile_pixmap = None;
    /* The clip tile is made from the icon tile whenever that is applied. */
    if (scr->clip_tile)
        RDestroyImage(scr->clip_tile);
    scr->clip_tile = nullptr;
    if (scr->clip_tile_pixmap)
        XFreePixmap(d, scr->clip_tile_pixmap);
    scr->clip_tile_pixmap = None;
    // Indexed by colour slot, so the entries follow the order of the slot enumeration. That is why
    // the three title pixels do not appear in the order of their own index.
    unsigned long *pixels[COLOR_SLOT_COUNT] = {
        &scr->select_pixel,          &scr->select_text_pixel,
        &scr->clip_title_pixel[0],   &scr->clip_title_pixel[1],
        &scr->window_title_pixel[0], &scr->window_title_pixel[2],
        &scr->window_title_pixel[1], &scr->menu_title_pixel,
        &scr->mtext_pixel,           &scr->dtext_pixel};
    // Pixels that the screen set itself have no mark and are skipped. Clearing the mark afterwards
    // keeps a later setColor from freeing a pixel that is already gone.
    for (int i = 0; i < COLOR_SLOT_COUNT; i++) {
        if (colorAllocated[i])
            wFreeColor(scr, *pixels[i]);
        colorAllocated[i] = false;
    }
}

// Returns the table itself and not a copy, so changes made through the pointer affect later reads.
// count may be null when the caller does not need the length.
WDefaultEntry *wStaticOptionTable(int *count)
{
    wOptionsPrepare();
    if (count)
        *count = kStaticCount;
    return staticOptions;
}

WDefaultEntry *wDynamicOptionTable(int *count)
{
    wOptionsPrepare();
    if (count)
        *count = kDynamicCount;
    return dynamicOptions;
}

// Searches the static table first and compares names by the same rule as the property-list hook.
// Gives null for an unknown key; otherwise the entry belongs to the table and must not be freed.
WDefaultEntry *wFindOption(const char *key)
{
    wOptionsPrepare();
    for (int i = 0; i < kStaticCount; i++)
        if (wDefaultsStringEqual(staticOptions[i].key, key))
            return &staticOptions[i];
    for (int i = 0; i < kDynamicCount; i++)
        if (wDefaultsStringEqual(dynamicOptions[i].key, key))
            return &dynamicOptions[i];
    return nullptr;
}
