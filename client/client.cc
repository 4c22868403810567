/* Reading a client's properties with the checks that untrusted input
 * needs: every read is bounded, of the expected type and format, and a
 * property that cannot be used counts as missing. */
#include "client.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <X11/Xatom.h>

#include "globals.h"
#include "screen.h"
#include "wutil.h"

unsigned char *wClientGetProperty(Window window, Atom property, Atom type, int format,
                                  long max_items, unsigned long *count)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    *count = 0;
    /* The length is in 32-bit units whatever the format. */
    long length = format == 32 ? max_items : (max_items * format / 8 + 3) / 4;
    if (XGetWindowProperty(dpy, window, property, 0, length, False, type, &actualType,
                           &actualFormat, &items, &after, &data) != Success)
        return nullptr;
    if (!data)
        return nullptr;
    if (actualType == None || (type != AnyPropertyType && actualType != type) ||
        actualFormat != format || items == 0) {
        XFree(data);
        return nullptr;
    }
    if ((long)items > max_items)
        items = (unsigned long)max_items;
    *count = items;
    return data;
}

namespace {

/* Cuts text to at most limit bytes at a character boundary of the locale's
 * encoding, and turns control characters into spaces so that a title never
 * breaks the title bar's single line. */
char *cleanText(const char *text, size_t length, size_t limit)
{
    size_t keep = 0;
    mbstate_t state;
    memset(&state, 0, sizeof state);
    while (keep < length) {
        size_t n = mbrlen(text + keep, length - keep, &state);
        if (n == 0 || n == (size_t)-1 || n == (size_t)-2)
            break;
        if (keep + n > limit)
            break;
        keep += n;
    }
    char *out = static_cast<char *>(wmalloc(keep + 1));
    memcpy(out, text, keep);
    out[keep] = 0;
    for (size_t i = 0; i < keep; i++)
        if ((unsigned char)out[i] < 0x20 || out[i] == 0x7f)
            out[i] = ' ';
    return out;
}

} // namespace

char *wClientGetTextProperty(Window window, Atom property)
{
    /* Read a little more than is kept: a cut inside an escape sequence of
     * compound text must still leave enough to convert. */
    unsigned long count = 0;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, window, property, 0, (WCLIENT_MAX_TITLE * 4) / 4, False,
                           AnyPropertyType, &actualType, &actualFormat, &count, &after,
                           &data) != Success ||
        !data)
        return nullptr;
    if (actualType == None || actualFormat != 8 || count == 0) {
        XFree(data);
        return nullptr;
    }

    char *result = nullptr;
    XTextProperty prop;
    prop.value = data;
    prop.encoding = actualType;
    prop.format = 8;
    prop.nitems = count;
    char **list = nullptr;
    int n = 0;
    if (XmbTextPropertyToTextList(dpy, &prop, &list, &n) >= Success && list && n > 0 && list[0])
        result = cleanText(list[0], strlen(list[0]), WCLIENT_MAX_TITLE);
    if (list)
        XFreeStringList(list);
    if (!result && (actualType == XA_STRING || actualType == XInternAtom(dpy, "UTF8_STRING", False))) {
        /* Not convertible here: keep the plain ASCII of it. */
        size_t len = strnlen(reinterpret_cast<char *>(data), count);
        char *copy = static_cast<char *>(wmalloc(len + 1));
        for (size_t i = 0; i < len; i++)
            copy[i] = data[i] < 0x80 ? (char)data[i] : '?';
        copy[len] = 0;
        result = cleanText(copy, len, WCLIENT_MAX_TITLE);
        free(copy);
    }
    XFree(data);
    return result;
}

void wClientGetClass(Window window, char **instance, char **wclass)
{
    *instance = *wclass = nullptr;
    XClassHint hint = {nullptr, nullptr};
    if (!XGetClassHint(dpy, window, &hint))
        return;
    if (hint.res_name && hint.res_name[0])
        *instance = cleanText(hint.res_name, strlen(hint.res_name), 255);
    if (hint.res_class && hint.res_class[0])
        *wclass = cleanText(hint.res_class, strlen(hint.res_class), 255);
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
}

