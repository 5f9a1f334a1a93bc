// The quick first try at a DOS name, for the Linux target: a name spelled
// as the name layer would read it, in a folder that the walk found within
// the current epoch, is answered from memory, with no system call; see
// quick_dos_name() in dospath.h.
#include "../spelling.h"
#include "lookup.h"

#include <dirent.h>
#include <stdint.h>
#include <string.h>

namespace {

// Where the folder of a name, as spelled, led within an epoch: so that each
// further name in it is looked up in its listing, with no system call, for
// as long as folders.h's table says.  Both paths are kept as they go on
// from the folder the name starts from.
enum { QUICK_TEXT = 64 };
struct alignas(64) Quick {
    Folder *folder;
    unsigned era, epoch, drops; // when it was found to hold
    uint8_t base, key_len, route_len;
    char text[QUICK_TEXT]; // the folder's path as spelled, then as found
};
// In sets of WAYS, so that folders whose keys meet in a set do not take
// turns to push each other out.  Each answer's hash is kept apart as its
// tag, 0 for none, so that a look at a set reads one cache line.
enum { QUICKS = 4096, WAYS = 8, SET_BITS = 9 };
static_assert(QUICKS == WAYS << SET_BITS, "the sets fill the table");
Quick quicks[QUICKS];
uint32_t tags[QUICKS];
// The bases that some answer is kept from, a bit each: a run whose names
// are all spelled as on disk keeps none from the current directory.
uint32_t kept_from;
static_assert(BASES <= 32, "a bit for each base");

Buf as_spelled; // the folder of the name being kept, as spelled

bool is_for(const Quick &q, size_t base, const char *key, size_t n)
{
    return q.folder && q.base == base && q.key_len == n && compare(q.text, key, n) == EXACT;
}

// The tag of a folder's key from base, never 0, and where its set begins.
uint32_t tag_of(size_t base, const char *key, size_t n, size_t *set)
{
    uint64_t h = hash_of(key, n, n << 8 | base, false);
    uint32_t tag = static_cast<uint32_t>(h >> 32) | 1;
    *set = (static_cast<uint32_t>(h) >> (32 - SET_BITS)) * WAYS;
    return tag;
}

// The quick answer kept for a folder, or null.
Quick *quick_for(size_t base, const char *key, size_t n)
{
    size_t set;
    uint32_t tag = tag_of(base, key, n, &set);
    for (size_t i = set; i < set + WAYS; i++)
        if (tags[i] == tag && is_for(quicks[i], base, key, n))
            return &quicks[i];
    return nullptr;
}

// The place for a folder's quick answer: its own, or else an empty one, or
// else the one checked longest ago.  Its tag is the folder's from now on.
Quick &quick_place(size_t base, const char *key, size_t n)
{
    size_t set;
    uint32_t tag = tag_of(base, key, n, &set);
    size_t victim = set;
    for (size_t i = set; i < set + WAYS; i++) {
        if (tags[i] == tag && is_for(quicks[i], base, key, n)) {
            victim = i;
            break;
        }
        if (tags[victim] && (!tags[i] || quicks[i].epoch < quicks[victim].epoch))
            victim = i;
    }
    tags[victim] = tag;
    kept_from |= uint32_t(1) << base;
    return quicks[victim];
}

// The quick answer holds while its folder's listing answers, until the
// next recheck.  Found to hold, it is known to hold for the era.
bool holds(Quick &q)
{
    if (q.era == folder_index.era())
        return true;
    if (q.epoch != folder_index.epoch() || q.drops != folder_index.drops() ||
        !folder_index.answers_at_once(*q.folder))
        return false;
    q.era = folder_index.era();
    return true;
}

// Whether the folder as spelled was the folder as found.
bool spelled_as_found(const Quick &q)
{
    return q.key_len == q.route_len && memcmp(q.text, q.text + q.key_len, q.key_len) == 0;
}

// Where a name's parts lie, as spelled.
struct Spelled {
    size_t folder; // where its last separator is, or 0 when it has none
    size_t at;     // where its last part begins
    size_t len;    // its length
    bool slashes;  // every separator is "/", so that the name is a host path
};

bool plain(const char *p) { return dos_bytes.of[static_cast<unsigned char>(*p)] == DOS_PART_BYTE; }

// The first byte from p on that is not a part's own; four at a step, each
// looked at only once the one before it is a part's, so never past the end.
const char *part_end(const char *p)
{
    while (plain(p) && plain(p + 1) && plain(p + 2) && plain(p + 3))
        p += 4;
    while (plain(p))
        p++;
    return p;
}

// Reads name as the shared name layer would for a name that DOS reads as it
// is: no empty part, no part of dots alone or ending in a dot (which an
// empty extension does too), no byte that DOS refuses, no wildcard, no
// device, no separator at its end.  Yields false for any other name.
bool read_spelled(const char *name, Spelled *s)
{
    const char *part = name;
    s->folder = 0;
    s->slashes = true;
    for (const char *p = name;; p++) {
        p = part_end(p);
        char c = *p;
        if (dos_bytes.of[static_cast<unsigned char>(c)] != DOS_SEPARATOR && c)
            return false; // a wildcard, or a byte DOS refuses
        size_t len = static_cast<size_t>(p - part);
        if (len == 0 || p[-1] == '.' || dos_device(part, static_cast<unsigned>(len)))
            return false;
        if (!c) {
            s->at = static_cast<size_t>(part - name);
            s->len = static_cast<size_t>(p - name);
            return true;
        }
        s->slashes &= c == '/';
        s->folder = static_cast<size_t>(p - name);
        part = p + 1;
    }
}

// The folder that a name as spelled starts from; name moves past the drive
// and a separator after it, or past the separator that says so, and the
// drive goes into the answer.
size_t spelled_base(const char *&name, DosTarget &answer)
{
    char c = name[0] & ~0x20;
    if (c >= 'A' && c <= 'Z' && name[1] == ':') {
        answer.drive = c;
        name += 2;
        name += dos_separator(*name);
        return DRIVES + (c - 'A');
    }
    if (dos_separator(name[0])) {
        name++;
        return ROOT;
    }
    return CURRENT;
}

// Where a name from base starts on the host, in path: the drive's folder,
// the root or the current directory.  False when memory ran out.
bool start(size_t base, Buf &path, const DosTarget &answer)
{
    if (base < DRIVES)
        return buf_set(path, "/", base == ROOT);
    const Buf *r = drive_route(answer.drive);
    return r && buf_set(path, r->p, r->len);
}

// Puts the name s, read from base, into path as a host path, each "\\" as
// "/"; *key is then where its folder begins in path, as the quick answers
// know it, and *n that folder's length.  False when memory ran out.
bool spell(size_t base, const char *name, const Spelled &s, Buf &path, const char **key, size_t *n,
           const DosTarget &answer)
{
    if (!start(base, path, answer) || !buf_room(path, s.len + 1))
        return false;
    char *from = path.p + path.len, *p = from;
    if (path.len && p[-1] != '/')
        *p++ = '/';
    for (size_t i = 0; i < s.len; i++)
        p[i] = name[i] == '\\' ? '/' : name[i];
    p[s.len] = 0;
    path.len = static_cast<size_t>(p + s.len - path.p);
    *key = from;
    *n = s.folder ? static_cast<size_t>(p - from) + s.folder : 0;
    return true;
}

// Puts after path the route that q keeps and then the n bytes found.
// False when memory ran out.
bool lead(Buf &path, const Quick &q, const char *found, size_t n)
{
    if (!buf_room(path, q.route_len + 1 + n))
        return false;
    char *p = path.p + path.len;
    memcpy(p, q.text + q.key_len, q.route_len);
    p += q.route_len;
    if (p != path.p && p[-1] != '/')
        *p++ = '/';
    memcpy(p, found, n);
    p[n] = 0;
    path.len = static_cast<size_t>(p + n - path.p);
    return true;
}

// The last part of n bytes at part, in the kept listing of the folder that
// q holds, from base: path then leads to it.  Else the answer is null.
DosTarget from_kept(const Quick &q, size_t base, const char *part, size_t n, Buf &path,
                    DosTarget &answer)
{
    Folder &f = *q.folder;
    folder_index.use(&f);
    uint8_t type = DT_UNKNOWN;
    const char *found = best_spelling(f.listing, part, n, &type);
    if (!found || !start(base, path, answer) || !lead(path, q, found, n))
        return answer;
    folder_index.answered_from(&f);
    answer.exists = true;
    answer.type = type;
    answer.path = host(path);
    return answer;
}

} // namespace

