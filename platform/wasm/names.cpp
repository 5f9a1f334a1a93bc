// The DOS name rules of the page's target, in two halves: reading a name
// into its drive and parts, which needs no folder, and following the parts
// through the listings that the page hands over.
#include "names.h"

#include "host.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// Memory that the run keeps to its end, taken from above the program's own.
extern "C" char __heap_base[];
char *heap_top = __heap_base;
char *heap_end;

void *take(size_t n)
{
    n = (n + 7) & ~static_cast<size_t>(7);
    if (!heap_end)
        heap_end = reinterpret_cast<char *>(__builtin_wasm_memory_size(0) * 65536);
    if (static_cast<size_t>(heap_end - heap_top) < n) {
        size_t pages = (n - (heap_end - heap_top) + 65535) / 65536;
        if (__builtin_wasm_memory_grow(0, pages) == static_cast<size_t>(-1))
            return nullptr;
        heap_end += pages * 65536;
    }
    void *p = heap_top;
    heap_top += n;
    return p;
}

// A name as DOS reads it.  Names reach the glue cut to 26 characters, and
// so have fewer parts than this.
enum { PARTS = 64 };

struct Part {
    const char *at;
    unsigned len;
    bool folder; // a separator follows it
};

struct DosName {
    char drive;     // upper-case, or 0
    unsigned count; // of parts, once "." and ".." are done
    Part parts[PARTS];
};

bool separator(char c) { return c == '\\' || c == '/'; }

bool dot_dot(const Part &p) { return p.len == 2 && p.at[0] == '.' && p.at[1] == '.'; }

// Reads name into its drive and parts.  The dot of an empty extension goes,
// "." is nothing, and ".." takes back the part before it, but never climbs
// above where the name starts: nothing lies above the chosen folder.
bool parse(const char *name, DosName &n)
{
    n.drive = 0;
    n.count = 0;
    char c = name[0] & ~0x20;
    if (c >= 'A' && c <= 'Z' && name[1] == ':') {
        n.drive = c;
        name += 2;
    }
    while (*name) {
        const char *end = name;
        unsigned dots = 0;
        while (*end && !separator(*end))
            dots += *end++ == '.';
        Part p = {name, static_cast<unsigned>(end - name), *end != 0};
        name = *end ? end + 1 : end;
        if (p.len > 1 && p.at[p.len - 1] == '.' && dots == 1)
            p.len--;
        if (p.len == 0 || (p.len == 1 && p.at[0] == '.'))
            continue;
        if (dot_dot(p)) {
            n.count -= n.count > 0;
            continue;
        }
        if (n.count == PARTS)
            return false;
        n.parts[n.count++] = p;
    }
    return true;
}

