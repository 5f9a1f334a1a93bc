// spritepack.exe under Wine as the case table's runners start it and word
// it.
#include "windows_runner.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

// Wine gives a Windows program long names and maps the Unix permission
// bits; a pipe's reader can go on Windows too.  A file-size limit stands
// for a full disk, though a write that it refuses whole ends the Wine
// process by SIGXFSZ; a folder as standard input is one that Wine opens.
// The rest has no Windows form, or none that the program would meet as
// Windows gives it.
const unsigned windows_has = NEEDS_LONG_NAMES | NEEDS_PERMISSIONS | NEEDS_BROKEN_PIPE |
                             NEEDS_STDIN_FILE | NEEDS_NINE_PORTS | NEEDS_FILE_LIMIT |
                             NEEDS_FOLDER_STDIN | NEEDS_LONG_COMMAND_LINE | NEEDS_OUTPUT_FILE;

// A path as Wine's drive Z:, which is the Unix root, names it.
std::string z_path(const std::string &path)
{
    std::string z = "Z:" + path;
    for (char &ch : z)
        if (ch == '/')
            ch = '\\';
    return z;
}

// Why the Windows tests cannot run here, or "".
std::string windows_unable(const std::string &wine, const std::string &wineserver)
{
    if (std::string(SPRITEPACK_EXE).empty())
        return "spritepack.exe is not built here";
    if (wine.empty() || wineserver.empty())
        return "wine is not installed";
    return "";
}

Wine::Wine()
{
    if (!skipped.empty())
        return;
    // A run with a drive link must not see a mapping of ours.
    unsetenv("DOS_DRIVE_D");
    fs::copy_file(SPRITEPACK_EXE, exe);
    if (!std::string(WINPIPE_EXE).empty())
        fs::copy_file(WINPIPE_EXE, winpipe);
    fs::create_directories(tmp.path + "/prefix");
    fs::create_directories(tmp.path + "/tmp");
    fs::create_directories(tmp.path + "/elsewhere");
    hand_over(tmp.path);
    // No display, no dialog offering to install .NET or a browser, and
    // the wineserver's folder in ours: the user nobody may have no right
    // to write in the system's temporary folder.
    env = {"WINEPREFIX=" + tmp.path + "/prefix", "WINEDEBUG=-all",   "DISPLAY=",
           "WINEDLLOVERRIDES=mscoree,mshtml=",   "HOME=" + tmp.path, "TMPDIR=" + tmp.path + "/tmp"};
    // The wineserver outlives each run, but not by more than a minute
    // once the last has ended, so that a suite killed on its way
    // leaves none behind.
    if (quietly({wineserver, "-p60"}) != 0 || quietly({wine, "wineboot", "-i"}) != 0)
        skipped = "wine could not make its prefix";
}

Wine::~Wine()
{
    if (!env.empty()) {
        quietly({wineserver, "-k"});
        quietly({wineserver, "-w"});
    }
}

int Wine::quietly(const std::vector<std::string> &argv) const
{
    Child c;
    c.argv = argv;
    c.env = env;
    c.as_nobody = true;
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    // Making a prefix takes a while, most of all on a loaded machine.
    int status = finish(start(c, null, null, null), 5 * HUNG_MS);
    close(null);
    return status;
}

void Wine::map_d(const std::string &dir) const
{
    fs::remove(drive_d);
    fs::create_directory_symlink(dir, drive_d);
}

Wine &wine()
{
    static Wine w;
    return w;
}

