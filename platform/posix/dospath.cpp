#include "dospath.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// What a kept folder costs the bound besides its entries.
const long RECORD = 8;
// A folder that keeps changing is listed again at once while it is small,
// else only once EARNED entries per answer since its latest listing pay
// for its size: so relisting takes a bounded share of the run.
const long SMALL = 256, EARNED = 4;
// Timestamps may be this coarse (FAT keeps two seconds).
const long long RACY_NS = 2000000000LL;

// Memory for a listing, given back when its folder goes.
struct Block {
    void *at = nullptr;

    Block() = default;
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    ~Block() { give_back(); }

    void *take(size_t n) { return at = malloc(n); }
    void give_back()
    {
        free(at);
        at = nullptr;
    }
};

struct Folder {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};               // as the latest stat saw them
    timespec listed_mtime{}, listed_ctime{}; // as they were when listed
    bool listed = false;
    bool racy = false;           // listed too soon after a change to show absence
    bool too_big = false;        // held more than the bound at its listed times
    unsigned long used = 0;      // the latest query that used it
    unsigned long listed_in = 0; // the query that listed it last
    long size = 0;               // entries at that listing
    size_t names_size = 0;       // bytes of names at that listing
    long count = 0;              // entries in the listing
    // The listing in one block: first the table to look entries up by
    // their folded hash, a power of two in size, each slot the hash in the
    // high half and the entry's offset in names plus one in the low, or 0;
    // then names, each entry as its type, its length, its spelling and a
    // zero.  A lookup costs the slot and the name alone.
    Block block;
    uint64_t *slots = nullptr;
    size_t mask = 0;
    const char *names = nullptr;
    Folder *newer = nullptr, *older = nullptr;
};

struct Id {
    dev_t dev;
    ino_t ino;
    bool operator==(const Id &o) const { return dev == o.dev && ino == o.ino; }
};

struct IdHash {
    size_t operator()(const Id &id) const { return id.ino * 0x9e3779b97f4a7c15ULL ^ id.dev; }
};

std::unordered_map<Id, Folder, IdHash> index;
Folder *newest, *oldest;
long held; // entries, plus RECORD for each folder
unsigned long query;
Folder *latest; // the folder that held the latest answer

// A folder reached from an entry of its parent, trusted while gen is links.
struct Link {
    const Folder *parent;
    long entry;
    unsigned gen;
    Folder *child;
};
enum { LINKS = 4096 };
Link memo[LINKS];
unsigned links = 1;     // moves on at each recheck, listing and eviction
unsigned epoch = 1;     // moves on at each recheck
unsigned evictions = 0; // folders dropped from the index so far

// Where the folder of a name, as spelled, led within an epoch: so that each
// further name in it is looked up in memory, with no system call.
struct Quick {
    std::string key;   // the host path of the name's folder as spelled
    std::string route; // the host path of that folder as found
    Folder *folder = nullptr;
    unsigned epoch = 0, evicted = 0;
};
// In sets of WAYS, so that folders whose keys meet in a set do not take
// turns to push each other out.
enum { QUICKS = 4096, WAYS = 4 };
Quick quicks[QUICKS];
std::string key; // of the name being looked up in full

// A drive's folder or the current directory, trusted while gen is links.
struct Base {
    std::string route;
    unsigned gen = 0;
    unsigned named = 0; // the epoch in which route was found
    Folder *folder = nullptr;
};
Base bases[28]; // the current directory, the root, drives A to Z

struct Part {
    std::string_view name;
    bool folder; // a separator follows it
};
std::vector<Part> parts;

// A spelling of the part being looked up; its length is the part's.
struct Cand {
    const char *name;
    uint8_t type;
    long entry; // its offset in the listing, or -1
};
std::vector<Cand> cands;
bool cands_trusted;  // an absence among cands is real
std::string scanned; // spellings found by a scan
std::string route;   // the host path of the folder being looked in
// The listing being read, before it moves into its folder's block.
std::string names_read;
DosTarget answer;

