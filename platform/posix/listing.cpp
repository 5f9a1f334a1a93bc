// The listings of the folder index: a folder's entries read into a table
// that finds a spelling ignoring ASCII case, a folder too big for it read
// afresh instead, and the rule for a listing taken so soon after its
// folder changed that it may have missed a change; see folders.h.
#include "folders.h"

#include "dospath.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

namespace {

// Timestamps may be this coarse (FAT keeps two seconds, ext3 one).
const long long RACY_NS = 2000000000LL;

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

// Names are hashed and compared eight bytes at a time, each byte folded to
// upper case ASCII: the bytes of a word, the first at the lowest, and
// zeros beyond the end of the name.
uint64_t word(const char *s, size_t n)
{
    uint64_t w = 0;
    if (n >= 8) {
        memcpy(&w, s, 8);
        return w;
    }
    for (size_t i = 0; i < n; i++)
        w |= static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << 8 * i;
    return w;
}

// The word with each of its bytes from 'a' to 'z' in upper case: a byte
// below 0x80 gains its top bit from + 0x1F when it is 'a' or above, and
// from + 0x05 when it is above 'z'.
uint64_t upper(uint64_t w)
{
    const uint64_t ones = 0x0101010101010101ULL, tops = 0x80 * ones;
    uint64_t low = w & ~tops;
    uint64_t letters = (low + 0x1F * ones) & ~(low + 0x05 * ones) & ~w & tops;
    return w - (letters >> 2);
}

uint32_t fold_hash(const char *s, size_t n)
{
    uint64_t h = n * 0x9E3779B97F4A7C15ULL;
    for (;; s += 8, n -= 8) {
        h = (h ^ upper(word(s, n))) * 0xFF51AFD7ED558CCDULL;
        if (n <= 8)
            break;
    }
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ULL;
    return static_cast<uint32_t>(h ^ h >> 32);
}

// How the n bytes at a compare with those at b.
enum Match { DIFFERENT, FOLDED, EXACT };

Match compare(const char *a, const char *b, size_t n)
{
    Match m = EXACT;
    for (;; a += 8, b += 8, n -= 8) {
        uint64_t x = word(a, n), y = word(b, n);
        if (x != y) {
            if (upper(x) != upper(y))
                return DIFFERENT;
            m = FOLDED;
        }
        if (n <= 8)
            return m;
    }
}

bool same_folded(const char *a, const char *b, size_t n) { return compare(a, b, n) != DIFFERENT; }

bool add_cand(Spellings &out, const char *name, uint8_t type, long entry)
{
    void *p = more(out.cands, &out.cap, out.count + 1, sizeof *out.cands);
    if (!p)
        return false;
    out.cands = static_cast<Cand *>(p);
    out.cands[out.count++] = {name, type, entry};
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
void order(Spellings &out, const char *part, size_t n)
{
    Cand *cands = out.cands;
    for (size_t i = 1; i < out.count; i++) {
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

// Asks for the exact spelling of p in the folder at path itself, for when
// no listing can say.  path is as it was on return.
int look_up_directly(Buf &path, const Part &p, Spellings &out)
{
    size_t mark = path.len;
    if (!add_part(path, p.name, p.len)) {
        cut(path, mark);
        return ENOMEM;
    }
    struct stat st;
    int r = lstat(path.p, &st);
    int err = errno;
    cut(path, mark);
    if (r != 0)
        return err == ENOENT ? 0 : err;
    return add_cand(out, p.name, type_of(st.st_mode), -1) ? 0 : ENOMEM;
}

// Puts the exact spelling first when it is there after all.
int exact_first(Buf &path, const Part &p, Spellings &out)
{
    size_t was = out.count;
    if (int err = look_up_directly(path, p, out))
        return err;
    if (out.count > was) {
        Cand exact = out.cands[was];
        memmove(out.cands + 1, out.cands, was * sizeof *out.cands);
        out.cands[0] = exact;
    }
    return 0;
}

} // namespace

// Opens the folder at path for listing, if it still is f.  Yields the
// descriptor, or -1 with *err.
int FolderIndex::open_listing(const Folder &f, const char *path, struct statx *st, int *err)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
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

// Room in f's names for n more bytes, within the bound: the rest of the
// index gives way first, as far as the current lookup does not use it.  The
// first room taken is what its names took before, when that is more.
int FolderIndex::grow_names(Folder &f, size_t n, size_t hint)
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
int FolderIndex::read_names(Folder &f, int fd, size_t hint, size_t *count)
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

// Gives back the room that f's names kept beyond their end, then fills its
// table for the count entries in them.
int FolderIndex::index_names(Folder &f, size_t count)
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
int FolderIndex::list(Folder &f, const char *path)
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
    f.listed_in = f.checked_in = epoch_now;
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

// For a folder read afresh: the spellings of part in it.
int FolderIndex::scan(const Folder &f, const char *path, const char *part, size_t n, Spellings &out)
{
    struct statx st;
    int err = 0;
    int fd = open_listing(f, path, &st, &err);
    if (fd < 0)
        return err;
    Buf &scanned = out.scanned;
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
        if (!add_cand(out, scanned.p + at + 1, static_cast<uint8_t>(scanned.p[at]), -1))
            err = ENOMEM;
    return err;
}

bool FolderIndex::from_listing(const Folder &f, const char *part, size_t n, Spellings &out)
{
    uint32_t h = fold_hash(part, n);
    for (size_t s = h & f.mask; f.slots[s]; s = (s + 1) & f.mask) {
        if (f.slots[s] >> 32 != h)
            continue;
        long at = static_cast<long>(static_cast<uint32_t>(f.slots[s]) - 1);
        const char *e = f.names + at;
        if (static_cast<uint8_t>(e[1]) == n && same_folded(e + 2, part, n) &&
            !add_cand(out, e + 2, static_cast<uint8_t>(e[0]), at))
            return false;
    }
    return true;
}

const char *FolderIndex::best(const Listing &l, const char *part, size_t n, uint8_t *type)
{
    uint32_t h = fold_hash(part, n);
    const char *found = nullptr;
    for (size_t s = h & l.mask; l.slots[s]; s = (s + 1) & l.mask) {
        if (l.slots[s] >> 32 != h)
            continue;
        const char *e = l.names + (static_cast<uint32_t>(l.slots[s]) - 1);
        Match m = static_cast<uint8_t>(e[1]) == n ? compare(e + 2, part, n) : DIFFERENT;
        if (m == EXACT) {
            *type = static_cast<uint8_t>(e[0]);
            return e + 2;
        }
        if (m == FOLDED && (!found || memcmp(e + 2, found + 2, n) < 0))
            found = e;
    }
    // A young listing cannot show that the exact spelling is absent.
    if (!found || l.young)
        return nullptr;
    *type = static_cast<uint8_t>(found[0]);
    return found + 2;
}

// For a folder read afresh: the exact spelling when it serves, else every
// spelling, read from the folder now.
int FolderIndex::find_afresh(const Folder &f, Buf &path, const Part &p, Spellings &out)
{
    if (int err = look_up_directly(path, p, out))
        return err;
    if (out.count && (!p.folder || out.cands[0].type == DT_DIR))
        return 0;
    out.count = 0;
    if (int err = scan(f, host(path), p.name, p.len, out))
        return err;
    order(out, p.name, p.len);
    return 0;
}

int FolderIndex::find(Folder &f, Buf &path, const Part &p, Spellings &out)
{
    out.count = 0;
    out.list_error = 0;
    if (!f.kept || !answers(f)) {
        int err = list(f, host(path));
        // The folder may not be listed: only the exact spelling can be
        // found, and the answer says why no other can.
        if (err == EACCES || err == EPERM) {
            if (int e = look_up_directly(path, p, out))
                return e;
            out.list_error = err;
            return 0;
        }
        if (err && err != E2BIG && err != ENOMEM)
            return err;
    }
    if (f.kept == AFRESH)
        return find_afresh(f, path, p, out);
    if (!from_listing(f, p.name, p.len, out))
        return ENOMEM;
    order(out, p.name, p.len);
    if (!f.young || (out.count && is_exact(out.cands[0], p.name, p.len)))
        return 0;
    // A young listing may miss what changed in the tick it was taken: a miss
    // is confirmed by a fresh listing, another spelling by the exact one's
    // absence.
    if (!out.count && f.listed_by != query) {
        f.stale = true;
        return find(f, path, p, out);
    }
    return exact_first(path, p, out);
}
