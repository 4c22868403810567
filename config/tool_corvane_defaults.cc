/* corvane-defaults: checks domain files and reads and changes the user's
 * defaults domains from the command line, with the same reader and the same
 * merging as the window manager, so that what it accepts the window manager
 * accepts too. */
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

#include "config/defaults.h"
#include "config/options.h"
#include "config/plreader.h"
#include "config/wconfig.h"
#include "platform/pathroot/pathroot.h"
#include "platform/proplist/proplist.h"
#include "toolkit/util/wutil.h"

namespace {

const char *const kUsage =
    N_("Usage: %s COMMAND ARGUMENTS\n"
       "Checks, reads and changes the defaults domains of Corvane.\n"
       "\n"
       "  check FILE [DOMAIN]     check that FILE is a valid file of DOMAIN (by default\n"
       "                          the file's name); silent when it is. For Corvane it\n"
       "                          also names each key that no option reads, with the\n"
       "                          nearest key of an option\n"
       "  read DOMAIN [KEY]       print the domain (user values over global ones) or one key\n"
       "  write DOMAIN KEY VALUE  set KEY to VALUE in the user's file of DOMAIN\n"
       "  delete DOMAIN KEY       remove KEY from the user's file of DOMAIN\n"
       "\n"
       "VALUE is property-list text as in the domain files: a word such as sloppy, a\n"
       "quoted string, an array such as '(solid, gray)' or a dictionary such as\n"
       "'{Icon = x.tiff;}'. A VALUE that is no valid property-list text but holds none\n"
       "of the characters \" ( ) { } < > , ; = is stored as it stands, as one string:\n"
       "~/pixmaps, #616161 or -*-helvetica-* need no quotes.\n"
       "DOMAIN is a plain name such as Corvane, KVRootMenu or KVWindowAttributes.\n"
       "Keys match in any letter case, except in KVWindowAttributes and KVState.\n"
       "Files are written atomically, by one writer at a time; a user file that is not\n"
       "a valid dictionary, or that is no regular file (a symbolic link may lead to\n"
       "one), is left untouched.\n"
       "\n"
       "Exit status: 0 on success; 1 when the command fails or FILE is no valid file\n"
       "of its domain; 2 when check finds keys in a Corvane file that no option reads\n"
       "(the window manager ignores them).\n");

void usage(FILE *out, const char *program)
{
    fprintf(out, _(kUsage), program);
}

/* Domains are file names inside the Defaults directory and nothing else. */
bool validDomainName(const char *name)
{
    return *name && !strchr(name, '/') && !strchr(name, '\\') && !strstr(name, "..") &&
           strcmp(name, ".") != 0;
}

/* Window names and saved state match exactly; options and words in any case. */
bool exactKeys(const char *domain)
{
    return strcmp(domain, WDEFAULTS_WINDOW_ATTRIBUTES_DOMAIN) == 0 ||
           strcmp(domain, "KVState") == 0;
}

/* The domains that the window manager refuses unless they are dictionaries;
 * read here the same way, so that the tool shows what the window manager
 * takes in. */
int requiresDictionary(const char *domain)
{
    return strcmp(domain, WDEFAULTS_MAIN_DOMAIN) == 0 ||
           strcmp(domain, WDEFAULTS_WINDOW_ATTRIBUTES_DOMAIN) == 0;
}

void useKeyComparison(const char *domain)
{
    PLSetStringCmpHook(exactKeys(domain) ? nullptr : wDefaultsStringEqual);
}

void printObject(proplist_t pl)
{
    char *text = PLGetDescription(pl);
    printf("%s\n", text);
    free(text);
}

/* Creates the directory and its missing parents. */
bool makeDirectories(const char *path)
{
    char *dir = wstrdup(path);
    bool ok = true;
    for (char *p = dir + 1;; p++) {
        if (*p != '/' && *p != '\0')
            continue;
        char c = *p;
        *p = '\0';
        if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
            wsyserror(_("could not create directory %s"), dir);
            ok = false;
            break;
        }
        *p = c;
        if (c == '\0')
            break;
    }
    free(dir);
    return ok;
}

/* The exit status of a check that found keys no option reads. */
constexpr int kStatusUnknownKeys = 2;

/* Edit distance of two keys, ASCII letter case ignored, as the window
 * manager compares keys. */
size_t keyDistance(const char *a, const char *b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    size_t lb = strlen(b);
    std::vector<size_t> row(lb + 1);
    for (size_t j = 0; j <= lb; j++)
        row[j] = j;
    for (size_t i = 1; *a; a++, i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= lb; j++) {
            size_t above = row[j];
            size_t change = diagonal + (lower(*a) == lower(b[j - 1]) ? 0 : 1);
            size_t best = above + 1 < row[j - 1] + 1 ? above + 1 : row[j - 1] + 1;
            row[j] = change < best ? change : best;
            diagonal = above;
        }
    }
    return row[lb];
}

/* The key of an option nearest to key; the first in table order wins a
 * tie. */