void keep_quick(size_t base, const DosName &n, const Buf &path, size_t from, Folder &f)
{
    if (!buf_set(as_spelled, path.p, from))
        return;
    for (size_t i = 0; i + 1 < n.count; i++)
        if (!path_add(as_spelled, n.parts[i].name, n.parts[i].len))
            return;
    size_t kn = as_spelled.len - from, rn = path.len - from;
    if (kn + rn > QUICK_TEXT)
        return;
    Quick &q = quick_place(base, as_spelled.p + from, kn);
    memcpy(q.text, as_spelled.p + from, kn);
    memcpy(q.text + kn, path.p + from, rn);
    q.key_len = static_cast<uint8_t>(kn);
    q.route_len = static_cast<uint8_t>(rn);
    q.base = static_cast<uint8_t>(base);
    q.folder = &f;
    q.era = folder_index.era();
    q.epoch = folder_index.epoch();
    q.drops = folder_index.drops();
}

// A name that needs no copy is its own host path: one from the current
// directory or the root whose separators are all "/".
DosTarget quick_dos_name(const char *name)
{
    DosTarget answer = begin_lookup();
    const char *given = name;
    size_t base = spelled_base(name, answer);
    Spelled s;
    if (!read_spelled(name, &s))
        return answer;
    bool own = base < DRIVES && s.slashes;
    const char *key = name;
    size_t n = s.folder;
    Buf &path = found_path;
    if (!own && !spell(base, name, s, path, &key, &n, answer))
        return answer;
    Quick *q = kept_from >> base & 1 ? quick_for(base, key, n) : nullptr;
    if (!q || (!holds(*q) && spelled_as_found(*q))) {
        answer.exists = true;
        answer.path = own ? given : host(path);
        return answer;
    }
    if (!holds(*q))
        return answer;
    return from_kept(*q, base, name + s.at, s.len - s.at, path, answer);
}
