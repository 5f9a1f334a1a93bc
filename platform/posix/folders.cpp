// The folder index: folders by identity, the order of their use, the bound
// on their memory, and when each is checked again; see folders.h.  The
// listings themselves are listing.cpp's, and the lookups in them spellings.cpp's.
#include "folders.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

FolderIndex folder_index;

const unsigned FolderIndex::STAT_MASK;

void *resize(void *p, size_t n)
{
    void *q = realloc(p, n);
    if (!q && folder_index.give_back_unused())
        q = realloc(p, n);
    return q;
}

namespace {

bool same(const statx_timestamp &a, const statx_timestamp &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The inode generation of the folder at path, or -1.
long inode_generation_of(const char *path)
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

} // namespace

// Timestamps may be this coarse (FAT keeps two seconds, ext3 one).
const long long RACY_NS = 2000000000LL;

// Whether a change now could leave a folder's times as they are, as
// timestamps may be coarse: when they lie within two seconds of the clock.
// Times further ahead (an archive's, from a machine whose clock ran fast)
// are not: a change would set them to now, so they show one.
bool FolderIndex::racy(const statx_timestamp &m, const statx_timestamp &c)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long mt = m.tv_sec * 1000000000LL + m.tv_nsec;
    long long ct = c.tv_sec * 1000000000LL + c.tv_nsec;
    long long ago = now.tv_sec * 1000000000LL + now.tv_nsec - (mt > ct ? mt : ct);
    return ago < RACY_NS && ago > -RACY_NS;
}

size_t FolderIndex::listing_bytes(const Folder &f)
{
    const Listing &l = f.listing;
    return cost(l.cap) + (l.slots ? cost((l.mask + 1) * 8) : 0);
}

bool FolderIndex::same_born(const Folder &f, const struct statx &st)
{
    bool has = st.stx_mask & STATX_BTIME;
    return has == f.has_born && (!has || same(f.born, st.stx_btime));
}

size_t FolderIndex::bucket(dev_t dev, ino_t ino) const
{
    uint64_t h = (ino ^ static_cast<uint64_t>(dev) << 40) * 0x9e3779b97f4a7c15ULL;
    return static_cast<size_t>(h >> (64 - bucket_bits));
}

// A listing that was kept ends the era, as the quick answers keep
// listings; a folder that goes ends it in forget().
void FolderIndex::drop_listing(Folder &f)
{
    if (f.kept == NOTHING && !f.listing.names && !f.listing.slots)
        return;
    held -= listing_bytes(f);
    free(f.listing.names);
    free(f.listing.slots);
    f.listing = Listing{};
    f.kept = NOTHING;
    era_now++;
}

void FolderIndex::unlink_lru(Folder *f)
{
    (f->newer ? f->newer->older : newest) = f->older;
    (f->older ? f->older->newer : oldest) = f->newer;
    f->newer = f->older = nullptr;
}

void FolderIndex::use(Folder *f)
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

void FolderIndex::forget(Folder *f)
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
    held -= cost(sizeof(Folder));
    dropped++;
    era_now++; // whatever a caller keeps of it goes with it
}

// Drops the least recently used folders until the index holds at most
// limit bytes, but never one that the current lookup uses.  Yields whether
// any went.
bool FolderIndex::make_room(size_t limit)
{
    bool any = false;
    while (held > limit && oldest && oldest->used != query) {
        forget(oldest);
        any = true;
    }
    return any;
}

// Doubles the buckets; false when there are none and no memory for them.
bool FolderIndex::grow_index()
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

Folder *FolderIndex::find_folder(dev_t dev, ino_t ino) const
{
    if (!buckets)
        return nullptr;
    for (Folder *f = buckets[bucket(dev, ino)]; f; f = f->next)
        if (f->ino == ino && f->dev == dev)
            return f;
    return nullptr;
}

Folder *FolderIndex::new_folder(dev_t dev, ino_t ino)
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
    held += cost(sizeof(Folder)); // its record, and the allocator's share
    return f;
}

// The folder is known afresh: another one has taken its device and inode.
void FolderIndex::renew(Folder &f, const struct statx &st)
{
    drop_listing(f);
    f.has_born = st.stx_mask & STATX_BTIME;
    f.born = st.stx_btime;
    f.has_inode_generation = false;
}

// A listing stands while its folder is seen unchanged; one whose folder
// was seen to change is dropped.  Times that lay ahead of the clock show a
// change only until the clock comes near them.  Where no birth time tells
// a folder that took another's inode, its inode generation does, before a
// listing from earlier input answers.
void FolderIndex::check(Folder &f, const struct statx &st, const char *path)
{
    if (!same(f.mtime, st.stx_mtime) || !same(f.ctime, st.stx_ctime))
        drop_listing(f);
    else if (f.checked_in == epoch_now)
        return;
    else if (f.lasting && racy(f.mtime, f.ctime))
        f.lasting = false;
    else if (f.lasting && !f.has_born && f.has_inode_generation &&
             inode_generation_of(path) != f.inode_generation)
        renew(f, st);
    else
        f.checked_in = epoch_now;
}

// The folder at path, as statx showed it, in the index.  Null when memory
// ran out.
Folder *FolderIndex::record(const struct statx &st, const char *path)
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
    use(f);
    make_room(bound);
    return f;
}

Folder *FolderIndex::reach(const char *path, int *err)
{
    struct statx st;
    if (statx(AT_FDCWD, path, 0, STAT_MASK, &st) != 0) {
        *err = errno;
        return nullptr;
    }
    if (!S_ISDIR(st.stx_mode)) {
        *err = ENOTDIR;
        return nullptr;
    }
    Folder *f = record(st, path);
    if (!f)
        *err = ENOMEM;
    return f;
}

// A listing answers for the input read before it was taken, and for later
// input only when its folder was seen unchanged since, and that can tell.
bool FolderIndex::answers(const Folder &f) const
{
    return !f.stale && (f.listed_in == epoch_now || (f.lasting && f.checked_in == epoch_now));
}

bool FolderIndex::answers_at_once(const Folder &f) const { return f.kept == LISTING && answers(f); }

size_t FolderIndex::link_slot(const Folder *parent, long entry)
{
    return (reinterpret_cast<uintptr_t>(parent) / sizeof(Folder) * 31 + entry) % LINKS;
}

Folder *FolderIndex::child(const Folder &parent, long entry)
{
    const Link &l = memo[link_slot(&parent, entry)];
    if (entry < 0 || l.era != era_now || l.parent != &parent || l.entry != entry)
        return nullptr;
    use(l.child);
    return l.child;
}

void FolderIndex::remember_child(const Folder &parent, long entry, Folder *c)
{
    if (entry >= 0)
        memo[link_slot(&parent, entry)] = {&parent, entry, era_now, c};
}