XWMHints *wClientGetWMHints(Window window)
{
    XWMHints *hints = XGetWMHints(dpy, window);
    if (hints && (hints->flags & StateHint) && hints->initial_state != WithdrawnState &&
        hints->initial_state != NormalState && hints->initial_state != IconicState)
        hints->flags &= ~StateHint; /* a state no client can be in */
    return hints;
}

namespace {

int clampSize(long v, int low)
{
    if (v < low)
        return low;
    if (v > WCLIENT_MAX_SIZE)
        return WCLIENT_MAX_SIZE;
    return (int)v;
}

} // namespace

void wClientGetNormalHints(ManagedScreen *scr, Window window, XSizeHints *hints, bool *pre_icccm)
{
    long supplied = 0;
    memset(hints, 0, sizeof *hints);
    if (!XGetWMNormalHints(dpy, window, hints, &supplied))
        hints->flags = 0;
    *pre_icccm = (hints->flags & 0xff) == 0xff;

    if (!(hints->flags & PWinGravity) || hints->win_gravity < ForgetGravity ||
        hints->win_gravity > StaticGravity) {
        hints->win_gravity = NorthWestGravity;
        hints->flags |= PWinGravity;
    }
    if (!(hints->flags & PMinSize)) {
        hints->min_width = hints->min_height = 5;
    } else {
        /* A minimum of nothing (or a negative one, such as 2^31 read as a
         * signed number) is the smallest frame. */
        hints->min_width = hints->min_width <= 0 ? 5 : clampSize(hints->min_width, 1);
        hints->min_height = hints->min_height <= 0 ? 5 : clampSize(hints->min_height, 1);
    }
    if (!(hints->flags & PBaseSize)) {
        hints->base_width = hints->base_height = 0;
    } else {
        hints->base_width = clampSize(hints->base_width, 0);
        hints->base_height = clampSize(hints->base_height, 0);
    }
    int maxW = clampSize(2L * (scr ? scr->scr_width : 1024), 1);
    int maxH = clampSize(2L * (scr ? scr->scr_height : 768), 1);
    if (!(hints->flags & PMaxSize)) {
        hints->max_width = maxW;
        hints->max_height = maxH;
    } else {
        /* A maximum below 1 would shrink the window to nothing: no maximum. */
        hints->max_width = hints->max_width < 1 ? maxW : clampSize(hints->max_width, 1);
        hints->max_height = hints->max_height < 1 ? maxH : clampSize(hints->max_height, 1);
    }
    if (!(hints->flags & PResizeInc)) {
        hints->width_inc = hints->height_inc = 1;
    } else {
        hints->width_inc = clampSize(hints->width_inc, 1);
        hints->height_inc = clampSize(hints->height_inc, 1);
    }
    if (hints->flags & PAspect) {
        hints->min_aspect.x = clampSize(hints->min_aspect.x, 1);
        hints->min_aspect.y = clampSize(hints->min_aspect.y, 1);
        hints->max_aspect.x = clampSize(hints->max_aspect.x, 1);
        hints->max_aspect.y = clampSize(hints->max_aspect.y, 1);
    }
    if (hints->min_width > hints->max_width)
        hints->min_width = hints->max_width;
    if (hints->min_height > hints->max_height)
        hints->min_height = hints->max_height;
    hints->width = clampSize(hints->width, 0);
    hints->height = clampSize(hints->height, 0);
    /* Old-style positions go to the server as 16-bit numbers. */
    if (hints->x < -WCLIENT_MAX_SIZE || hints->x > WCLIENT_MAX_SIZE)
        hints->x = 0;
    if (hints->y < -WCLIENT_MAX_SIZE || hints->y > WCLIENT_MAX_SIZE)
        hints->y = 0;
}

