/* The strict reader of the domain files that the window manager owns: one
 * property list per file, no comments, no data, the first fault reported with
 * the file's name and line and the whole file then refused. */
#ifndef CORVANE_PLREADER_H
#define CORVANE_PLREADER_H

#include <stdio.h>

#include "platform/proplist/proplist.h"

/* Containers nested deeper than this are refused ("nesting too deep"), so
 * that hostile input cannot exhaust the stack; the same limit as the
 * property-list library, so anything it saves reads back. */
#define WPL_MAX_NESTING PL_MAX_DEPTH

typedef enum WPLReadStatus {
    WPLReadOK = 0,      /* one value read */
    WPLReadEmpty,       /* nothing but white space; no message */
    WPLReadOpenFailed,  /* the file could not be opened (reported) */
    WPLReadSyntaxError, /* a fault was found (reported) */
    WPLReadIOError,     /* reading failed part way (reported) */
    WPLReadRefused      /* not a regular file, or larger than PL_DOMAIN_FILE_LIMIT
                           (reported); taken as missing */
} WPLReadStatus;

/* Reads the file at path if it is a regular file (after following links) of
 * at most PL_DOMAIN_FILE_LIMIT bytes; it is opened without blocking, so a
 * FIFO is refused at once. On success the object carries path as its file
 * name, so that PLSave writes it back to the same file. Null otherwise. */
proplist_t wReadPropListFile(const char *path);

/* The same, also telling why nothing came back (status may be null). */
proplist_t wReadPropListFileWithStatus(const char *path, WPLReadStatus *status);

/* Reads one value from an open stream and requires only white space after
 * it; name stands for the file in messages. The stream is not closed and the
 * object gets no file name. */
proplist_t wReadPropListStream(FILE *file, const char *name, WPLReadStatus *status);

/* The same grammar on a text held in memory; with report zero nothing is
 * printed (status still tells what was found). */
proplist_t wReadPropListText(const char *text, const char *name, int report, WPLReadStatus *status);

#endif
