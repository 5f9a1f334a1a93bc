// The case table against spritepack.exe under Wine, and after it a few
// cases that only a run under Wine can set up.  One private prefix
// serves the whole run, with one wineserver kept alive so that each run
// starts fast.  Every case runs twice: once with drive D: a link in the
// prefix's dosdevices to the case's D folder, once with DOS_DRIVE_D naming
// that folder by drive Z: and D: linked to an empty folder elsewhere.  Each
// run goes through cmd, which alone can say the program's exit status:
// Wine's own makes 255 of -1.  When the suite runs as root, all of Wine
// runs as nobody, since Wine as root writes read-only files.
#include "cases.h"
#include "fixture.h"
#include "process.h"
#include "watch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Wine gives a Windows program long names and maps the Unix permission
// bits; a pipe's reader can go on Windows too.  A file-size limit stands
// for a full disk, though a write that it refuses whole ends the Wine
// process by SIGXFSZ; a folder as standard input is one that Wine opens.
// The rest has no Windows form, or none that the program would meet as
// Windows gives it.
const unsigned windows_has = NEEDS_LONG_NAMES | NEEDS_PERMISSIONS | NEEDS_BROKEN_PIPE |
                             NEEDS_STDIN_FILE | NEEDS_NINE_PORTS | NEEDS_FILE_LIMIT |
                             NEEDS_FOLDER_STDIN | NEEDS_LONG_COMMAND_LINE | NEEDS_OUTPUT_FILE;

enum Drive { DRIVE_LINK, DRIVE_VARIABLE };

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
std::string unable(const std::string &wine, const std::string &wineserver)
{
    if (std::string(SPRITEPACK_EXE).empty())
        return "spritepack.exe is not built here";
    if (wine.empty() || wineserver.empty())
        return "wine is not installed";
    return "";
}

// The prefix, its wineserver and the program, made once for the whole
// suite and removed at its end.
struct Wine {
    ScopedTempDir tmp;
    std::string wine = find_program("wine");
    std::string wineserver = find_program("wineserver");
    std::string skipped = unable(wine, wineserver);
    std::string exe = tmp.path + "/spritepack.exe";
    std::string winpipe = tmp.path + "/winpipe.exe";
    std::string drive_d = tmp.path + "/prefix/dosdevices/d:";
    std::vector<std::string> env;

    Wine()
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
        env = {"WINEPREFIX=" + tmp.path + "/prefix",
               "WINEDEBUG=-all",
               "DISPLAY=",
               "WINEDLLOVERRIDES=mscoree,mshtml=",
               "HOME=" + tmp.path,
               "TMPDIR=" + tmp.path + "/tmp"};
        // The wineserver outlives each run, but not by more than a minute
        // once the last has ended, so that a suite killed on its way
        // leaves none behind.
        if (quietly({wineserver, "-p60"}) != 0 || quietly({wine, "wineboot", "-i"}) != 0)
            skipped = "wine could not make its prefix";
    }

    ~Wine()
    {
        if (!env.empty()) {
            quietly({wineserver, "-k"});
            quietly({wineserver, "-w"});
        }
    }

    // Runs a command of Wine's to its end, its output to /dev/null: the
    // wineserver and the services wineboot starts outlive it and would
    // hold a pipe open.
    int quietly(const std::vector<std::string> &argv) const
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

    // Points drive D: at dir.
    void map_d(const std::string &dir) const
    {
        fs::remove(drive_d);
        fs::create_directory_symlink(dir, drive_d);
    }
};

Wine &wine()
{
    static Wine w;
    return w;
}

// The command that runs the program on case c in dir, as cmd's one line.
Child child_for(const Case &c, const std::string &dir, Drive drive)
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

const char *windows_words(const Said &s)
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
        words += drive == DRIVE_LINK ? "; drive D: is this machine's own, set DOS_DRIVE_D to map it "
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
int echoed_status(const std::string &out, std::string *before = nullptr)
{
    size_t last = out.rfind("\r\n", out.size() >= 2 ? out.size() - 3 : 0);
    last = last == std::string::npos || out.size() < 3 ? 0 : last + 2;
    if (before)
        *before = lf_lines(out.substr(0, last));
    std::string echoed = out.substr(last);
    return echoed == "0\r\n" ? 0 : echoed == "255\r\n" ? 255 : -1;
}

