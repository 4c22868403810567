/* The installed applications' desktop entries: the data folders, the
 * reader of one entry, the listing with its one-entry-per-id rule and the
 * desktop filters, the Exec line's quoting and field codes, and the menu
 * text of the entries. */
#include "menus/desktopentry.h"

#include <ctype.h>
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "config/wconfig.h"
#include "platform/proplist/proplist.h"
#include "toolkit/util/wutil.h"

namespace {

// Cuts the text at each separator and drops empty parts, so "/a::/b:" at ':' gives "/a" and "/b".
// Callers lean on this: blank lines, doubled colons and a trailing separator never reach them, and
// an empty text gives an empty list.
std::vector<std::string> splitOn(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // start may equal the size for one last round, which finds no separator and adds nothing;
    // after that end + 1 lies past the size and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Strips blanks and tabs from both ends. The check for npos comes first because a value of nothing
// but blanks has no first character to cut from.
std::string trimmed(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

/* A string value: \s, \n, \t, \r and \\ undone; other escapes stay as
 * written (the Exec line has its own, undone by its parser). */
std::string unescapeValue(const std::string &value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); i++) {
        // A backslash that ends the value has nothing to escape and is kept as it stands.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char c = value[++i];
        switch (c) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // Both characters are kept, so that in an Exec value a sequence such as \" or \$ is
            // still there when execWords undoes its own level of quoting.
            out += '\\';
            out += c;
        }
    }
    return out;
}

/* A list value: items parted by ';', "\;" standing for the character. */
std::vector<std::string> listValue(const std::string &value)
{
    std::vector<std::string> items;
    std::string item;
    for (size_t i = 0; i < value.size(); i++) {
        // Tested before the plain ';' below, or the escaped separator would end the item: "a\;b;c"
        // gives "a;b" and "c".
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            item += ';';
            i++;
        } else if (value[i] == ';') {
            if (!item.empty())
                items.push_back(unescapeValue(item));
            item.clear();
        } else {
            item += value[i];
        }
    }
    // The last item needs no closing ';', and "Utility;TextEditor;" with one still gives two
    // items, since the empty rest is not added.
    if (!item.empty())
        items.push_back(unescapeValue(item));
    return items;
}

// Any other value, "True" or "yes" included, counts as false without a complaint.
bool boolValue(const std::string &value)
{
    return value == "true" || value == "1";
}

/* How well a key's locale suffix matches the user's: 4 for
 * lang_COUNTRY@MODIFIER down to 1 for lang; 0 for no match. */
int localeMatch(const std::string &suffix, const std::string &locale)
{
    if (suffix.empty() || locale.empty())
        return 0;
    // The locale is taken apart from the right: "de_AT@euro" first loses "euro", then "AT",
    // leaving "de". Cutting the modifier first keeps an underscore inside it from being read as
    // the start of the country. The encoding must be gone by now, as wDesktopLocale leaves it, or
    // it would stick to the country and spoil the match.
    std::string lang = locale, country, modifier;
    size_t at = lang.find('@');
    if (at != std::string::npos) {
        modifier = lang.substr(at + 1);
        lang.erase(at);
    }
    size_t under = lang.find('_');
    if (under != std::string::npos) {
        country = lang.substr(under + 1);
        lang.erase(under);
    }
    // The fullest form is tried first and the ranks order the results: for "de_AT@euro" a suffix
    // "de_AT" gives 3, "de@euro" 2, "de" 1 and "fr" 0. A part the locale lacks skips the forms
    // that need it.
    if (!country.empty() && !modifier.empty() && suffix == lang + "_" + country + "@" + modifier)
        return 4;
    if (!country.empty() && suffix == lang + "_" + country)
        return 3;
    if (!modifier.empty() && suffix == lang + "@" + modifier)
        return 2;
    if (suffix == lang)
        return 1;
    return 0;
}

/* Whole characters of valid UTF-8, bad bytes shown as '?', at most max
 * bytes. */