// Large, so that a big folder is listed in few calls.
alignas(8) char dents[1 << 17];

unsigned char up(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

uint32_t fold_hash(const char *s, size_t n)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; i++)
        h = (h ^ up(s[i])) * 16777619u;
    return h;
}

bool same_folded(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (up(a[i]) != up(b[i]))
            return false;
    return true;
}

bool same(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

long long ns(const timespec &t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

const char *host(const std::string &path) { return path.empty() ? "." : path.c_str(); }

void append(std::string &path, std::string_view name)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
}

void unlink_lru(Folder *f)
{
    (f->newer ? f->newer->older : newest) = f->older;
    (f->older ? f->older->newer : oldest) = f->newer;
    f->newer = f->older = nullptr;
}

void touch(Folder *f)
{
    f->used = query;
    if (newest == f)
        return;
    if (f->newer || f->older || oldest == f)
        unlink_lru(f);
    f->older = newest;
    (newest ? newest->newer : oldest) = f;
    newest = f;
}

void drop_listing(Folder &f)
{
    held -= f.count;
    f.count = 0;
    f.listed = false;
    f.block.give_back();
    f.slots = nullptr;
    f.names = nullptr;
    links++;
}

// Drops the least recently used folders until the bound holds, but never
// one that the current query uses.
void make_room()
{
    while (held > DOS_INDEX_ENTRIES && oldest && oldest->used != query) {
        Folder *f = oldest;
        drop_listing(*f);
        unlink_lru(f);
        held -= RECORD;
        evictions++;
        index.erase(Id{f->dev, f->ino});
    }
}

Folder *record(const struct stat &st)
{
    auto [it, fresh] = index.try_emplace(Id{st.st_dev, st.st_ino});
    Folder *f = &it->second;
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    f->mtime = st.st_mtim;
    f->ctime = st.st_ctim;
    touch(f);
    if (fresh) {
        held += RECORD;
        make_room();
    }
    return f;
}

// The folder at path, as stat sees it now; null with *err when there is none.
Folder *reach(const std::string &path, int *err)
{
    struct stat st;
    if (stat(host(path), &st) != 0) {
        *err = errno;
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) {
        *err = ENOTDIR;
        return nullptr;
    }
    return record(st);
}

bool dot_or_dotdot(const char *n) { return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2])); }

// Calls take(name, type) for each entry of the open folder fd.  Yields 0,
// an errno, or what take yields when that is not 0.
template <class Take> int each_entry(int fd, Take take)
{
    for (;;) {
        ssize_t n = getdents64(fd, dents, sizeof dents);
        if (n <= 0)
            return n < 0 ? errno : 0;
        for (ssize_t off = 0; off < n;) {
            const dirent64 *d = reinterpret_cast<const dirent64 *>(dents + off);
            off += d->d_reclen;
            if (dot_or_dotdot(d->d_name))
                continue;
            if (int r = take(d->d_name, d->d_type))
                return r;
        }
    }
}

// Opens the folder at path for listing, if it still is f.  Yields the
// descriptor, or -1 with *err.
int open_listing(const Folder &f, const std::string &path, struct stat *st, int *err)
{
    int fd = open(host(path), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    if (fstat(fd, st) != 0 || st->st_dev != f.dev || st->st_ino != f.ino) {
        *err = ESTALE;
        close(fd);
        return -1;
    }
    return fd;
}

bool listed_too_soon(const struct stat &st)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long changed = std::max(ns(st.st_mtim), ns(st.st_ctim));
    return ns(now) - changed < RACY_NS;
}

// Moves the listing from names_read into f's block and fills its table.
bool keep(Folder &f)
{
    size_t size = 8;
    while (size < 2 * static_cast<size_t>(f.count))
        size *= 2;
    char *p = static_cast<char *>(f.block.take(size * 8 + names_read.size()));
    if (!p)
        return false;
    f.slots = reinterpret_cast<uint64_t *>(p);
    f.mask = size - 1;
    memset(p, 0, size * 8);
    memcpy(p + size * 8, names_read.data(), names_read.size());
    f.names = p + size * 8;
    for (size_t at = 0; at < names_read.size(); at += 3 + static_cast<uint8_t>(f.names[at + 1])) {
        uint32_t h = fold_hash(f.names + at + 2, static_cast<uint8_t>(f.names[at + 1]));
        size_t s = h & f.mask;
        while (f.slots[s])
            s = (s + 1) & f.mask;
        f.slots[s] = static_cast<uint64_t>(h) << 32 | (at + 1);
    }
    return true;
}

