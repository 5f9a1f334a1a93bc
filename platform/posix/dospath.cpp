#include "dospath.h"

#include "../dosname.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

namespace {

// Timestamps may be this coarse (FAT keeps two seconds, ext3 one).
const long long RACY_NS = 2000000000LL;
// What stat(2) is asked for: what a folder is, and how it changes.
const unsigned STAT_MASK =
    STATX_TYPE | STATX_MODE | STATX_INO | STATX_MTIME | STATX_CTIME | STATX_BTIME;

// All memory here is plain malloc'd memory, and every failure to get it is
// an answer's ENOMEM; nothing throws.  held counts what the index holds,
// against DOS_INDEX_BYTES, each block as the allocator takes it.
size_t held;
bool give_back_unused();

size_t cost(size_t n) { return n ? (n + 8 + 15) & ~size_t(15) : 0; }

// realloc, which on failure gives back the folders not in use and tries
// once more.
void *resize(void *p, size_t n)
{
    void *q = realloc(p, n);
    if (!q && give_back_unused())
        q = realloc(p, n);
    return q;
}

// Room for need items of size bytes in items, which has room for *cap.
// Yields the items, moved perhaps, or null with the items as they were.
void *more(void *items, size_t *cap, size_t need, size_t size)
{
    if (need <= *cap)
        return items;
    size_t n = *cap ? *cap * 2 : 16;
    while (n < need)
        n *= 2;
    void *p = resize(items, n * size);
    if (p)
        *cap = n;
    return p;
}

// A string that only grows; p is null until it first holds something, and
// then always ends in a zero.
struct Buf {
    char *p;
    size_t len, cap;
};

// Room for n more bytes and the zero.
bool room(Buf &b, size_t n)
{
    if (b.len + n < b.cap)
        return true;
    size_t cap = b.cap ? b.cap : 64;
    while (cap <= b.len + n)
        cap *= 2;
    char *p = static_cast<char *>(resize(b.p, cap));
    if (!p)
        return false;
    b.p = p;
    b.cap = cap;
    return true;
}

bool put(Buf &b, const char *s, size_t n)
{
    if (!room(b, n))
        return false;
    if (n)
        memcpy(b.p + b.len, s, n);
    b.len += n;
    b.p[b.len] = 0;
    return true;
}

bool set(Buf &b, const char *s, size_t n)
{
    b.len = 0;
    return put(b, s, n);
}

void cut(Buf &b, size_t n)
{
    b.len = n;
    if (b.p)
        b.p[n] = 0;
}

const char *text(const Buf &b) { return b.p ? b.p : ""; }

// A host path as open(2) takes it: the empty path is the current directory.
const char *host(const Buf &path) { return path.len ? path.p : "."; }

// Adds a part to a host path, after a separator unless it ends in one.
bool add_part(Buf &path, const char *name, size_t n)
{
    if (path.len && path.p[path.len - 1] != '/' && !put(path, "/", 1))
        return false;
    return put(path, name, n);
}

// What the latest listing of a folder left it with.
enum Kept : uint8_t {
    NOTHING,
    LISTING, // a listing, to look parts up in
    AFRESH,  // too big for the bound, or no memory for it: read afresh for each part
};

struct Folder {
    Folder *next;          // in its bucket of the index
    Folder *newer, *older; // in the order of use
    dev_t dev;
    ino_t ino;
    // What tells the folder from one that takes its inode after it.
    statx_timestamp born;
    long generation;
    bool has_born, has_generation;
    Kept kept;
    bool young;                   // listed within RACY_NS of its latest change
    bool lasting;                 // its listing can be shown unchanged after more input
    bool stale;                   // an answer from its listing proved out of date
    statx_timestamp mtime, ctime; // when it was listed
    unsigned listed_in;           // the epoch of its listing
    unsigned long listed_by;      // the query that listed it
    unsigned checked_in;          // the latest epoch in which it was seen unchanged since
    unsigned long used;           // the latest query that used it
    // The listing: names, each entry as its type, its length, its spelling
    // and a zero; then a table to look entries up by their folded hash, a
    // power of two in size, each slot the hash in the high half and the
    // entry's offset in names plus one in the low, or 0.  A lookup costs the
    // slot and the name alone.
    char *names;
    size_t names_len, names_cap;
    uint64_t *slots;
    size_t mask;
};

// What a folder costs the bound besides its listing: its record, and the
// allocator's own share.
const size_t FOLDER_BYTES = cost(sizeof(Folder));

// The index: folders by identity, in buckets that double as folders come,
// memory allowing; and in the order of their use.
Folder **buckets;
unsigned bucket_bits;
size_t folders;
Folder *newest, *oldest;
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

size_t bucket(dev_t dev, ino_t ino)
{
    uint64_t h = (ino ^ static_cast<uint64_t>(dev) << 40) * 0x9e3779b97f4a7c15ULL;
    return static_cast<size_t>(h >> (64 - bucket_bits));
}

size_t listing_bytes(const Folder &f)
{
    return cost(f.names_cap) + (f.slots ? cost((f.mask + 1) * 8) : 0);
}

void drop_listing(Folder &f)
{
    held -= listing_bytes(f);
    free(f.names);
    free(f.slots);
    f.names = nullptr;
    f.slots = nullptr;
    f.names_len = f.names_cap = f.mask = 0;
    f.kept = NOTHING;
    links++;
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

void forget(Folder *f)
{
    drop_listing(*f);
    unlink_lru(f);
    for (Folder **at = &buckets[bucket(f->dev, f->ino)]; *at; at = &(*at)->next) {
        if (*at == f) {
            *at = f->next;
            break;
        }
    }
    free(f);
    folders--;
    held -= FOLDER_BYTES;
    evictions++;
}

// Drops the least recently used folders until the index holds at most
// limit bytes, but never one that the current query uses.  Yields whether
// any went.
bool make_room(size_t limit)
{
    bool any = false;
    while (held > limit && oldest && oldest->used != query) {
        forget(oldest);
        any = true;
    }
    return any;
}

bool give_back_unused() { return make_room(0); }

// Doubles the buckets; false when there are none and no memory for them.
bool grow_index()
{
    unsigned bits = buckets ? bucket_bits + 1 : 10;
    size_t n = size_t(1) << bits, was = buckets ? size_t(1) << bucket_bits : 0;
    Folder **fresh = static_cast<Folder **>(calloc(n, sizeof *fresh));
    if (!fresh)
        return buckets != nullptr;
    Folder **old = buckets;
    buckets = fresh;
    bucket_bits = bits;
    for (size_t i = 0; i < was; i++) {
        for (Folder *f = old[i], *next; f; f = next) {
            next = f->next;
            Folder *&b = buckets[bucket(f->dev, f->ino)];
            f->next = b;
            b = f;
        }
    }
    free(old);
    held += cost(n * sizeof *fresh) - cost(was * sizeof *fresh);
    return true;
}

Folder *find_folder(dev_t dev, ino_t ino)
{
    if (!buckets)
        return nullptr;
    for (Folder *f = buckets[bucket(dev, ino)]; f; f = f->next)
        if (f->ino == ino && f->dev == dev)
            return f;
    return nullptr;
}

Folder *new_folder(dev_t dev, ino_t ino)
{
    if ((!buckets || folders >= size_t(1) << bucket_bits) && !grow_index())
        return nullptr;
    Folder *f = static_cast<Folder *>(resize(nullptr, sizeof *f));
    if (!f)
        return nullptr;
    *f = Folder{};
    f->dev = dev;
    f->ino = ino;
    Folder *&b = buckets[bucket(dev, ino)];
    f->next = b;
    b = f;
    folders++;
    held += FOLDER_BYTES;
    return f;
}

bool same(const statx_timestamp &a, const statx_timestamp &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_born(const Folder &f, const struct statx &st)
{
    bool has = st.stx_mask & STATX_BTIME;
    return has == f.has_born && (!has || same(f.born, st.stx_btime));
}

// The folder is known afresh: another one has taken its device and inode.
void renew(Folder &f, const struct statx &st)
{
    drop_listing(f);
    f.has_born = st.stx_mask & STATX_BTIME;
    f.born = st.stx_btime;
    f.has_generation = false;
}

// The generation of the folder at path, or -1.
long generation_of(const char *path)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    long g = 0;
    if (fd < 0)
        return -1;
    if (ioctl(fd, FS_IOC_GETVERSION, &g) != 0)
        g = -1;
    close(fd);
    return g;
}

// A listing stands while its folder is seen unchanged; one whose folder
// was seen to change is dropped.  Where no birth time tells a folder that
// took another's inode, its generation does, before a listing from earlier
// input answers.
void check(Folder &f, const struct statx &st, const char *path)
{
    if (!same(f.mtime, st.stx_mtime) || !same(f.ctime, st.stx_ctime))
        drop_listing(f);
    else if (f.checked_in == epoch)
        return;
    else if (f.lasting && !f.has_born && f.has_generation && generation_of(path) != f.generation)
        renew(f, st);
    else
        f.checked_in = epoch;
}

// The folder at path, as statx showed it, in the index.  Null when memory
// ran out.
Folder *record(const struct statx &st, const char *path)
{
    dev_t dev = makedev(st.stx_dev_major, st.stx_dev_minor);
    Folder *f = find_folder(dev, st.stx_ino);
    if (!f) {
        if (!(f = new_folder(dev, st.stx_ino)))
            return nullptr;
        renew(*f, st);
    } else if (!same_born(*f, st)) {
        renew(*f, st);
    } else if (f->kept) {
        check(*f, st, path);
    }
    touch(f);
    make_room(DOS_INDEX_BYTES);
    return f;
}

// The folder at path, as stat sees it now; null with *err when there is none.
Folder *reach(const Buf &path, int *err)
{
    struct statx st;
    if (statx(AT_FDCWD, host(path), 0, STAT_MASK, &st) != 0) {
        *err = errno;
        return nullptr;
    }
    if (!S_ISDIR(st.stx_mode)) {
        *err = ENOTDIR;
        return nullptr;
    }
    Folder *f = record(st, host(path));
    if (!f)
        *err = ENOMEM;
    return f;
}

// A listing answers for the input read before it was taken, and for later
// input only when its folder was seen unchanged since, and that can tell.
bool answers(const Folder &f)
{
    return !f.stale && (f.listed_in == epoch || (f.lasting && f.checked_in == epoch));
}

// Large, so that a big folder is listed in few calls.
alignas(8) char dents[1 << 17];

bool dot_or_dotdot(const char *n) { return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2])); }

