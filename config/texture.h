/* Textures: the look of a surface (title bars, menus, the icon tile, the
 * root background, the toolkit's widgets) decoded from its property-list
 * specification into a record holding its allocated colours, graphics
 * contexts and what is needed to render it at any size, with a relief, into
 * an image or a pixmap, and the bevels drawn straight on windows. */
#ifndef CORVANE_TEXTURE_H
#define CORVANE_TEXTURE_H

#include <stdint.h>

#include <X11/Xlib.h>

#include "platform/proplist/proplist.h"
#include "raster/lumra.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;

/* Texture.type. Bit 0 is set for the solid texture and every gradient. */
#define WTEX_SOLID_OR_GRADIENT 0x01
#define WTEX_SOLID 0x03
#define WTEX_HGRADIENT 0x05
#define WTEX_VGRADIENT 0x09
#define WTEX_DGRADIENT 0x11
#define WTEX_MHGRADIENT 0x21
#define WTEX_MVGRADIENT 0x41
#define WTEX_MDGRADIENT 0x81
#define WTEX_PIXMAP 0x100

/* Texture.image_mode of image textures. */
#define WTP_TILE 2
#define WTP_SCALE 4
#define WTP_CENTER 6

/* Relief codes. On images: raised and double raised draw a bevel, the entry
 * relief its own light and dark edges, every other code nothing. On windows:
 * raised, double raised and entry are raised (double with a second
 * highlight), sunken is sunken, the rest flat. */
#define WREL_RAISED 0
#define WREL_SUNKEN 1
#define WREL_FLAT 2
#define WREL_DOUBLE_RAISED 4
#define WREL_ENTRY 6

/* Longest colour list a multicolour gradient may hold; longer
 * specifications are refused. */
#define WTEX_MAX_GRADIENT_COLORS 1024

/* Largest side (X's own limit) and area, in pixels, that a texture is
 * rendered at; larger requests fail with a warning. */
#define WTEX_MAX_RENDER_SIDE 32767
#define WTEX_MAX_RENDER_PIXELS (1UL << 26)

typedef struct Texture {
    uint16_t type;      /* WTEX_* */
    uint8_t image_mode; /* WTP_* for image textures, else 0 */
    XColor color;       /* the texture's colour, allocated */
    GC gc;              /* foreground and background: color.pixel */

    /* solid textures only: bevel colours, allocated, and their contexts */
    GC light_gc, dim_gc, dark_gc;
    XColor light, dim, dark;

    /* two-colour gradients only, not allocated */
    XColor from, to;

    /* multicolour gradients only: owned, null-terminated; the first colour
     * is the texture's colour, the rest are drawn */
    RColor **colors;

    /* image textures only, owned */
    RImage *image;
} Texture;

/* A texture from its specification array, or null (messages for bad
 * colours and argument counts are printed here; the caller reports the
 * failing option). */
Texture *wParseTexture(struct ManagedScreen *scr, proplist_t spec);

/* color holds parsed 16-bit channels; it is allocated here. */
Texture *wCreateSolidTexture(struct ManagedScreen *scr, const XColor *color);
/* type WTEX_HGRADIENT, WTEX_VGRADIENT or WTEX_DGRADIENT. */
Texture *wCreateGradientTexture(struct ManagedScreen *scr, int type, const XColor *from,
                                const XColor *to);
/* type WTEX_MHGRADIENT, WTEX_MVGRADIENT or WTEX_MDGRADIENT; colors (null
 * terminated, each from wmalloc) is taken over, also on failure. */
Texture *wCreateMultiGradientTexture(struct ManagedScreen *scr, int type, RColor **colors);
/* mode WTP_*; file is looked up along the pixmap path. Null when the file
 * cannot be found or loaded. */
Texture *wCreatePixmapTexture(struct ManagedScreen *scr, int mode, const char *file,
                              const XColor *color);

/* A solid texture of another texture's colour (the resize bars' and menu
 * items' companions of title and menu textures). */
Texture *wCreateDerivedSolidTexture(struct ManagedScreen *scr, const Texture *texture);

/* Gives back colours (never the screen's black and white pixels), contexts,
 * colour list or image, and the record. Null is accepted. */
void wReleaseTexture(struct ManagedScreen *scr, Texture *texture);

/* A new image of the texture at the size, with the relief, or null with a
 * warning. */
RImage *wTextureRenderImage(Texture *texture, int width, int height, int relief);

/* A pixmap of the rendered texture (the render context's depth), or None. */
Pixmap wRenderTexturePixmap(struct ManagedScreen *scr, int width, int height, Texture *texture,
                            int relief);

/* Renders into *place only when a texture is given and *place is None. */
void wEnsureTexturePixmap(struct ManagedScreen *scr, Texture *texture, Pixmap *place, int width,
                          int height, int relief);

/* Draws the relief's bevel lines on a window of the given size with the
 * light, dim and dark contexts of a solid texture. */
void wDrawWindowBevel(Display *dpy, Drawable window, int width, int height, Texture *texture,
                      int relief);

#ifdef __cplusplus
}
#endif

#endif
