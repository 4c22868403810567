/* Keyboard shortcuts: the shortcut table and its option names, the key
 * specification parser, its messages and the menu labels. The grabs that
 * make the shortcuts reach the window manager belong to the window code. */
#include "config/keybind.h"

#include <string.h>

#include <string>

#include "config/wconfig.h"
#include "config/xmodifier.h"
#include "toolkit/util/wutil.h"

// Holds the table of bound shortcuts and turns key specifications into its entries, into warnings
// and into menu labels. Text goes through wSplitKeySpec, which needs no server, then through
// wParseKeySpec, which adds the key code. wSetShortcut stores a modifier mask and key code under a
// number found by wShortcutFromOptionName, and wShortcutForKey searches the same table for a key
// press. The binding table and the name table share one index, so their orders must agree.
ShortcutKey wKeyBindings[WKBD_LAST];

// The position of a name is its shortcut number. The two nulls fill 18 and 19 and keep
// "Workspace1Key" at 20; dropping them would shift every later option to the wrong action.
const char *const wShortcutOptionNames[WKBD_LAST] = {
    "RootMenuKey",
    "WindowMenuKey",
    "WindowListKey",
    "MiniaturizeKey",
    "HideKey",
    "MaximizeKey",
    "VMaximizeKey",
    "SelectKey",
    "ClipLowerKey",
    "ClipRaiseKey",
    "ClipRaiseLowerKey",
    "RaiseKey",
    "LowerKey",
    "RaiseLowerKey",
    "ShadeKey",
    "CloseKey",
    "FocusNextKey",
    "FocusPrevKey",
    nullptr,
    nullptr,
    "Workspace1Key",
    "Workspace2Key",
    "Workspace3Key",
    "Workspace4Key",
    "Workspace5Key",
    "Workspace6Key",
    "Workspace7Key",
    "Workspace8Key",
    "Workspace9Key",
    "Workspace10Key",
    "NextWorkspaceKey",
    "PrevWorkspaceKey",
    "NextWorkspaceLayerKey",
    "PrevWorkspaceLayerKey",
};

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

bool equalIgnoringCase(const char *a, const char *b)
{
    // Stops at the end of a or at the first difference, which includes the end of b. The last
    // comparison is true only if both ended together: "Hide" against "HideKey" stops at the
    // terminator against "K" and gives false.
    for (; *a && upper(*a) == upper(*b); a++, b++) {
    }
    return upper(*a) == upper(*b);
}

} // namespace

void wClearShortcuts(void)
{
    memset(wKeyBindings, 0, sizeof(wKeyBindings));
}

int wShortcutFromOptionName(const char *option)
{
    if (!option)
        return -1;
    for (int i = 0; i < WKBD_LAST; i++) {
        if (wShortcutOptionNames[i] && equalIgnoringCase(option, wShortcutOptionNames[i]))
            return i;
    }
    return -1;
}

// Replaces what the number held. Two numbers may hold the same key; wShortcutForKey then finds the
// lower one.
void wSetShortcut(int number, uint32_t modifier, KeyCode keycode)
{
    wassert(number >= 0 && number < WKBD_LAST);
    wassert(wShortcutOptionNames[number] != nullptr);
    wKeyBindings[number].modifier = modifier;
    wKeyBindings[number].keycode = keycode;
}

int wShortcutForKey(KeyCode keycode, unsigned int state, unsigned int validModMask)
{
    unsigned int modifiers = state & validModMask;
    for (int i = 0; i < WKBD_LAST; i++) {
        const ShortcutKey &k = wKeyBindings[i];
        // Cleared entries have key code 0, so the first test keeps them from matching a key code
        // of 0.
        if (k.keycode != 0 && k.keycode == keycode && k.modifier == modifiers)
            return i;
    }
    return -1;
}

