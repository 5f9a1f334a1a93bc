// The full walk of a DOS name through the host's folders, for the Linux
// target: the name as the shared name layer reads it, each of its parts
// looked up in the folder index from the folder that its drive, the root
// or the current directory stands for.  The path of the folder reached so
// far goes from step to step as an argument; see dospath.h.
#include "../text.h"
#include "lookup.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

Buf found_path;
Spellings spellings;

namespace {

Buf refusal; // the folder whose listing was refused

// A drive's folder, the root or the current directory, trusted in the era
// it was found in.
struct Base {
    Buf route;
    unsigned era;
    unsigned named; // the epoch in which route was found
    Folder *folder;
};
Base bases[BASES];

size_t base_of(const DosName &n) { return n.drive ? DRIVES + (n.drive - 'A') : n.rooted; }

bool exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// The folder the name starts from, checked; path leads to it.  route is
// the host folder of the name's drive, or null for the root and the
// current directory, or when memory ran out naming it.
Folder *start_folder(size_t base, const Buf *route, Buf &path, DosTarget &answer, int *err)
{
    Base &b = bases[base];
    if (base >= DRIVES) {
        if (!route || !buf_set(path, route->p, route->len)) {
            *err = ENOMEM;
            return nullptr;
        }
        answer.drive_folder = text(*route);
    }
    if (b.era == folder_index.era()) {
        folder_index.use(b.folder);
        return b.folder;
    }
    b.folder = folder_index.reach(host(path), err);
    b.era = b.folder ? folder_index.era() : 0;
    return b.folder;
}

DosTarget answer_at(const Buf &path, DosTarget &answer)
{
    answer.path = host(path);
    return answer;
}

// The name cannot be followed from its part i on: path leads to where it
// stopped, and the rest keeps its own spelling.
DosTarget fail_at(const DosName &n, size_t i, Buf &path, int err, DosTarget &answer)
{
    for (; i < n.count; i++) {
        if (!path_add(path, n.parts[i].name, n.parts[i].len)) {
            err = ENOMEM;
            break;
        }
    }
    answer.error = err;
    return answer_at(path, answer);
}

// The spellings of p in f, the folder at path; the answer says so when the
// folder could not be listed.
int look_up(Folder &f, Buf &path, const Part &p, DosTarget &answer)
{
    int err = find_spellings(f, path, p, spellings);
    if (err || !spellings.list_error)
        return err;
    const char *folder = host(path);
    if (!buf_set(refusal, folder, strlen(folder)))
        return ENOMEM;
    answer.list_error = spellings.list_error;
    answer.list_folder = refusal.p;
    return 0;
}

// Finds a part in f by the first of its spellings that is there (its long
// one, then its 8.3 form); *p is the spelling that the spellings are of,
// the long one when none is there.
int find_part(Folder &f, Buf &path, const DosPart &d, Part *p, DosTarget &answer)
{
    DosSpelling tries[2];
    unsigned count = dos_spellings(d, tries);
    for (unsigned i = 0; i < count; i++) {
        Part tried = {tries[i].name, tries[i].len, d.folder};
        if (int err = look_up(f, path, tried, answer))
            return err;
        if (i == 0 || spellings.count)
            *p = tried;
        if (spellings.count)
            break;
    }
    return 0;
}

// The first of the spellings that is a folder, entered from parent at
// path: path then leads to it.  Null with *err when none is.
Folder *enter(const Folder &parent, Buf &path, const Part &p, int *err)
{
    size_t mark = path.len;
    bool no_folder = false;
    for (size_t i = 0; i < spellings.count; i++) {
        const Cand &c = spellings.cands[i];
        if (c.type != DT_DIR && c.type != DT_LNK && c.type != DT_UNKNOWN) {
            no_folder = true;
            continue;
        }
        buf_cut(path, mark);
        if (!path_add(path, c.name, p.len)) {
            *err = ENOMEM;
            return nullptr;
        }
        if (Folder *child = folder_index.child(parent, c.entry))
            return child;
        int e = 0;
        if (Folder *child = folder_index.reach(host(path), &e)) {
            folder_index.remember_child(parent, c.entry, child);
            return child;
        }
        if (e != ENOTDIR && e != ENOENT) {
            *err = e;
            return nullptr;
        }
        no_folder |= e == ENOTDIR;
    }
    buf_cut(path, mark);
    *err = no_folder ? ENOTDIR : ENOENT;
    return nullptr;
}

// The name's last part, found in f, the folder at path, from base, whose
// path takes the first from bytes: path then leads to it.
DosTarget found(size_t base, const DosName &n, Folder &f, Buf &path, size_t from, const Part &p,
                DosTarget &answer)
{
    if (f.kept == LISTING)
        keep_quick(base, n, path, from, f);
    answer.exists = spellings.count > 0;
    if (!path_add(path, answer.exists ? spellings.cands[0].name : p.name, p.len))
        answer.error = ENOMEM;
    if (answer.exists)
        answer.type = spellings.cands[0].type;
    return answer_at(path, answer);
}

// Follows the parsed name n part by part from base: the drive's folder at
// route, or the root or current directory at path.
DosTarget walk(const DosName &n, size_t base, const Buf *route, Buf &path, DosTarget &answer)
{
    int err = 0;
    Folder *f = start_folder(base, route, path, answer, &err);
    if (!f)
        return fail_at(n, 0, path, err, answer);
    size_t from = path.len;
    for (size_t i = 0; i < n.count; i++) {
        const DosPart &d = n.parts[i];
        if (d.up) {
            if (!path_add(path, "..", 2))
                return fail_at(n, i + 1, path, ENOMEM, answer);
            if (!(f = folder_index.reach(host(path), &err)))
                return fail_at(n, i + 1, path, err, answer);
            continue;
        }
        Part p;
        if ((err = find_part(*f, path, d, &p, answer)))
            return fail_at(n, i, path, err, answer);
        folder_index.answered_from(f);
        if (!d.folder)
            return found(base, n, *f, path, from, p, answer);
        if (!(f = enter(*f, path, p, &err)))
            return fail_at(n, i, path, err, answer);
        answer.list_error = 0;
    }
    // The name is a folder itself.
    answer.exists = true;
    answer.type = DT_DIR;
    return answer_at(path, answer);
}

// A names file that is as it was at the latest check holds only names
// written before it, so the check still stands for the blocks read from it
// later.  Its size and times tell whether it is as it was, where its file
// system moves them with every change.
struct stat checked_input;
bool input_checked;
int input_times_tell = -1; // not yet asked

bool same_input(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

} // namespace

const Buf *drive_route(char drive)
{
    Base &b = bases[DRIVES + (drive - 'A')];
    if (b.named == folder_index.epoch())
        return &b.route;
    const char *mapped = getenv(drive_variable(drive).name);
    char letter[2] = {drive, 0};
    if (!mapped || !*mapped) {
        // The lower-case folder is looked for only where the upper is not.
        char lower[2] = {static_cast<char>(drive | 0x20), 0};
        bool upper = exists(letter);
        letter[0] = drive_folder_letter(drive, upper, !upper && exists(lower));
    }
    const char *r = mapped && *mapped ? mapped : letter;
    size_t n = strlen(r);
    if (!b.route.p || b.route.len != n || memcmp(b.route.p, r, n) != 0) {
        b.era = 0;
        if (!buf_set(b.route, r, n))
            return nullptr;
    }
    b.named = folder_index.epoch();
    return &b.route;
}

DosTarget find_dos_name(const char *name)
{
    DosTarget answer = begin_lookup();
    DosName parsed;
    int refused = parse_dos_name(name, &parsed);
    if (refused == DOS_FILE_NOT_FOUND || refused == DOS_PATH_NOT_FOUND) {
        answer.refused = refused;
        answer.path = name;
        return answer;
    }
    answer.drive = parsed.drive;
    size_t base = base_of(parsed);
    if (!buf_set(found_path, "/", base == ROOT)) {
        answer.error = ENOMEM;
        answer.path = name;
        return answer;
    }
    const Buf *route = base >= DRIVES ? drive_route(parsed.drive) : nullptr;
    DosTarget t = walk(parsed, base, route, found_path, answer);
    // A device or a wildcard is one only in a folder that is there.
    if (refused && !t.error && t.exists && t.type == DT_DIR) {
        t.refused = refused;
        t.path = name;
    }
    return t;
}

void dos_recheck(void) { folder_index.recheck(); }

void dos_input_read(int fd)
{
    struct stat st;
    bool file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (file && input_times_tell < 0)
        input_times_tell = times_tell(fd);
    file &= input_times_tell == 1;
    if (file && input_checked && same_input(st, checked_input))
        return;
    input_checked = file;
    checked_input = st;
    folder_index.recheck();
}

void dos_stale(void) { folder_index.latest_stale(); }

void dos_index_bound(size_t bytes) { folder_index.set_bound(bytes); }
