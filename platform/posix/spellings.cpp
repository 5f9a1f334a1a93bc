// The lookups of the folder index: the spellings of a part in a folder,
// from its listing, from the folder read afresh, or asked of the folder by
// the exact spelling alone, with the rule for a listing too young to show
// that a spelling is absent; see folders.h.  The listings themselves are
// listing.cpp's.
#include "folders.h"

#include "../spelling.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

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

} // namespace

bool FolderIndex::from_listing(const Listing &l, const char *part, size_t n, Spellings &out)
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

const char *FolderIndex::best(const Listing &l, const char *part, size_t n, uint8_t *type)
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
int FolderIndex::find_afresh(const Folder &f, Buf &path, const Part &p, Spellings &out)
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
    if (!from_listing(f.listing, p.name, p.len, out))
        return ENOMEM;
    order(out, p.name, p.len);
    if (!f.listing.young || (out.count && is_exact(out.cands[0], p.name, p.len)))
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
