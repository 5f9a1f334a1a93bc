// The listings of the folder index: a folder's entries read into a table
// that finds a spelling ignoring ASCII case, within the index's bound, and
// whether its file system's times can show it unchanged; see folders.h.
// What is looked up in them is spellings.cpp's.
#include "folders.h"

#include "../spelling.h"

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

alignas(8) char folder_dents[1 << 17];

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
    Listing &l = f.listing;
    size_t need = l.len + n;
    size_t cap = l.cap ? l.cap * 2 : hint;
    if (cap < need)
        cap = need;
    size_t mine = cost(l.cap);
    make_room(bound > cost(cap) ? bound - cost(cap) + mine : mine);
    size_t others = held - mine;
    if (others + cost(cap) > bound)
        cap = others + 32 < bound ? bound - others - 32 : 0;
    if (cap < need)
        return E2BIG;
    char *p = static_cast<char *>(resize(l.names, cap));
    if (!p)
        return ENOMEM;
    held += cost(cap) - mine;
    l.names = p;
    l.cap = cap;
    return 0;
}

// Reads the entries of the open folder fd into f's names, making room for
// each batch of them at once.  hint is what its names took before.
int FolderIndex::read_names(Folder &f, int fd, size_t hint, size_t *count)
{
    for (;;) {
        long n = getdents64(fd, folder_dents, sizeof folder_dents);
        if (n <= 0)
            return n < 0 ? errno : 0;
        size_t bytes = 0;
        for (long at = 0; at < n;
             at += reinterpret_cast<const dirent64 *>(folder_dents + at)->d_reclen)
            bytes += strlen(reinterpret_cast<const dirent64 *>(folder_dents + at)->d_name) + 3;
        Listing &l = f.listing;
        if (l.len + bytes > l.cap)
            if (int err = grow_names(f, bytes, hint))
                return err;
        for (long at = 0; at < n;) {
            const dirent64 *d = reinterpret_cast<const dirent64 *>(folder_dents + at);
            at += d->d_reclen;
            size_t len = strlen(d->d_name);
            if (dot_or_dotdot(d->d_name) || len > 255) // no Linux file system makes a longer one
                continue;
            char *p = l.names + l.len;
            p[0] = static_cast<char>(d->d_type);
            p[1] = static_cast<char>(len);
            memcpy(p + 2, d->d_name, len + 1);
            l.len += len + 3;
            ++*count;
        }
    }
}

// Gives back the room that f's names kept beyond their end, then fills its
// table for the count entries in them.
int FolderIndex::index_names(Folder &f, size_t count)
{
    Listing &l = f.listing;
    if (l.len && l.len < l.cap) {
        if (char *p = static_cast<char *>(realloc(l.names, l.len))) {
            held -= cost(l.cap) - cost(l.len);
            l.names = p;
            l.cap = l.len;
        }
    }
    size_t size = 8;
    while (size < 2 * count)
        size *= 2;
    size_t bytes = size * 8;
    held += cost(bytes);
    make_room(bound);
    uint64_t *slots = held > bound ? nullptr : static_cast<uint64_t *>(resize(nullptr, bytes));
    if (!slots) {
        int err = held > bound ? E2BIG : ENOMEM;
        held -= cost(bytes);
        return err;
    }
    memset(slots, 0, bytes);
    size_t mask = size - 1;
    for (size_t at = 0; at < l.len; at += 3 + entry_len(l.names + at)) {
        const char *e = l.names + at;
        uint32_t h = fold_hash(entry_name(e), entry_len(e));
        size_t s = h & mask;
        while (slots[s])
            s = (s + 1) & mask;
        slots[s] = static_cast<uint64_t>(h) << 32 | (at + 1);
    }
    l.slots = slots;
    l.mask = mask;
    return 0;
}

// A listing that fails for want of memory leaves f to be read afresh for
// the latest input only; one too big for the bound, for as long as a
// listing would have answered.
int FolderIndex::list(Folder &f, const char *path)
{
    size_t hint = f.listing.len;
    drop_listing(f);
    f.stale = false;
    struct statx st;
    int err = 0;
    int fd = open_listing(f, path, &st, &err);
    if (fd < 0)
        return err;
    if (!f.has_born) {
        long g = 0;
        f.has_inode_generation = ioctl(fd, FS_IOC_GETVERSION, &g) == 0;
        f.inode_generation = g;
    }
    f.mtime = st.stx_mtime;
    f.ctime = st.stx_ctime;
    f.listed_in = f.checked_in = epoch_now;
    f.listed_by = query;
    bool young = racy(st.stx_mtime, st.stx_ctime);
    f.lasting = times_tell(fd) && !young;
    size_t count = 0;
    err = read_names(f, fd, hint, &count);
    close(fd);
    if (!err)
        err = index_names(f, count);
    f.listing.young = young;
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
