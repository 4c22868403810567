/* Path redirection of the X server distribution tree: an absolute path gets
 * the value of X11ROOT put in front when that variable is set; when it is
 * not, the paths into the tree the program installs get the install prefix
 * chosen at build time put in front, and the others stand as they are. */
#ifndef CORVANE_PATHROOT_H
#define CORVANE_PATHROOT_H

#ifdef __cplusplus
extern "C" {
#endif

/* What goes in front of the absolute paths that are redirected: X11ROOT
 * when it is set (set but empty, nothing), else the install prefix. No
 * redirected path is longer than this and the path together. */
const char *x11RootPrefix(void);

/* Writes the redirected form of path into buf (at most size bytes, always
 * terminated) and returns buf. Relative paths are copied unchanged. */
char *x11RootPath(const char *path, char *buf, unsigned long size);

/* The redirected form in a new block from malloc, or null if out of memory. */
char *x11RootPathDup(const char *path);

#ifdef __cplusplus
}
#endif

#endif