const char *nearestOptionKey(const char *key)
{
    const char *nearest = nullptr;
    size_t best = 0;
    int counts[2];
    WDefaultEntry *tables[2] = {wStaticOptionTable(&counts[0]), wDynamicOptionTable(&counts[1])};
    for (int t = 0; t < 2; t++) {
        for (int i = 0; i < counts[t]; i++) {
            size_t d = keyDistance(key, tables[t][i].key);
            if (!nearest || d < best) {
                nearest = tables[t][i].key;
                best = d;
            }
        }
    }
    return nearest;
}

/* Names the keys of a Corvane dictionary that no option reads; the window
 * manager passes over them in silence, so a mistyped key would go
 * unnoticed. Gives how many there are. */
int reportUnknownKeys(proplist_t dict, const char *file)
{
    proplist_t keys = PLGetAllDictionaryKeys(dict);
    int unknown = 0;
    unsigned count = keys ? PLGetNumberOfElements(keys) : 0;
    for (unsigned i = 0; i < count; i++) {
        proplist_t k = PLGetArrayElement(keys, i);
        if (!PLIsString(k))
            continue;
        const char *key = PLGetString(k);
        if (wFindOption(key))
            continue;
        wwarning(_("%s: no option reads the key \"%s\"; the nearest known key is \"%s\""), file,
                 key, nearestOptionKey(key));
        unknown++;
    }
    if (keys)
        PLRelease(keys);
    return unknown;
}

/* The file is taken for a file of domain, or of the domain its name says. */
int commandCheck(const char *file, const char *domain)
{
    if (!domain) {
        const char *slash = strrchr(file, '/');
        domain = slash ? slash + 1 : file;
    }
    WPLReadStatus status;
    proplist_t pl = wReadPropListFileWithStatus(file, &status);
    if (!pl) {
        if (status == WPLReadEmpty)
            wwarning(_("syntax error in %s: the file holds no value"), file);
        return 1;
    }
    int result = 0;
    if (requiresDictionary(domain) && !PLIsDictionary(pl)) {
        /* The window manager refuses it as corrupted. */
        wwarning(_("%s is no dictionary, as a file of domain %s must be"), file, domain);
        result = 1;
    } else if (strcmp(domain, WDEFAULTS_MAIN_DOMAIN) == 0 && reportUnknownKeys(pl, file) > 0) {
        result = kStatusUnknownKeys;
    }
    PLRelease(pl);
    return result;
}

int commandRead(const char *domain, const char *key)
{
    DefaultsDomain *d = wDefaultsInitDomain(domain, requiresDictionary(domain));
    useKeyComparison(domain);
    int status = 0;
    if (!d->dictionary) {
        wfatal(_("domain %s has no contents"), domain);
        status = 1;
    } else if (!key) {
        printObject(d->dictionary);
    } else if (!PLIsDictionary(d->dictionary)) {
        wfatal(_("domain %s is not a dictionary"), domain);
        status = 1;
    } else {
        proplist_t k = PLMakeString(key);
        proplist_t value = PLGetDictionaryEntry(d->dictionary, k);
        PLRelease(k);
        if (value) {
            printObject(value);
        } else {
            wfatal(_("key %s is not set in domain %s"), key, domain);
            status = 1;
        }
    }
    wDefaultsDestroyDomain(d);
    /* What could not be written (a full disk, a closed pipe) is a failure,
     * not a success with no output. */
    if (fflush(stdout) != 0 || ferror(stdout)) {
        wsyserror(_("could not write to the standard output"));
        status = 1;
    }
    return status;
}

/* The user's file of a domain may be a symbolic link, but what it leads to
 * must be a regular file: reading a FIFO would wait for ever, and saving
 * would put a plain file in the place of a device. Gives whether the file is
 * there (false when it does not exist yet); reports and sets *refused when
 * it must not be read nor changed. */
bool userFileExists(const char *path, bool *refused)
{
    *refused = false;
    struct stat st;
    if (lstat(path, &st) != 0) {
        if (errno == ENOENT)
            return false;
        wsyserror(_("could not read domain file %s"), path);
        *refused = true;
        return false;
    }
    bool link = S_ISLNK(st.st_mode);
    if (link && stat(path, &st) != 0) {
        if (errno == ENOENT)
            wfatal(_("%s is a symbolic link to no file; it is left unchanged"), path);
        else
            wsyserror(_("could not read domain file %s"), path);
        *refused = true;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        wfatal(link ? _("%s leads to no regular file; it is left unchanged")
                    : _("%s is no regular file; it is left unchanged"),
               path);
        *refused = true;
        return false;
    }
    return true;
}

/* The user's dictionary of a domain, read strictly; a new empty one when the
 * file does not exist yet. Null (reported) when it must not be changed. */
proplist_t loadUserDictionary(const char *domain, const char *path)
{
    bool refused;
    if (!userFileExists(path, &refused))
        return refused ? nullptr : PLMakeDictionaryFromEntries(nullptr, nullptr);
    WPLReadStatus status;
    proplist_t pl = wReadPropListFileWithStatus(path, &status);
    if (!pl) {
        /* A file of nothing but white space holds no entries to lose. */
        if (status == WPLReadEmpty)
            return PLMakeDictionaryFromEntries(nullptr, nullptr);
        wfatal(_("%s is not a valid domain file; it is left unchanged"), path);
        return nullptr;
    }
    if (!PLIsDictionary(pl)) {
        wfatal(_("domain %s (%s) is not a dictionary; it is left unchanged"), domain, path);
        PLRelease(pl);
        return nullptr;
    }
    return pl;
}