unsigned char up(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool same_upper(const char *a, const char *b, unsigned n)
{
    for (unsigned i = 0; i < n; i++)
        if (up(a[i]) != up(b[i]))
            return false;
    return true;
}

// A device is known by the part before its first dot.
bool device(const Part &p)
{
    unsigned base = 0;
    while (base < p.len && p.at[base] != '.')
        base++;
    static const char *const names[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char *d : names)
        if (base == 3 && same_upper(p.at, d, 3))
            return true;
    return base == 4 && (same_upper(p.at, "COM", 3) || same_upper(p.at, "LPT", 3)) &&
           p.at[3] >= '1' && p.at[3] <= '9';
}

// A folder's listing, with its entries chained by the hash of their
// upper-case spelling.
struct Entry {
    const char *name;
    unsigned len;
    unsigned char kind;
    int child;     // the folder it is, once asked; -1 before
    unsigned next; // the next entry of its chain, plus one, or 0
};

struct Listing {
    Entry *entries;
    unsigned count;
    unsigned *heads; // first entry of each chain, plus one, or 0
    unsigned mask;
};

Listing **listings; // by folder, null until listed or once out of date
unsigned listings_size;

uint32_t upper_hash(const char *s, unsigned n)
{
    uint32_t h = 2166136261u;
    for (unsigned i = 0; i < n; i++)
        h = (h ^ up(s[i])) * 16777619u;
    return h;
}

unsigned little16(const unsigned char *p) { return p[0] | p[1] << 8; }

Listing *list(int folder)
{
    unsigned size = host_folder_list(folder, nullptr, 0);
    unsigned char *bytes = static_cast<unsigned char *>(take(size));
    if (!bytes)
        return nullptr;
    host_folder_list(folder, bytes, size);
    unsigned count = 0;
    for (unsigned at = 0; at + 3 <= size; at += 3 + little16(bytes + at + 1))
        count++;
    unsigned slots = 8;
    while (slots < 2 * count)
        slots *= 2;
    Listing *l = static_cast<Listing *>(take(sizeof(Listing)));
    Entry *entries = static_cast<Entry *>(take(count * sizeof(Entry) + 1));
    unsigned *heads = static_cast<unsigned *>(take(slots * sizeof(unsigned)));
    if (!l || !entries || !heads)
        return nullptr;
    for (unsigned i = 0; i < slots; i++)
        heads[i] = 0;
    *l = {entries, count, heads, slots - 1};
    unsigned at = 0;
    for (unsigned i = 0; i < count; i++) {
        unsigned len = little16(bytes + at + 1);
        const char *name = reinterpret_cast<const char *>(bytes + at + 3);
        unsigned slot = upper_hash(name, len) & l->mask;
        entries[i] = {name, len, bytes[at], -1, heads[slot]};
        heads[slot] = i + 1;
        at += 3 + len;
    }
    return l;
}

Listing *listing(int folder)
{
    if (folder < 0)
        return nullptr;
    if (static_cast<unsigned>(folder) >= listings_size) {
        unsigned size = listings_size ? listings_size : 64;
        while (size <= static_cast<unsigned>(folder))
            size *= 2;
        Listing **grown = static_cast<Listing **>(take(size * sizeof(Listing *)));
        if (!grown)
            return nullptr;
        for (unsigned i = 0; i < size; i++)
            grown[i] = i < listings_size ? listings[i] : nullptr;
        listings = grown;
        listings_size = size;
    }
    if (!listings[folder])
        listings[folder] = list(folder);
    return listings[folder];
}

// Whether a is a better match for part than b: the exact spelling first,
// then byte-wise order.
bool better(const Entry &a, const Entry &b, const Part &part)
{
    bool exact_a = true, exact_b = true;
    for (unsigned i = 0; i < part.len; i++) {
        exact_a &= a.name[i] == part.at[i];
        exact_b &= b.name[i] == part.at[i];
    }
    if (exact_a != exact_b)
        return exact_a;
    for (unsigned i = 0; i < part.len; i++)
        if (a.name[i] != b.name[i])
            return static_cast<unsigned char>(a.name[i]) < static_cast<unsigned char>(b.name[i]);
    return false;
}

// The entry of l that part matches, of folders only when so asked; -1 for none.
int match(const Listing &l, const Part &part, bool folders_only)
{
    int best = -1;
    unsigned slot = upper_hash(part.at, part.len) & l.mask;
    for (unsigned i = l.heads[slot]; i; i = l.entries[i - 1].next) {
        const Entry &e = l.entries[i - 1];
        if (e.len != part.len || !same_upper(e.name, part.at, part.len))
            continue;
        if (folders_only && e.kind != HOST_FOLDER)
            continue;
        if (best < 0 || better(e, l.entries[best], part))
            best = static_cast<int>(i - 1);
    }
    return best;
}

// The folder that part leads to from folder, made when it is missing and
// making is asked for; -1 when there is none.  *error says why.
int enter(int folder, const Part &part, bool make, int *error)
{
    Listing *l = listing(folder);
    if (!l) {
        *error = NAME_NO_MEMORY;
        return -1;
    }
    int i = match(*l, part, true);
    if (i >= 0) {
        Entry &e = l->entries[i];
        if (e.child < 0)
            e.child = host_folder_of(folder, static_cast<unsigned>(i));
        return e.child;
    }
    *error = NAME_NO_PATH;
    if (!make || match(*l, part, false) >= 0)
        return -1;
    int made = host_folder_make(folder, part.at, part.len);
    if (made >= 0)
        folder_grew(folder);
    return made;
}

// The folder of drive X: the folder X of the chosen folder, else x.
int drive_folder(char drive, bool make, int *error)
{
    char spelled[2] = {drive, static_cast<char>(drive | 0x20)};
    Listing *l = listing(HOST_ROOT);
    if (!l) {
        *error = NAME_NO_MEMORY;
        return -1;
    }
    for (const char &c : spelled) {
        for (unsigned i = 0; i < l->count; i++) {
            Entry &e = l->entries[i];
            if (e.len == 1 && e.name[0] == c && e.kind == HOST_FOLDER) {
                if (e.child < 0)
                    e.child = host_folder_of(HOST_ROOT, i);
                return e.child;
            }
        }
    }
    Part part = {spelled, 1, true};
    return enter(HOST_ROOT, part, make, error);
}

} // namespace

NameTarget find_name(const char *name, bool make_folders)
{
    static DosName n;
    NameTarget t = {NAME_FOUND, HOST_ROOT, -1, HOST_FOLDER, nullptr, 0, 0};
    if (!parse(name, n)) {
        t.error = NAME_NO_PATH;
        return t;
    }
    t.drive = n.drive;
    unsigned last = n.count;
    bool file = last > 0 && !n.parts[last - 1].folder;
    if (file) {
        last--;
        t.leaf = n.parts[last].at;
        t.leaf_len = n.parts[last].len;
        if (device(n.parts[last])) {
            t.error = NAME_DEVICE;
            return t;
        }
    }
    if (n.drive)
        t.folder = drive_folder(n.drive, make_folders, &t.error);
    for (unsigned i = 0; i < last && t.folder >= 0; i++)
        t.folder = enter(t.folder, n.parts[i], make_folders, &t.error);
    if (t.folder < 0)
        return t;
    t.error = NAME_FOUND;
    if (!file)
        return t; // the name is a folder itself
    Listing *l = listing(t.folder);
    if (!l) {
        t.error = NAME_NO_MEMORY;
        return t;
    }
    t.entry = match(*l, n.parts[last], false);
    if (t.entry < 0) {
        t.error = NAME_NO_FILE;
        return t;
    }
    t.kind = l->entries[t.entry].kind;
    return t;
}

void folder_grew(int folder)
{
    if (folder >= 0 && static_cast<unsigned>(folder) < listings_size)
        listings[folder] = nullptr;
}
