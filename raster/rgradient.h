/* lumra gradients: two-colour and multi-colour gradient images in three
 * directions, rendered in 16.16 fixed point into new images without alpha. */
#ifndef LUMRA_RGRADIENT_H
#define LUMRA_RGRADIENT_H

#include "raster/rimage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The direction codes that callers pass as a gradient style. */
enum RGradientStyle {
    RHorizontalGradient = 2, /* left to right */
    RVerticalGradient = 3,   /* top to bottom */
    RDiagonalGradient = 4,   /* top-left corner to bottom-right corner */
};

RImage *RRenderGradient(unsigned width, unsigned height, const RColor *from, const RColor *to,
                        int style);
/* colors is a null-terminated list of at least one colour. */
RImage *RRenderMultiGradient(unsigned width, unsigned height, RColor **colors, int style);

#ifdef __cplusplus
}
#endif

#endif
