// The Linux build as the case table's runners start it and word it.
#include "posix_runner.h"

#include "fixture.h"

// Linux meets every need of the table.
const unsigned posix_has = NEEDS_BYTE_NAMES | NEEDS_LONG_NAMES | NEEDS_CASE_SENSITIVE_FS |
                           NEEDS_CONTROL_NAMES | NEEDS_SYMLINK | NEEDS_FIFO | NEEDS_FAILING_READ |
                           NEEDS_PERMISSIONS | NEEDS_FOLDER_STDIN | NEEDS_CLOSED_DESCRIPTORS |
                           NEEDS_BROKEN_PIPE | NEEDS_FILE_LIMIT | NEEDS_DESCRIPTOR_LIMIT |
                           NEEDS_STDIN_FILE | NEEDS_NINE_PORTS | NEEDS_NO_ROOM |
                           NEEDS_LONG_COMMAND_LINE | NEEDS_OUTPUT_FILE;

// The folder that DOS_DRIVE_D names for a case laid out in dir.
std::string drive_d(const Case &c, const std::string &dir)
{
    std::string detour;
    while ((c.setup & ODD_DRIVE) && detour.size() < 500)
        detour += "/line\nbreak/..";
    return dir + detour + "/D";
}

Child posix_child(const Case &c, const std::string &dir)
{
    Child ch;
    ch.argv = {SPRITEPACK_BIN};
    for (const std::string &word : arguments(c))
        ch.argv.push_back(word);
    ch.dir = dir;
    ch.env = {"DOS_DRIVE_D=" + drive_d(c, dir)};
    ch.input = c.input;
    if (c.setup & STDIN_DIR)
        ch.stdin_path = dir;
    if (c.setup & STDIN_LANDSCAPE)
        ch.stdin_path = landscape_path(dir);
    // A shell opens the landscape file for the program's output, as in
    // "spritepack < names >> D/DISK/VELDOR/landscp1.dat 2>&1".
    if (c.setup & (STDOUT_LANDSCAPE | STDERR_LANDSCAPE)) {
        std::string to = c.setup & STDOUT_LANDSCAPE ? " >>\"$LANDSCAPE\"" : "";
        if (c.setup & STDERR_LANDSCAPE)
            to += c.setup & STDOUT_LANDSCAPE ? " 2>&1" : " 2>>\"$LANDSCAPE\"";
        ch.argv.insert(ch.argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\"" + to});
        ch.env.push_back("LANDSCAPE=" + landscape_path(dir));
    }
    if (c.setup & SMALL_DISK)
        ch.file_limit = 16384;
    if (c.setup & TINY_DISK)
        ch.file_limit = 1000;
    if (c.setup & NO_ROOM)
        ch.file_limit = 0;
    if (c.setup & FEW_FILES)
        ch.max_files = 5;
    if (c.setup & CLOSED_IN)
        ch.closed.push_back(0);
    if (c.setup & CLOSED_ERR)
        ch.closed.push_back(2);
    // The times of a folder made a moment ago cannot be set back, as its
    // change time is always now: the clock goes ahead instead.
    if (c.setup & SETTLED) {
        ch.env.push_back(std::string("LD_PRELOAD=") + INJECT_CLOCK);
        ch.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    ch.stderr_gone = c.setup & STDERR_GONE;
    ch.measure_peak = c.peak_rss_kib != 0;
    if (as_nobody(c)) {
        ch.as_nobody = true;
        hand_over(dir);
    }
    return ch;
}

static const char *posix_words(Why why)
{
    switch (why) {
    case Why::None: return "";
    case Why::NoFile:
    case Why::NoPath: return "No such file or directory";
    case Why::Folder: return "Is a directory";
    case Why::NotFolder: return "Not a directory";
    case Why::Device: return "is a device";
    case Why::ReadOnly: return "file is read-only";
    case Why::Denied: return "Permission denied";
    case Why::InUse: return "file is in use as standard input";
    case Why::IsOutput: return "file is in use as standard output";
    case Why::Landscape: return "is the landscape file";
    case Why::DanglingLink: return "symbolic link to a missing file";
    case Why::TooLarge: return "File too large";
    case Why::NoSpace: return "No space left on device";
    case Why::IoError: return "Input/output error";
    case Why::Protected: break;
    }
    return "(no Linux words)";
}

static bool has_drive(const std::string &name) { return name.size() >= 2 && name[1] == ':'; }

// A folder as a shell command line takes it.
static std::string sh_quoted(const std::string &path)
{
    if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                               "0123456789/._-+,:@%") == std::string::npos)
        return path;
    std::string q = "'";
    for (char ch : path)
        q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

// A failed open shows the host path it tried, when that is not the name
// itself, and, when a folder on the way to a drive's file is missing, what
// to do about it.
std::string posix_line(const Said &s, const std::string &drive)
{
    std::string words = posix_words(s.why), path = s.host;
    if (path.empty())
        return said_line(s, words, Escapes::Utf8);
    if (has_drive(s.name) || s.about == About::OpenLandscape)
        path = drive + path.substr(1);
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path != s.name)
        words = path + ": " + words;
    if (s.about == About::OpenLandscape && s.why == Why::NoPath)
        words += "; make the folder with mkdir -p " + sh_quoted(path.substr(0, path.rfind('/')));
    else if (s.why == Why::NoPath && has_drive(s.name))
        words += "; drive D: is the folder " + drive + ", set DOS_DRIVE_D to map it elsewhere";
    return said_line(s, words, Escapes::Utf8);
}
