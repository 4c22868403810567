/* Colours of the window manager's options: parsed and allocated in the
 * screen's default colormap, so that they stay valid whatever colormap the
 * frames use, and given back except for the screen's black and white. */
#include "config/color.h"

#include "config/wconfig.h"
#include "core/screen.h"
#include "toolkit/util/wutil.h"

int wGetColor(ManagedScreen *scr, const char *spec, XColor *color)
{
    Display *dpy = scr->rcontext->display;
    XColor parsed = {};

    if (!spec || !XParseColor(dpy, scr->root_colormap, spec, &parsed)) {
        wwarning(_("could not parse color \"%s\""), spec ? spec : "");
        return 0;
    }
    if (!XAllocColor(dpy, scr->root_colormap, &parsed)) {
        wwarning(_("could not allocate color \"%s\""), spec);
        return 0;
    }
    *color = parsed;
    return 1;
}

void wFreeColor(ManagedScreen *scr, unsigned long pixel)
{
    if (pixel == scr->black_pixel || pixel == scr->white_pixel)
        return;
    XFreeColors(scr->rcontext->display, scr->root_colormap, &pixel, 1, 0);
}
