// Fuzz target for the command word splitter and joiner and the shell
// quoting: splitting never fails, words of plain characters survive a join
// and a split, and a quoted text is one single-quoted shell word.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/command.h"

static std::vector<std::string> split(const char *text)
{
    char **argv = nullptr;
    int argc = 0;
    wSplitCommand(text, &argv, &argc);
    std::vector<std::string> words;
    for (int i = 0; i < argc; i++) {
        if (!argv[i] || !*argv[i])
            abort();
        words.push_back(argv[i]);
        free(argv[i]);
    }
    if (argc > 0 && argv[argc] != nullptr)
        abort();
    free(argv);
    return words;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> words = split(text.c_str());

    // Words without quotes or backslashes come back from their join.
    bool plain = !words.empty();
    for (const std::string &w : words)
        plain = plain && w.find_first_of("\"'\\") == std::string::npos;
    if (plain) {
        std::vector<char *> pointers;
        for (const std::string &w : words)
            pointers.push_back(const_cast<char *>(w.c_str()));
        char *line = wJoinWords(pointers.data(), (int)pointers.size());
        if (split(line) != words)
            abort();
        free(line);
    }

    // One single-quoted word: quotes only at the ends or as '\''.
    char *quoted = wShellQuote(text.c_str());
    size_t n = strlen(quoted);
    if (n < 2 || quoted[0] != '\'' || quoted[n - 1] != '\'')
        abort();
    for (size_t i = 1; i + 1 < n; i++) {
        if (quoted[i] != '\'')
            continue;
        if (strncmp(quoted + i, "'\\''", 4) != 0)
            abort();
        i += 3;
    }
    free(quoted);
    return 0;
}
