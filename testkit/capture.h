/* Test support: what a piece of code writes to a descriptor, standard
 * error above all. In process, the descriptor points at a temporary file
 * for a while; in a forked child, standard output and error both go to
 * files, so that exit paths and exact diagnostic lines can be checked
 * without touching the test program's own streams. */
#ifndef CORVANE_TESTKIT_CAPTURE_H
#define CORVANE_TESTKIT_CAPTURE_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace testkit {

// Points fd (standard error unless told otherwise) at a temporary file from
// construction until finish() or destruction, whichever comes first.
class OutputCapture {
  public:
    explicit OutputCapture(int fd = STDERR_FILENO);
    ~OutputCapture() { finish(); }
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;

    // Gives the descriptor back and returns the text written meanwhile
    // (the same text on every later call).
    std::string finish();
    // finish() cut into lines, without their line ends.
    std::vector<std::string> lines() { return splitLines(finish()); }

    static std::vector<std::string> splitLines(const std::string &text);

  private:
    int fd_;
    int saved_ = -1;
    FILE *file_ = nullptr;
    std::string text_;
};

// Text cut into lines, without their line ends.
inline std::vector<std::string> splitLines(const std::string &text)
{
    return OutputCapture::splitLines(text);
}

struct ChildResult {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

struct ChildOptions {
    // Standard output goes into the standard error file as well, to check
    // the order in which the two come out.
    bool sameStream = false;
    // The child's exit status when body returns; a body that is meant to
    // end the process itself is checked with a status it never gives.
    int statusOnReturn = 0;
    // A child still running after this many seconds is ended by SIGALRM
    // (status 128 + 14), so that a body that blocks fails instead of
    // hanging the test; 0: no bound.
    unsigned timeLimitSeconds = 0;
    // A bound on the child's address space, so that a body that swallows
    // an endless source fails early; 0: none. Not set in the sanitizer
    // build, whose shadow memory needs the address space.
    unsigned long long memoryLimit = 0;
};

// Runs body in a forked child with its standard output and error in files.
ChildResult inChild(const std::function<void()> &body, const ChildOptions &options = {});

} // namespace testkit

#endif
