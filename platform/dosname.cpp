// DOS names as DOS reads them; see dosname.h for the rules.
#include "dosname.h"

constexpr DosBytes::DosBytes() : of()
{
    for (int c = 0; c < 256; c++)
        of[c] = dos_refuses(static_cast<unsigned char>(c)) ? DOS_REFUSED : DOS_PART_BYTE;
    of[static_cast<unsigned char>('*')] = of[static_cast<unsigned char>('?')] = DOS_WILDCARD_BYTE;
    of[static_cast<unsigned char>('\\')] = of[static_cast<unsigned char>('/')] = DOS_SEPARATOR;
}

// Built by the compiler, so that start-up touches none of it.
constexpr DosBytes dos_bytes;

static DosByte kind(char c) { return dos_bytes.of[static_cast<unsigned char>(c)]; }

static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

static unsigned dots_in(const char *s, unsigned n)
{
    unsigned dots = 0;
    for (unsigned i = 0; i < n; i++)
        dots += s[i] == '.';
    return dots;
}

// The error for a part that can match nothing: the name's last part is a
// missing file, any other a missing folder.
static int not_found(bool last) { return last ? DOS_FILE_NOT_FOUND : DOS_PATH_NOT_FOUND; }

// Where a name's parts begin: past "X:" for a drive letter X.
static const char *past_drive(const char *name)
{
    char d = upper(name[0]);
    return d >= 'A' && d <= 'Z' && name[1] == ':' ? name + 2 : name;
}

// The table's look, a few instructions a byte, as every name is asked it.
const char *dos_refused_byte(const char *name)
{
    const char *p = past_drive(name);
    while (kind(*p) != DOS_REFUSED)
        p++;
    return p;
}

// Checks a part as it stands in the name, before ".." may take it back,
// and drops the dot of an empty extension.
static int check_part(const char *s, unsigned *len, bool last)
{
    if (*len > 1 && s[*len - 1] == '.' && dots_in(s, *len) == 1)
        --*len;
    return s[*len - 1] == '.' ? not_found(last) : DOS_NAME_OK;
}

static bool dots_only(const char *s, unsigned n)
{
    return dots_in(s, n) == n;
}

// Takes back the last part, or, in a name relative to the current
// directory, climbs above where it starts.  DOS reads the parts it takes
// back, and finds none of two dots or more.
static int climb(DosName *out, bool relative)
{
    if (out->count && !out->parts[out->count - 1].up) {
        const DosPart &p = out->parts[--out->count];
        return dots_in(p.name, p.len) > 1 ? DOS_PATH_NOT_FOUND : DOS_NAME_OK;
    }
    if (!relative)
        return DOS_NAME_OK;
    if (out->count == DOS_NAME_PARTS)
        return DOS_PATH_NOT_FOUND;
    out->parts[out->count++] = DosPart{"..", 2, true, true, 0, {}};
    return DOS_NAME_OK;
}

// The part cut to 8.3 as DOS cuts it, when it is longer and has the one
// dot, or none, that a DOS name can have.
static void cut_to_8_3(DosPart &p)
{
    p.short_len = 0;
    if (p.len == 0 || p.name[0] == '.')
        return;
    unsigned base = 0;
    while (base < p.len && p.name[base] != '.')
        base++;
    unsigned ext = base < p.len ? p.len - base - 1 : 0;
    if (ext && dots_in(p.name + base + 1, ext))
        return;
    if (base <= 8 && ext <= 3)
        return;
    unsigned n = 0;
    for (unsigned i = 0; i < base && i < 8; i++)
        p.short_name[n++] = p.name[i];
    if (ext) {
        p.short_name[n++] = '.';
        for (unsigned i = 0; i < ext && i < 3; i++)
            p.short_name[n++] = p.name[base + 1 + i];
    }
    p.short_name[n] = 0;
    p.short_len = n;
}

// Keeps only the parts before the last, as the name of their folder, and
// yields err, the last part's: DOS looks for the folders first.
static int last_fails(DosName *out, unsigned last, int err)
{
    out->count = last;
    out->folder = true;
    return err;
}

static bool has_wildcard(const char *s, unsigned n)
{
    for (unsigned k = 0; k < n; k++)
        if (kind(s[k]) == DOS_WILDCARD_BYTE)
            return true;
    return false;
}

// What remains is looked at as DOS finds it: cut to 8.3 first, then
// wildcards match nothing, and a device's name is the device itself.  A
// wildcard past the cut is dropped with it, and the long spelling that
// holds it is never looked for.
static int look_at_parts(DosName *out)
{
    for (unsigned i = 0; i < out->count; i++) {
        DosPart &p = out->parts[i];
        p.folder = i + 1 < out->count || out->folder;
        if (p.up)
            continue;
        bool last = !p.folder;
        cut_to_8_3(p);
        if (has_wildcard(p.short_len ? p.short_name : p.name, p.short_len ? p.short_len : p.len))
            return last ? last_fails(out, i, DOS_WILDCARD) : DOS_PATH_NOT_FOUND;
        if (p.short_len && has_wildcard(p.name, p.len)) {
            p.name = p.short_name;
            p.len = p.short_len;
            p.short_len = 0;
        }
        if (dos_device(p.name, p.len))
            return last ? last_fails(out, i, DOS_IS_DEVICE) : DOS_PATH_NOT_FOUND;
    }
    return DOS_NAME_OK;
}

int parse_dos_name(const char *name, DosName *out)
{
    out->drive = 0;
    out->count = 0;
    if (*dos_refused_byte(name))
        return DOS_PATH_NOT_FOUND;
    const char *p = past_drive(name);
    if (p != name)
        out->drive = upper(name[0]);
    out->rooted = dos_separator(*p);
    bool relative = !out->drive && !out->rooted;
    out->folder = true; // a drive or a root alone
    for (;;) {
        while (dos_separator(*p))
            p++;
        if (!*p)
            break;
        const char *at = p;
        while (*p && !dos_separator(*p))
            p++;
        unsigned len = static_cast<unsigned>(p - at);
        bool last = !*p;
        out->folder = !last;
        if (dots_only(at, len)) {
            out->folder = true;
            for (unsigned up = 1; up < len; up++)
                if (int err = climb(out, relative))
                    return err;
            continue;
        }
        if (int err = check_part(at, &len, last))
            return err;
        if (out->count == DOS_NAME_PARTS)
            return DOS_PATH_NOT_FOUND;
        out->parts[out->count++] = DosPart{at, len, !last, false, 0, {}};
    }
    return look_at_parts(out);
}