WKeySpecResult wSplitKeySpec(const char *text, unsigned int *modifiers, KeySym *keysym,
                             char *badModifier)
{
    if (!text || equalIgnoringCase(text, "None")) {
        *modifiers = 0;
        *keysym = NoSymbol;
        return WKeySpecNone;
    }
    size_t length = strlen(text);
    // The limit leaves room for the terminator: 127 characters copy as 128 bytes, exactly the
    // buffer.
    if (length > WKEYSPEC_MAX_LENGTH)
        return WKeySpecBadSymbol;

    char buffer[WKEYSPEC_MAX_LENGTH + 1];
    memcpy(buffer, text, length + 1);

    unsigned int mask = 0;
    char *part = buffer;
    char *plus;
    // Each "+" is overwritten to end a modifier name in place. "Control+Meta+x" yields "Control",
    // then "Meta", and leaves part at "x".
    while ((plus = strchr(part, '+')) != nullptr) {
        *plus = '\0';
        int m = wModifierFromName(part);
        if (m < 0) {
            if (badModifier)
                strcpy(badModifier, part);
            return WKeySpecBadModifier;
        }
        mask |= (unsigned int)m;
        part = plus + 1;
    }
    /* Key names are looked up exactly: "up" is not "Up". */
    KeySym sym = *part ? XStringToKeysym(part) : NoSymbol;
    // A text ending in "+", such as "Meta+", leaves an empty key name and fails here. The outputs
    // are written only after this last check.
    if (sym == NoSymbol)
        return WKeySpecBadSymbol;
    *modifiers = mask;
    *keysym = sym;
    return WKeySpecOK;
}

WKeySpecResult wParseKeySpec(Display *dpy, const char *text, unsigned int *modifiers,
                             KeyCode *keycode, char *badModifier)
{
    unsigned int mask;
    KeySym sym;
    // Results go to locals first, so a symbol without a key code leaves the caller's values
    // untouched.
    WKeySpecResult result = wSplitKeySpec(text, &mask, &sym, badModifier);
    if (result == WKeySpecNone) {
        *modifiers = 0;
        *keycode = 0;
        return result;
    }
    if (result != WKeySpecOK)
        return result;
    KeyCode code = XKeysymToKeycode(dpy, sym);
    if (code == 0)
        return WKeySpecNoKeyCode;
    *modifiers = mask;
    *keycode = code;
    return WKeySpecOK;
}

void wKeySpecOptionWarning(WKeySpecResult result, const char *key, const char *text)
{
    switch (result) {
    case WKeySpecBadModifier:
        wwarning(_("%s:invalid key modifier \"%s\""), key, text);
        break;
    case WKeySpecBadSymbol:
        wwarning(_("%s:invalid kbd shortcut specification \"%s\""), key, text);
        break;
    case WKeySpecNoKeyCode:
        wwarning(_("%s:invalid key in shortcut \"%s\""), key, text);
        break;
    case WKeySpecOK:
    case WKeySpecNone:
        break;
    }
}

void wKeySpecMenuWarning(WKeySpecResult result, const char *source, const char *text,
                         const char *entry)
{
    switch (result) {
    case WKeySpecBadModifier:
        wwarning(_("%s:invalid key modifier \"%s\""), source, text);
        break;
    case WKeySpecBadSymbol:
        wwarning(_("%s:invalid kbd shortcut specification \"%s\" for entry %s"), source, text,
                 entry);
        break;
    case WKeySpecNoKeyCode:
        wwarning(_("%s:invalid key in shortcut \"%s\" for entry %s"), source, text, entry);
        break;
    case WKeySpecOK:
    case WKeySpecNone:
        break;
    }
}

// Only the modifiers are checked; the key name is copied as it stands.
char *wShortcutLabel(const char *text)
{
    if (!text)
        text = "";
    std::string spec(text);
    std::string label;
    bool control = false;
    size_t start = 0;
    size_t plus;
    while ((plus = spec.find('+', start)) != std::string::npos) {
        std::string part = spec.substr(start, plus - start);
        start = plus + 1;
        if (wModifierFromName(part.c_str()) < 0)
            return wstrdup("bug");
        const char *p = part.c_str();
        if (equalIgnoringCase(p, "META"))
            label += "M+";
        else if (equalIgnoringCase(p, "ALT"))
            label += "A+";
        else if (equalIgnoringCase(p, "SHIFT"))
            label += "Sh+";
        else if (equalIgnoringCase(p, "CONTROL"))
            control = true;
        else if (part.size() == 4 && equalIgnoringCase(part.substr(0, 3).c_str(), "MOD"))
            label += std::string("M") + part[3] + "+";
        else
            label += part; /* Super, Hyper: as written */
    }
    if (control)
        label += "^";
    label += spec.substr(start);
    return wstrdup(label.c_str());
}
