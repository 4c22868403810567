/* Diagnostics: one line on standard error, prefixed with the program name as
 * it was invoked and a fixed label, and the contract check that stops the
 * process. */
#include "toolkit/util/wutil.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char *programName = nullptr;

/* Large enough for any message the program composes; longer text is cut. */
constexpr size_t kMessageSize = 1024;

const char *prefix()
{
    if (programName)
        return programName;
    /* Before the toolkit has recorded argv[0], the C library's copy of it
     * still names the program as it was invoked. */
    return program_invocation_name ? program_invocation_name : "";
}

void emit(const char *label, const char *fmt, va_list args, const char *suffix)
{
    char buf[kMessageSize];
    /* The newline always fits: the text keeps two bytes free for it. */
    constexpr size_t room = sizeof(buf) - 1;
    int n = vsnprintf(buf, room, fmt, args);
    size_t len = n < 0 ? 0 : static_cast<size_t>(n);
    if (len >= room)
        len = room - 1;
    buf[len] = '\0';
    if (suffix) {
        int m = snprintf(buf + len, room - len, ": %s", suffix);
        if (m > 0)
            len += static_cast<size_t>(m);
        if (len >= room)
            len = room - 1;
    }
    buf[len++] = '\n';
    buf[len] = '\0';

    /* Ordinary output written before the diagnostic must come out first. */
    fflush(stdout);
    fprintf(stderr, "%s%s%s", prefix(), label, buf);
    fflush(nullptr);
}

} // namespace

void wsetprogramname(const char *name)
{
    programName = name;
}

const char *wgetprogramname(void)
{
    return programName;
}

void wfatal(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    emit(" fatal error: ", fmt, args, nullptr);
    va_end(args);
}

void wwarning(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    emit(" warning: ", fmt, args, nullptr);
    va_end(args);
}

void wsyserror(const char *fmt, ...)
{
    /* Formatting runs library code that may change errno. */
    int error = errno;
    char text[256];
    const char *reason = strerror_r(error, text, sizeof(text));
    va_list args;
    va_start(args, fmt);
    emit(" error: ", fmt, args, reason);
    va_end(args);
    errno = error;
}

void wassertfailed(const char *expr, const char *file, int line, const char *func)
{
    fflush(stdout);
    fprintf(stderr, "%s: %s:%d: %s: Assertion `%s' failed.\n", prefix(), file, line, func, expr);
    fflush(nullptr);
    abort();
}
