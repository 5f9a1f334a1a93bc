// DOS names on a Linux file system.  A drive letter X: is the folder named
// by DOS_DRIVE_X, or else the folder X (or x) in the current directory; "\"
// and "/" both separate; "." and ".." work, and ".." never climbs above a
// drive's folder; a name with an empty extension ("GRASS.") loses its dot.
// Every part matches a host entry equal to it ignoring ASCII case, the
// exact spelling first, else the byte-wise smallest; a part followed by a
// separator matches folders only.
//
// Folders are listed once and kept, keyed by their identity (device and
// inode), in at most DOS_INDEX_ENTRIES entries in all; the least recently
// used are dropped beyond that.  A kept folder is checked with one stat(2)
// after each dos_recheck() before it answers again.  A listing taken less
// than two seconds after the folder last changed is not trusted to show
// that a spelling is absent, as timestamps may be that coarse.  Folders that
// keep changing are listed again at a bounded rate; in between, the exact
// spelling is looked up directly.
#pragma once

enum { DOS_INDEX_ENTRIES = 1 << 17 };

// Where a DOS name leads.  The strings stay valid until the next call.
struct DosTarget {
    const char *path;         // host path to open, as it is
    int error;                // 0, or why the folder to hold the entry is out of reach
    bool exists;              // the entry is there; else path ends in the name's spelling
    unsigned char type;       // DT_REG, DT_DIR, DT_LNK or DT_UNKNOWN, when it exists
    char drive;               // the name's upper-case drive letter, or 0
    const char *drive_folder; // the host folder that stands for the drive
};

// Finds the host entry that a DOS name stands for.
DosTarget find_dos_name(const char *name);

// The cheap first try for opening a DOS name, without a system call.  When
// the name's folder was never looked up here, path is the name's own
// spelling, which is the match whenever it opens: the exact spelling wins.
// When the folder's listing is kept and was checked after the latest
// dos_recheck(), path is the entry that the listing shows.  path is null
// when only find_dos_name() can answer; it is that answer's to give, too,
// when path does not open with ENOENT or ENOTDIR.
DosTarget quick_dos_name(const char *name);

// Folders may have changed since the latest answer: each is checked again
// before it next answers.
void dos_recheck(void);

// The latest answer proved out of date (its entry was gone): its folder is
// listed again before it next answers.
void dos_stale(void);
