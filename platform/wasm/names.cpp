// The DOS names of the page's target: the shared name layer reads a name
// into its drive and parts, and this follows the parts through the listings
// that the page hands over.
#include "names.h"

#include "../dosname.h"
#include "../spelling.h"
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
        unsigned slot = fold_hash(name, len) & l->mask;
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

// The entry of l that the spelling matches, of folders only when so asked;
// -1 for none.
int match(const Listing &l, const char *at, unsigned len, bool folders_only)
{
    int best = -1;
    unsigned slot = fold_hash(at, len) & l.mask;
    for (unsigned i = l.heads[slot]; i; i = l.entries[i - 1].next) {
        const Entry &e = l.entries[i - 1];
        if (e.len != len || !same_folded(e.name, at, len))
            continue;
        if (folders_only && e.kind != HOST_FOLDER)
            continue;
        if (best < 0 || spelled_before(e.name, l.entries[best].name, at, len))
            best = static_cast<int>(i - 1);
    }
    return best;
}

// The entry that the first of a part's spellings that is there matches.
int match(const Listing &l, const DosPart &part, bool folders_only)
{
    DosSpelling tries[2];
    unsigned count = dos_spellings(part, tries);
    int i = -1;
    for (unsigned k = 0; k < count && i < 0; k++)
        i = match(l, tries[k].name, tries[k].len, folders_only);
    return i;
}

// The folder that part leads to from folder, made when it is missing and
// making is asked for; -1 when there is none.  *error says why.
int enter(int folder, const DosPart &part, bool make, int *error)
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
    int made = host_folder_make(folder, part.name, part.len);
    if (made >= 0)
        folder_grew(folder);
    return made;
}

// The folder of the chosen folder named by the one letter c, or -1.
int folder_entry(const Listing &l, char c)
{
    for (unsigned i = 0; i < l.count; i++)
        if (l.entries[i].len == 1 && l.entries[i].name[0] == c && l.entries[i].kind == HOST_FOLDER)
            return static_cast<int>(i);
    return -1;
}

// The folder of drive X, as the name layer says which: the folder X of the
// chosen folder, else x; made as X when neither is there and making is asked.
int drive_folder(char drive, bool make, int *error)
{
    Listing *l = listing(HOST_ROOT);
    if (!l) {
        *error = NAME_NO_MEMORY;
        return -1;
    }
    int upper = folder_entry(*l, drive), lower = folder_entry(*l, static_cast<char>(drive | 0x20));
    int i = drive_folder_letter(drive, upper >= 0, lower >= 0) == drive ? upper : lower;
    if (i >= 0) {
        Entry &e = l->entries[i];
        if (e.child < 0)
            e.child = host_folder_of(HOST_ROOT, static_cast<unsigned>(i));
        return e.child;
    }
    DosPart part = {&drive, 1, true, false, 0, {}};
    return enter(HOST_ROOT, part, make, error);
}

} // namespace

// The name is read by the shared name layer; ".." that would climb above
// where a name starts stays there, as nothing lies above the chosen folder.
NameTarget find_name(const char *name, bool make_folders)
{
    static DosName n;
    NameTarget t = {NAME_FOUND, HOST_ROOT, -1, HOST_FOLDER, nullptr, 0, 0};
    int dos = parse_dos_name(name, &n);
    if (dos == DOS_PATH_NOT_FOUND || dos == DOS_FILE_NOT_FOUND) {
        t.error = dos == DOS_PATH_NOT_FOUND ? NAME_NO_PATH : NAME_NO_FILE;
        return t;
    }
    t.drive = n.drive;
    unsigned last = n.count;
    bool file = last > 0 && !n.folder;
    if (file) {
        last--;
        t.leaf = n.parts[last].name;
        t.leaf_len = n.parts[last].len;
    }
    if (n.drive)
        t.folder = drive_folder(n.drive, make_folders, &t.error);
    for (unsigned i = 0; i < last && t.folder >= 0; i++)
        if (!n.parts[i].up)
            t.folder = enter(t.folder, n.parts[i], make_folders, &t.error);
    if (t.folder < 0)
        return t;
    // A last part that is a device or a wildcard is so only where its
    // folder is there.
    t.error = dos == DOS_IS_DEVICE ? NAME_DEVICE : dos ? NAME_NO_FILE : NAME_FOUND;
    if (!file || dos)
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
