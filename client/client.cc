/* Reading a client's properties with the checks that untrusted input
 * needs: every read is bounded, of the expected type and format, and a
 * property that cannot be used counts as missing. Managing a window reads
 * some twenty of its properties at once (the ICCCM ones and the extended
 * hints): they are asked for in one batch
 * (wClientPrefetch), so that a new window costs one round trip to the
 * server, not one per property. */
#include "client/client.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "client/netwm.h"
#include "core/globals.h"
#include "core/screen.h"
#include "toolkit/util/wutil.h"

namespace {

/* The length asked of each property, in 32-bit units. */
const long CLASS_LENGTH = 8192;
const long TEXT_LENGTH = (WCLIENT_MAX_TITLE * 4) / 4;
const long WM_HINTS_ITEMS = 9;    /* the ICCCM WM_HINTS record */
const long SIZE_HINTS_ITEMS = 18; /* the ICCCM WM_SIZE_HINTS record */
const long OLD_SIZE_HINTS_ITEMS = 15;
const long MOTIF_ITEMS = 20;
const long GNUSTEP_ITEMS = 36;

long lengthFor(int format, long maxItems)
{
    return format == 32 ? maxItems : (maxItems * format / 8 + 3) / 4;
}

/* One property read of the batch, with what it was asked as: a reader is
 * answered from it only when it asks the very same. */
struct PrefetchedProperty {
    Atom property;
    Atom type;
    long length;
    xcb_get_property_reply_t *reply;
};

/* The ICCCM properties and the extended hints that managing reads, each
 * asked as its reader asks it. */
const int PREFETCH_SLOTS = 19;

struct Prefetch {
    Window window = None;
    PrefetchedProperty slots[PREFETCH_SLOTS] = {};
    int count = 0;
};

Prefetch prefetch;

/* The batch's answer in the form the X library gives: format 32 items as
 * longs (sign-extended as the library does), a terminating zero byte after
 * the data, no data at all when the property is missing. */
bool answerFromPrefetch(Window window, Atom property, long length, Atom type, Atom *actualType,
                        int *actualFormat, unsigned long *items, unsigned long *after,
                        unsigned char **data, int *status)
{
    if (prefetch.window == None || window != prefetch.window)
        return false;
    for (int i = 0; i < prefetch.count; i++) {
        PrefetchedProperty &slot = prefetch.slots[i];
        if (slot.property != property || slot.type != type || slot.length != length)
            continue;
        *actualType = None;
        *actualFormat = 0;
        *items = *after = 0;
        *data = nullptr;
        xcb_get_property_reply_t *r = slot.reply;
        if (!r) {
            *status = BadWindow;
            return true;
        }
        *status = Success;
        if (r->type == XCB_NONE)
            return true;
        int format = r->format;
        unsigned long n = r->value_len;
        const void *value = xcb_get_property_value(r);
        size_t bytes;
        if (format == 8)
            bytes = n;
        else if (format == 16)
            bytes = n * sizeof(short);
        else if (format == 32)
            bytes = n * sizeof(long);
        else {
            *status = BadImplementation;
            return true;
        }
        unsigned char *copy = static_cast<unsigned char *>(malloc(bytes + 1));
        if (!copy) {
            *status = BadAlloc;
            return true;
        }
        if (format == 32) {
            const int32_t *in = static_cast<const int32_t *>(value);
            long *out = reinterpret_cast<long *>(copy);
            for (unsigned long k = 0; k < n; k++)
                out[k] = in[k];
        } else if (format == 16) {
            const int16_t *in = static_cast<const int16_t *>(value);
            short *out = reinterpret_cast<short *>(copy);
            for (unsigned long k = 0; k < n; k++)
                out[k] = in[k];
        } else {
            memcpy(copy, value, n);
        }
        copy[bytes] = 0;
        *actualType = r->type;
        *actualFormat = format;
        *items = n;
        *after = r->bytes_after;
        *data = copy;
        return true;
    }
    return false;
}

/* XGetWindowProperty from offset 0 without deleting, answered from the
 * batch when it holds the same request. */
int getWindowProperty(Window window, Atom property, long length, Atom type, Atom *actualType,
                      int *actualFormat, unsigned long *items, unsigned long *after,
                      unsigned char **data)
{
    int status;
    if (answerFromPrefetch(window, property, length, type, actualType, actualFormat, items, after,
                           data, &status))
        return status;
    return XGetWindowProperty(dpy, window, property, 0, length, False, type, actualType,
                              actualFormat, items, after, data);
}

} // namespace

