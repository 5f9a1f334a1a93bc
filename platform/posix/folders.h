// The folder index of the Linux target: the host folders that DOS names
// have led to, each known by its identity, with the listing that a part
// spelled otherwise needed, in which spellings are looked up ignoring
// ASCII case.  The index owns what it holds: its folders and their
// listings, the bound on them, and the rule that says when a listing
// answers (dospath.h).  A folder's path comes with each call
// that needs it, as the caller found it.
#pragma once

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

// What the index holds at most, its folders and their listings together,
// unless set_bound() says otherwise.
enum { INDEX_BYTES = 6 << 20 };

// realloc(p, n), which on failure has the index give back the folders that
// the current lookup does not use, and tries once more: all the memory of
// the name mapping is the index's to give back.
void *resize(void *p, size_t n);

// Whether the file system of the open file or folder fd moves its times
// with every change (ext2/3/4, XFS, Btrfs, F2FS, tmpfs, ramfs), so that
// times that stayed prove it unchanged.
bool times_tell(int fd);

// What the latest listing of a folder left it with.
enum Kept : uint8_t {
    NOTHING,
    LISTING, // a listing, to look parts up in
    AFRESH,  // too big for the bound, or no memory for it: read afresh for each part
};

// A folder's entries, read into memory: each entry as its type, its
// length, its spelling and a zero, one after the other in names; and a
// table to find them by the hash of their folded spelling, a power of two
// in size, each slot the hash in its high half and the entry's offset in
// names plus one in its low half, or 0.  A lookup costs the slot and the
// entry alone.
struct Listing {
    char *names;
    size_t len, cap;
    uint64_t *slots;
    size_t mask;
    // Taken while its folder's times were near the clock, so that a change
    // in that tick may be missing: it cannot show a spelling absent.
    bool young;
};

inline uint8_t entry_type(const char *e) { return static_cast<uint8_t>(e[0]); }
inline size_t entry_len(const char *e) { return static_cast<uint8_t>(e[1]); }
inline const char *entry_name(const char *e) { return e + 2; }

// Where a folder's entries are read to, large so that a big folder takes
// few calls: by a listing and by a folder read afresh, never both at once.
extern char folder_dents[1 << 17];

// Whether an entry's name is "." or "..", which no listing holds.
inline bool dot_or_dotdot(const char *n)
{
    return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]));
}

// The next entry of l whose folded spelling hashes to h, from *slot on,
// which then moves past it; null when there is none.  *slot starts at
// h & l.mask.  This is the one walk of a listing's table.
inline const char *next_with_hash(const Listing &l, uint32_t h, size_t *slot)
{
    for (size_t s = *slot; l.slots[s]; s = (s + 1) & l.mask) {
        if (l.slots[s] >> 32 == h) {
            *slot = (s + 1) & l.mask;
            return l.names + (static_cast<uint32_t>(l.slots[s]) - 1);
        }
    }
    return nullptr;
}

struct Folder {
    Folder *next;          // in its bucket of the index
    Folder *newer, *older; // in the order of use
    dev_t dev;
    ino_t ino;
    // What tells the folder from one that takes its inode after it.
    statx_timestamp born;
    long inode_generation;
    bool has_born, has_inode_generation;
    Kept kept;
    bool lasting;                 // its listing can be shown unchanged after more input
    bool stale;                   // an answer from its listing proved out of date
    statx_timestamp mtime, ctime; // when it was listed
    unsigned listed_in;           // the epoch of its listing
    unsigned long listed_by;      // the lookup that listed it
    unsigned checked_in;          // the latest epoch in which it was seen unchanged since
    unsigned long used;           // the latest lookup that used it
    Listing listing;
};

// What callers keep of the index, and for how long it holds:
//
//   kept                             by             holds while
//   the folder a name starts from    the walk       era() is as it was
//   the folder entered from an       the index      era() is as it was
//     entry of a parent's listing
//   a folder and its listing         the quick way  era() is as it was; or
//                                                   drops() and epoch() are,
//                                                   and answers_at_once()
//
// era() moves on at each recheck, each listing or folder dropped, and each
// answer that proved out of date; drops() at each folder dropped; epoch()
// at each recheck.
class FolderIndex {
  public:
    // A lookup begins.  The folders that it uses are not dropped to make
    // room until the next one begins.
    void begin()
    {
        query++;
        latest = nullptr;
    }

