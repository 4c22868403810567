/* lumra, the raster image library: the one header its users include. */
#ifndef LUMRA_LUMRA_H
#define LUMRA_LUMRA_H

#include "rimage.h"    /* images, drawing, gradients */
#include "rcontext.h"  /* rendering context and conversion */
#include "rload.h"     /* image files */

#endif
