/* Paths: the user's home directory, expansion of "~" and environment
 * variables, the redirection of absolute paths into the X server tree, and
 * the search for a readable file along a list of directories. */
#include "toolkit/util/wutil.h"

#include "platform/pathroot/pathroot.h"

#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

/* An expanded relative path keeps at most this many characters; longer
 * results are cut here rather than overrunning a caller's fixed buffer. */
constexpr size_t kMaxExpanded = 1023;

char rootDirectory[] = "/";

void forwardSlashes(char *s)
{
    for (; *s; s++)
        if (*s == '\\')
            *s = '/';
}

bool readable(const char *path)
{
    return access(path, R_OK) == 0;
}

/* Starts with a drive: a letter, ":", then a separator. */
bool hasDrive(const char *file)
{
    return ((file[0] >= 'a' && file[0] <= 'z') || (file[0] >= 'A' && file[0] <= 'Z')) &&
           file[1] == ':' && (file[2] == '/' || file[2] == '\\');
}

/* Appends a variable's value, or the text as written when it is unset or
 * its name is empty. */
void appendVariable(std::string &out, const std::string &name, const char *asWritten,
                    size_t asWrittenLen)
{
    const char *value = name.empty() ? nullptr : getenv(name.c_str());
    if (value)
        out += value;
    else
        out.append(asWritten, asWrittenLen);
}

/* A file given with its own anchor is tried as written, then expanded. */
char *tryAnchored(const char *file)
{
    if (readable(file))
        return wstrdup(file);
    char *expanded = wexpandpath(file);
    if (readable(expanded))
        return expanded;
    free(expanded);
    return nullptr;
}

/* The candidate dir/file, expanded, if it is readable. */
char *tryIn(const char *dir, size_t dirLen, const char *file)
{
    std::string candidate(dir, dirLen);
    candidate += '/';
    candidate += file;
    char *expanded = wexpandpath(candidate.c_str());
    if (readable(expanded))
        return expanded;
    free(expanded);
    return nullptr;
}

} // namespace

char *wgethomedir(void)
{
    char *home = getenv("HOME");
    if (home) {
        forwardSlashes(home);
        return home;
    }
    uid_t uid = getuid();
    struct passwd *pw = getpwuid(uid);
    if (!pw) {
        wsyserror("could not get password entry for UID %i", static_cast<int>(uid));
        return rootDirectory;
    }
    if (!pw->pw_dir || !*pw->pw_dir)
        return rootDirectory;
    return pw->pw_dir;
}

char *wexpandpath(const char *path)
{
    if (path[0] == '/' || path[0] == '\\') {
        size_t size = strlen(path) + strlen(x11RootPrefix()) + 1;
        char *out = static_cast<char *>(wmalloc(size));
        x11RootPath(path, out, size);
        forwardSlashes(out);
        return out;
    }

    std::string out;
    const char *p = path;
    if (p[0] == '~') {
        /* There is no per-user form: "~name" loses the "~" only. */
        if (p[1] == '/' || p[1] == '\0')
            out += wgethomedir();
        p++;
    }

    while (*p) {
        if (*p != '$') {
            out += *p++;
            continue;
        }
        const char *start = p;
        if (p[1] == '(') {
            const char *name = p + 2;
            const char *end = strchr(name, ')');
            size_t len = end ? static_cast<size_t>(end - name) : strlen(name);
            p = end ? end + 1 : name + len;
            std::string var(name, len);
            if (var.empty() || !getenv(var.c_str())) {
                /* The closing parenthesis is written even when it was missing. */
                out += "$(";
                out += var;
                out += ')';
            } else {
                out += getenv(var.c_str());
            }
        } else {
            const char *name = p + 1;
            size_t len = strcspn(name, "/");
            p = name + len;
            appendVariable(out, std::string(name, len), start, static_cast<size_t>(p - start));
        }
    }

    if (out.size() > kMaxExpanded)
        out.resize(kMaxExpanded);
    return wstrdup(out.c_str());
}

char *wfindfile(const char *paths, const char *file)
{
    if (!file)
        return nullptr;
    if (!paths || file[0] == '/' || file[0] == '\\' || file[0] == '$' || file[0] == '~' ||
        hasDrive(file))
        return tryAnchored(file);

    const char *element = paths;
    for (;;) {
        const char *semi = strchr(element, ';');
        size_t len = semi ? static_cast<size_t>(semi - element) : strlen(element);
        if (len == 0)
            /* An empty element stands for the root; it ends the search. */
            return tryIn("", 0, file);
        if (char *found = tryIn(element, len, file))
            return found;
        if (!semi || semi[1] == '\0')
            return nullptr;
        element = semi + 1;
    }
}

char *wfindfileinarray(char **array, const char *file)
{
    if (!file)
        return nullptr;
    if (!array || file[0] == '/' || file[0] == '\\' || file[0] == '~' || hasDrive(file))
        return tryAnchored(file);
    for (; *array; array++)
        if (char *found = tryIn(*array, strlen(*array), file))
            return found;
    return nullptr;
}