    // More input has been read: each folder is checked again before its
    // listing next answers.
    void recheck()
    {
        era_now++;
        epoch_now++;
    }

    // The folder at path, as stat sees it now, checked against what was
    // known of it; null with *err when there is none.
    Folder *reach(const char *path, int *err);

    // Whether f's listing answers now; and whether it does so with no
    // system call and no memory taken, as the quick way needs it.
    bool answers(const Folder &f) const;
    bool answers_at_once(const Folder &f) const;

    // Lists the folder at path into f.  Yields 0 or an errno; a listing
    // that fails is not kept.  E2BIG says that f holds more than the bound,
    // ENOMEM that memory ran out: either leaves f to be read afresh.
    int list(Folder &f, const char *path);

    // Whether the lookup under way listed f.
    bool listed_now(const Folder &f) const { return f.listed_by == query; }

    // Opens the folder at path for reading its entries, if it still is f.
    // Yields the descriptor, or -1 with *err.
    static int open_listing(const Folder &f, const char *path, struct statx *st, int *err);

    // f serves the lookup under way.
    void use(Folder *f);

    // The folder entered from the given entry of parent's listing, as
    // remembered; null when it is not, or no longer to be trusted.
    Folder *child(const Folder &parent, long entry);
    void remember_child(const Folder &parent, long entry, Folder *child);

    // f held the answer of the lookup under way.  When that answer proves
    // out of date, its folder is listed again before it next answers.
    void answered_from(Folder *f) { latest = f; }
    void latest_stale()
    {
        if (latest) {
            latest->stale = true;
            era_now++;
        }
    }

    // The counts that tell a caller whether what it keeps still holds (see
    // the table above).
    unsigned era() const { return era_now; }
    unsigned drops() const { return dropped; }
    unsigned epoch() const { return epoch_now; }

    // Drops every folder that the current lookup does not use.  Yields
    // whether any went.
    bool give_back_unused() { return make_room(0); }

    // The index holds at most bytes from now on, INDEX_BYTES for 0.
    void set_bound(size_t bytes) { bound = bytes ? bytes : size_t(INDEX_BYTES); }

  private:
    // What stat(2) is asked for: what a folder is, and how it changes.
    static const unsigned STAT_MASK =
        STATX_TYPE | STATX_MODE | STATX_INO | STATX_MTIME | STATX_CTIME | STATX_BTIME;
    // What n bytes from malloc cost the bound.
    static size_t cost(size_t n) { return n ? (n + 8 + 15) & ~size_t(15) : 0; }
    static size_t listing_bytes(const Folder &f);
    static bool same_born(const Folder &f, const struct statx &st);
    static bool racy(const statx_timestamp &m, const statx_timestamp &c);
    static size_t link_slot(const Folder *parent, long entry);

    bool make_room(size_t limit);
    bool grow_index();
    size_t bucket(dev_t dev, ino_t ino) const;
    Folder *find_folder(dev_t dev, ino_t ino) const;
    Folder *new_folder(dev_t dev, ino_t ino);
    void forget(Folder *f);
    void drop_listing(Folder &f);
    void unlink_lru(Folder *f);
    void renew(Folder &f, const struct statx &st);
    void check(Folder &f, const struct statx &st, const char *path);
    Folder *record(const struct statx &st, const char *path);
    int grow_names(Folder &f, size_t n, size_t hint);
    int read_names(Folder &f, int fd, size_t hint, size_t *count);
    int index_names(Folder &f, size_t count);

    // held counts what the index holds, against bound, each block as the
    // allocator takes it.
    size_t held = 0;
    size_t bound = INDEX_BYTES;
    // Folders by identity, in buckets that double as folders come, memory
    // allowing; and in the order of their use.
    Folder **buckets = nullptr;
    unsigned bucket_bits = 0;
    size_t folders = 0;
    Folder *newest = nullptr, *oldest = nullptr;
    unsigned long query = 0;
    Folder *latest = nullptr; // the folder that held the latest answer
    unsigned era_now = 1;
    unsigned epoch_now = 1;
    unsigned dropped = 0;

    // A folder reached from an entry of its parent, in the era it was.
    struct Link {
        const Folder *parent;
        long entry;
        unsigned era;
        Folder *child;
    };
    enum { LINKS = 4096 };
    Link memo[LINKS] = {};
};

// The one index, whose memory resize() gives back.
extern FolderIndex folder_index;