// The command that runs the program on case c in dir, as cmd's one line.
Child windows_child(const Case &c, const std::string &dir, Drive drive)
{
    const Wine &w = wine();
    std::string line = z_path(w.exe);
    for (const std::string &word : arguments(c))
        line += " " + word;
    // cmd opens the file as Windows would; a Unix descriptor handed on by
    // Wine does not say which file it is.
    if (c.setup & STDIN_LANDSCAPE)
        line += " < " + z_path(landscape_path(dir));
    if (c.setup & STDOUT_LANDSCAPE)
        line += " >> " + z_path(landscape_path(dir));
    if (c.setup & STDERR_LANDSCAPE)
        line += c.setup & STDOUT_LANDSCAPE ? " 2>&1" : " 2>> " + z_path(landscape_path(dir));
    Child ch;
    // A program that waits for the console would wait forever.
    ch.argv = {"/usr/bin/timeout", "60", w.wine, "cmd", "/v:on", "/c"};
    ch.argv.push_back(line + " & echo !ERRORLEVEL!");
    ch.dir = dir;
    ch.env = w.env;
    if (drive == DRIVE_VARIABLE)
        ch.env.push_back("DOS_DRIVE_D=" + z_path(dir + "/D"));
    ch.input = c.input;
    if (c.setup & STDIN_DIR)
        ch.stdin_path = dir;
    // Wine writes the rest of a short write again, which gets SIGXFSZ; the
    // program writes each block once, at its place.
    if (c.setup & SMALL_DISK)
        ch.file_limit = 16384;
    if (c.setup & TINY_DISK)
        ch.file_limit = 1000;
    ch.stderr_gone = c.setup & STDERR_GONE;
    ch.as_nobody = true;
    return ch;
}

static const char *windows_words(const Said &s)
{
    switch (s.why) {
    case Why::None: return "";
    case Why::NoFile: return "file not found";
    case Why::NoPath:
    case Why::NotFolder: return "path not found";
    case Why::Folder: return "is a folder";
    case Why::Device: return "is a device";
    case Why::ReadOnly: return "file is read-only";
    case Why::Denied: return "access denied";
    case Why::InUse: return "file is in use as standard input";
    case Why::IsOutput: return "file is in use as standard output";
    case Why::Landscape: return "is the landscape file";
    case Why::TooLarge:
    case Why::NoSpace: return "disk full";
    case Why::Protected: return "disk is write-protected";
    case Why::IoError: return "disk or device error";
    case Why::DanglingLink: break;
    }
    return "(no Windows words)";
}

// A failed open through drive D: mapped by DOS_DRIVE_D shows the host path
// it tried; a missing landscape folder is said with how to make it, another
// missing folder on drive D: with what drive D: is.  The host path is the
// name's own, mapped, not the spelling of the file that it found.
std::string windows_line(const Said &s, const std::string &dir, Drive drive)
{
    std::string words = windows_words(s);
    bool on_d = s.about == About::OpenLandscape || (s.name.size() >= 2 && s.name[1] == ':');
    std::string host = s.about == About::OpenLandscape ? landscape_path(dir) : dir + "/" + s.host;
    if (drive == DRIVE_VARIABLE && on_d && !s.host.empty())
        words = z_path(host) + ": " + words;
    if (s.about == About::OpenSprite && s.why == Why::NoPath && on_d && !s.host.empty())
        words += drive == DRIVE_LINK
                     ? "; drive D: is this machine's own, set DOS_DRIVE_D to map it "
                       "to a folder"
                     : "; drive D: is the folder " + z_path(dir + "/D") +
                           ", set DOS_DRIVE_D to map it elsewhere";
    if (s.about == About::OpenLandscape && s.why == Why::NoPath)
        words += drive == DRIVE_LINK
                     ? "; make the folder with mkdir D:\\DISK\\VELDOR, or set "
                       "DOS_DRIVE_D to the folder that stands for drive D:"
                     : "; make the folder with mkdir " + z_path(dir + "/D/DISK/VELDOR");
    return said_line(s, words, Escapes::Windows);
}

// Under a heavy load Wine now and then fails to start a process: cmd says
// it cannot find the program (status 9009) or start it.  The program has
// not run, so nothing has changed, and the start is tried again.
bool never_started(const Outcome &o)
{
    const std::string not_found = "9009\r\n";
    return o.out.find("could not be started") != std::string::npos ||
           (o.out.size() >= not_found.size() &&
            o.out.compare(o.out.size() - not_found.size(), not_found.size(), not_found) == 0);
}

// The status that cmd echoed as the last line of out, or -1 when it gave
// none; *before, when given, gets the program's own output before it, with
// LF line ends.
int echoed_status(const std::string &out, std::string *before)
{
    size_t last = out.rfind("\r\n", out.size() >= 2 ? out.size() - 3 : 0);
    last = last == std::string::npos || out.size() < 3 ? 0 : last + 2;
    if (before)
        *before = lf_lines(out.substr(0, last));
    std::string echoed = out.substr(last);
    return echoed == "0\r\n" ? 0 : echoed == "255\r\n" ? 255 : -1;
}
