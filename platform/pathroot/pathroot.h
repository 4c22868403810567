/* Path redirection of the X server distribution tree: an absolute path gets
 * the value of X11ROOT put in front when that variable is set. */
#ifndef CORVANE_PATHROOT_H
#define CORVANE_PATHROOT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the redirected form of path into buf (at most size bytes, always
 * terminated) and returns buf. Relative paths are copied unchanged. */
char *x11RootPath(const char *path, char *buf, unsigned long size);

/* The redirected form in a new block from malloc, or null if out of memory. */
char *x11RootPathDup(const char *path);

#ifdef __cplusplus
}
#endif

#endif
