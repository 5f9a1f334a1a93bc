// A script's steps played against the DOS name mapping and against a walk
// that keeps nothing; see index_model.h.
#include "index_model.h"

#include "dosname.h"
#include "dospath.h"
#include "folders.h"
#include "glue.h"
#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

// A script may run with the wall clock an hour ahead, as if every folder
// had last changed long before, or an hour behind, as if every folder came
// from a machine whose clock ran fast: the index then trusts a listing for
// as long as its folder's times stay.  The program calls this in place of
// the C library's.
static int settled; // the hours the clock is moved by

extern "C" int clock_gettime(clockid_t id, struct timespec *ts)
{
    int r = static_cast<int>(syscall(SYS_clock_gettime, id, ts));
    if (r == 0 && id == CLOCK_REALTIME)
        ts->tv_sec += 3600 * settled;
    return r;
}

namespace {

// Spellings that the tree's entries take, case variants and long names
// whose 8.3 form is there too among them.
const char *const on_disk[] = {
    "a",
    "A",
    "ab",
    "aB",
    "AB",
    "x.spr",
    "X.SPR",
    "X.spr",
    "sub",
    "Sub",
    "SUB",
    "p",
    "P",
    "LONGFILE.SPR",
    "longfilename.spr",
    "longfile.spr",
    "VERYLONG",
    "verylongfolder",
};
const size_t DISK_NAMES = sizeof on_disk / sizeof *on_disk;

// Parts that only names take: dots, a device, a wildcard, a dot at the end,
// an empty extension, a refused byte, an empty part.
const char *const in_names_only[] = {"..", ".", "...", "nul", "a*", "x.spr.", "ab.", "a:b", ""};
const size_t NAME_ONLY = sizeof in_names_only / sizeof *in_names_only;

const size_t BOUNDS[] = {1 << 10, 4 << 10, 16 << 10, 64 << 10, INDEX_BYTES};

// The current directory lies this deep in the tree, and a relative name
// climbs no further above it.
const int CWD_DEPTH = 3;

struct Entry {
    std::string path; // from the tree's top, "/" between parts
    bool folder;
};

struct Script {
    const uint8_t *p, *end;
    unsigned next() { return p < end ? *p++ : 0; }
    bool done() const { return p >= end; }
};

struct Tree {
    bool looked = false;        // a name was looked up since the latest change
    std::string top;            // the tree's own folder, a host path
    std::vector<Entry> entries; // what the steps made, the fixed folders first
    size_t fixed = 0;           // entries that are never removed or renamed
    std::string log;            // the steps so far
};

std::string fold(const std::string &s)
{
    std::string f = s;
    for (char &c : f)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return f;
}

bool is_folder(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_there(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The spellings of a part in the folder at path, the exact one first and
// then in byte-wise order; only the exact one where the folder may not be
// listed.
std::vector<std::string> spellings_in(const std::string &path, const std::string &part)
{
    std::vector<std::string> found;
    DIR *d = opendir(path.c_str());
    if (!d) {
        if (is_there(path + "/" + part))
            found.push_back(part);
        return found;
    }
    while (const dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && fold(name) == fold(part))
            found.push_back(name);
    }
    closedir(d);
    std::sort(found.begin(), found.end(), [&](const std::string &a, const std::string &b) {
        if ((a == part) != (b == part))
            return a == part;
        return a < b;
    });
    return found;
}

// The host path that a name leads to, walked afresh from the real tree, or
// "" when it names no file or folder.
std::string walk_afresh(const char *name)
{
    DosName n;
    int refused = parse_dos_name(name, &n);
    if (refused != DOS_NAME_OK)
        return "";
    if (n.drive && n.drive != 'X')
        return "";
    std::string path = n.drive ? getenv("DOS_DRIVE_X") : n.rooted ? "" : ".";
    if (!is_folder(path.empty() ? "/" : path))
        return "";
    for (unsigned i = 0; i < n.count; i++) {
        const DosPart &d = n.parts[i];
        if (d.up) {
            path += "/..";
            if (!is_folder(path))
                return "";
            continue;
        }
        std::vector<std::string> spellings = spellings_in(path, std::string(d.name, d.len));
        if (spellings.empty() && d.short_len)
            spellings = spellings_in(path, std::string(d.short_name, d.short_len));
        if (!d.folder)
            return spellings.empty() ? "" : path + "/" + spellings[0];
        bool entered = false;
        for (const std::string &s : spellings) {
            if (is_folder(path + "/" + s)) {
                path += "/" + s;
                entered = true;
                break;
            }
        }
        if (!entered)
            return "";
    }
    return path.empty() ? "/" : path;
}

std::string host(const Tree &t, const Entry &e) { return t.top + "/" + e.path; }

const Entry &pick_folder(Tree &t, Script &s)
{
    std::vector<const Entry *> folders;
    for (const Entry &e : t.entries)
        if (e.folder)
            folders.push_back(&e);
    return *folders[s.next() % folders.size()];
}

// Removes what lies at path from the tree and from the record of it.
int remove_entry(const char *path, const struct stat *, int, FTW *) { return remove(path); }

void remove_all(Tree &t, size_t i)
{
    std::string gone = t.entries[i].path;
    chmod(host(t, t.entries[i]).c_str(), 0755);
    for (const Entry &e : t.entries)
        if (e.folder && e.path.rfind(gone + "/", 0) == 0)
            chmod(host(t, e).c_str(), 0755);
    nftw(host(t, t.entries[i]).c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    t.entries.erase(std::remove_if(t.entries.begin() + static_cast<long>(t.fixed), t.entries.end(),
                                   [&](const Entry &e) {
                                       return e.path == gone || e.path.rfind(gone + "/", 0) == 0;
                                   }),
                    t.entries.end());
}

void rename_entry(Tree &t, size_t i, const std::string &to)
{
    Entry &e = t.entries[i];
    std::string parent = e.path.substr(0, e.path.rfind('/'));
    std::string moved = parent + "/" + to;
    if (is_there(t.top + "/" + moved) || rename(host(t, e).c_str(), (t.top + "/" + moved).c_str()))
        return;
    std::string was = e.path;
    for (Entry &f : t.entries) {
        if (f.path == was)
            f.path = moved;
        else if (f.path.rfind(was + "/", 0) == 0)
            f.path = moved + f.path.substr(was.size());
    }
}

// A folder's times are those of the clock's latest tick, so that a change
// in the tick of a listing would leave them as the listing saw them.  That
// is why the index trusts only listings taken well after their folder's
// latest change; with the clock ahead it trusts them all, so a change
// waits for the tick after the latest lookup.
void next_tick()
{
    timespec was, now, tick;
    syscall(SYS_clock_gettime, CLOCK_REALTIME_COARSE, &was);
    clock_getres(CLOCK_REALTIME_COARSE, &tick);
    do {
        nanosleep(&tick, nullptr);
        syscall(SYS_clock_gettime, CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec == was.tv_sec && now.tv_nsec == was.tv_nsec);
}

// Steps that change the tree; yields whether one did.
bool change(Tree &t, Script &s, unsigned step)
{
    char line[600];
    if (settled && t.looked)
        next_tick();
    t.looked = false;
    if (step <= 3) {
        const Entry &parent = pick_folder(t, s);
        std::string name = on_disk[s.next() % DISK_NAMES];
        std::string path = parent.path + "/" + name;
        bool folder = step == 0;
        int r = folder ? mkdir((t.top + "/" + path).c_str(), 0755)
                       : open((t.top + "/" + path).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (r < 0)
            return false;
        if (!folder) {
            (void)!write(r, path.c_str(), path.size());
            close(r);
        }
        t.entries.push_back({path, folder});
        snprintf(line, sizeof line, "%s %s\n", folder ? "mkdir" : "file", path.c_str());
    } else if (step == 6) {
        // Searchable but not listable, to its owner too.
        const Entry &e = pick_folder(t, s);
        int mode = s.next() % 2 ? 0300 : 0755;
        chmod(host(t, e).c_str(), mode);
        snprintf(line, sizeof line, "chmod %o %s\n", mode, e.path.c_str());
    } else if (t.entries.size() == t.fixed) {
        return false;
    } else {
        size_t i = t.fixed + s.next() % (t.entries.size() - t.fixed);
        std::string was = t.entries[i].path;
        if (step == 4) {
            remove_all(t, i);
            snprintf(line, sizeof line, "remove %s\n", was.c_str());
        } else {
            std::string to = on_disk[s.next() % DISK_NAMES];
            rename_entry(t, i, to);
            snprintf(line, sizeof line, "rename %s %s\n", was.c_str(), to.c_str());
        }
    }
    t.log += line;
    return true;
}

std::string cased(std::string part, unsigned how)
{
    for (char &c : part) {
        if (how == 1 && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (how == 2 && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (how == 3 && !part.empty())
        part[0] = static_cast<char>(part[0] ^ 0x20);
    return part;
}

// A separator, "\\" or "/", and now and then a part that changes nothing
// before it.
std::string separator(Script &s)
{
    unsigned how = s.next() % 8;
    std::string sep = how % 2 ? "\\" : "/";
    if (how == 2)
        return sep + "." + sep;
    if (how == 4)
        return sep + "a" + sep + ".." + sep;
    return how == 6 ? sep + sep : sep;
}

// Where a name of the script starts: on drive X:, from its root or as drive
// X: alone, or relative to the current directory.
std::string drive_of(Script &s)
{
    unsigned start = s.next() % 3;
    return start == 0 ? "X:\\" : start == 1 ? "x:" : "X:/";
}

// A name of parts of its own, which climbs above the current directory no
// further than the tree: most of them name nothing.
std::string made_up_name(Script &s)
{
    bool relative = s.next() % 2;
    std::string name = relative ? "" : drive_of(s);
    unsigned parts = s.next() % 5 + relative;
    int depth = 0;
    for (unsigned i = 0; i < parts; i++) {
        unsigned kind = s.next() % 8;
        std::string part = kind < 6 ? cased(on_disk[s.next() % DISK_NAMES], s.next() % 4)
                                    : in_names_only[s.next() % NAME_ONLY];
        // A part of dots alone climbs one folder fewer than it has dots;
        // any other part but an empty one goes one down.
        bool dots = !part.empty() && part.find_first_not_of('.') == std::string::npos;
        int down = dots ? 1 - static_cast<int>(part.size()) : part.empty() ? 0 : 1;
        // A relative name that starts with a separator would start at the
        // host's root instead.
        if (relative && (depth + down < -CWD_DEPTH || (i == 0 && part.empty()))) {
            part = "a";
            down = 1;
        }
        depth += down;
        if (i)
            name += separator(s);
        name += part;
    }
    return name;
}

// A name for an entry of the tree, from drive X: when it lies there and
// else from the current directory, each part in a case of its own, and now
// and then the last part changed to one that only names take.
std::string name_for(const Tree &t, Script &s)
{
    const Entry &e = t.entries[s.next() % t.entries.size()];
    std::vector<std::string> parts;
    std::string name;
    bool drive = e.path == "x" || e.path.rfind("x/", 0) == 0;
    if (drive) {
        name = drive_of(s);
        for (size_t at = 2; at < e.path.size() + 1 && e.path.size() > 1;) {
            size_t end = e.path.find('/', at);
            end = end == std::string::npos ? e.path.size() : end;
            parts.push_back(e.path.substr(at, end - at));
            at = end + 1;
        }
    } else {
        std::string cwd = "w/c/d/", path = e.path + "/";
        size_t common = 0;
        for (size_t i = 0; i < cwd.size() && i < path.size() && cwd[i] == path[i]; i++)
            if (cwd[i] == '/')
                common = i + 1;
        for (size_t i = common; i < cwd.size(); i++)
            if (cwd[i] == '/')
                parts.push_back("..");
        for (size_t at = common; at < path.size();) {
            size_t end = path.find('/', at);
            parts.push_back(path.substr(at, end - at));
            at = end + 1;
        }
        if (parts.empty())
            parts.push_back(".");
    }
    // Dots in place of the last part would climb above the tree.
    std::string other = in_names_only[s.next() % NAME_ONLY];
    if (!parts.empty() && s.next() % 6 == 0 && (drive || other.find_first_not_of('.') != 0))
        parts.back() = other;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i)
            name += separator(s);
        name += parts[i] == ".." ? parts[i] : cased(parts[i], s.next() % 4);
    }
    // An empty part first would start at the host's root.
    return name.empty() || name[0] == '/' || name[0] == '\\' ? "a" + name : name;
}

std::string name_of(const Tree &t, Script &s)
{
    std::string name = s.next() % 3 ? name_for(t, s) : made_up_name(s);
    if (s.next() % 6 == 0)
        name += "\\";
    return name;
}

bool same_file(int fd, const std::string &path)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Opens the name as the program does, and says how its answer differs from
// the walk's, or "".
std::string check_name(const std::string &name)
{
    std::string want = walk_afresh(name.c_str());
    static long stats[3];
    stats[want.empty() ? 0 : is_folder(want) ? 1 : 2]++;
    if (getenv("STATS") && (stats[0] + stats[1] + stats[2]) % 5000 == 0)
        fprintf(stderr, "none %ld folder %ld file %ld\n", stats[0], stats[1], stats[2]);
    sys_handle h = sys_open(name.c_str(), 0);
    std::string differs;
    if (h == NO_HANDLE && !want.empty() && !is_folder(want))
        differs = "did not open " + want + ": " + sys_message(sys_error());
    else if (h != NO_HANDLE && want.empty())
        differs = "opened what names nothing";
    else if (h != NO_HANDLE && !same_file(static_cast<int>(h), want))
        differs = "opened another file than " + want;
    if (h != NO_HANDLE)
        sys_close(h);
    return differs;
}

void make_fixed(Tree &t)
{
    const char *fixed[] = {"w", "w/c", "w/c/d", "x"};
    for (const char *f : fixed) {
        mkdir((t.top + "/" + f).c_str(), 0755);
        t.entries.push_back({f, true});
    }
    t.fixed = t.entries.size();
}

} // namespace

std::string play_index_script(const uint8_t *script, size_t n)
{
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/index-model-XXXXXX";
    std::vector<char> top(templ.begin(), templ.end());
    top.push_back(0);
    if (!mkdtemp(top.data()))
        return "cannot make the tree in " + templ;
    Tree t;
    t.top = top.data();
    make_fixed(t);
    int was = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string drive = t.top + "/x";
    setenv("DOS_DRIVE_X", drive.c_str(), 1);
    (void)!chdir((t.top + "/w/c/d").c_str());
    dos_index_bound(INDEX_BYTES);
    dos_recheck(); // what an earlier script left is no answer here
    Script s{script, script + n};
    unsigned clock = s.next() % 8;
    settled = clock == 0 ? 1 : clock == 1 ? -1 : 0;
    t.log = settled ? settled > 0 ? "clock ahead\n" : "clock behind\n" : "";
    std::string differs;
    while (!s.done() && differs.empty()) {
        unsigned step = s.next() % 16;
        if (step <= 6) {
            if (change(t, s, step))
                dos_recheck();
        } else if (step == 7) {
            size_t bound = BOUNDS[s.next() % (sizeof BOUNDS / sizeof *BOUNDS)];
            dos_index_bound(bound);
            t.log += "bound " + std::to_string(bound) + "\n";
        } else if (step == 8) {
            dos_recheck();
            t.log += "recheck\n";
        } else {
            std::string name = name_of(t, s);
            t.log += "open " + name + "\n";
            t.looked = true;
            differs = check_name(name);
        }
    }
    dos_index_bound(INDEX_BYTES);
    settled = 0;
    (void)!fchdir(was);
    close(was);
    unsetenv("DOS_DRIVE_X");
    for (size_t i = t.entries.size(); i-- > 0;)
        chmod(host(t, t.entries[i]).c_str(), 0755);
    nftw(t.top.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return differs.empty() ? "" : t.log + "differs: " + differs + "\n";
}
