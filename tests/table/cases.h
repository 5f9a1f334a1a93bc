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
//
// What a run says on standard error is given whole, line by line, in the
// program's own words and with the reason of each failure named, not worded:
// each runner says the reason in its target's words, so that one case
// serves every target and every line is compared whole.
#pragma once

#include <string>
#include <vector>

enum class Kind {
    File,    // a plain file, or a folder when its name ends in "/"
    Link,    // a symbolic link to target
    Fifo,    // a FIFO without a writer
    Failing, // a file whose every read fails
};

struct SpriteFile {
    std::string name; // relative path, "/" between folders; a trailing "/" makes a folder
    size_t size = 400;
    std::string content = ""; // repeated to size; empty: a pattern of the name's own
    Kind kind = Kind::File;
    std::string target = ""; // what a link points at
    int mode = -1;           // if set, its permission bits, given once all is laid out
};

SpriteFile link(const std::string &name, const std::string &target);
SpriteFile fifo(const std::string &name);
SpriteFile failing(const std::string &name);
SpriteFile with_mode(SpriteFile f, int mode);

enum class Landscape {
    Records, // holds exactly the records
    Prefix,  // shorter than the records, and equal to their start
    Absent,  // no landscape file, and nothing created under D:\DISK
    Folder,  // the empty folder laid out at its path, unchanged
    Link,    // still the symbolic link laid out at its path
    Input,   // still the names it held as standard input (STDIN_LANDSCAPE)
};

// How a runner sets a case up beyond its files; every runner that plays the
// case does so in its target's way.
enum Setup : unsigned {
    NO_VELDOR = 1,          // D:\DISK exists, D:\DISK\VELDOR does not
    STDIN_DIR = 2,          // standard input is a folder, whose read fails
    SMALL_DISK = 4,         // files may grow to 16,384 bytes only
    NO_ROOM = 8,            // files may not grow at all
    FEW_FILES = 16,         // at most five descriptors: the standard three and two files
    AS_NOBODY = 32,         // run as an unprivileged user when the suite runs as root
    CLOSED_IN = 64,         // standard input is closed at the start
    CLOSED_ERR = 128,       // standard error is closed at the start
    STDERR_GONE = 256,      // standard error is a pipe whose reader has gone
    ODD_DRIVE = 512,        // DOS_DRIVE_D is a path of 500 bytes through the folder "line\nbreak"
    STDIN_LANDSCAPE = 1024, // the landscape file holds the input and is standard input
    SETTLED = 2048,         // every folder changed long before the run, so its listing is trusted
    TINY_DISK = 4096,       // files may grow to 1,000 bytes only
    // Standard output or error is the landscape file, laid out before, as a
    // shell opens it for ">>": what it held is still there.
    STDOUT_LANDSCAPE = 8192,
    STDERR_LANDSCAPE = 16384,
};

// What a case needs that some target cannot do.  A runner declares the
// needs it can meet and skips every case that needs more.  All but
// NEEDS_NINE_PORTS follow from a case's setup and files (needs_of()).
enum Needs : unsigned {
    NEEDS_BYTE_NAMES = 1u << 0,         // a file name with bytes from 0x80 up, kept as bytes
    NEEDS_LONG_NAMES = 1u << 1,         // names longer than 8.3
    NEEDS_CASE_SENSITIVE_FS = 1u << 2,  // two names that differ only by case
    NEEDS_CONTROL_NAMES = 1u << 3,      // a newline in a folder's name
    NEEDS_SYMLINK = 1u << 4,            // a symbolic link, seen as one
    NEEDS_FIFO = 1u << 5,               // a FIFO among the sprite files
    NEEDS_FAILING_READ = 1u << 6,       // a file whose read fails
    NEEDS_PERMISSIONS = 1u << 7,        // no read or search permission, a folder not writable
    NEEDS_FOLDER_STDIN = 1u << 8,       // a folder as standard input (STDIN_DIR)
    NEEDS_CLOSED_DESCRIPTORS = 1u << 9, // a standard descriptor closed (CLOSED_IN, CLOSED_ERR)
    NEEDS_BROKEN_PIPE = 1u << 10,       // standard error without a reader (STDERR_GONE)
    NEEDS_FILE_LIMIT = 1u << 11,        // a limit on a file's size (SMALL_DISK, TINY_DISK, NO_ROOM)
    NEEDS_DESCRIPTOR_LIMIT = 1u << 12,  // a limit on open descriptors (FEW_FILES)
    NEEDS_STDIN_FILE = 1u << 13,        // standard input opened from a file the case names
    NEEDS_NINE_PORTS = 1u << 14,        // COM1-COM9 and LPT1-LPT9 as devices
    NEEDS_NO_ROOM = 1u << 15,           // a file that may not grow at all (NO_ROOM)
    NEEDS_LONG_COMMAND_LINE = 1u << 16, // a command line longer than DOS's 126 characters
    NEEDS_OUTPUT_FILE = 1u << 17,       // standard output or error opened on a file of the case's,
                                        // which the program tells by identity
};

