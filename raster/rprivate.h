/* lumra's own internals shared by its modules: the failure text and the
 * contract checks that stay on in every build type. */
#ifndef LUMRA_RPRIVATE_H
#define LUMRA_RPRIVATE_H

#include "raster/rimage.h"

/* RErrorText = the formatted text / RErrorText += the formatted text. */
void lumraSetError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void lumraAppendError(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* A broken contract stops the process naming the file and the expression. */
[[noreturn]] void lumraAssertFailed(const char *text, const char *file, int line, const char *func);

#define RASSERT(cond, text)                                                                        \
    do {                                                                                           \
        if (!(cond))                                                                               \
            lumraAssertFailed(text, __FILE__, __LINE__, __func__);                                 \
    } while (0)

#endif
