// What the two ways of finding a DOS name share: the full walk
// (walk.cpp), which looks each part of the name up in the folder index,
// and the quick first try (quick.cpp), which answers from where the walk
// has led before.
#pragma once

#include "../dosname.h"
#include "dospath.h"
#include "folders.h"
#include "spellings.h"

#include <dirent.h>

// The folders that names start from, as kept by the walk: the current
// directory, the root, and the drives A to Z from DRIVES on.
enum { CURRENT, ROOT, DRIVES, BASES = DRIVES + 26 };

// The host path of the latest answer, which its strings point into.
extern Buf found_path;

// The spellings of the part being looked up.
extern Spellings spellings;

// The host folder of drive X (upper case): DOS_DRIVE_X, else X or x in
// the current directory, named afresh in each epoch.  Null when memory ran
// out.
const Buf *drive_route(char drive);

// Keeps, for the quick first try, where the folder of the parsed name n led
// from base: to f, at path, whose first from bytes are the base's own.
void keep_quick(size_t base, const DosName &n, const Buf &path, size_t from, Folder &f);

// A lookup of either way begins.  Inline, as the quick way begins one for
// every name.
inline DosTarget begin_lookup(void)
{
    folder_index.begin();
    DosTarget answer = {};
    answer.type = DT_UNKNOWN;
    return answer;
}
