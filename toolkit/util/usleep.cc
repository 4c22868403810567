/* Short sleeps between animation and feedback steps. */
#include "toolkit/util/wutil.h"

#include <sys/select.h>

void wusleep(uint32_t microseconds)
{
    /* A select() on no descriptors sleeps with microsecond resolution and
     * leaves timers and signals alone. */
    struct timeval tv;
    tv.tv_sec = microseconds / 1000000;
    tv.tv_usec = microseconds % 1000000;
    select(0, nullptr, nullptr, nullptr, &tv);
}
