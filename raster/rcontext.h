/* lumra: (to be filled in by its module) */
#ifndef LUMRA_RCONTEXT_H
#define LUMRA_RCONTEXT_H
#include "rimage.h"
#endif
