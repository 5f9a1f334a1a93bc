// The host path of a DOS name on Windows.  The name is read by the shared
// name layer, as DOS reads it; the path is then built only of a drive's
// folder, the root of the current drive or the current directory, and the
// name's plain parts.  So no name reaches a share ("\\server\share" is the
// root of the current drive, then parts, as DOS reads it), a device or a
// stream, and the "\\?\" prefix lifts MAX_PATH without letting Windows
// read the parts in ways of its own.
#include "target.h"

#include "../dosname.h"
#include "../text.h"

static bool separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Adds n wide characters to the path; yields 0, or an error when too long.
static int append_wide(HostPath &p, const wchar_t *s, unsigned n)
{
    if (p.len + n >= PATH_CHARS)
        return ERROR_FILENAME_EXCED_RANGE;
    for (unsigned i = 0; i < n; i++)
        p.shown[p.len++] = s[i];
    p.shown[p.len] = 0;
    return 0;
}

// The length of the root of an absolute path: "X:\" or "\\server\share\".
static unsigned root_of(const wchar_t *s, unsigned n)
{
    if (n >= 3 && s[1] == L':')
        return 3;
    unsigned seps = 0, i = 0;
    for (; i < n && seps < 4; i++)
        seps += separator(s[i]);
    return i;
}

// Whether s begins with a prefix of Windows's long paths, "\\?\" or the
// device form "\\.\", in either separator.
static bool prefixed(const wchar_t *s)
{
    return separator(s[0]) && separator(s[1]) && (s[2] == L'?' || s[2] == L'.') && separator(s[3]);
}

// Makes shown absolute and plain, as Windows reads it, and ends it in a
// separator.  A path that the user gave in a long form keeps it, as
// "\\?\": one in the device form "\\.\" would be held to MAX_PATH.
static int set_absolute(HostPath &p, const wchar_t *path)
{
    DWORD n = GetFullPathNameW(path, PATH_CHARS, p.shown, nullptr);
    if (n >= PATH_CHARS)
        return ERROR_FILENAME_EXCED_RANGE;
    if (n == 0) {
        DWORD err = GetLastError();
        return err ? static_cast<int>(err) : ERROR_PATH_NOT_FOUND;
    }
    p.len = n;
    if (prefixed(p.shown))
        p.shown[2] = L'?';
    if (!separator(p.shown[p.len - 1]))
        return append_wide(p, L"\\", 1);
    return 0;
}

static bool blank(const wchar_t *s)
{
    while (*s == L' ' || *s == L'\t')
        s++;
    return !*s;
}

// The folder that the name starts from: the drive's folder, the root of
// the current drive, or the current directory.  A drive's folder is
// DOS_DRIVE_X when it is set and not empty, else the machine's own drive's
// root: "X:name" starts there too, as a mapped drive has no current
// directory.  The setting is the user's, so it may lead anywhere; one of
// blanks only leads nowhere.
static int put_base(HostPath &p, const DosName &n)
{
    static wchar_t folder[PATH_CHARS];
    int err;
    if (n.drive) {
        const DriveVariable v = drive_variable(n.drive);
        wchar_t var[sizeof v.name];
        for (unsigned i = 0; i < sizeof v.name; i++)
            var[i] = static_cast<unsigned char>(v.name[i]);
        DWORD got = GetEnvironmentVariableW(var, folder, PATH_CHARS);
        if (got >= PATH_CHARS)
            return ERROR_FILENAME_EXCED_RANGE;
        p.mapped = got > 0;
        p.blank = p.mapped && blank(folder);
        if (p.blank)
            return ERROR_PATH_NOT_FOUND;
        if (!p.mapped) {
            wchar_t own[] = {static_cast<wchar_t>(n.drive), L':', L'\\', 0};
            err = set_absolute(p, own);
        } else {
            err = set_absolute(p, folder);
        }
        p.root_len = p.len > root_of(p.shown, p.len) ? p.len - 1 : p.len;
        return err;
    }
    DWORD got = GetCurrentDirectoryW(PATH_CHARS, folder);
    if (got == 0 || got >= PATH_CHARS)
        return got ? ERROR_FILENAME_EXCED_RANGE : static_cast<int>(GetLastError());
    if ((err = set_absolute(p, folder)))
        return err;
    if (n.rooted)
        p.len = root_of(p.shown, p.len);
    p.shown[p.len] = 0;
    return 0;
}

