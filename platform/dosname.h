// DOS names as DOS reads them, for the targets whose file system is not
// DOS's: a name's drive, its parts once "." and ".." are done, and what
// each part may match.  It makes no file system call, so that every target
// reads a name alike and only the finding of its parts is the target's.
// The DOS target asks it only for the bytes that DOS refuses.
//
// The rules, each as DOS itself has them:
// - "X:" names drive X; a separator ("\" or "/") after it, or at the start
//   of a name without a drive, starts at the root; empty parts are nothing.
// - A name that holds a control byte, DEL or one of " , : ; < = > [ ] |
//   after its drive is refused, wherever the byte stands: past the 8.3 cut
//   too, and in a part that ".." takes back.
// - Every part, a part that ".." takes back too, is refused when it ends in
//   a dot once the dot of an empty extension is gone ("GRASS." is "GRASS").
// - "." is nothing, ".." takes back the part before it, and a part of n
//   dots climbs n - 1 folders; a name from the root, or from a drive's
//   root, never climbs above it.  DOS finds no part of two dots or more
//   but those of dots alone, so ".." that takes back such a part ("..JP",
//   "A.B.C") refuses the name.
// - A part of more than eight characters before its dot, or more than three
//   after it, also matches as DOS cuts it to 8.3 ("LONGFILENAME.SPR" as
//   "LONGFILE.SPR"), where its long spelling matches nothing.
// - Of the parts that remain, one holding "*" or "?" in what the cut keeps
//   matches nothing; one that holds them only past the cut ("A.SPR?")
//   matches by its 8.3 form alone.  The last part is a device when its name
//   before the first dot is CON, PRN, AUX, NUL, COM1-COM9 or LPT1-LPT9,
//   whatever its extension.  A device's name among the folders of a name
//   matches nothing.
#pragma once

enum {
    DOS_NAME_OK,
    DOS_FILE_NOT_FOUND, // the last part can match nothing
    DOS_PATH_NOT_FOUND, // a folder on the way can match nothing, or a part is refused
    DOS_IS_DEVICE,      // the last part is one of DOS's devices, if its folder is there
    DOS_WILDCARD,       // the last part holds a wildcard and so matches no file, if its folder is there
};

enum { DOS_NAME_PARTS = 64 };

// A part is never copied: name may point into its own short_name.
struct DosPart {
    const char *name;     // into the name as given; "..", when up is set; its
                          // short_name when only the 8.3 form may match
    unsigned len;         // without the dot of an empty extension
    bool folder;          // more follows: it matches folders only
    bool up;              // ".." that climbs above where a relative name starts
    unsigned short_len;   // the 8.3 form's length, or 0 when the part has none
    char short_name[13];  // the 8.3 form, as DOS cuts the part
};

// The spellings that a part is looked for by, in order, as DOS finds the
// first of them that is there: its long spelling, then its 8.3 form, where
// it has one.  Yields how many there are, one or two.
struct DosSpelling {
    const char *name;
    unsigned len;
};
inline unsigned dos_spellings(const DosPart &p, DosSpelling out[2])
{
    out[0] = {p.name, p.len};
    out[1] = {p.short_name, p.short_len};
    return p.short_len ? 2 : 1;
}

struct DosName {
    char drive;        // the upper-case drive letter, or 0 for the current drive
    bool rooted;       // it starts at the root: of its drive, or of the current drive
    bool folder;       // it ends in a separator, ".", "..", or is a drive alone
    unsigned count;    // parts that remain, up to DOS_NAME_PARTS
    DosPart parts[DOS_NAME_PARTS];
};

// Whether DOS refuses the byte in every part of a name: a control byte
// (the end of a name too), DEL, or one of " , : ; < = > [ ] |.
constexpr bool dos_refuses(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '"' || c == ',' || c == ':' || c == ';' || c == '<' ||
           c == '=' || c == '>' || c == '[' || c == ']' || c == '|';
}

// The first byte after the name's drive that DOS refuses, or the name's
// end: a name with such a byte is a path that DOS does not find.  MS-DOS
// and DOS emulators do not all look past the 8.3 that a part keeps, so the
// DOS target asks this before DOS.
const char *dos_refused_byte(const char *name);

// What each byte is in a DOS name: a byte of a part (a dot too), a
// separator, a wildcard, or a byte that DOS refuses (dos_refuses()).
enum DosByte : unsigned char { DOS_PART_BYTE, DOS_SEPARATOR, DOS_WILDCARD_BYTE, DOS_REFUSED };
struct DosBytes {
    DosByte of[256];
    constexpr DosBytes();
};
extern const DosBytes dos_bytes;

// Drive X:, where nothing maps it elsewhere, is the folder X, or else x
// where only x is there.
inline char drive_folder_letter(char drive, bool upper_there, bool lower_there)
{
    return !upper_there && lower_there ? static_cast<char>(drive | 0x20) : drive;
}

// Whether c separates the parts of a DOS name: "\\" or "/".
inline bool dos_separator(char c)
{
    return dos_bytes.of[static_cast<unsigned char>(c)] == DOS_SEPARATOR;
}

// Whether the part of n bytes at s is one of DOS's devices, by its name
// before the first dot: CON, PRN, AUX, NUL, COM1-COM9 or LPT1-LPT9.  That
// name has three or four bytes, letters among them, so a dot within them
// never matches.  Inline, as the quick path asks it of every part.
inline bool dos_device(const char *s, unsigned n)
{
    unsigned base = n > 3 && s[3] != '.' ? 4 : 3;
    if (n < base || (n > base && s[base] != '.'))
        return false;
    // Clearing bit 5 makes a lower-case letter upper case, and makes no
    // other byte a letter.
    char a = s[0] & ~0x20, b = s[1] & ~0x20, c = s[2] & ~0x20;
    if (base == 4)
        return s[3] >= '1' && s[3] <= '9' &&
               ((a == 'C' && b == 'O' && c == 'M') || (a == 'L' && b == 'P' && c == 'T'));
    return (a == 'C' && b == 'O' && c == 'N') || (a == 'P' && b == 'R' && c == 'N') ||
           (a == 'A' && b == 'U' && c == 'X') || (a == 'N' && b == 'U' && c == 'L');
}

// Reads name into *out.  Yields DOS_NAME_OK, or the error that DOS gives
// for the name.  DOS_IS_DEVICE and DOS_WILDCARD hold only where the folders
// before the last part are there, as DOS looks for those first ("path not
// found" for a device in a missing folder); *out then holds those folders,
// as the name of a folder.  After any other error it holds nothing of use.
int parse_dos_name(const char *name, DosName *out);