std::string cleanText(const std::string &text, size_t max)
{
    std::string out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        // The lead byte's high bits tell the length: 0xC3 shifted right by 5 is 6, so two bytes. A
        // continuation byte or any other pattern gives 0, which counts as invalid.
        size_t length = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        // The length test comes before the loop, so a character cut off by the end of the text is
        // never read past it.
        bool valid = length > 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; k++)
            valid = (p[i + k] & 0xC0) == 0x80;
        // A bad byte is consumed alone, and reading starts again at the next one; a wrong lead
        // byte therefore cannot swallow good characters after it. The length of 1 is also what its
        // '?' takes up in the bound.
        if (!valid)
            length = 1;
        // Stops for good at the first character that does not fit, rather than trying shorter ones
        // after it, so the result has no gap. With 199 bytes written and a bound of 200, a
        // two-byte character ends the text at 199.
        if (out.size() + length > max)
            break;
        if (!valid)
            out += '?';
        else if (c < 0x20 || c == 0x7f)
            out += ' ';
        else
            out.append(text, i, length);
        i += length;
    }
    return out;
}

// The regular file test matters because folders commonly pass the X_OK check as well. stat follows
// links, so a link to a program counts as one.
bool isExecutable(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

/* A program name found the way execvp finds it. Many entries run one
 * program (sh, env, a browser): each name is looked for once a listing. */
bool programExists(const std::string &program, std::map<std::string, bool> *known)
{
    if (program.empty())
        return false;
    // Failures are remembered as well as finds, so an absent program named by many entries costs
    // one search of PATH. The map should not outlive the listing, as its answers are not checked
    // again.
    auto seen = known->find(program);
    if (seen != known->end())
        return seen->second;
    bool found = false;
    // A name with a slash is a path of its own and is not looked for in PATH.
    if (program.find('/') != std::string::npos) {
        found = isExecutable(program);
    } else {
        const char *path = getenv("PATH");
        for (const std::string &dir : splitOn(path ? path : "/usr/local/bin:/usr/bin:/bin", ':'))
            if ((found = isExecutable(dir + "/" + program)))
                break;
    }
    (*known)[program] = found;
    return found;
}

/* The words of an Exec line, quoted the way the shell quotes (what the
 * entries of other desktops are written and tested against), nothing
 * expanded. False for an unclosed quote or a line ending in a backslash. */
bool execWords(const std::string &line, std::vector<std::string> *words)
{
    std::string word;
    // Kept apart from word being empty, so that a quoted empty string "" still gives an empty
    // argument while a run of blanks gives none.
    bool inWord = false;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words->push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            // Nothing is an escape between single quotes; the text is taken as it is up to the
            // next one. Moving i to the closing quote leaves the word open, so 'a'b is the one
            // word ab.
            size_t close = line.find('\'', i + 1);
            if (close == std::string::npos)
                return false;
            word.append(line, i + 1, close - i - 1);
            i = close;
        } else if (c == '"') {
            size_t j = i + 1;
            for (; j < line.size() && line[j] != '"'; j++) {
                // Within double quotes a backslash escapes only these five characters; before
                // others it stays in the word. So "\$c \\d" gives $c \d, while "\x" keeps its
                // backslash.
                if (line[j] == '\\' && j + 1 < line.size() && strchr("\"\\$`\n", line[j + 1])) {
                    j++;
                    // An escaped line break vanishes altogether: the loop's own step passes over
                    // it and nothing is added.
                    if (line[j] == '\n')
                        continue;
                }
                word += line[j];
            }
            if (j >= line.size())
                return false;
            i = j;
        } else if (c == '\\') {
            if (i + 1 == line.size())
                return false;
            word += line[++i];
        } else {
            word += c;
        }
    }
    if (inWord)
        words->push_back(word);
    // A line of blanks is refused like a badly quoted one. On a false return words may hold the
    // part read so far, which the caller has to throw away.
    return !words->empty();
}

/* The field codes of one word: a word that is only a file or URL code goes
 * (no files are given), %i becomes "--icon" and the icon, %c the name, %k
 * the file, %% a percent sign; other codes are dropped. */
