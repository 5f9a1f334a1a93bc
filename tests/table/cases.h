// The behaviour of spritepack as one table, run against every build.
//
// Each case runs in a fresh folder that is the current directory (C:\ under
// DOS) and holds D/DISK/VELDOR, which stands for drive D:.  Sprite files are
// laid out relative to it; the expected landscape file is given record by
// record as recipes:
//   "a.spr"           all 400 bytes from a.spr
//   "b.spr:150 a.spr" bytes 0-149 from b.spr, the rest (150-399) from a.spr
//   "zeros"           zero bytes
// A recipe part takes its bytes at the same offsets of its file.
#pragma once

#include <string>
#include <vector>

struct SpriteFile {
    std::string name; // relative path, "/" between folders; a trailing "/" makes a folder
    size_t size = 400;
    std::string content = ""; // repeated to size; empty: a pattern of the name's own
};

enum class Landscape {
    Records, // holds exactly the records
    Prefix,  // shorter than the records, and equal to their start
    Absent,  // no landscape file, and nothing created under D:\DISK
    Folder,  // the empty folder that prepare put at its path, unchanged
    Link,    // still the symbolic link that prepare made
    Input,   // still the names it held as standard input (STDIN_LANDSCAPE)
};

// How a case is set up; every runner that plays the case does so.
enum Flags : unsigned {
    NO_VELDOR = 2,      // D:\DISK exists, D:\DISK\VELDOR does not
    STDIN_DIR = 4,      // standard input is a folder, whose read fails
    SMALL_DISK = 16,    // files may grow to 16,384 bytes only
    NO_ROOM = 32,       // files may not grow at all
    FEW_FILES = 64,     // at most five descriptors: the standard three and two files
    AS_NOBODY = 128,    // run as an unprivileged user when the suite runs as root
    CLOSED_IN = 256,    // standard input is closed at the start
    CLOSED_ERR = 512,   // standard error is closed at the start
    STDERR_GONE = 1024, // standard error is a pipe whose reader has gone
    ODD_DRIVE = 2048,   // DOS_DRIVE_D is a path of 500 bytes through the folder "line\nbreak"
    STDIN_LANDSCAPE = 1u << 25, // the landscape file holds the input and is standard input
};

// What a case needs that some target cannot do.  A runner declares the
// needs it can meet and skips every case that needs more.
enum Needs : unsigned {
    NEEDS_BYTE_NAMES = 1u << 12,         // a file name with bytes from 0x80 up, kept as bytes
    NEEDS_LONG_NAMES = 1u << 13,         // names longer than 8.3
    NEEDS_CASE_SENSITIVE_FS = 1u << 14,  // two names that differ only by case
    NEEDS_CONTROL_NAMES = 1u << 15,      // a newline in a folder's name
    NEEDS_SYMLINK = 1u << 16,            // a symbolic link, seen as one
    NEEDS_FIFO = 1u << 17,               // a FIFO among the sprite files
    NEEDS_FAILING_READ = 1u << 18,       // a file whose read fails (/proc/self/mem)
    NEEDS_PERMISSIONS = 1u << 19,        // no read or search permission, a folder not writable
    NEEDS_FOLDER_STDIN = 1u << 20,       // a folder as standard input (STDIN_DIR)
    NEEDS_CLOSED_DESCRIPTORS = 1u << 21, // a standard descriptor closed (CLOSED_IN, CLOSED_ERR)
    NEEDS_BROKEN_PIPE = 1u << 22,        // standard error without a reader (STDERR_GONE)
    NEEDS_FILE_LIMIT = 1u << 23,         // a limit on a file's size (SMALL_DISK, NO_ROOM)
    NEEDS_DESCRIPTOR_LIMIT = 1u << 24,   // a limit on open descriptors (FEW_FILES)
    NEEDS_STDIN_FILE = 1u << 26,         // standard input opened from a file the case names
    NEEDS_NINE_PORTS = 1u << 27,         // COM1-COM9 and LPT1-LPT9 as devices
};

struct Case {
    const char *title;
    std::string input;
    std::vector<SpriteFile> files;
    std::vector<std::string> records;
    int status = 0;
    const char *diagnostic = nullptr; // null: nothing on standard error; else a part of it
    unsigned flags = 0;
    Landscape landscape = Landscape::Records;
    // Runs after the files are laid out, in the case's folder.
    void (*prepare)(const std::string &dir) = nullptr;
    long peak_rss_kib = 0; // if set, the Linux build stays below it (unless sanitized)
    const char *never_said = nullptr; // if set, standard error must not hold it
    // If set, the Linux build's standard error holds it too: the system's own
    // words, which other targets say in theirs.
    const char *posix_words = nullptr;
    const char *args = nullptr;   // the command line after the program's name, split at blanks
    const char *output = nullptr; // standard output begins with it; null: nothing goes there
    // If set, the Windows build's standard error holds it too, as its
    // terminal takes other bytes.
    const char *windows_words = nullptr;
};

const std::vector<Case> &all_cases();

// n names, b.spr and a.spr by turns, each followed by sep; and the records
// that the first n such names give.
std::string names_by_turns(int n, const std::string &sep);
std::vector<std::string> records_by_turns(int n);

// Why a runner that meets the needs in `has` cannot play c, as "needs ...";
// null when it can.
const char *unmet_need(const Case &c, unsigned has);
