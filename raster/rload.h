/* lumra: (to be filled in by its module) */
#ifndef LUMRA_RLOAD_H
#define LUMRA_RLOAD_H
#include "rimage.h"
#endif