// Plays c in a fresh folder; adjust, when set, changes how the run starts.
void play_case(const Case &c, Drive drive, void (*adjust)(Child &, const std::string &dir))
{
    if (const char *why = unmet_need(c, windows_has))
        GTEST_SKIP() << why;
    const Wine &w = wine();
    SKIP_UNLESS_ABLE(w.skipped);
    // Under a heavy load cmd itself now and then ends without a word: the
    // case is then laid out afresh and run again, as the program may have
    // run.
    std::unique_ptr<ScopedTempDir> tmp;
    Outcome o;
    int status = -1;
    std::string out;
    for (int tries = 0; tries < 3 && (status < 0 || never_started(o)); tries++) {
        tmp = std::make_unique<ScopedTempDir>();
        lay_out(c, tmp->path);
        hand_over(tmp->path);
        w.map_d(drive == DRIVE_LINK ? tmp->path + "/D" : w.tmp.path + "/elsewhere");
        Child ch = child_for(c, tmp->path, drive);
        if (adjust)
            adjust(ch, tmp->path);
        o = run(ch);
        status = echoed_status(o.out, &out);
    }
    const std::string &dir = tmp->path;
    ASSERT_GE(status, 0) << "exit status as cmd gives it: " << o.out << "\nwine's own: " << o.status
                         << "\nstandard error:\n"
                         << o.err.substr(0, 2000);
    std::string err = lf_lines(o.err);
    check_outcome(c, dir, status, &err, &out,
                  [&](const Said &s) { return windows_line(s, dir, drive); });
}

// What only a Windows program meets: a path beyond MAX_PATH, and names
// in the OEM code page.
struct WineCase {
    Case c;
    void (*adjust)(Child &ch, const std::string &dir);
};

const SpriteFile a{"a.spr"}, b{"b.spr"}, s0{"s0.spr"};

// Maps drive D: to the case's D by the path that prefix begins, with its
// separators made slashes when slashes is set.
void map_d_as(Child &ch, const std::string &dir, const std::string &prefix, bool slashes)
{
    std::string path = prefix + z_path(dir + "/D");
    for (char &c : path)
        if (slashes && c == '\\')
            c = '/';
    ch.env.push_back("DOS_DRIVE_D=" + path);
}

const Said no_folder_in_blanks =
    text("cannot open landscape file D:\\DISK\\VELDOR\\landscp1.dat: path "
         "not found; DOS_DRIVE_D holds only blanks, which name no folder");
const Said no_drive_d = text("cannot open landscape file D:\\DISK\\VELDOR\\landscp1.dat: path not "
                             "found; this machine has no drive D:, set DOS_DRIVE_D to map it to a "
                             "folder");