void expandFieldCodes(const DesktopEntry &entry, const std::string &word,
                      std::vector<std::string> *argv)
{
    // The word comes here with its quotes already undone, so "%F" in quotes is dropped just as %F
    // is. Returning without a push removes the argument; letting it through to the loop below
    // would leave an empty one.
    if (word.size() == 2 && word[0] == '%') {
        switch (word[1]) {
        case 'f':
        case 'F':
        case 'u':
        case 'U':
        case 'd':
        case 'D':
        case 'n':
        case 'N':
        case 'v':
        case 'm':
            return;
        case 'i':
            // Without an icon neither argument is given, as a lone "--icon" would take the next
            // word for its value.
            if (!entry.icon.empty()) {
                argv->push_back("--icon");
                argv->push_back(entry.icon);
            }
            return;
        default:
            break;
        }
    }
    std::string out;
    for (size_t i = 0; i < word.size(); i++) {
        // A percent sign at the very end has no code and is kept.
        if (word[i] != '%' || i + 1 == word.size()) {
            out += word[i];
            continue;
        }
        char code = word[++i];
        if (code == '%')
            out += '%';
        else if (code == 'c')
            out += entry.name;
        else if (code == 'k')
            out += entry.path;
    }
    argv->push_back(out);
}

// Splits first and expands second, so blanks in a name, icon or path cannot make new words or
// quotes. A line of just "%f" passes execWords but leaves no argument, and an empty first word
// names no program; both give false.
bool commandArgv(const DesktopEntry &entry, std::vector<std::string> *argv)
{
    std::vector<std::string> words;
    if (!execWords(entry.exec, &words))
        return false;
    for (const std::string &w : words)
        expandFieldCodes(entry, w, argv);
    return !argv->empty() && !argv->front().empty();
}

// An empty list on either side shares nothing and gives false. This is why runnable must test for
// an empty only_show_in itself, while an empty not_show_in excludes no desktop.
bool intersects(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    for (const std::string &x : a)
        if (std::find(b.begin(), b.end(), x) != b.end())
            return true;
    return false;
}

/* An application for these desktops whose program is there. */
bool runnable(const DesktopEntry &e, const std::vector<std::string> &desktops,
              std::map<std::string, bool> *known)
{
    // The tests on the entry's own fields come before those that search the file system, so
    // entries ruled out by flags or desktop cost no search.
    if (!(e.flags & WDE_APPLICATION) || (e.flags & WDE_HIDDEN) || e.exec.empty())
        return false;
    if (!e.only_show_in.empty() && !intersects(e.only_show_in, desktops))
        return false;
    if (intersects(e.not_show_in, desktops))
        return false;
    // TryExec is taken whole as one program name, without the quoting and field codes of Exec.
    if (!e.try_exec.empty() && !programExists(e.try_exec, known))
        return false;
    // The command is built just as it will be run, so an entry whose Exec line is badly quoted is
    // left out here rather than failing when chosen. For a terminal program it is the program
    // itself that is looked for, not the terminal.
    std::vector<std::string> argv;
    return commandArgv(e, &argv) && programExists(argv.front(), known);
}

// What the menu asks beyond runnable; autostart entries skip these two tests. The name has to be
// checked because a Name key with an empty value is still a readable entry.
bool shown(const DesktopEntry &e, const std::vector<std::string> &desktops,
           std::map<std::string, bool> *known)
{
    return !(e.flags & WDE_NO_DISPLAY) && !e.name.empty() && runnable(e, desktops, known);
}

/* Ids the menu can quote as they are. */
bool plainId(const std::string &id)
{
    if (id.empty())
        return false;
    for (char c : id)
        if (!isalnum((unsigned char)c) && !strchr("._+-", c))
            return false;
    return true;
}

