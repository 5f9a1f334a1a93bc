// DOS names on a Linux file system.  A drive letter X: is the folder named
// by DOS_DRIVE_X, or else the folder X (or x) in the current directory; "\"
// and "/" both separate; "." and ".." work, and ".." never climbs above a
// drive's folder; every component matches a host entry equal to it ignoring
// ASCII case, the exact spelling first, else the byte-wise smallest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct DosName {
    char drive = 0;                      // the upper-case drive letter, or 0
    bool drive_found = true;             // false when the drive's folder is missing
    std::string base;                    // "" (current directory), "/", or the drive's folder
    std::vector<std::string_view> parts; // into the name: no ".", and ".." only leading
};

// Splits a DOS name.  The parts point into name, which must outlive them.
DosName parse_dos_name(const char *name);

// The host path spelled exactly as the name is, with no matching.
std::string literal_path(const DosName &n);

struct HostPath {
    std::string path; // host path; a missing last component keeps its own spelling
    bool exists;      // the whole path names an entry
    int error;        // 0, or ENOENT when the drive or a folder on the way is missing
};

// Matches the name against the host, component by component.  A folder's
// listing is read only when a component is not spelled as on disk, and then
// kept; a miss in it is trusted while the folder's modification time stays.
HostPath resolve_dos_name(const DosName &n);
