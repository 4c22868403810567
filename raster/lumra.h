/* lumra, the raster image library: the one header its users include. */
#ifndef LUMRA_LUMRA_H
#define LUMRA_LUMRA_H

#include "raster/rcontext.h" /* rendering context and conversion */
#include "raster/rimage.h"   /* images, drawing, gradients */
#include "raster/rload.h"    /* image files */

#endif