const std::vector<WineCase> &wine_cases()
{
    static const std::vector<WineCase> table = {
        // Beyond MAX_PATH, which Windows holds to without the "\\?\"
        // prefix; the long folder is a link to the case's D.
        {{"a drive's folder beyond 260 characters", "a.spr s0.spr", {a, s0}, {"a.spr", "s0.spr"}},
         [](Child &ch, const std::string &dir) {
             std::string path = dir;
             for (int i = 0; i < 5; i++) {
                 path += "/" + std::string(60, static_cast<char>('k' + i));
                 fs::create_directory(path);
             }
             path += "/drive-d";
             fs::create_directory_symlink(dir + "/D", path);
             hand_over(dir);
             ch.env.push_back("DOS_DRIVE_D=" + z_path(path));
         }},
        // The names' bytes are CP437's, as Wine's OEM code page is, and
        // Windows folds the case of their letters: é is 0x82, É 0x90.
        {{"accented names are read in the OEM code page, in either case",
          "\x82t\x82.spr \x90T\x90.SPR s0.spr",
          {{"\xc3\xa9t\xc3\xa9.spr"}, s0},
          {"\xc3\xa9t\xc3\xa9.spr", "\xc3\xa9t\xc3\xa9.spr", "s0.spr"}},
         nullptr},
        // Windows's own long forms of a path, which a user may give for a
        // long one, stand for the path itself.
        {{"DOS_DRIVE_D in the long form \\\\?\\",
          "D:\\x.spr s0.spr",
          {{"D/x.spr"}, s0},
          {"D/x.spr", "s0.spr"}},
         [](Child &ch, const std::string &dir) { map_d_as(ch, dir, "\\\\?\\", false); }},
        {{"DOS_DRIVE_D in the device form \\\\.\\",
          "D:\\x.spr s0.spr",
          {{"D/x.spr"}, s0},
          {"D/x.spr", "s0.spr"}},
         [](Child &ch, const std::string &dir) { map_d_as(ch, dir, "\\\\.\\", false); }},
        {{"DOS_DRIVE_D in the long form with slashes",
          "D:\\x.spr s0.spr",
          {{"D/x.spr"}, s0},
          {"D/x.spr", "s0.spr"}},
         [](Child &ch, const std::string &dir) { map_d_as(ch, dir, "\\\\?\\", true); }},
        // Three folders up from Y:\a\b is as far as the drive's root, as on
        // DOS: of the files s.spr on the way, the root's.
        {{"a relative name climbs to the drive's root and no further",
          "a.spr ..\\..\\..\\s.spr s0.spr",
          {{"Y/a/b/a.spr"}, {"Y/a/b/s0.spr"}, {"Y/a/s.spr"}, {"Y/s.spr"}},
          {"Y/a/b/a.spr", "Y/s.spr", "Y/a/b/s0.spr"}},
         [](Child &ch, const std::string &dir) {
             std::string y = wine().tmp.path + "/prefix/dosdevices/y:";
             fs::remove(y);
             fs::create_directory_symlink(dir + "/Y", y);
             ch.argv.back() = "cd /d Y:\\a\\b && " + ch.argv.back();
         }},
        // Wine's own namespace of long paths, "\\?\unix\", stands for one
        // that names no drive or share, as "\\?\Volume{...}\" does.
        {{"DOS_DRIVE_D in a long form of another namespace",
          "D:\\x.spr s0.spr",
          {{"D/x.spr"}, s0},
          {"D/x.spr", "s0.spr"}},
         [](Child &ch, const std::string &dir) {
             std::string path = z_path(dir + "/D");
             ch.env.push_back("DOS_DRIVE_D=\\\\?\\unix" + path.substr(2));
         }},
        {{"DOS_DRIVE_D of blanks only names no folder",
          "s0.spr",
          {s0},
          {},
          255,
          {no_folder_in_blanks},
          0,
          Landscape::Absent},
         [](Child &ch, const std::string &) { ch.env.push_back("DOS_DRIVE_D= \t "); }},
        // An entry without a value takes the variable away.
        {{"a machine without a drive D: says so",
          "s0.spr",
          {s0},
          {},
          255,
          {no_drive_d},
          0,
          Landscape::Absent},
         [](Child &ch, const std::string &) {
             fs::remove(wine().drive_d);
             ch.env.push_back("DOS_DRIVE_D");
         }},
    };
    return table;
}

// The table's cases, then those above: one numbering for both.
struct Run {
    const Case *c;
    void (*adjust)(Child &ch, const std::string &dir);
};

const std::vector<Run> &runs()
{
    static const std::vector<Run> all = [] {
        std::vector<Run> r;
        for (const Case &c : all_cases())
            r.push_back({&c, nullptr});
        for (const WineCase &w : wine_cases())
            r.push_back({&w.c, w.adjust});
        return r;
    }();
    return all;
}

void play(size_t index, Drive drive) { play_case(*runs()[index].c, drive, runs()[index].adjust); }

class DriveLink : public testing::TestWithParam<size_t> {};

TEST_P(DriveLink, Run) { play(GetParam(), DRIVE_LINK); }

class DriveVariable : public testing::TestWithParam<size_t> {};

TEST_P(DriveVariable, Run) { play(GetParam(), DRIVE_VARIABLE); }

std::string row_name(const testing::TestParamInfo<size_t> &i)
{
    return test_name(runs()[i.param].c->title, i.param);
}

INSTANTIATE_TEST_SUITE_P(Table, DriveLink, testing::Range<size_t>(0, runs().size()), row_name);
INSTANTIATE_TEST_SUITE_P(Table, DriveVariable, testing::Range<size_t>(0, runs().size()), row_name);

// A missing landscape folder is named, with how to make it; on the
// machine's own drive D: mapping the drive is offered too.
TEST(WineLive, TheAdviceNamesTheFolderToMake)
{
    for (Drive drive : {DRIVE_LINK, DRIVE_VARIABLE}) {
        Case c{"no VELDOR", "s0.spr", {s0}, {},
               255,         {open_landscape(Why::NoPath)},
               NO_VELDOR,   Landscape::Absent};
        play_case(c, drive, nullptr);
    }
}