// ".." above a relative name's start takes back a folder of the current
// directory, but never its root.
static void climb(HostPath &p)
{
    unsigned root = root_of(p.shown, p.len);
    if (p.len <= root)
        return;
    p.len--;
    while (p.len > root && !separator(p.shown[p.len - 1]))
        p.len--;
    p.shown[p.len] = 0;
}

static bool missing(const wchar_t *path)
{
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

void long_form(const wchar_t *shown, unsigned len, wchar_t *full)
{
    const wchar_t *prefix = L"\\\\?\\";
    unsigned from = 0, n = 0;
    if (len >= 4 && prefixed(shown)) {
        prefix = L"";
    } else if (len >= 2 && separator(shown[0]) && separator(shown[1])) {
        prefix = L"\\\\?\\UNC";
        from = 1;
    }
    for (; *prefix; prefix++)
        full[n++] = *prefix;
    for (unsigned i = from; i < len; i++)
        full[n++] = shown[i];
    full[n] = 0;
}

static void make_full(HostPath &p) { long_form(p.shown, p.len, p.full); }

// Adds a part by the first of its spellings that is there, as DOS finds
// it, or else by its long spelling.
static int put_part(HostPath &p, const DosPart &part)
{
    static wchar_t wide[PATH_CHARS];
    unsigned was = p.len;
    DosSpelling tries[2];
    unsigned count = dos_spellings(part, tries);
    for (unsigned i = 0; i < count; i++) {
        int n = MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, tries[i].name, tries[i].len,
                                    wide, PATH_CHARS);
        if (n <= 0)
            return ERROR_INVALID_NAME;
        p.len = was;
        if (int err = append_wide(p, wide, n))
            return err;
        make_full(p);
        if (i + 1 == count || !missing(p.full))
            break;
    }
    return part.folder ? append_wide(p, L"\\", 1) : 0;
}

// A name of a folder opens no file: a folder that is there is said to be
// one, rather than a path not found, which would send the user to map a
// drive that works.
static int folder_named(const HostPath &p)
{
    DWORD attributes = GetFileAttributesW(p.full);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return IS_FOLDER;
    return ERROR_PATH_NOT_FOUND;
}

// A name whose last part is a device or a wildcard fails so only where the
// folder that p leads to is there, as on DOS.
static int last_part_fails(HostPath &p, int dos)
{
    if (folder_named(p) != IS_FOLDER)
        return ERROR_PATH_NOT_FOUND;
    p.mapped = false; // the name alone says what it is
    return dos == DOS_IS_DEVICE ? static_cast<int>(IS_DEVICE) : ERROR_FILE_NOT_FOUND;
}

int host_path(const char *name, HostPath *out)
{
    HostPath &p = *out;
    p.len = p.root_len = 0;
    p.shown[0] = p.full[0] = 0;
    p.drive = 0;
    p.mapped = p.blank = false;
    static DosName n;
    int dos = parse_dos_name(name, &n);
    if (dos == DOS_PATH_NOT_FOUND || dos == DOS_FILE_NOT_FOUND)
        return dos == DOS_PATH_NOT_FOUND ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    p.drive = static_cast<wchar_t>(n.drive);
    if (int err = put_base(p, n))
        return err;
    for (unsigned i = 0; i < n.count; i++) {
        if (n.parts[i].up) {
            climb(p);
            continue;
        }
        if (int err = put_part(p, n.parts[i]))
            return err;
    }
    make_full(p);
    if (dos)
        return last_part_fails(p, dos);
    return n.folder ? folder_named(p) : 0;
}
