// DOS names on a Linux file system.  A drive letter X: is the folder named
// by DOS_DRIVE_X, or else the folder X (or x) in the current directory; "\"
// and "/" both separate; "." and ".." work, and ".." never climbs above a
// drive's folder; a name with an empty extension ("GRASS.") loses its dot.
// Every part matches a host entry equal to it ignoring ASCII case, the
// exact spelling first, else the byte-wise smallest; a part followed by a
// separator matches folders only.
//
// A folder is listed when a part in it is spelled otherwise, and the
// listing is kept, keyed by the folder's identity (device, inode, and the
// birth time, or else the inode's generation, that tell a reused inode
// apart), in at most 6 MiB in all (folders.h); the least recently used are
// dropped beyond that.  A folder too big for the bound, or whose listing
// finds no memory, is read afresh for each such part.  A listing answers
// for the input read before it was taken; after dos_recheck() it answers
// again only once one stat(2) shows its folder unchanged since, and only
// when that can be shown at all: on a file system whose folder times move
// with every change (ext2/3/4, XFS, Btrfs, F2FS, tmpfs, ramfs), for a
// listing taken two seconds or more after its folder last changed, as
// timestamps may be that coarse.  Any other folder is listed again after
// each dos_recheck().  No call here throws; memory that runs out is an
// answer's ENOMEM.
#pragma once

#include <stddef.h>

// Where a DOS name leads.  The strings stay valid until the next call.
struct DosTarget {
    const char *path;         // host path to open, as it is
    int error;                // 0, or why the folder to hold the entry is out of reach
    bool exists;              // the entry is there; else path ends in the name's spelling
    unsigned char type;       // DT_REG, DT_DIR, DT_LNK or DT_UNKNOWN, when it exists
    char drive;               // the name's upper-case drive letter, or 0
    const char *drive_folder; // the host folder that stands for the drive
    // When the entry is not there, or not the folder it had to be, and only
    // a listing could have found it under another spelling: why the host
    // folder list_folder could not be listed (EACCES, EPERM), else 0.
    int list_error;
    const char *list_folder;
    // DOS's own error for a name that DOS refuses without opening anything
    // (DOS_FILE_NOT_FOUND, DOS_PATH_NOT_FOUND, or DOS_IS_DEVICE and
    // DOS_WILDCARD in a folder that is there); else 0.
    int refused;
};

// Finds the host entry that a DOS name stands for.
DosTarget find_dos_name(const char *name);

// The cheap first try for opening a DOS name, without a system call.  When
// the name's folder, as spelled, was never looked up here or proved to be
// spelled as on disk, path is the name's own spelling, which is the match
// whenever it opens: the exact spelling wins.  When the folder's listing
// answers for the latest input, path is the entry that the listing shows.
// path is null when only find_dos_name() can answer; it is that answer's
// to give, too, when path does not open with ENOENT or ENOTDIR.  A name
// that is a host path as it stands is its own path.
DosTarget quick_dos_name(const char *name);

// More input has been read: the folders may have changed since, and each
// is checked again before it next answers.
void dos_recheck(void);

// More input has been read from fd, as dos_recheck() says; but a file that
// is as it was at the latest check holds only names written before it, so
// that check still stands for it.
void dos_input_read(int fd);

// Holds the index to at most bytes from now on, its own bound for 0: for
// the tests, which make it small so that folders go all the time.
void dos_index_bound(size_t bytes);

// The latest answer proved out of date (its entry was gone): its folder is
// listed again before it next answers.
void dos_stale(void);