// The state of one walk through all the folders of a list, shared by the recursive calls. The
// functions that start a walk fill it by position, so a change in the order of the fields must be
// made there too.
struct Walk {
    std::string locale;
    bool recurse;                              // autostart folders are flat
    const std::string *only;                   // the one id looked for, or null
    std::vector<DesktopEntry> found;           // every entry, hidden ones too
    std::set<std::string> seen;                // ids, the first folder's counting
    size_t read = 0;                           // files read, up to the bound
    std::set<std::pair<dev_t, ino_t>> folders; // entered once, links or not
};

// Adds the entries below dir to the walk. Folders must be walked most important first, because the
// first file seen with an id keeps it. A folder that is missing or cannot be opened is passed
// over, so callers need not check their lists.
void walkApplications(Walk &walk, const std::string &dir, const std::string &prefix, int depth)
{
    if (depth > WDESKTOP_MAX_DEPTH || walk.read >= WDESKTOP_MAX_ENTRIES)
        return;
    struct stat st;
    // A folder is known by its device and inode, not its path, so a link back to a parent ends
    // here. The ids would not stop such a loop, since each round adds to the prefix and makes new
    // ones.
    if (stat(dir.c_str(), &st) != 0 || !walk.folders.insert({st.st_dev, st.st_ino}).second)
        return;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (struct dirent *de = readdir(d)) {
        if (de->d_name[0] == '.')
            continue;
        names.push_back(de->d_name);
        // Bounds the memory a huge folder can take before any of its files is looked at.
        if (names.size() > WDESKTOP_MAX_ENTRIES)
            break;
    }
    closedir(d);
    // readdir has no fixed order. Sorting makes the outcome repeatable when two files give the
    // same id: "kde/konsole.desktop" and "kde-konsole.desktop" collide, and the folder "kde" sorts
    // first and wins.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        if (walk.read >= WDESKTOP_MAX_ENTRIES)
            return;
        std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // The prefix carries the path into the id: konsole.desktop in the folder kde becomes
            // "kde-konsole.desktop".
            if (walk.recurse)
                walkApplications(walk, path, prefix + name + "-", depth + 1);
            continue;
        }
        // ".desktop" is 8 characters long, and the size test keeps the subtraction from wrapping
        // on shorter names.
        if (name.size() <= 8 || name.compare(name.size() - 8, 8, ".desktop") != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        std::string id = prefix + name;
        // Must come before the id is noted as seen: wFindDesktopEntry takes a filled set to mean
        // that its id was met.
        if (walk.only && id != *walk.only)
            continue;
        // The id is claimed before the file is read, so an unreadable file in an earlier folder
        // still hides a good one in a later folder. Files that cannot be parsed count towards the
        // bound too.
        if (!walk.seen.insert(id).second)
            continue;
        walk.read++;
        DesktopEntry entry;
        if (!wReadDesktopEntry(path, walk.locale, &entry))
            continue;
        entry.id = id;
        walk.found.push_back(std::move(entry));
    }
}

/* A base directory list: the user's folder (homeVariable, else homeDefault
 * below HOME), then each of dirsVariable (else dirsDefault), every one with
 * suffix; relative ones are ignored, as the convention says. */
std::vector<std::string> baseDirs(const char *homeVariable, const char *homeDefault,
                                  const char *dirsVariable, const char *dirsDefault,
                                  const char *suffix)
{
    std::vector<std::string> dirs;
    const char *home = getenv(homeVariable);
    // A relative value is treated as if the variable were unset. With no HOME either, the list
    // simply starts with the system folders.
    if (home && home[0] == '/')
        dirs.push_back(std::string(home) + suffix);
    else if (const char *h = getenv("HOME"))
        dirs.push_back(std::string(h) + homeDefault + suffix);
    const char *system = getenv(dirsVariable);
    for (const std::string &d : splitOn(system && *system ? system : dirsDefault, ':'))
        if (d[0] == '/')
            dirs.push_back(d + suffix);
    return dirs;
}

} // namespace

std::vector<std::string> wDesktopDataDirs(void)
{
    return baseDirs("XDG_DATA_HOME", "/.local/share", "XDG_DATA_DIRS",
                    "/usr/local/share:/usr/share", "");
}

