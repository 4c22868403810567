/* Path redirection into the X server distribution tree. The tree's root is
 * named by X11ROOT; without it absolute paths stand as they are. */
#include "platform/pathroot/pathroot.h"

#include <stdlib.h>
#include <string.h>

char *x11RootPath(const char *path, char *buf, unsigned long size)
{
    if (size == 0)
        return buf;
    const char *root = getenv("X11ROOT");
    bool absolute = path[0] == '/' || path[0] == '\\';
    size_t used = 0;
    if (absolute && root && *root) {
        size_t n = strlen(root);
        /* A trailing separator on the root would double the one of the path. */
        while (n > 0 && (root[n - 1] == '/' || root[n - 1] == '\\'))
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
    const char *root = getenv("X11ROOT");
    size_t size = strlen(path) + (root ? strlen(root) : 0) + 1;
    char *buf = static_cast<char *>(malloc(size));
    if (!buf)
        return nullptr;
    return x11RootPath(path, buf, size);
}