// The entries of an open folder, one at a time.
struct Entries {
    int fd;
    long n, at;
};

// The next entry but "." and "..", or null at the end or, with *err, on
// an error.
const dirent64 *next_entry(Entries &e, int *err)
{
    for (;;) {
        if (e.at >= e.n) {
            e.n = getdents64(e.fd, dents, sizeof dents);
            e.at = 0;
            if (e.n <= 0) {
                if (e.n < 0)
                    *err = errno;
                return nullptr;
            }
        }
        const dirent64 *d = reinterpret_cast<const dirent64 *>(dents + e.at);
        e.at += d->d_reclen;
        if (!dot_or_dotdot(d->d_name))
            return d;
    }
}

// Opens the folder at path for listing, if it still is f.  Yields the
// descriptor, or -1 with *err.
int open_listing(const Folder &f, const Buf &path, struct statx *st, int *err)
{
    int fd = open(host(path), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    if (statx(fd, "", AT_EMPTY_PATH, STAT_MASK, st) != 0 ||
        makedev(st->stx_dev_major, st->stx_dev_minor) != f.dev || st->stx_ino != f.ino ||
        !same_born(f, *st)) {
        *err = ESTALE;
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the open folder's file system moves a folder's times with every
// change to its entries, so that times that stayed prove a listing whole.
bool times_tell(int fd)
{
    struct statfs s;
    if (fstatfs(fd, &s) != 0)
        return false;
    switch (static_cast<uint32_t>(s.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC: return true;
    default: return false;
    }
}

// Whether a listing now may miss a change that leaves the folder's times
// as they are, as timestamps may be coarse.
bool too_soon(const struct statx &st)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long m = st.stx_mtime.tv_sec * 1000000000LL + st.stx_mtime.tv_nsec;
    long long c = st.stx_ctime.tv_sec * 1000000000LL + st.stx_ctime.tv_nsec;
    return now.tv_sec * 1000000000LL + now.tv_nsec - (m > c ? m : c) < RACY_NS;
}

// Room in f's names for n more bytes, within the bound: the rest of the
// index gives way first, as far as the current query does not use it.  The
// first room taken is what its names took before, when that is more.
int grow_names(Folder &f, size_t n, size_t hint)
{
    size_t need = f.names_len + n;
    size_t cap = f.names_cap ? f.names_cap * 2 : hint;
    if (cap < need)
        cap = need;
    size_t mine = cost(f.names_cap);
    make_room(DOS_INDEX_BYTES > cost(cap) ? DOS_INDEX_BYTES - cost(cap) + mine : mine);
    size_t others = held - mine;
    if (others + cost(cap) > DOS_INDEX_BYTES)
        cap = others + 32 < DOS_INDEX_BYTES ? DOS_INDEX_BYTES - others - 32 : 0;
    if (cap < need)
        return E2BIG;
    char *p = static_cast<char *>(resize(f.names, cap));
    if (!p)
        return ENOMEM;
    held += cost(cap) - mine;
    f.names = p;
    f.names_cap = cap;
    return 0;
}

// Reads the entries of the open folder fd into f's names, making room for
// each batch of them at once.  hint is what its names took before.
int read_names(Folder &f, int fd, size_t hint, size_t *count)
{
    for (;;) {
        long n = getdents64(fd, dents, sizeof dents);
        if (n <= 0)
            return n < 0 ? errno : 0;
        size_t bytes = 0;
        for (long at = 0; at < n; at += reinterpret_cast<const dirent64 *>(dents + at)->d_reclen)
            bytes += strlen(reinterpret_cast<const dirent64 *>(dents + at)->d_name) + 3;
        if (f.names_len + bytes > f.names_cap)
            if (int err = grow_names(f, bytes, hint))
                return err;
        for (long at = 0; at < n;) {
            const dirent64 *d = reinterpret_cast<const dirent64 *>(dents + at);
            at += d->d_reclen;
            size_t len = strlen(d->d_name);
            if (dot_or_dotdot(d->d_name) || len > 255) // no Linux file system makes a longer one
                continue;
            char *p = f.names + f.names_len;
            p[0] = static_cast<char>(d->d_type);
            p[1] = static_cast<char>(len);
            memcpy(p + 2, d->d_name, len + 1);
            f.names_len += len + 3;
            ++*count;
        }
    }
}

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

// Gives back the room that f's names kept beyond their end, then fills its
// table for the count entries in them.
int index_names(Folder &f, size_t count)
{
    if (f.names_len && f.names_len < f.names_cap) {
        if (char *p = static_cast<char *>(realloc(f.names, f.names_len))) {
            held -= cost(f.names_cap) - cost(f.names_len);
            f.names = p;
            f.names_cap = f.names_len;
        }
    }
    size_t size = 8;
    while (size < 2 * count)
        size *= 2;
    size_t bytes = size * 8;
    held += cost(bytes);
    make_room(DOS_INDEX_BYTES);
    uint64_t *slots =
        held > DOS_INDEX_BYTES ? nullptr : static_cast<uint64_t *>(resize(nullptr, bytes));
    if (!slots) {
        int err = held > DOS_INDEX_BYTES ? E2BIG : ENOMEM;
        held -= cost(bytes);
        return err;
    }
    memset(slots, 0, bytes);
    f.slots = slots;
    f.mask = size - 1;
    for (size_t at = 0; at < f.names_len; at += 3 + static_cast<uint8_t>(f.names[at + 1])) {
        uint32_t h = fold_hash(f.names + at + 2, static_cast<uint8_t>(f.names[at + 1]));
        size_t s = h & f.mask;
        while (f.slots[s])
            s = (s + 1) & f.mask;
        f.slots[s] = static_cast<uint64_t>(h) << 32 | (at + 1);
    }
    return 0;
}

// Lists the folder at path into f.  Yields 0 or an errno; a listing that
// fails is not kept.  E2BIG says that f holds more than the bound, ENOMEM
// that memory ran out: either leaves f to be read afresh, for as long as
// a listing would have answered (ENOMEM: for the latest input only).
int list(Folder &f, const Buf &path)
{
    size_t hint = f.names_len;
    drop_listing(f);
    f.stale = false;
    struct statx st;
    int err = 0;
    int fd = open_listing(f, path, &st, &err);
    if (fd < 0)
        return err;
    if (!f.has_born) {
        long g = 0;
        f.has_generation = ioctl(fd, FS_IOC_GETVERSION, &g) == 0;
        f.generation = g;
    }
    f.mtime = st.stx_mtime;
    f.ctime = st.stx_ctime;
    f.listed_in = f.checked_in = epoch;
    f.listed_by = query;
    f.young = too_soon(st);
    f.lasting = times_tell(fd) && !f.young;
    size_t count = 0;
    err = read_names(f, fd, hint, &count);
    close(fd);
    if (!err)
        err = index_names(f, count);
    if (err) {
        drop_listing(f);
        if (err == E2BIG || err == ENOMEM)
            f.kept = AFRESH;
        f.lasting &= err == E2BIG;
        return err;
    }
    f.kept = LISTING;
    return 0;
}

// A spelling of a part of a name, long or cut to 8.3; it points into the
// parsed name.
struct Part {
    const char *name;
    size_t len;
    bool folder; // more follows: it matches folders only
};

// The name being looked up, as the shared name layer reads it.
DosName parsed;

// A spelling of the part being looked up; its length is the part's.
struct Cand {
    const char *name;
    uint8_t type;
    long entry; // its offset in the listing, or -1
};
Cand *cands;
size_t ncands, cands_cap;

Buf route;      // the host path of the folder being looked in
Buf as_spelled; // the folder of the name being looked up in full, as spelled
Buf scanned;    // spellings found by a scan
Buf refusal;    // the folder whose listing was refused
DosTarget answer;

bool add_cand(const char *name, uint8_t type, long entry)
{
    void *p = more(cands, &cands_cap, ncands + 1, sizeof *cands);
    if (!p)
        return false;
    cands = static_cast<Cand *>(p);
    cands[ncands++] = {name, type, entry};
    return true;
}

// For a folder read afresh: the spellings of part in it.
int scan(const Folder &f, const char *part, size_t n)
{
    struct statx st;
    int err = 0;
    int fd = open_listing(f, route, &st, &err);
    if (fd < 0)
        return err;
    cut(scanned, 0);
    Entries e = {fd, 0, 0};
    while (const dirent64 *d = next_entry(e, &err)) {
        if (strlen(d->d_name) == n && same_folded(d->d_name, part, n)) {
            char type = static_cast<char>(d->d_type);
            if (!put(scanned, &type, 1) || !put(scanned, d->d_name, n)) {
                err = ENOMEM;
                break;
            }
        }
    }
    close(fd);
    for (size_t at = 0; !err && at < scanned.len; at += 1 + n)
        if (!add_cand(scanned.p + at + 1, static_cast<uint8_t>(scanned.p[at]), -1))
            err = ENOMEM;
    return err;
}

bool from_listing(const Folder &f, const char *part, size_t n)
{
    uint32_t h = fold_hash(part, n);
    for (size_t s = h & f.mask; f.slots[s]; s = (s + 1) & f.mask) {
        if (f.slots[s] >> 32 != h)
            continue;
        long at = static_cast<long>(static_cast<uint32_t>(f.slots[s]) - 1);
        const char *e = f.names + at;
        if (static_cast<uint8_t>(e[1]) == n && same_folded(e + 2, part, n) &&
            !add_cand(e + 2, static_cast<uint8_t>(e[0]), at))
            return false;
    }
    return true;
}

bool is_exact(const Cand &c, const char *part, size_t n) { return memcmp(c.name, part, n) == 0; }

bool better(const Cand &a, const Cand &b, const char *part, size_t n)
{
    bool ea = is_exact(a, part, n), eb = is_exact(b, part, n);
    if (ea != eb)
        return ea;
    return memcmp(a.name, b.name, n) < 0;
}

// The exact spelling first, then byte-wise order.  There are seldom more
// than one or two.
void order(const char *part, size_t n)
{
    for (size_t i = 1; i < ncands; i++) {
        for (size_t k = i; k > 0 && better(cands[k], cands[k - 1], part, n); k--) {
            Cand c = cands[k];
            cands[k] = cands[k - 1];
            cands[k - 1] = c;
        }
    }
}

unsigned char type_of(mode_t mode)
{
    return S_ISREG(mode) ? DT_REG : S_ISDIR(mode) ? DT_DIR : S_ISLNK(mode) ? DT_LNK : DT_UNKNOWN;
}

// Asks for the exact spelling itself, for when no listing can say.
int look_up_directly(const Part &p)
{
    size_t mark = route.len;
    if (!add_part(route, p.name, p.len)) {
        cut(route, mark);
        return ENOMEM;
    }
    struct stat st;
    int r = lstat(route.p, &st);
    int err = errno;
    cut(route, mark);
    if (r != 0)
        return err == ENOENT ? 0 : err;
    return add_cand(p.name, type_of(st.st_mode), -1) ? 0 : ENOMEM;
}

// Puts the exact spelling first when it is there after all.
int exact_first(const Part &p)
{
    size_t was = ncands;
    if (int err = look_up_directly(p))
        return err;
    if (ncands > was) {
        Cand exact = cands[was];
        memmove(cands + 1, cands, was * sizeof *cands);
        cands[0] = exact;
    }
    return 0;
}

// For a folder read afresh: the exact spelling when it serves, else every
// spelling, read from the folder now.
int find_afresh(const Folder &f, const Part &p)
{
    if (int err = look_up_directly(p))
        return err;
    if (ncands && (!p.folder || cands[0].type == DT_DIR))
        return 0;
    ncands = 0;
    if (int err = scan(f, p.name, p.len))
        return err;
    order(p.name, p.len);
    return 0;
}

// The folder may not be listed: only the exact spelling can be found, and
// the answer says why no other can.
int refused(int why, const Part &p)
{
    if (int err = look_up_directly(p))
        return err;
    const char *folder = host(route);
    if (!set(refusal, folder, strlen(folder)))
        return ENOMEM;
    answer.list_error = why;
    answer.list_folder = refusal.p;
    return 0;
}

// Fills cands with the spellings of part in f, the folder at route, best
// first.  Yields 0 or an errno.
int find_in(Folder &f, const Part &p)
{
    ncands = 0;
    if (!f.kept || !answers(f)) {
        int err = list(f, route);
        if (err == EACCES || err == EPERM)
            return refused(err, p);
        if (err && err != E2BIG && err != ENOMEM)
            return err;
    }
    if (f.kept == AFRESH)
        return find_afresh(f, p);
    if (!from_listing(f, p.name, p.len))
        return ENOMEM;
    order(p.name, p.len);
    if (!f.young || (ncands && is_exact(cands[0], p.name, p.len)))
        return 0;
    // A young listing may miss what changed in the tick it was taken: a miss
    // is confirmed by a fresh listing, another spelling by the exact one's
    // absence.
    if (!ncands && f.listed_by != query) {
        f.stale = true;
        return find_in(f, p);
    }
    return exact_first(p);
}

// Finds a part in f, in its long spelling, or else in its 8.3 form as DOS
// cuts it; *p is the spelling that cands hold, the long one when neither is
// there.
int find_part(Folder &f, const DosPart &d, Part *p)
{
    *p = {d.name, d.len, d.folder};
    int err = find_in(f, *p);
    if (err || ncands || !d.short_len)
        return err;
    Part cut_to_8_3 = {d.short_name, d.short_len, d.folder};
    if (!(err = find_in(f, cut_to_8_3)) && ncands)
        *p = cut_to_8_3;
    return err;
}

size_t link_slot(const Folder *parent, long entry)
{
    return (reinterpret_cast<uintptr_t>(parent) / sizeof(Folder) * 31 + entry) % LINKS;
}

// The first of cands that is a folder, entered: route then leads to it.
// Null with *err when none is.
Folder *enter(const Folder &parent, const Part &p, int *err)
{
    size_t mark = route.len;
    bool no_folder = false;
    for (size_t i = 0; i < ncands; i++) {
        const Cand &c = cands[i];
        if (c.type != DT_DIR && c.type != DT_LNK && c.type != DT_UNKNOWN) {
            no_folder = true;
            continue;
        }
        cut(route, mark);
        if (!add_part(route, c.name, p.len)) {
            *err = ENOMEM;
            return nullptr;
        }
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
    cut(route, mark);
    *err = no_folder ? ENOTDIR : ENOENT;
    return nullptr;
}

// A drive's folder, the root or the current directory, trusted while gen
// is links.
struct Base {
    Buf route;
    unsigned gen;
    unsigned named; // the epoch in which route was found
    Folder *folder;
};
Base bases[28]; // the current directory, the root, drives A to Z

// The index of bases for the folder that the parsed name starts from.
size_t base_of(const DosName &n) { return n.drive ? 2 + (n.drive - 'A') : n.rooted ? 1 : 0; }

bool exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// The host folder of a drive: DOS_DRIVE_X, else X or x in the current
// directory.  False when memory ran out.
bool drive_route(Base &b, char drive)
{
    if (b.named == epoch)
        return true;
    char var[] = "DOS_DRIVE_X";
    var[10] = drive;
    const char *mapped = getenv(var);
    char upper[2] = {drive, 0}, lower[2] = {static_cast<char>(drive - 'A' + 'a'), 0};
    const char *r = mapped && *mapped ? mapped : !exists(upper) && exists(lower) ? lower : upper;
    size_t n = strlen(r);
    if (!b.route.p || b.route.len != n || memcmp(b.route.p, r, n) != 0) {
        b.gen = 0;
        if (!set(b.route, r, n))
            return false;
    }
    b.named = epoch;
    return true;
}

// The folder the name starts from, checked; route leads to it.
Folder *start_folder(size_t base, int *err)
{
    Base &b = bases[base];
    if (base >= 2) {
        if (!drive_route(b, answer.drive) || !set(route, b.route.p, b.route.len)) {
            *err = ENOMEM;
            return nullptr;
        }
        answer.drive_folder = text(b.route);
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
    for (; i < parsed.count; i++) {
        if (!add_part(route, parsed.parts[i].name, parsed.parts[i].len)) {
            err = ENOMEM;
            break;
        }
    }
    answer.error = err;
    return finish();
}

// Where the folder of a name, as spelled, led within an epoch: so that each
// further name in it is looked up in memory, with no system call.  Both
// paths are kept as they go on from the folder the name starts from.
enum { QUICK_TEXT = 64 };
struct Quick {
    Folder *folder;
    unsigned epoch, evicted;
    uint8_t base, key_len, route_len;
    char text[QUICK_TEXT]; // the folder's path as spelled, then as found
};
// In sets of WAYS, so that folders whose keys meet in a set do not take
// turns to push each other out.
enum { QUICKS = 4096, WAYS = 4 };
Quick quicks[QUICKS];

bool is_for(const Quick &q, size_t base, const char *key, size_t n)
{
    return q.folder && q.base == base && q.key_len == n && memcmp(q.text, key, n) == 0;
}

// The quick answer kept for a folder, or else the one to give way to it:
// an empty one, or the one checked longest ago.
Quick &quick_at(size_t base, const char *key, size_t n)
{
    uint32_t h = 2166136261u ^ static_cast<uint32_t>(base);
    for (size_t i = 0; i < n; i++)
        h = (h ^ static_cast<unsigned char>(key[i])) * 16777619u;
    Quick *set = &quicks[h % (QUICKS / WAYS) * WAYS], *victim = set;
    for (int i = 0; i < WAYS; i++) {
        if (is_for(set[i], base, key, n))
            return set[i];
        if (!set[i].folder || (victim->folder && set[i].epoch < victim->epoch))
            victim = &set[i];
    }
    return *victim;
}

// The length of the route of the folder that names from base start in.
size_t base_length(size_t base) { return base >= 2 ? bases[base].route.len : base; }

// Keeps the quick answer for the parsed name's folder, f at route.
void keep_quick(size_t base, Folder &f)
{
    size_t from = base_length(base);
    if (!set(as_spelled, route.p, from))
        return;
    for (size_t i = 0; i + 1 < parsed.count; i++)
        if (!add_part(as_spelled, parsed.parts[i].name, parsed.parts[i].len))
            return;
    size_t kn = as_spelled.len - from, rn = route.len - from;
    if (kn + rn > QUICK_TEXT)
        return;
    Quick &q = quick_at(base, as_spelled.p + from, kn);
    memcpy(q.text, as_spelled.p + from, kn);
    memcpy(q.text + kn, route.p + from, rn);
    q.key_len = static_cast<uint8_t>(kn);
    q.route_len = static_cast<uint8_t>(rn);
    q.base = static_cast<uint8_t>(base);
    q.folder = &f;
    q.epoch = epoch;
    q.evicted = evictions;
}

// The quick answer holds while its folder's listing answers, until the
// next recheck.
bool holds(const Quick &q)
{
    if (q.epoch != epoch || q.evicted != evictions)
        return false;
    return q.folder->kept == LISTING && answers(*q.folder);
}

// Whether the folder as spelled was the folder as found.
bool spelled_as_found(const Quick &q)
{
    return q.key_len == q.route_len && memcmp(q.text, q.text + q.key_len, q.key_len) == 0;
}

// The name's last part, found in f: route leads to it.
DosTarget found(size_t base, Folder &f, const Part &p)
{
    if (f.kept == LISTING)
        keep_quick(base, f);
    answer.exists = ncands > 0;
    if (!add_part(route, answer.exists ? cands[0].name : p.name, p.len))
        answer.error = ENOMEM;
    if (answer.exists)
        answer.type = cands[0].type;
    return finish();
}

// What a byte is to a name spelled as on disk: a plain byte of a part, a
// separator, a dot, or one that only a full lookup can answer for (a byte
// DOS refuses, a wildcard, the end).
enum Spelling : uint8_t { PLAIN, SEPARATOR, DOT, OTHER };

struct SpellingTable {
    Spelling of[256];
    SpellingTable()
    {
        for (int c = 0; c < 256; c++)
            of[c] = c < 0x20 || c == 0x7F || strchr("\",:;<=>[]|*?", c) ? OTHER : PLAIN;
        of[static_cast<unsigned char>('\\')] = of[static_cast<unsigned char>('/')] = SEPARATOR;
        of[static_cast<unsigned char>('.')] = DOT;
    }
};
const SpellingTable spelling;

// Whether the part of n bytes at s is one of DOS's devices by its name
// before the first dot, which only a full lookup can answer for.
bool may_be_device(const char *s, size_t n)
{
    size_t base = 0;
    while (base < n && s[base] != '.')
        base++;
    if (base != 3 && base != 4)
        return false;
    char a = up(s[0]), b = up(s[1]), c = up(s[2]);
    if (base == 4)
        return s[3] >= '1' && s[3] <= '9' &&
               ((a == 'C' && b == 'O' && c == 'M') || (a == 'L' && b == 'P' && c == 'T'));
    return (a == 'C' && b == 'O' && c == 'N') || (a == 'P' && b == 'R' && c == 'N') ||
           (a == 'A' && b == 'U' && c == 'X') || (a == 'N' && b == 'U' && c == 'L');
}

// Appends name to route as spelled, for a name that DOS reads as it is, as
// the shared name layer would: no empty part, no part of dots alone or
// ending in a dot (which an empty extension does too), no byte that DOS
// refuses, no wildcard, no device, no separator at its end.  Sets *folder
// to the length of its folder's path in route and *at to where its last
// part begins; yields false for any other name.
bool spell(const char *name, size_t *folder, size_t *at)
{
    size_t was = route.len;
    if (!room(route, strlen(name) + 1))
        return false;
    char *begin = route.p, *p = begin + was;
    *folder = was;
    if (was && p[-1] != '/')
        *p++ = '/';
    char *part = p;
    for (;; name++) {
        unsigned char c = static_cast<unsigned char>(*name);
        Spelling kind = spelling.of[c];
        if (kind == PLAIN || kind == DOT) {
            *p++ = static_cast<char>(c);
            continue;
        }
        if (kind == OTHER && c)
            return false;
        size_t len = static_cast<size_t>(p - part);
        if (len == 0 || p[-1] == '.' || may_be_device(part, len))
            return false;
        if (!c)
            break;
        *folder = static_cast<size_t>(p - begin);
        *p++ = '/';
        part = p;
    }
    *at = static_cast<size_t>(part - begin);
    *p = 0;
    route.len = static_cast<size_t>(p - begin);
    return true;
}

// The index of bases for the folder that a name as spelled starts from;
// name moves past the drive or the separator that says so.
size_t spelled_base(const char *&name)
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
    size_t base = spelled_base(name);
    if (base >= 2) {
        if (!drive_route(bases[base], answer.drive) ||
            !set(route, bases[base].route.p, bases[base].route.len))
            return answer;
        name += *name == '\\' || *name == '/';
    } else if (!set(route, "/", base)) {
        return answer;
    }
    size_t from = route.len, folder = 0, at = 0;
    if (!spell(name, &folder, &at))
        return answer;
    const char *spelled = route.p + from;
    size_t n = folder - from;
    Quick &q = quick_at(base, spelled, n);
    if (!is_for(q, base, spelled, n) || (!holds(q) && spelled_as_found(q))) {
        answer.exists = true;
        return finish();
    }
    if (!holds(q))
        return answer;
    Folder &f = *q.folder;
    touch(&f);
    size_t len = route.len - at;
    ncands = 0;
    if (!from_listing(f, route.p + at, len) || !ncands)
        return answer;
    order(route.p + at, len);
    // A young listing cannot show that the exact spelling is absent.
    if (f.young && !is_exact(cands[0], route.p + at, len))
        return answer;
    cut(route, from);
    if (!put(route, q.text + q.key_len, q.route_len) || !add_part(route, cands[0].name, len))
        return answer;
    latest = &f;
    answer.exists = true;
    answer.type = cands[0].type;
    return finish();
}

DosTarget find_dos_name(const char *name)
{
    begin_query();
    if (int refused = parse_dos_name(name, &parsed)) {
        answer.refused = refused;
        answer.path = name;
        return answer;
    }
    size_t base = base_of(parsed);
    answer.drive = parsed.drive;
    if (!set(route, "/", base == 1)) {
        answer.error = ENOMEM;
        answer.path = name;
        return answer;
    }
    int err = 0;
    Folder *f = start_folder(base, &err);
    if (!f)
        return fail_at(0, err == ENOTDIR ? ENOENT : err);
    for (size_t i = 0; i < parsed.count; i++) {
        const DosPart &d = parsed.parts[i];
        if (d.up) {
            if (!add_part(route, "..", 2))
                return fail_at(i + 1, ENOMEM);
            if (!(f = reach(route, &err)))
                return fail_at(i + 1, err);
            continue;
        }
        Part p;
        if ((err = find_part(*f, d, &p)))
            return fail_at(i, err);
        latest = f;
        if (!d.folder)
            return found(base, *f, p);
        if (!(f = enter(*f, p, &err)))
            return fail_at(i, err);
        answer.list_error = 0;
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
        latest->stale = true;
}