std::string wDesktopLocale(void)
{
    // The first variable that is set and not empty decides, even when it says C: LC_ALL=C gives no
    // language although LANG names one.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = getenv(name);
        if (!value || !*value)
            continue;
        std::string locale = value;
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
            return "";
        /* The encoding is no part of the match. */
        size_t dot = locale.find('.');
        if (dot != std::string::npos) {
            size_t at = locale.find('@', dot);
            // Takes out the part from the dot up to the modifier: "de_AT.UTF-8@euro" becomes
            // "de_AT@euro", and without a modifier everything from the dot goes.
            locale.erase(dot, at == std::string::npos ? std::string::npos : at - dot);
        }
        return locale;
    }
    return "";
}

bool wReadDesktopEntry(const std::string &path, const std::string &locale, DesktopEntry *entry)
{
    *entry = DesktopEntry();
    entry->flags = 0;
    size_t length = 0;
    char *data = PLReadRegularFile(path.c_str(), WDESKTOP_MAX_FILE, &length, nullptr, nullptr);
    if (!data)
        return false;
    std::string text(data, length);
    free(data);
    bool ok = wParseDesktopEntry(text, locale, entry);
    // Set after parsing because the parser starts by resetting the whole entry. The path is there
    // even when the text is no valid entry.
    entry->path = path;
    return ok;
}

bool wParseDesktopEntry(const std::string &text, const std::string &locale, DesktopEntry *entry)
{
    *entry = DesktopEntry();
    entry->flags = 0;
    bool inGroup = false, sawGroup = false, typed = false;
    // Below the rank 0 of a Name without a suffix, so the first such name is taken; at the end a
    // value still below 0 means there was none.
    int nameRank = -1;
    for (const std::string &raw : splitOn(text, '\n')) {
        std::string line = raw;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            /* The entry's own group comes first; the actions' groups after
             * it are not menu entries. */
            if (sawGroup && inGroup)
                break;
            // Other groups before the entry's own are skipped, not refused.
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        // Blanks are trimmed before escapes are undone, so a blank written as \s at the edge of a
        // value survives.
        std::string key = trimmed(line.substr(0, equals));
        std::string value = trimmed(line.substr(equals + 1));
        std::string suffix;
        size_t bracket = key.find('[');
        if (bracket != std::string::npos && key.back() == ']') {
            // Leaves out both brackets: for "Name[de]" the bracket is at 4 and the size 8, so two
            // characters from 5 on, "de".
            suffix = key.substr(bracket + 1, key.size() - bracket - 2);
            key.erase(bracket);
        }
        if (key == "Name") {
            int rank = suffix.empty() ? 0 : localeMatch(suffix, locale);
            // A better match replaces a poorer one wherever it stands, and of equals the first
            // stays. For "de_AT@euro" the names plain, [de] and [de_AT] rank 0, 1 and 3, so the
            // last wins; [fr] ranks 0 but has a suffix and is refused.
            if ((suffix.empty() || rank > 0) && rank > nameRank) {
                nameRank = rank;
                entry->name = unescapeValue(value);
            }
            continue;
        }
        // Translated forms of the keys below are ignored; without this a Name-like suffix on Icon
        // or Exec would overwrite the plain value.
        if (!suffix.empty())
            continue;
        if (key == "Type") {
            // Any type makes the entry readable; one that is not Application merely lacks the
            // flag, and runnable turns it away later.
            typed = true;
            if (value == "Application")
                entry->flags |= WDE_APPLICATION;
        } else if (key == "Exec") {
            // This undoes the escapes of the file format alone. The shell-like quoting stays in
            // the text for execWords, so a backslash meant for it is written twice in the file.
            entry->exec = unescapeValue(value);
        } else if (key == "TryExec") {
            entry->try_exec = unescapeValue(value);
        } else if (key == "Icon") {
            entry->icon = unescapeValue(value);
        } else if (key == "Path") {
            entry->work_dir = unescapeValue(value);
        } else if (key == "Terminal") {
            if (boolValue(value))
                entry->flags |= WDE_TERMINAL;
        } else if (key == "NoDisplay") {
            if (boolValue(value))
                entry->flags |= WDE_NO_DISPLAY;
        } else if (key == "Hidden") {
            if (boolValue(value))
                entry->flags |= WDE_HIDDEN;
        } else if (key == "X-GNOME-Autostart-enabled") {
            if (value == "false")
                entry->flags |= WDE_AUTOSTART_OFF;
        } else if (key == "Categories") {
            entry->categories = listValue(value);
        } else if (key == "OnlyShowIn") {
            entry->only_show_in = listValue(value);
        } else if (key == "NotShowIn") {
            entry->not_show_in = listValue(value);
        }
    }
    entry->name = cleanText(entry->name, WDESKTOP_MAX_NAME);
    /* A deleted entry needs nothing else to count. */
    return sawGroup && (entry->flags & WDE_HIDDEN || (typed && nameRank >= 0));
}