// A drive's folder given in the long form is found there: a missing
// landscape folder in it is one to make, not a drive's folder that does
// not exist.
TEST(WineLive, ADriveFolderInTheLongFormIsThere)
{
    const Wine &w = wine();
    SKIP_UNLESS_ABLE(w.skipped);
    Case c{"no VELDOR", "s0.spr", {s0}, {}, 255, {}, NO_VELDOR, Landscape::Absent};
    ScopedTempDir tmp;
    lay_out(c, tmp.path);
    hand_over(tmp.path);
    w.map_d(w.tmp.path + "/elsewhere");
    Child ch = child_for(c, tmp.path, DRIVE_VARIABLE);
    std::string folder = "\\\\?\\" + z_path(tmp.path + "/D");
    ch.env.push_back("DOS_DRIVE_D=" + folder);
    Outcome o = run(ch);
    for (int tries = 1; tries < 3 && never_started(o); tries++)
        o = run(ch);
    EXPECT_EQ(echoed_status(o.out), 255) << o.out;
    EXPECT_EQ(lf_lines(o.err),
              "spritepack: cannot open landscape file D:\\DISK\\VELDOR\\landscp1.dat: " + folder +
                  "\\DISK\\VELDOR\\landscp1.dat: path not found; make the "
                  "folder with mkdir " +
                  folder + "\\DISK\\VELDOR\n");
}