unsigned wClientGetProtocols(Window window)
{
    unsigned long count = 0;
    unsigned char *data =
        wClientGetProperty(window, wAtoms.wm_protocols, XA_ATOM, 32, WCLIENT_MAX_LIST, &count);
    if (!data)
        return 0;
    unsigned protocols = 0;
    const long *atoms = reinterpret_cast<const long *>(data);
    for (unsigned long i = 0; i < count; i++) {
        Atom a = (Atom)atoms[i];
        if (a == wAtoms.wm_take_focus)
            protocols |= WPROTO_TAKE_FOCUS;
        else if (a == wAtoms.wm_save_yourself)
            protocols |= WPROTO_SAVE_YOURSELF;
        else if (a == wAtoms.wm_delete_window)
            protocols |= WPROTO_DELETE_WINDOW;
        else if (a == wAtoms.corvane_wm_miniaturize_window)
            protocols |= WPROTO_MINIATURIZE_WINDOW;
    }
    XFree(data);
    return protocols;
}

bool wClientGetTransientFor(Window window, Window *owner)
{
    unsigned long count = 0;
    unsigned char *data =
        wClientGetProperty(window, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, 1, &count);
    *owner = None;
    if (!data)
        return false;
    *owner = (Window) reinterpret_cast<const long *>(data)[0];
    XFree(data);
    return true;
}

Window wClientGetLeader(Window window)
{
    unsigned long count = 0;
    unsigned char *data =
        wClientGetProperty(window, wAtoms.wm_client_leader, AnyPropertyType, 32, 1, &count);
    if (!data)
        return None;
    Window leader = (Window) reinterpret_cast<const long *>(data)[0];
    XFree(data);
    return leader;
}

int wClientGetColormapWindows(Window window, Window **windows)
{
    *windows = nullptr;
    unsigned long count = 0;
    unsigned char *data = wClientGetProperty(window, wAtoms.wm_colormap_windows, XA_WINDOW, 32,
                                             WCLIENT_MAX_LIST, &count);
    if (!data)
        return 0;
    *windows = static_cast<Window *>(wmalloc(count * sizeof(Window)));
    for (unsigned long i = 0; i < count; i++)
        (*windows)[i] = (Window) reinterpret_cast<const long *>(data)[i];
    XFree(data);
    return (int)count;
}

bool wClientGetMotifHints(Window window, long items[3])
{
    unsigned long count = 0;
    unsigned char *data =
        wClientGetProperty(window, wAtoms.motif_wm_hints, wAtoms.motif_wm_hints, 32, 20, &count);
    if (!data)
        return false;
    bool ok = count >= 3;
    if (ok)
        memcpy(items, data, 3 * sizeof(long));
    XFree(data);
    return ok;
}

GNUstepWMAttributes *wClientGetGNUstepAttributes(Window window)
{
    unsigned long count = 0;
    unsigned char *data = wClientGetProperty(window, wAtoms.gnustep_wm_attr, wAtoms.gnustep_wm_attr,
                                             32, 36, &count);
    if (!data)
        return nullptr;
    if (count < GNUSTEP_WM_ATTR_ITEMS) {
        XFree(data);
        return nullptr;
    }
    const long *v = reinterpret_cast<const long *>(data);
    GNUstepWMAttributes *attr =
        static_cast<GNUstepWMAttributes *>(wmalloc(sizeof(GNUstepWMAttributes)));
    attr->flags = (uint32_t)v[0];
    attr->window_style = (uint32_t)v[1];
    attr->window_level = (uint32_t)v[2];
    attr->reserved = 0;
    attr->miniaturize_pixmap = (Pixmap)(uint32_t)v[4];
    attr->close_pixmap = (Pixmap)(uint32_t)v[5];
    attr->miniaturize_mask = (Pixmap)(uint32_t)v[6];
    attr->close_mask = (Pixmap)(uint32_t)v[7];
    attr->extra_flags = (uint32_t)v[8];
    XFree(data);
    return attr;
}

bool wClientTakeSavedState(Window window, long items[CORVANE_STATE_ITEMS])
{
    unsigned long count = 0;
    unsigned char *data = wClientGetProperty(window, wAtoms.corvane_state, wAtoms.corvane_state,
                                             32, CORVANE_STATE_ITEMS, &count);
    XDeleteProperty(dpy, window, wAtoms.corvane_state);
    if (!data)
        return false;
    bool ok = count >= 4;
    memset(items, 0, CORVANE_STATE_ITEMS * sizeof(long));
    if (ok)
        memcpy(items, data, count * sizeof(long));
    XFree(data);
    return ok;
}