std::vector<DesktopEntry> wListDesktopEntries(const std::vector<std::string> &dataDirs,
                                              const std::string &locale,
                                              const std::vector<std::string> &desktops)
{
    Walk walk = {locale, true, nullptr, {}, {}, 0, {}};
    for (const std::string &dir : dataDirs)
        walkApplications(walk, dir + "/applications", "", 0);
    std::vector<DesktopEntry> entries;
    std::map<std::string, bool> known;
    // The filters run after the walk, not during it. A user's hidden or undisplayed entry has by
    // then claimed its id, and so keeps the system's entry of that id out of the menu.
    for (DesktopEntry &e : walk.found)
        if (shown(e, desktops, &known) && plainId(e.id))
            entries.push_back(std::move(e));
    // A stable sort keeps entries whose names differ at most in case in the order the walk found
    // them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DesktopEntry &a, const DesktopEntry &b) {
                         return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
                     });
    return entries;
}

std::vector<std::string> wAutostartDirs(void)
{
    return baseDirs("XDG_CONFIG_HOME", "/.config", "XDG_CONFIG_DIRS", "/etc/xdg", "/autostart");
}

std::vector<DesktopEntry> wListAutostartEntries(const std::vector<std::string> &autostartDirs,
                                                const std::string &locale,
                                                const std::vector<std::string> &desktops)
{
    Walk walk = {locale, false, nullptr, {}, {}, 0, {}};
    for (const std::string &dir : autostartDirs)
        walkApplications(walk, dir, "", 0);
    std::vector<DesktopEntry> entries;
    std::map<std::string, bool> known;
    // As for the menu, switched-off entries are dropped after the walk, so a user's copy can
    // switch off the system's. The rest keep the walk's order, by folder and then by file name.
    // Ids are not tested with plainId, as no menu text is made of them here.
    for (DesktopEntry &e : walk.found)
        if (!(e.flags & WDE_AUTOSTART_OFF) && runnable(e, desktops, &known))
            entries.push_back(std::move(e));
    return entries;
}

std::vector<std::string> wCurrentDesktops(void)
{
    const char *value = getenv("XDG_CURRENT_DESKTOP");
    std::vector<std::string> desktops = splitOn(value && *value ? value : "Corvane", ':');
    // A value of nothing but colons splits into no names.
    if (desktops.empty())
        desktops.push_back("Corvane");
    return desktops;
}

bool wFindDesktopEntry(const std::vector<std::string> &dataDirs, const std::string &locale,
                       const std::string &id, DesktopEntry *entry)
{
    Walk walk = {locale, true, &id, {}, {}, 0, {}};
    for (const std::string &dir : dataDirs) {
        walkApplications(walk, dir + "/applications", "", 0);
        /* The first folder that has the id decides, even when its file is
         * no readable entry. */
        if (!walk.seen.empty())
            break;
    }
    // Empty also when the id was found but its file could not be read. Otherwise there is exactly
    // one entry, since an id is claimed once.
    if (walk.found.empty())
        return false;
    *entry = std::move(walk.found.front());
    return true;
}