bool wClientPrefetch(Window window, XWindowAttributes *attr, bool *bounding_shaped)
{
    if (bounding_shaped)
        *bounding_shaped = false;
    wClientPrefetchEnd();
    xcb_connection_t *c = XGetXCBConnection(dpy);
    if (!c || window == None)
        return false;
    xcb_window_t w = (xcb_window_t)window;
    xcb_get_window_attributes_cookie_t attrCookie = xcb_get_window_attributes(c, w);
    xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, w);
    xcb_shape_query_extents_cookie_t shapeCookie = {0};
    if (bounding_shaped)
        shapeCookie = xcb_shape_query_extents(c, w);

    const PrefetchedProperty asked[PREFETCH_SLOTS] = {
        {XA_WM_CLASS, XA_STRING, CLASS_LENGTH, nullptr},
        {XA_WM_NAME, AnyPropertyType, TEXT_LENGTH, nullptr},
        {wAtoms.gnustep_wm_attr, wAtoms.gnustep_wm_attr, lengthFor(32, GNUSTEP_ITEMS), nullptr},
        {wAtoms.motif_wm_hints, wAtoms.motif_wm_hints, lengthFor(32, MOTIF_ITEMS), nullptr},
        {wAtoms.wm_client_leader, AnyPropertyType, 1, nullptr},
        {XA_WM_HINTS, XA_WM_HINTS, WM_HINTS_ITEMS, nullptr},
        {wAtoms.wm_protocols, XA_ATOM, lengthFor(32, WCLIENT_MAX_LIST), nullptr},
        {XA_WM_TRANSIENT_FOR, XA_WINDOW, 1, nullptr},
        {XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, SIZE_HINTS_ITEMS, nullptr},
        {wAtoms.wm_colormap_windows, XA_WINDOW, lengthFor(32, WCLIENT_MAX_LIST), nullptr},
        {wAtoms.corvane_state, wAtoms.corvane_state, lengthFor(32, CORVANE_STATE_ITEMS), nullptr},
        {wAtoms.wm_state, wAtoms.wm_state, lengthFor(32, 2), nullptr},
        {wNetAtoms.net_wm_name, wNetAtoms.utf8_string, lengthFor(8, WCLIENT_MAX_TITLE), nullptr},
        {wNetAtoms.net_wm_window_type, XA_ATOM, lengthFor(32, WNET_MAX_LIST), nullptr},
        {wNetAtoms.net_wm_state, XA_ATOM, lengthFor(32, WNET_MAX_LIST), nullptr},
        {wNetAtoms.net_wm_strut_partial, XA_CARDINAL, lengthFor(32, 12), nullptr},
        {wNetAtoms.net_wm_strut, XA_CARDINAL, lengthFor(32, 4), nullptr},
        {wNetAtoms.net_wm_icon, XA_CARDINAL, lengthFor(32, WNET_MAX_ICON_ITEMS), nullptr},
        {wNetAtoms.net_wm_desktop, XA_CARDINAL, lengthFor(32, 1), nullptr},
    };
    /* An atom not interned (the extended hints' table is read only once
     * the root is held) names no property: its readers ask nothing. */
    xcb_get_property_cookie_t cookies[PREFETCH_SLOTS];
    for (int i = 0; i < PREFETCH_SLOTS; i++)
        if (asked[i].property != None)
            cookies[i] = xcb_get_property(c, 0, w, (xcb_atom_t)asked[i].property,
                                          (xcb_atom_t)asked[i].type, 0, (uint32_t)asked[i].length);

    xcb_generic_error_t *error = nullptr;
    xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, attrCookie, &error);
    free(error);
    error = nullptr;
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, geometryCookie, &error);
    free(error);
    bool alive = a && g;
    if (bounding_shaped) {
        error = nullptr;
        xcb_shape_query_extents_reply_t *shape =
            xcb_shape_query_extents_reply(c, shapeCookie, &error);
        free(error);
        if (shape && alive)
            *bounding_shaped = shape->bounding_shaped;
        free(shape);
    }
    int kept = 0;
    for (int i = 0; i < PREFETCH_SLOTS; i++) {
        if (asked[i].property == None)
            continue;
        if (!alive) {
            xcb_discard_reply(c, cookies[i].sequence);
            continue;
        }
        error = nullptr;
        prefetch.slots[kept] = asked[i];
        prefetch.slots[kept].reply = xcb_get_property_reply(c, cookies[i], &error);
        free(error);
        kept++;
    }
    if (alive) {
        prefetch.window = window;
        prefetch.count = kept;
        memset(attr, 0, sizeof *attr);
        attr->x = g->x;
        attr->y = g->y;
        attr->width = g->width;
        attr->height = g->height;
        attr->border_width = g->border_width;
        attr->depth = g->depth;
        attr->root = g->root;
        /* Managing uses no visual, so the visual record is not looked up;
         * the null pointer tells any later reader that it is missing. */
        attr->visual = nullptr;
        attr->c_class = a->_class;
        attr->bit_gravity = a->bit_gravity;
        attr->win_gravity = a->win_gravity;
        attr->backing_store = a->backing_store;
        attr->backing_planes = a->backing_planes;
        attr->backing_pixel = a->backing_pixel;
        attr->save_under = a->save_under;
        attr->colormap = a->colormap;
        attr->map_installed = a->map_is_installed;
        attr->map_state = a->map_state;
        attr->all_event_masks = a->all_event_masks;
        attr->your_event_mask = a->your_event_mask;
        attr->do_not_propagate_mask = a->do_not_propagate_mask;
        attr->override_redirect = a->override_redirect;
        for (int s = 0; s < ScreenCount(dpy); s++)
            if (RootWindow(dpy, s) == attr->root)
                attr->screen = ScreenOfDisplay(dpy, s);
    }
    free(a);
    free(g);
    return alive;
}