// Lists the folder at path into f.  Yields 0 or an errno; a listing that
// fails is not kept, and E2BIG says that f holds more than the bound.
int list(Folder &f, const std::string &path)
{
    drop_listing(f);
    f.too_big = false;
    f.listed_in = query;
    struct stat st;
    int err = 0;
    int fd = open_listing(f, path, &st, &err);
    if (fd < 0)
        return err;
    f.racy = listed_too_soon(st);
    // A folder listed again is about as big as it was.
    names_read.clear();
    names_read.reserve(f.names_size);
    err = each_entry(fd, [&f](const char *name, unsigned char type) {
        if (f.count + RECORD >= DOS_INDEX_ENTRIES)
            return E2BIG;
        size_t len = strlen(name); // at most 255 on Linux
        names_read += static_cast<char>(type);
        names_read += static_cast<char>(len);
        names_read.append(name, len + 1);
        f.count++;
        if (++held % 4096 == 0)
            make_room();
        return 0;
    });
    close(fd);
    f.size = f.count;
    f.names_size = names_read.size();
    f.mtime = f.listed_mtime = st.st_mtim;
    f.ctime = f.listed_ctime = st.st_ctim;
    if (err) {
        drop_listing(f);
        f.too_big = err == E2BIG;
        return err;
    }
    bool kept = keep(f);
    // What a big folder took is given back, so that memory stays at the bound.
    if (names_read.capacity() > (1 << 20))
        std::string().swap(names_read);
    if (!kept) {
        drop_listing(f);
        return ENOMEM;
    }
    f.listed = true;
    make_room();
    return 0;
}

// For a folder too big to keep: the spellings of part in it, read afresh.
int scan(const Folder &f, std::string_view part)
{
    struct stat st;
    int err = 0;
    int fd = open_listing(f, route, &st, &err);
    if (fd < 0)
        return err;
    scanned.clear();
    err = each_entry(fd, [&](const char *name, unsigned char type) {
        if (strlen(name) == part.size() && same_folded(name, part.data(), part.size())) {
            scanned += static_cast<char>(type);
            scanned.append(name, part.size());
        }
        return 0;
    });
    close(fd);
    for (size_t at = 0; at < scanned.size(); at += 1 + part.size())
        cands.push_back({scanned.data() + at + 1, static_cast<uint8_t>(scanned[at]), -1});
    cands_trusted = !listed_too_soon(st);
    return err;
}

void from_listing(const Folder &f, std::string_view part)
{
    uint32_t h = fold_hash(part.data(), part.size());
    for (size_t s = h & f.mask; f.slots[s]; s = (s + 1) & f.mask) {
        if (f.slots[s] >> 32 != h)
            continue;
        long at = static_cast<long>(static_cast<uint32_t>(f.slots[s]) - 1);
        const char *e = f.names + at;
        if (static_cast<uint8_t>(e[1]) == part.size() &&
            same_folded(e + 2, part.data(), part.size()))
            cands.push_back({e + 2, static_cast<uint8_t>(e[0]), at});
    }
}

bool is_exact(const Cand &c, std::string_view part)
{
    return memcmp(c.name, part.data(), part.size()) == 0;
}

bool better(const Cand &a, const Cand &b, std::string_view part)
{
    bool ea = is_exact(a, part), eb = is_exact(b, part);
    if (ea != eb)
        return ea;
    return memcmp(a.name, b.name, part.size()) < 0;
}

