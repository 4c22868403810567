/* Path redirection into the X server distribution tree. The tree's root is
 * named by X11ROOT, and every absolute path lies below it. Without X11ROOT
 * the program's own tree is found where it was installed, below the install
 * prefix, so that a session started with a bare environment finds its data;
 * any other absolute path (a user's directory, a system one) stays as it is. */
#include "platform/pathroot/pathroot.h"

#include <stdlib.h>
#include <string.h>

#if !defined(CORVANE_INSTALL_PREFIX) || !defined(CORVANE_GLOBAL_DIR)
#error "the build names the install prefix and the global tree below it"
#endif

namespace {

bool separator(char c)
{
    return c == '/' || c == '\\';
}

/* The path names the global tree or something in it. */
bool inInstalledTree(const char *path)
{
    const char *tree = CORVANE_GLOBAL_DIR;
    while (separator(*tree))
        tree++;
    size_t len = strlen(tree);
    while (len > 0 && separator(tree[len - 1]))
        len--;
    const char *p = path;
    while (separator(*p))
        p++;
    for (size_t i = 0; i < len; i++, p++)
        if (separator(tree[i]) ? !separator(*p) : *p != tree[i])
            return false;
    return *p == '\0' || separator(*p);
}

} // namespace

const char *x11RootPrefix(void)
{
    /* An empty X11ROOT is a choice too: the paths as they stand. */
    const char *root = getenv("X11ROOT");
    return root ? root : CORVANE_INSTALL_PREFIX;
}

char *x11RootPath(const char *path, char *buf, unsigned long size)
{
    if (size == 0)
        return buf;
    const char *root = getenv("X11ROOT");
    bool absolute = separator(path[0]);
    if (absolute && !root && inInstalledTree(path))
        root = CORVANE_INSTALL_PREFIX;
    size_t used = 0;
    if (absolute && root && *root) {
        size_t n = strlen(root);
        /* A trailing separator on the root would double the one of the path. */
        while (n > 0 && separator(root[n - 1]))
            n--;
        if (n >= size)
            n = size - 1;
        memcpy(buf, root, n);
        used = n;
    }
    size_t n = strlen(path);
    if (used + n >= size)
        n = size - 1 - used;
    memmove(buf + used, path, n);
    buf[used + n] = '\0';
    return buf;
}

char *x11RootPathDup(const char *path)
{
    size_t size = strlen(path) + strlen(x11RootPrefix()) + 1;
    char *buf = static_cast<char *>(malloc(size));
    if (!buf)
        return nullptr;
    return x11RootPath(path, buf, size);
}