bool saveUserDictionary(proplist_t dict, const char *path)
{
    proplist_t filename = PLMakeString(path);
    PLSetFilename(dict, filename);
    PLRelease(filename);
    if (!PLSave(dict, 1)) {
        wsyserror(_("could not save domain file %s"), path);
        return false;
    }
    return true;
}

/* Changes the user's dictionary of a domain with change, holding the
 * domain's lock from the read to the save so that no other writer's change
 * is lost; change answers whether there is anything to save. Gives the exit
 * status. */
int changeUserDictionary(const char *domain, const std::function<bool(proplist_t)> &change)
{
    char *dir = wDefaultsUserDirectory();
    bool ok = makeDirectories(dir);
    free(dir);
    if (!ok)
        return 1;
    char *path = wDefaultsUserPath(domain);
    int lock = wDefaultsLockDomainFile(path);
    int status = 1;
    if (lock >= 0) {
        proplist_t dict = loadUserDictionary(domain, path);
        if (dict) {
            if (change(dict) && saveUserDictionary(dict, path))
                status = 0;
            PLRelease(dict);
        }
        wDefaultsUnlockDomainFile(lock);
    }
    free(path);
    return status;
}

/* VALUE as the user meant it. It is read with the grammar of the domain
 * files, so that what is stored is exactly what the window manager reads
 * back; a text that the grammar refuses but that holds none of its syntax
 * characters is the plain string the user typed (~/pixmaps, a b). */
proplist_t parseValue(const char *text)
{
    WPLReadStatus status;
    proplist_t value = wReadPropListText(text, "VALUE", 0, &status);
    if (value)
        return value;
    if (!strpbrk(text, "\"(){}<>,;="))
        return PLMakeString(text);
    /* Again, this time telling what is wrong with it. */
    wReadPropListText(text, "VALUE", 1, &status);
    wfatal(_("the value %s is no valid property list"), text);
    return nullptr;
}

int commandWrite(const char *domain, const char *key, const char *text)
{
    useKeyComparison(domain);
    proplist_t value = parseValue(text);
    if (!value)
        return 1;
    int status = changeUserDictionary(domain, [&](proplist_t dict) {
        proplist_t k = PLMakeString(key);
        PLInsertDictionaryEntry(dict, k, value);
        PLRelease(k);
        return true;
    });
    PLRelease(value);
    return status;
}

int commandDelete(const char *domain, const char *key)
{
    useKeyComparison(domain);
    char *path = wDefaultsUserPath(domain);
    struct stat st;
    bool missing = lstat(path, &st) != 0 && errno == ENOENT;
    free(path);
    if (missing) {
        wfatal(_("key %s is not set in the user's domain %s"), key, domain);
        return 1;
    }
    return changeUserDictionary(domain, [&](proplist_t dict) {
        proplist_t k = PLMakeString(key);
        bool found = PLGetDictionaryEntry(dict, k) != nullptr;
        if (found)
            PLRemoveDictionaryEntry(dict, k);
        else
            wfatal(_("key %s is not set in the user's domain %s"), key, domain);
        PLRelease(k);
        return found;
    });
}

} // namespace

int main(int argc, char **argv)
{
    wsetprogramname(argv[0]);
    setlocale(LC_MESSAGES, "");
    char localeDir[1024];
    bindtextdomain(CORVANE_TEXT_DOMAIN,
                   x11RootPath("/XFree86/lib/X11/locale", localeDir, sizeof(localeDir)));

    if (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0 ||
                      strcmp(argv[1], "help") == 0)) {
        usage(stdout, argv[0]);
        return 0;
    }
    if (argc < 2) {
        usage(stderr, argv[0]);
        return 1;
    }
    const char *command = argv[1];
    int nargs = argc - 2;
    char **args = argv + 2;

    if (strcmp(command, "check") == 0 && (nargs == 1 || nargs == 2))
        return commandCheck(args[0], nargs == 2 ? args[1] : nullptr);

    bool known = (strcmp(command, "read") == 0 && (nargs == 1 || nargs == 2)) ||
                 (strcmp(command, "write") == 0 && nargs == 3) ||
                 (strcmp(command, "delete") == 0 && nargs == 2);
    if (!known) {
        usage(stderr, argv[0]);
        return 1;
    }
    if (!validDomainName(args[0])) {
        wfatal(_("%s is no domain name: a domain is a plain name without / or .."), args[0]);
        return 1;
    }
    if (strcmp(command, "read") == 0)
        return commandRead(args[0], nargs == 2 ? args[1] : nullptr);
    if (strcmp(command, "write") == 0)
        return commandWrite(args[0], args[1], args[2]);
    return commandDelete(args[0], args[1]);
}