// The exact spelling first, then byte-wise order.  There are seldom more
// than one or two.
void order(std::string_view part)
{
    for (size_t i = 1; i < cands.size(); i++)
        for (size_t k = i; k > 0 && better(cands[k], cands[k - 1], part); k--)
            std::swap(cands[k], cands[k - 1]);
}

unsigned char type_of(mode_t mode)
{
    return S_ISREG(mode) ? DT_REG : S_ISDIR(mode) ? DT_DIR : S_ISLNK(mode) ? DT_LNK : DT_UNKNOWN;
}

// Asks for the exact spelling itself, for when the listing cannot say.
int look_up_directly(std::string_view part)
{
    size_t mark = route.size();
    append(route, part);
    struct stat st;
    int r = lstat(route.c_str(), &st);
    int err = errno;
    route.resize(mark);
    if (r != 0)
        return err == ENOENT ? 0 : err;
    cands.insert(cands.begin(), {part.data(), type_of(st.st_mode), -1});
    return 0;
}

bool current(const Folder &f)
{
    return same(f.listed_mtime, f.mtime) && same(f.listed_ctime, f.ctime);
}

bool may_relist(const Folder &f)
{
    return f.size <= SMALL || static_cast<long>(query - f.listed_in) * EARNED >= f.size;
}

// A folder too big to keep is read afresh, unless the exact spelling is there.
int find_in_big(const Folder &f, std::string_view part)
{
    if (int err = look_up_directly(part))
        return err;
    return cands.empty() ? scan(f, part) : 0;
}

// Fills cands with the spellings of part in f, the folder at route, best
// first.  Yields 0 or an errno.
int find_in(Folder &f, std::string_view part)
{
    cands.clear();
    cands_trusted = false;
    bool big = f.too_big && current(f);
    if (!big && (!f.listed || (!current(f) && may_relist(f)))) {
        int err = list(f, route);
        big = err == E2BIG;
        if (err && err != E2BIG && err != EACCES)
            return err;
    }
    if (big)
        return find_in_big(f, part);
    if (f.listed) {
        from_listing(f, part);
        cands_trusted = current(f) && !f.racy;
    }
    order(part);
    if (cands_trusted || (!cands.empty() && is_exact(cands[0], part)))
        return 0;
    // The answer rests on an absence that the listing may not show.
    if (f.listed && f.listed_in != query && may_relist(f)) {
        int err = list(f, route);
        if (err && err != E2BIG && err != EACCES)
            return err;
        return find_in(f, part);
    }
    return look_up_directly(part);
}

size_t link_slot(const Folder *parent, long entry)
{
    return (reinterpret_cast<uintptr_t>(parent) / sizeof(Folder) * 31 + entry) % LINKS;
}

// The first of cands that is a folder, entered: route then leads to it.
// Null with *err when none is.
Folder *enter(const Folder &parent, std::string_view part, int *err)
{
    size_t mark = route.size();
    bool no_folder = false;
    for (const Cand &c : cands) {
        if (c.type != DT_DIR && c.type != DT_LNK && c.type != DT_UNKNOWN) {
            no_folder = true;
            continue;
        }
        route.resize(mark);
        append(route, std::string_view(c.name, part.size()));
        Link &l = memo[link_slot(&parent, c.entry)];
        if (c.entry >= 0 && l.gen == links && l.parent == &parent && l.entry == c.entry) {
            touch(l.child);
            return l.child;
        }
        int e = 0;
        if (Folder *child = reach(route, &e)) {
            if (c.entry >= 0)
                l = {&parent, c.entry, links, child};
            return child;
        }
        if (e != ENOTDIR && e != ENOENT) {
            *err = e;
            return nullptr;
        }
        no_folder |= e == ENOTDIR;
    }
    route.resize(mark);
    *err = no_folder ? ENOTDIR : ENOENT;
    return nullptr;
}

// Yields the index of bases for the folder that name starts from, and moves
// name past the drive or the separator that says so.
size_t base_of(const char *&name)
{
    char c = name[0] & ~0x20;
    if (c >= 'A' && c <= 'Z' && name[1] == ':') {
        answer.drive = c;
        name += 2;
        return 2 + (c - 'A');
    }
    if (name[0] == '\\' || name[0] == '/') {
        name++;
        return 1;
    }
    return 0;
}