// Ctrl-C, as Wine hands on SIGINT to the console control handler: the
// records made so far go out, those still in the buffer too, and the run
// ends as a failed one.  The program runs under wine itself, not cmd, so
// that the signal reaches it.
TEST(WineLive, CtrlCKeepsTheRecordsMadeSoFar)
{
    const Wine &w = wine();
    SKIP_UNLESS_ABLE(w.skipped);
    ScopedTempDir tmp;
    Case c{"Ctrl-C", "", {a, b, {"f.spr"}}, {"a.spr", "b.spr", "f.spr"}, 255};
    lay_out(c, tmp.path);
    hand_over(tmp.path);
    w.map_d(tmp.path + "/D");
    Watch watch;
    watch.add(tmp.path + "/f.spr", IN_CLOSE_NOWRITE);
    Child ch;
    ch.argv = {w.wine, w.exe};
    ch.dir = tmp.path;
    ch.env = w.env;
    ch.as_nobody = true;
    int in[2], err[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int pid = start(ch, in[0], null, err[1]);
    close(in[0]);
    close(err[1]);
    close(null);
    std::string names = "a.spr b.spr\r\nf.spr\r\n";
    ASSERT_EQ(write(in[1], names.data(), names.size()), static_cast<ssize_t>(names.size()));
    bool taken = watch.wait(IN_CLOSE_NOWRITE);
    kill(pid, SIGINT);
    std::string said = read_all(err[0]);
    close(err[0]);
    int status = finish(pid);
    close(in[1]);
    ASSERT_TRUE(taken) << "f.spr was not read";
    EXPECT_EQ(said, "spritepack: interrupted\r\n");
    check_outcome(c, tmp.path, status, nullptr, nullptr);
}

// Whether a thread of process pid sits in write() on the pipe of inode
// pipe, as /proc shows it: under Wine the Windows threads are its own.
bool writes_to(int pid, ino_t pipe)
{
    std::string proc = "/proc/" + std::to_string(pid);
    std::error_code e;
    for (const fs::directory_entry &task : fs::directory_iterator(proc + "/task", e)) {
        unsigned long call, fd;
        std::string state = read_file(task.path().string() + "/syscall");
        if (sscanf(state.c_str(), "%lu 0x%lx", &call, &fd) != 2 || call != SYS_write)
            continue;
        std::error_code gone;
        fs::path to = fs::read_symlink(proc + "/fd/" + std::to_string(fd), gone);
        if (!gone && to == "pipe:[" + std::to_string(pipe) + "]")
            return true;
    }
    return false;
}

// Waits until process pid waits to write to the pipe of inode pipe; false
// when it ends first or does not get there in time.
bool waits_to_write(int pid, ino_t pipe)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HUNG_MS);
    while (std::chrono::steady_clock::now() < deadline && kill(pid, 0) == 0) {
        if (writes_to(pid, pipe))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Ctrl-C while a diagnostic waits for room in a standard error that nobody
// reads: the run still ends, with the records made so far, and says no
// more, since standard error takes nothing now.
TEST(WineLive, CtrlCEndsARunThatWaitsForStandardError)
{
    const Wine &w = wine();
    SKIP_UNLESS_ABLE(w.skipped);
    ScopedTempDir tmp;
    Case c{"Ctrl-C", "", {a}, {"a.spr"}, 255};
    lay_out(c, tmp.path);
    hand_over(tmp.path);
    w.map_d(tmp.path + "/D");
    Watch watch;
    watch.add(tmp.path + "/a.spr", IN_CLOSE_NOWRITE);
    Child ch;
    ch.argv = {w.wine, w.exe};
    ch.dir = tmp.path;
    ch.env = w.env;
    ch.as_nobody = true;
    int in[2], err[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int pid = start(ch, in[0], null, err[1]);
    close(in[0]);
    close(null);
    std::string first = "a.spr\r\n", second = "missing.spr\r\n";
    ASSERT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    bool taken = watch.wait(IN_CLOSE_NOWRITE);
    // The pipe filled to the brim, the diagnostic for missing.spr waits.
    std::string fill(fcntl(err[1], F_GETPIPE_SZ), 'x');
    ASSERT_EQ(write(err[1], fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
    close(err[1]);
    ASSERT_EQ(write(in[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
    struct stat pipe;
    ASSERT_EQ(fstat(err[0], &pipe), 0);
    bool waiting = waits_to_write(pid, pipe.st_ino);
    kill(pid, SIGINT);
    int status = finish(pid);
    std::string said = read_all(err[0]);
    close(err[0]);
    close(in[1]);
    ASSERT_TRUE(taken) << "a.spr was not read";
    EXPECT_TRUE(waiting) << "the diagnostic never waited";
    EXPECT_EQ(said, fill) << "standard error took more than it had room for";
    check_outcome(c, tmp.path, status, nullptr, nullptr);
}

// The process whose command line, as Wine sets it, is the one word line,
// padded with zero bytes; 0 while there is none.
int process_of(const std::string &line)
{
    std::string word = line + std::string(1, '\0');
    std::error_code e;
    for (const fs::directory_entry &p : fs::directory_iterator("/proc", e)) {
        std::string name = p.path().filename();
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            read_file(p.path().string() + "/cmdline").compare(0, word.size(), word) == 0)
            return std::stoi(name);
    }
    return 0;
}

// Ctrl-C while the run waits for names, its standard error a Windows pipe
// that nobody reads: the line goes out when the pipe has room for it, and
// when it has none the run ends all the same, with the records made so
// far.  The program runs under winpipe.exe, from a name that no other
// process has, so that it can be found and sent SIGINT.
TEST(WineLive, CtrlCSaysNoMoreThanStandardErrorTakesAtOnce)
{
    const Wine &w = wine();
    SKIP_UNLESS_ABLE(w.skipped);
    for (const char *pipe : {"room", "full"}) {
        ScopedTempDir tmp;
        Case c{"Ctrl-C", "", {a}, {"a.spr"}, 255};
        lay_out(c, tmp.path);
        std::string exe = tmp.path + "/own/spritepack.exe";
        fs::create_directory(tmp.path + "/own");
        fs::copy_file(w.exe, exe);
        hand_over(tmp.path);
        w.map_d(tmp.path + "/D");
        Watch watch;
        watch.add(tmp.path + "/a.spr", IN_CLOSE_NOWRITE);
        Child ch;
        ch.argv = {w.wine, w.winpipe, z_path(exe), pipe};
        ch.dir = tmp.path;
        ch.env = w.env;
        ch.as_nobody = true;
        int in[2], out[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int helper = start(ch, in[0], out[1], null);
        close(in[0]);
        close(out[1]);
        close(null);
        std::string names = "a.spr\r\n";
        ASSERT_EQ(write(in[1], names.data(), names.size()), static_cast<ssize_t>(names.size()));
        bool taken = watch.wait(IN_CLOSE_NOWRITE);
        int pid = taken ? process_of(z_path(exe)) : 0;
        if (pid)
            kill(pid, SIGINT);
        std::string said = read_all(out[0]);
        close(out[0]);
        close(in[1]);
        EXPECT_EQ(finish(helper), 0) << pipe;
        ASSERT_TRUE(taken) << "a.spr was not read";
        ASSERT_NE(pid, 0) << "no process runs " << z_path(exe);
        EXPECT_EQ(said, std::string("status 255\r\n") +
                            (pipe == std::string("room") ? "spritepack: interrupted\r\n" : ""))
            << pipe;
        check_outcome(c, tmp.path, 255, nullptr, nullptr);
    }
}

} // namespace
