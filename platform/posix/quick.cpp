// The quick first try at a DOS name, for the Linux target: a name spelled
// as the name layer would read it, in a folder that the walk found within
// the current epoch, is answered from memory, with no system call; see
// quick_dos_name() in dospath.h.
#include "lookup.h"

#include <dirent.h>
#include <stdint.h>
#include <string.h>

namespace {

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

Buf as_spelled; // the folder of the name being kept, as spelled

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

// The quick answer holds while its folder's listing answers, until the
// next recheck.
bool holds(const Quick &q)
{
    if (q.epoch != folder_index.epoch() || q.evicted != folder_index.evictions())
        return false;
    return folder_index.answers_at_once(*q.folder);
}

// Whether the folder as spelled was the folder as found.
bool spelled_as_found(const Quick &q)
{
    return q.key_len == q.route_len && memcmp(q.text, q.text + q.key_len, q.key_len) == 0;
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

char up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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

// Appends name to path as spelled, for a name that DOS reads as it is, as
// the shared name layer would: no empty part, no part of dots alone or
// ending in a dot (which an empty extension does too), no byte that DOS
// refuses, no wildcard, no device, no separator at its end.  Sets *folder
// to the length of its folder's path in path and *at to where its last
// part begins; yields false for any other name.
bool spell(Buf &path, const char *name, size_t *folder, size_t *at)
{
    size_t was = path.len;
    if (!room(path, strlen(name) + 1))
        return false;
    char *begin = path.p, *p = begin + was;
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
    path.len = static_cast<size_t>(p - begin);
    return true;
}

// The folder that a name as spelled starts from; name moves past the drive
// or the separator that says so, and the drive goes into the answer.
size_t spelled_base(const char *&name, DosTarget &answer)
{
    char c = name[0] & ~0x20;
    if (c >= 'A' && c <= 'Z' && name[1] == ':') {
        answer.drive = c;
        name += 2;
        return DRIVES + (c - 'A');
    }
    if (name[0] == '\\' || name[0] == '/') {
        name++;
        return ROOT;
    }
    return CURRENT;
}

// Where a name from base starts on the host, in path: the drive's folder,
// the root or the current directory.  False when memory ran out.
bool start(size_t base, const char *&name, Buf &path, DosTarget &answer)
{
    if (base < DRIVES)
        return set(path, "/", base == ROOT);
    const Buf *r = drive_route(answer.drive);
    if (!r || !set(path, r->p, r->len))
        return false;
    name += *name == '\\' || *name == '/';
    return true;
}

// The name as spelled, in path from its byte from on, is in the kept
// listing of the folder that q holds, or else it is null.
DosTarget from_kept(const Quick &q, Buf &path, size_t from, size_t at, DosTarget &answer)
{
    Folder &f = *q.folder;
    folder_index.use(&f);
    size_t len = path.len - at;
    if (!folder_index.in_listing(f, path.p + at, len, spellings) || !spellings.count)
        return answer;
    const Cand &best = spellings.cands[0];
    // A young listing cannot show that the exact spelling is absent.
    if (f.young && memcmp(best.name, path.p + at, len) != 0)
        return answer;
    cut(path, from);
    if (!put(path, q.text + q.key_len, q.route_len) || !add_part(path, best.name, len))
        return answer;
    folder_index.answered_from(&f);
    answer.exists = true;
    answer.type = best.type;
    answer.path = host(path);
    return answer;
}

} // namespace

void keep_quick(size_t base, const DosName &n, const Buf &path, size_t from, Folder &f)
{
    if (!set(as_spelled, path.p, from))
        return;
    for (size_t i = 0; i + 1 < n.count; i++)
        if (!add_part(as_spelled, n.parts[i].name, n.parts[i].len))
            return;
    size_t kn = as_spelled.len - from, rn = path.len - from;
    if (kn + rn > QUICK_TEXT)
        return;
    Quick &q = quick_at(base, as_spelled.p + from, kn);
    memcpy(q.text, as_spelled.p + from, kn);
    memcpy(q.text + kn, path.p + from, rn);
    q.key_len = static_cast<uint8_t>(kn);
    q.route_len = static_cast<uint8_t>(rn);
    q.base = static_cast<uint8_t>(base);
    q.folder = &f;
    q.epoch = folder_index.epoch();
    q.evicted = folder_index.evictions();
}

DosTarget quick_dos_name(const char *name)
{
    DosTarget answer = begin_lookup();
    Buf &path = found_path;
    size_t base = spelled_base(name, answer);
    if (!start(base, name, path, answer))
        return answer;
    size_t from = path.len, folder = 0, at = 0;
    if (!spell(path, name, &folder, &at))
        return answer;
    const char *spelled = path.p + from;
    size_t n = folder - from;
    Quick &q = quick_at(base, spelled, n);
    if (!is_for(q, base, spelled, n) || (!holds(q) && spelled_as_found(q))) {
        answer.exists = true;
        answer.path = host(path);
        return answer;
    }
    if (!holds(q))
        return answer;
    return from_kept(q, path, from, at, answer);
}