void wClientPrefetchEnd(void)
{
    for (int i = 0; i < prefetch.count; i++)
        free(prefetch.slots[i].reply);
    prefetch = Prefetch();
}

unsigned char *wClientGetProperty(Window window, Atom property, Atom type, int format,
                                  long max_items, unsigned long *count)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    *count = 0;
    /* An atom not interned (a table filled later, or not at all in a
     * program that only borrows the window code) names no property. */
    if (property == None)
        return nullptr;
    /* The length is in 32-bit units whatever the format. */
    if (getWindowProperty(window, property, lengthFor(format, max_items), type, &actualType,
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
    if (getWindowProperty(window, property, TEXT_LENGTH, AnyPropertyType, &actualType,
                          &actualFormat, &count, &after, &data) != Success ||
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
    if (!result &&
        (actualType == XA_STRING || actualType == XInternAtom(dpy, "UTF8_STRING", False))) {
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
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (getWindowProperty(window, XA_WM_CLASS, CLASS_LENGTH, XA_STRING, &actualType, &actualFormat,
                          &count, &after, &data) != Success ||
        !data)
        return;
    if (actualType == XA_STRING && actualFormat == 8) {
        /* Instance and class, each ended by a zero byte; a class without
         * its zero byte ends with the property. */
        const char *text = reinterpret_cast<const char *>(data);
        size_t nameLength = strnlen(text, count);
        if (nameLength > 0)
            *instance = cleanText(text, nameLength, 255);
        if (nameLength < count) {
            const char *cls = text + nameLength + 1;
            size_t classLength = strnlen(cls, count - nameLength - 1);
            if (classLength > 0)
                *wclass = cleanText(cls, classLength, 255);
        }
    }
    XFree(data);
}

XWMHints *wClientGetWMHints(Window window)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (getWindowProperty(window, XA_WM_HINTS, WM_HINTS_ITEMS, XA_WM_HINTS, &actualType,
                          &actualFormat, &count, &after, &data) != Success ||
        !data)
        return nullptr;
    /* Clients written before the group field came give eight items. */
    if (actualType != XA_WM_HINTS || actualFormat != 32 || (long)count < WM_HINTS_ITEMS - 1) {
        XFree(data);
        return nullptr;
    }
    const long *v = reinterpret_cast<const long *>(data);
    XWMHints *hints = XAllocWMHints();
    if (!hints) {
        XFree(data);
        return nullptr;
    }
    hints->flags = v[0];
    hints->input = (Bool)v[1];
    hints->initial_state = (int)v[2];
    hints->icon_pixmap = (Pixmap)(uint32_t)v[3];
    hints->icon_window = (Window)(uint32_t)v[4];
    hints->icon_x = (int)v[5];
    hints->icon_y = (int)v[6];
    hints->icon_mask = (Pixmap)(uint32_t)v[7];
    hints->window_group = (long)count >= WM_HINTS_ITEMS ? (XID)(uint32_t)v[8] : 0;
    XFree(data);
    if ((hints->flags & StateHint) && hints->initial_state != WithdrawnState &&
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
    memset(hints, 0, sizeof *hints);
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (getWindowProperty(window, XA_WM_NORMAL_HINTS, SIZE_HINTS_ITEMS, XA_WM_SIZE_HINTS,
                          &actualType, &actualFormat, &count, &after, &data) == Success &&
        data && actualType == XA_WM_SIZE_HINTS && actualFormat == 32 &&
        (long)count >= OLD_SIZE_HINTS_ITEMS) {
        /* The record's items in order; old clients stop before the base
         * size and the gravity. */
        const long *v = reinterpret_cast<const long *>(data);
        long supplied = USPosition | USSize | PAllHints;
        hints->flags = v[0];
        hints->x = (int)v[1];
        hints->y = (int)v[2];
        hints->width = (int)v[3];
        hints->height = (int)v[4];
        hints->min_width = (int)v[5];
        hints->min_height = (int)v[6];
        hints->max_width = (int)v[7];
        hints->max_height = (int)v[8];
        hints->width_inc = (int)v[9];
        hints->height_inc = (int)v[10];
        hints->min_aspect.x = (int)v[11];
        hints->min_aspect.y = (int)v[12];
        hints->max_aspect.x = (int)v[13];
        hints->max_aspect.y = (int)v[14];
        if ((long)count >= SIZE_HINTS_ITEMS) {
            hints->base_width = (int)v[15];
            hints->base_height = (int)v[16];
            hints->win_gravity = (int)v[17];
            supplied |= PBaseSize | PWinGravity;
        }
        hints->flags &= supplied;
    }
    if (data)
        XFree(data);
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
        else if (a != None && a == wNetAtoms.net_wm_ping)
            protocols |= WPROTO_NET_WM_PING;
        else if (a != None && a == wNetAtoms.net_wm_sync_request)
            protocols |= WPROTO_NET_WM_SYNC_REQUEST;
    }
    XFree(data);
    return protocols;
}

bool wClientGetTransientFor(Window window, Window *owner)
{
    unsigned long count = 0;
    unsigned char *data = wClientGetProperty(window, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, 1, &count);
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
    /* No window is 0, and the protocol keeps the top three bits of every
     * resource id clear: such entries would only fail each time the
     * colormaps are installed. The owner's id range says nothing here, as
     * the list may name windows other clients made inside this one. */
    *windows = static_cast<Window *>(wmalloc(count * sizeof(Window)));
    int kept = 0;
    for (unsigned long i = 0; i < count; i++) {
        Window id = (Window) reinterpret_cast<const long *>(data)[i];
        if (id != None && (id & ~(Window)0x1fffffff) == 0)
            (*windows)[kept++] = id;
    }
    XFree(data);
    if (kept == 0) {
        free(*windows);
        *windows = nullptr;
    }
    return kept;
}

bool wClientGetMotifHints(Window window, long items[3])
{
    unsigned long count = 0;
    unsigned char *data = wClientGetProperty(window, wAtoms.motif_wm_hints, wAtoms.motif_wm_hints,
                                             32, MOTIF_ITEMS, &count);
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
                                             32, GNUSTEP_ITEMS, &count);
    if (!data)
        return nullptr;
    if (count < GNUSTEP_WM_ATTR_ITEMS) {
        XFree(data);
        return nullptr;
    }
    const long *v = reinterpret_cast<const long *>(data);
    GNUstepWMAttributes *attr = wnew<GNUstepWMAttributes>();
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
    unsigned char *data = wClientGetProperty(window, wAtoms.corvane_state, wAtoms.corvane_state, 32,
                                             CORVANE_STATE_ITEMS, &count);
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