// Splits a DOS name into parts, and makes route the host folder it starts
// from; yields the index of bases for that folder.
size_t parse(const char *name)
{
    size_t base = base_of(name);
    route.assign(base == 1, '/');
    parts.clear();
    for (const char *at = name; *at;) {
        const char *end = at;
        while (*end && *end != '\\' && *end != '/')
            end++;
        std::string_view part(at, static_cast<size_t>(end - at));
        bool folder = *end != 0;
        at = folder ? end + 1 : end;
        // DOS drops the dot of an empty extension.
        if (part.size() > 1 && part.back() == '.' && part.find('.') == part.size() - 1)
            part.remove_suffix(1);
        if (part.empty() || part == ".")
            continue;
        if (part != "..")
            parts.push_back({part, folder});
        else if (!parts.empty() && parts.back().name != "..")
            parts.pop_back();
        else if (base == 0)
            parts.push_back({part, true});
    }
    return base;
}

bool exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// The host folder of a drive: DOS_DRIVE_X, else X or x in the current directory.
void drive_route(Base &b, char drive)
{
    if (b.named == epoch)
        return;
    b.named = epoch;
    char var[] = "DOS_DRIVE_X";
    var[10] = drive;
    const char *mapped = getenv(var);
    if (!mapped)
        mapped = "";
    std::string was = b.route;
    b.route = *mapped ? mapped : std::string(1, drive);
    std::string lower(1, static_cast<char>(drive - 'A' + 'a'));
    if (!*mapped && !exists(b.route.c_str()) && exists(lower.c_str()))
        b.route = lower;
    if (b.route != was)
        b.gen = 0;
}

// The folder the name starts from, checked; route leads to it.
Folder *start_folder(size_t base, int *err)
{
    Base &b = bases[base];
    if (base >= 2) {
        drive_route(b, answer.drive);
        route = b.route;
        answer.drive_folder = b.route.c_str();
    }
    if (b.gen == links) {
        touch(b.folder);
        return b.folder;
    }
    b.folder = reach(route, err);
    b.gen = b.folder ? links : 0;
    return b.folder;
}

DosTarget finish()
{
    answer.path = host(route);
    return answer;
}

// The name cannot be followed from its part i on: route leads to where it
// stopped, and the rest keeps its own spelling.
DosTarget fail_at(size_t i, int err)
{
    for (; i < parts.size(); i++)
        append(route, parts[i].name);
    answer.error = err;
    return finish();
}

// The quick answer kept for folder, or else the one to give way to it:
// an empty one, or the one checked longest ago.
Quick &quick_at(std::string_view folder)
{
    uint32_t h = 2166136261u;
    for (char c : folder)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    Quick *set = &quicks[h % (QUICKS / WAYS) * WAYS], *victim = set;
    for (int i = 0; i < WAYS; i++) {
        if (set[i].folder && set[i].key == folder)
            return set[i];
        if (!set[i].folder || (victim->folder && set[i].epoch < victim->epoch))
            victim = &set[i];
    }
    return *victim;
}

// Makes key the host path of the parsed name's folder as spelled, which
// stands for the same folder until the next recheck, and yields where the
// quick answer for it is kept.
Quick &quick_for(size_t base)
{
    if (base >= 2) {
        drive_route(bases[base], answer.drive);
        key = bases[base].route;
    } else {
        key.assign(base, '/');
    }
    for (size_t i = 0; i + 1 < parts.size(); i++)
        append(key, parts[i].name);
    return quick_at(key);
}

// The quick answer holds while its folder's listing does, until the next
// recheck.
bool holds(const Quick &q)
{
    if (q.epoch != epoch || q.evicted != evictions)
        return false;
    const Folder &f = *q.folder;
    return f.listed && current(f) && !f.too_big;
}

