/* Capturing what code writes, in process and in a forked child. */
#include "testkit/capture.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <sstream>

namespace testkit {

// Everything in f from its start; f is closed.
static std::string readAndClose(FILE *f)
{
    std::string text;
    // Writers used duplicates of this descriptor, which share its file offset, so it now stands at
    // the end of their text.
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    return text;
}

OutputCapture::OutputCapture(int fd) : fd_(fd)
{
    // Text buffered earlier must reach the old target, or it would show up in the capture.
    fflush(nullptr);
    saved_ = dup(fd_);
    file_ = tmpfile();
    if (file_)
        dup2(fileno(file_), fd_);
    else
        ADD_FAILURE() << "no temporary file to capture descriptor " << fd_;
}

std::string OutputCapture::finish()
{
    // saved_ doubles as the capturing flag: once it is -1, the destructor's call after an explicit
    // finish() restores nothing twice.
    if (saved_ < 0)
        return text_;
    // Flushed while fd_ still points at the file, so buffered text is captured too.
    fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    if (file_) {
        text_ = readAndClose(file_);
        file_ = nullptr;
    }
    return text_;
}

std::vector<std::string> OutputCapture::splitLines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    // "a\n\nb\n" gives "a", "" and "b"; empty text gives no lines.
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

ChildResult inChild(const std::function<void()> &body, const ChildOptions &options)
{
    ChildResult result;
    FILE *out = tmpfile(), *err = tmpfile();
    if (!out || !err) {
        ADD_FAILURE() << "no temporary files for the child's output";
        if (out)
            fclose(out);
        if (err)
            fclose(err);
        return result;
    }
    // Otherwise the child would inherit pending output and write it into its own files.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // With sameStream both descriptors share one offset, so writes append in order and
        // result.out stays empty.
        dup2(fileno(options.sameStream ? err : out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        if (options.timeLimitSeconds)
            alarm(options.timeLimitSeconds);
#if !defined(__SANITIZE_ADDRESS__)
        if (options.memoryLimit) {
            struct rlimit lim = {options.memoryLimit, options.memoryLimit};
            setrlimit(RLIMIT_AS, &lim);
        }
#endif
        body();
        fflush(nullptr);
        // Skips the exit handlers and static destructors inherited from the test program.
        _exit(options.statusOnReturn);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        ADD_FAILURE() << "the child could not be run";
    else
        result.status = WIFEXITED(status) ? WEXITSTATUS(status)
                                          : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
    result.out = readAndClose(out);
    result.err = readAndClose(err);
    return result;
}

} // namespace testkit
