// The lookups of the folder index: the spellings of a part in a folder,
// from its listing, from the folder read afresh, or asked of the folder by
// the exact spelling alone, with the rule for a listing too young to show
// that a spelling is absent; see spellings.h.  The listings themselves are
// listing.cpp's.
#include "spellings.h"

#include "../spelling.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool add_cand(Spellings &out, const char *name, uint8_t type, long entry)
{
    void *p = grow_array(out.cands, &out.cap, out.count + 1, sizeof *out.cands);
    if (!p)
        return false;
    out.cands = static_cast<Cand *>(p);
    out.cands[out.count++] = {name, type, entry};
    return true;
}

bool is_exact(const Cand &c, const char *part, size_t n) { return memcmp(c.name, part, n) == 0; }

// The exact spelling first, then byte-wise order.  There are seldom more
// than one or two.
void order(Spellings &out, const char *part, size_t n)
{
    Cand *cands = out.cands;
    for (size_t i = 1; i < out.count; i++) {
        for (size_t k = i; k > 0 && spelled_before(cands[k].name, cands[k - 1].name, part, n);
             k--) {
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
    if (!path_add(path, p.name, p.len)) {
        buf_cut(path, mark);
        return ENOMEM;
    }
    struct stat st;
    int r = lstat(path.p, &st);
    int err = errno;
    buf_cut(path, mark);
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
            e.n = getdents64(e.fd, folder_dents, sizeof folder_dents);
            e.at = 0;
            if (e.n <= 0) {
                if (e.n < 0)
                    *err = errno;
                return nullptr;
            }
        }
        const dirent64 *d = reinterpret_cast<const dirent64 *>(folder_dents + e.at);
        e.at += d->d_reclen;
        if (!dot_or_dotdot(d->d_name))
            return d;
    }
}

// For a folder read afresh: the spellings of the part of n bytes at part
// in it, each as its type and its n bytes, into scanned.
int scan(const Folder &f, const char *path, const char *part, size_t n, Buf &scanned)
{
    struct statx st;
    int err = 0;
    int fd = FolderIndex::open_listing(f, path, &st, &err);
    if (fd < 0)
        return err;
    buf_cut(scanned, 0);
    Entries e = {fd, 0, 0};
    while (const dirent64 *d = next_entry(e, &err)) {
        if (strlen(d->d_name) == n && same_folded(d->d_name, part, n)) {
            char type = static_cast<char>(d->d_type);
            if (!buf_add(scanned, &type, 1) || !buf_add(scanned, d->d_name, n)) {
                err = ENOMEM;
                break;
            }
        }
    }
    close(fd);
    return err;
}

} // namespace

static bool from_listing(const Listing &l, const char *part, size_t n, Spellings &out)
{
    uint32_t h = fold_hash(part, n);
    size_t slot = h & l.mask;
    while (const char *e = next_with_hash(l, h, &slot)) {
        long at = e - l.names;
        if (entry_len(e) == n && same_folded(entry_name(e), part, n) &&
            !add_cand(out, entry_name(e), entry_type(e), at))
            return false;
    }
    return true;
}

const char *best_spelling(const Listing &l, const char *part, size_t n, uint8_t *type)
{
    uint32_t h = fold_hash(part, n);
    size_t slot = h & l.mask;
    const char *found = nullptr;
    while (const char *e = next_with_hash(l, h, &slot)) {
        Match m = entry_len(e) == n ? compare(entry_name(e), part, n) : DIFFERENT;
        if (m == EXACT) {
            *type = entry_type(e);
            return entry_name(e);
        }
        if (m == FOLDED && (!found || spelled_before(entry_name(e), entry_name(found), part, n)))
            found = e;
    }
    // A young listing cannot show that the exact spelling is absent.
    if (!found || l.young)
        return nullptr;
    *type = entry_type(found);
    return entry_name(found);
}

// For a folder read afresh: the exact spelling when it serves, else every
// spelling, read from the folder now.
static int find_afresh(const Folder &f, Buf &path, const Part &p, Spellings &out)
{
    if (int err = look_up_directly(path, p, out))
        return err;
    if (out.count && (!p.folder || out.cands[0].type == DT_DIR))
        return 0;
    out.count = 0;
    Buf &scanned = out.scanned;
    if (int err = scan(f, host(path), p.name, p.len, scanned))
        return err;
    for (size_t at = 0; at < scanned.len; at += 1 + p.len)
        if (!add_cand(out, scanned.p + at + 1, static_cast<uint8_t>(scanned.p[at]), -1))
            return ENOMEM;
    order(out, p.name, p.len);
    return 0;
}

int find_spellings(Folder &f, Buf &path, const Part &p, Spellings &out)
{
    out.count = 0;
    out.list_error = 0;
    if (!f.kept || !folder_index.answers(f)) {
        int err = folder_index.list(f, host(path));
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
    if (!from_listing(f.listing, p.name, p.len, out))
        return ENOMEM;
    order(out, p.name, p.len);
    if (!f.listing.young || (out.count && is_exact(out.cands[0], p.name, p.len)))
        return 0;
    // A young listing may miss what changed in the tick it was taken: a miss
    // is confirmed by a fresh listing, another spelling by the exact one's
    // absence.
    if (!out.count && !folder_index.listed_now(f)) {
        f.stale = true;
        return find_spellings(f, path, p, out);
    }
    return exact_first(path, p, out);
}