// Appends name to route as spelled, for a name that DOS reads as it is:
// no empty part, no "." or "..", no empty extension, no separator at its
// end.  Sets *folder to the length of its folder's path in route and *at to
// where its last part begins; yields false for any other name.
bool spell(const char *name, size_t *folder, size_t *at)
{
    size_t was = route.size();
    route.resize(was + 1 + strlen(name));
    char *begin = &route[0], *p = begin + was;
    *folder = was;
    if (was && p[-1] != '/')
        *p++ = '/';
    char *part = p;
    int dots = 0;
    for (;; name++) {
        char c = *name;
        if (c && c != '\\' && c != '/') {
            *p++ = c;
            dots += c == '.';
            continue;
        }
        long len = p - part;
        if (len == 0 || (p[-1] == '.' && (dots == 1 || (len == 2 && dots == 2))))
            return false;
        if (!c)
            break;
        *folder = static_cast<size_t>(p - begin);
        *p++ = '/';
        part = p;
        dots = 0;
    }
    *at = static_cast<size_t>(part - begin);
    route.resize(static_cast<size_t>(p - begin));
    return true;
}

void begin_query()
{
    query++;
    latest = nullptr;
    answer = DosTarget{};
    answer.type = DT_UNKNOWN;
}

} // namespace

DosTarget quick_dos_name(const char *name)
{
    begin_query();
    size_t base = base_of(name);
    if (base >= 2) {
        drive_route(bases[base], answer.drive);
        route = bases[base].route;
        name += *name == '\\' || *name == '/';
    } else {
        route.clear();
        if (base == 1)
            route += '/';
    }
    size_t folder = 0, at = 0;
    if (!spell(name, &folder, &at))
        return answer;
    Quick &q = quick_at(std::string_view(route.data(), folder));
    if (!q.folder || q.key != std::string_view(route.data(), folder)) {
        answer.exists = true;
        return finish();
    }
    if (!holds(q))
        return answer;
    std::string_view last(route.data() + at, route.size() - at);
    Folder &f = *q.folder;
    cands.clear();
    from_listing(f, last);
    order(last);
    // Only a listing that shows absence may stand for a missing exact spelling.
    if (cands.empty() || (f.racy && !is_exact(cands[0], last)))
        return answer;
    touch(&f);
    latest = &f;
    route = q.route;
    append(route, std::string_view(cands[0].name, last.size()));
    answer.exists = true;
    answer.type = cands[0].type;
    return finish();
}

DosTarget find_dos_name(const char *name)
{
    begin_query();
    size_t base = parse(name);
    int err = 0;
    Folder *f = start_folder(base, &err);
    if (!f)
        return fail_at(0, err == ENOTDIR ? ENOENT : err);
    for (size_t i = 0; i < parts.size(); i++) {
        const Part &p = parts[i];
        if (p.name == "..") {
            append(route, "..");
            if (!(f = reach(route, &err)))
                return fail_at(i + 1, err);
            continue;
        }
        if ((err = find_in(*f, p.name)))
            return fail_at(i, err);
        latest = f;
        if (i + 1 == parts.size() && !p.folder && f->listed) {
            Quick &q = quick_for(base);
            q.key = key;
            q.route = route;
            q.folder = f;
            q.epoch = epoch;
            q.evicted = evictions;
        }
        if (i + 1 == parts.size() && !p.folder) {
            answer.exists = !cands.empty();
            append(route, answer.exists ? std::string_view(cands[0].name, p.name.size()) : p.name);
            if (answer.exists && cands_trusted)
                answer.type = cands[0].type;
            else if (answer.exists && cands[0].type == DT_LNK)
                answer.type = DT_LNK;
            return finish();
        }
        if (!(f = enter(*f, p.name, &err)))
            return fail_at(i, err);
    }
    // The name is a folder itself.
    answer.exists = true;
    answer.type = DT_DIR;
    return finish();
}

void dos_recheck(void)
{
    links++;
    epoch++;
}

void dos_stale(void)
{
    if (latest)
        latest->listed_mtime.tv_nsec = -1;
}
