/* Test support for the utility layer: runs a piece of code in a forked child
 * with its standard output and standard error captured, so that exact
 * diagnostic lines and exit paths can be checked without touching the test
 * program's own streams. */
#ifndef CORVANE_WUTIL_TESTSUPPORT_H
#define CORVANE_WUTIL_TESTSUPPORT_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace wutiltest {

struct Captured {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

inline std::string slurp(FILE *f)
{
    std::string s;
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

// Runs body in a child; the child ends with status 0 when body returns.
// sameStream sends standard output into the standard error file as well,
// to check the order in which the two come out.
inline Captured inChild(const std::function<void()> &body, bool sameStream = false)
{
    Captured c;
    FILE *out = tmpfile(), *err = tmpfile();
    if (!out || !err) {
        ADD_FAILURE() << "tmpfile failed";
        return c;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(sameStream ? err : out), 1);
        dup2(fileno(err), 2);
        body();
        fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    c.status = WIFEXITED(status) ? WEXITSTATUS(status)
                                 : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
    c.out = slurp(out);
    c.err = slurp(err);
    return c;
}

} // namespace wutiltest

#endif