// Why a call failed, as a case names it.
enum class Why {
    None,         // the line has no reason
    NoFile,       // the name's last part matches nothing there
    NoPath,       // a folder on the way is missing, or a part holds a byte DOS refuses
    Folder,       // a folder where a file was wanted
    NotFolder,    // a file where a folder was wanted
    Device,       // one of DOS's device names
    ReadOnly,     // a file that may not be written
    Denied,       // no permission to read or search
    InUse,        // the landscape file is the run's standard input
    IsOutput,     // the landscape file is the run's standard output
    Landscape,    // a sprite file that is the landscape file
    DanglingLink, // a symbolic link to a missing file
    TooLarge,     // a limit on the file's size was reached
    NoSpace,      // the device or disk is full
    IoError,      // the device failed the read
    Protected,    // the disk is write-protected
};

// What a diagnostic line is about.
enum class About {
    Text,           // the words in name, alone
    OpenLandscape,  // cannot open landscape file D:\DISK\VELDOR\landscp1.dat
    WriteLandscape, // cannot write landscape file D:\DISK\VELDOR\landscp1.dat
    OpenSprite,     // cannot open sprite file NAME
    ReadSprite,     // cannot read sprite file NAME
    TooLong,        // name longer than 26 characters, not opened: NAME
    ReadInput,      // cannot read standard input
};

// One line of standard error.
struct Said {
    About about;
    std::string name; // as read, before any byte of it is shown escaped
    Why why = Why::None;
    // Where the name led, when a target shows it before the reason: from the
    // case's folder, "/" between folders and after a folder, or from the root
    // when it starts with "/".
    std::string host = "";
};

Said text(const std::string &words);
Said open_sprite(const std::string &name, Why why, const std::string &host = "");
Said read_sprite(const std::string &name, Why why);
Said too_long(const std::string &first_26);
// The landscape file as it is spelled on disk, when that is not as the
// program names it.
Said open_landscape(Why why, const std::string &spelling = "landscp1.dat");
Said write_landscape(Why why);
Said read_input(Why why);
extern const Said input_ended;
extern const Said interrupted;

// Stands, in a case's output and in its words, for the command that the
// target's users type, as the usage and a refusal name it; each runner
// gives check_outcome() its own.
#define COMMAND "{command}"

struct Case {
    const char *title;
    std::string input;
    std::vector<SpriteFile> files;
    std::vector<std::string> records;
    int status = 0;
    std::vector<Said> said = {}; // the whole of standard error
    unsigned setup = 0;
    Landscape landscape = Landscape::Records;
    const char *args = nullptr;   // the command line after the program's name, split at blanks
    const char *output = nullptr; // standard output begins with it; null: nothing goes there
    unsigned needs = 0;           // what the setup and the files do not show
    long peak_rss_kib = 0;        // if set, the Linux build stays below it (unless sanitized)
    // The landscape file's spelling on disk, when the files hold more than
    // one spelling of it; else any spelling of landscp1.dat.
    const char *landscape_as = nullptr;
};

const std::vector<Case> &all_cases();

// n names, b.spr and a.spr by turns, each followed by sep; and the records
// that the first n such names give.
std::string names_by_turns(int n, const std::string &sep);
std::vector<std::string> records_by_turns(int n);

// Everything that the case needs of a target.
unsigned needs_of(const Case &c);

// Why a runner that meets the needs in `has` cannot play c, as "needs ...";
// null when it can.
const char *unmet_need(const Case &c, unsigned has);

// Whether the case runs as the unprivileged user when the suite runs as
// root, which permission bits need.
bool as_nobody(const Case &c);
