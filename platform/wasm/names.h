// DOS names among the chosen folders, read as platform/dosname.h reads
// them.  Drive X: is the folder X (or x) of the chosen folder, and a name
// without a drive starts there too; ".." never climbs above where the name
// starts.  Every part matches an entry equal to it ignoring ASCII case, the
// exact spelling first, else the byte-wise smallest, and else in its 8.3
// form; a part followed by a separator matches folders only.
//
// Each folder is listed once, when a name first looks into it, and the
// listing is kept for the run: the chosen folders do not change under it,
// but for the files that the run makes.
#pragma once

// Why a name leads to no entry.
enum { NAME_FOUND, NAME_NO_FILE, NAME_NO_PATH, NAME_DEVICE, NAME_NO_MEMORY };

struct NameTarget {
    int error;          // NAME_FOUND, or why the name leads nowhere
    int folder;         // the folder that holds the entry, or would hold it
    int entry;          // its index in that folder's listing, or -1
    unsigned char kind; // HOST_FILE, HOST_FOLDER or HOST_READ_ONLY_FILE, for an entry
    const char *leaf;   // the last part as spelled, for a file to make
    unsigned leaf_len;
    char drive; // the name's upper-case drive letter, or 0
};

// Finds the entry that a DOS name stands for.  With make_folders, folders on
// the way that are missing are made, spelled as in the name.
NameTarget find_name(const char *name, bool make_folders);

// The folder has a new entry, made by the run.
void folder_grew(int folder);
