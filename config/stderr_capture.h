/* Test support: collects what a piece of code writes to standard error by
 * pointing descriptor 2 at a temporary file for a while. */
#ifndef CORVANE_STDERR_CAPTURE_H
#define CORVANE_STDERR_CAPTURE_H

#include <stdio.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

class StderrCapture {
  public:
    StderrCapture()
    {
        fflush(stderr);
        saved_ = dup(2);
        file_ = tmpfile();
        if (file_)
            dup2(fileno(file_), 2);
    }
    ~StderrCapture() { finish(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Restores standard error and gives the text written meanwhile.
    std::string finish()
    {
        if (saved_ < 0)
            return text_;
        fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
        if (file_) {
            rewind(file_);
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof(buf), file_)) > 0)
                text_.append(buf, n);
            fclose(file_);
            file_ = nullptr;
        }
        return text_;
    }

    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        std::istringstream in(finish());
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }

  private:
    int saved_ = -1;
    FILE *file_ = nullptr;
    std::string text_;
};

inline std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

#endif