bool wDesktopEntryArgv(const DesktopEntry &entry, std::vector<std::string> *argv)
{
    // Built apart from argv, so the caller's vector is left as it was when the line cannot be
    // read.
    std::vector<std::string> command;
    if (!commandArgv(entry, &command))
        return false;
    argv->clear();
    if (entry.flags & WDE_TERMINAL) {
        /* Debian's choice of terminal, which takes -e and the words. */
        std::map<std::string, bool> known;
        argv->push_back(programExists("x-terminal-emulator", &known) ? "x-terminal-emulator"
                                                                     : "xterm");
        argv->push_back("-e");
    }
    argv->insert(argv->end(), command.begin(), command.end());
    return true;
}

void wDesktopEntryExec(const DesktopEntry &entry)
{
    std::vector<std::string> words;
    if (!wDesktopEntryArgv(entry, &words)) {
        wwarning(_("%s: the command of the desktop entry cannot be read"), entry.path.c_str());
        return;
    }
    // Done before the command starts so that it inherits the folder. When the change fails the
    // command is not run at all.
    if (!entry.work_dir.empty() && chdir(entry.work_dir.c_str()) != 0) {
        wsyserror(_("%s: could not change to the folder %s"), entry.path.c_str(),
                  entry.work_dir.c_str());
        return;
    }
    std::vector<char *> argv;
    // The pointers lead into the strings of words, which must therefore stay alive and unchanged
    // until execvp. The null pointer after them is the end mark execvp needs.
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    wsyserror(_("could not execute %s"), argv[0]);
}

const char *wDesktopCategoryTitle(const DesktopEntry &entry)
{
    static const struct {
        const char *category, *title;
    } mains[] = {
        {"AudioVideo", N_("Multimedia")}, {"Audio", N_("Multimedia")},
        {"Video", N_("Multimedia")},      {"Development", N_("Development")},
        {"Education", N_("Education")},   {"Game", N_("Games")},
        {"Graphics", N_("Graphics")},     {"Network", N_("Internet")},
        {"Office", N_("Office")},         {"Science", N_("Science")},
        {"Settings", N_("Settings")},     {"System", N_("System")},
        {"Utility", N_("Accessories")},
    };
    // The order of the entry's own categories decides, not that of the table:
    // "TextEditor;Graphics;Utility" goes to Graphics. Categories without a row are passed over.
    for (const std::string &c : entry.categories)
        for (const auto &m : mains)
            if (c == m.category)
                return _(m.title);
    return _("Other");
}

// The entries should come from wListDesktopEntries, whose ids fit between quotes as they are. The
// runner is written unchanged, so a caller whose program path needs quotes has to put them in.
std::string wDesktopMenuText(const std::vector<DesktopEntry> &entries, const std::string &title,
                             const std::string &runner)
{
    /* A quoted menu word ends at the next double quote and the
     * preprocessor reads a backslash as an escape: neither may be in a
     * name. */
    auto quoted = [](const std::string &s) {
        std::string out = "\"";
        for (char c : s)
            out += (c == '"' || c == '\\') ? '\'' : c;
        return out + "\"";
    };
    // Submenus are gathered by translated title, not by category, so Audio and Video entries share
    // one "Multimedia". Titles without entries get no submenu, and no entries at all leave an
    // empty outer menu.
    std::vector<std::string> order;
    for (const DesktopEntry &e : entries) {
        std::string t = wDesktopCategoryTitle(e);
        if (std::find(order.begin(), order.end(), t) == order.end())
            order.push_back(t);
    }
    std::sort(order.begin(), order.end());
    std::string text = quoted(title) + " MENU\n";
    for (const std::string &category : order) {
        text += quoted(category) + " MENU\n";
        // Going through the entries in their given order keeps each submenu sorted the way the
        // listing was.
        for (const DesktopEntry &e : entries)
            if (category == wDesktopCategoryTitle(e))
                text += quoted(e.name) + " EXEC " + runner + " --run \"" + e.id + "\"\n";
        text += quoted(category) + " END\n";
    }
    text += quoted(title) + " END\n";
    return text;
}
