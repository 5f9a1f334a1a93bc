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
#include "windows_runner.h"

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
        Child ch = windows_child(c, tmp->path, drive);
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

// A run under Wine as it unfolds: the case's files in a folder of its own,
// handed to the user that runs Wine, drive D: its D folder, a watch that
// tells when the program has read a file, and its standard input a pipe.
class WineLive : public testing::Test {
  protected:
    void SetUp() override { SKIP_UNLESS_ABLE(w.skipped); }
    void TearDown() override
    {
        if (in[1] >= 0)
            close(in[1]);
    }

    // Lays out c and watches for the program's read of the file read.
    void prepare(const Case &c, const std::string &read)
    {
        lay_out(c, tmp.path);
        hand_over(tmp.path);
        w.map_d(tmp.path + "/D");
        watch.add(tmp.path + "/" + read, IN_CLOSE_NOWRITE);
    }

    // Starts ch on the pipe in, its output and errors to out and err, or
    // to /dev/null where they are -1.
    int start_on_pipe(const Child &ch, int out, int err)
    {
        if (pipe2(in, O_CLOEXEC) != 0)
            return -1;
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int pid = start(ch, in[0], out >= 0 ? out : null, err >= 0 ? err : null);
        close(in[0]);
        close(null);
        return pid;
    }

    void type(const std::string &names)
    {
        ASSERT_EQ(write(in[1], names.data(), names.size()), static_cast<ssize_t>(names.size()));
    }

    const Wine &w = wine();
    ScopedTempDir tmp;
    Watch watch;
    int in[2] = {-1, -1};
};

// A missing landscape folder is named, with how to make it; on the
// machine's own drive D: mapping the drive is offered too.
TEST_F(WineLive, TheAdviceNamesTheFolderToMake)
{
    for (Drive drive : {DRIVE_LINK, DRIVE_VARIABLE}) {
        Case c{"no VELDOR", "s0.spr",         {s0}, {}, 255, {open_landscape(Why::NoPath)},
               NO_VELDOR,   Landscape::Absent};
        play_case(c, drive, nullptr);
    }
}

// A drive's folder given in the long form is found there: a missing
// landscape folder in it is one to make, not a drive's folder that does
// not exist.
TEST_F(WineLive, ADriveFolderInTheLongFormIsThere)
{
    Case c{"no VELDOR", "s0.spr", {s0}, {}, 255, {}, NO_VELDOR, Landscape::Absent};
    lay_out(c, tmp.path);
    hand_over(tmp.path);
    w.map_d(w.tmp.path + "/elsewhere");
    Child ch = windows_child(c, tmp.path, DRIVE_VARIABLE);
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

// The program under Wine in dir, started as a live test watches it.
Child live_child(const Wine &w, const std::string &dir)
{
    Child ch;
    ch.argv = {w.wine, w.exe};
    ch.dir = dir;
    ch.env = w.env;
    ch.as_nobody = true;
    return ch;
}

// that the signal reaches it.
TEST_F(WineLive, CtrlCKeepsTheRecordsMadeSoFar)
{
    Case c{"Ctrl-C", "", {a, b, {"f.spr"}}, {"a.spr", "b.spr", "f.spr"}, 255};
    prepare(c, "f.spr");
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    int pid = start_on_pipe(live_child(w, tmp.path), -1, err[1]);
    close(err[1]);
    ASSERT_GT(pid, 0);
    type("a.spr b.spr\r\nf.spr\r\n");
    bool taken = watch.wait(IN_CLOSE_NOWRITE);
    kill(pid, SIGINT);
    std::string said = read_all(err[0]);
    close(err[0]);
    int status = finish(pid);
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
TEST_F(WineLive, CtrlCEndsARunThatWaitsForStandardError)
{
    Case c{"Ctrl-C", "", {a}, {"a.spr"}, 255};
    prepare(c, "a.spr");
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    int pid = start_on_pipe(live_child(w, tmp.path), -1, err[1]);
    ASSERT_GT(pid, 0);
    type("a.spr\r\n");
    bool taken = watch.wait(IN_CLOSE_NOWRITE);
    // The pipe filled to the brim, the diagnostic for missing.spr waits.
    std::string fill(fcntl(err[1], F_GETPIPE_SZ), 'x');
    ASSERT_EQ(write(err[1], fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
    close(err[1]);
    type("missing.spr\r\n");
    struct stat pipe;
    ASSERT_EQ(fstat(err[0], &pipe), 0);
    bool waiting = waits_to_write(pid, pipe.st_ino);
    kill(pid, SIGINT);
    int status = finish(pid);
    std::string said = read_all(err[0]);
    close(err[0]);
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
class WineLivePipe : public WineLive, public testing::WithParamInterface<const char *> {};

TEST_P(WineLivePipe, CtrlCSaysNoMoreThanStandardErrorTakesAtOnce)
{
    const std::string pipe = GetParam();
    Case c{"Ctrl-C", "", {a}, {"a.spr"}, 255};
    std::string exe = tmp.path + "/own/spritepack.exe";
    fs::create_directory(tmp.path + "/own");
    fs::copy_file(w.exe, exe);
    prepare(c, "a.spr");
    Child ch = live_child(w, tmp.path);
    ch.argv = {w.wine, w.winpipe, z_path(exe), pipe};
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    int helper = start_on_pipe(ch, out[1], -1);
    close(out[1]);
    ASSERT_GT(helper, 0);
    type("a.spr\r\n");
    bool taken = watch.wait(IN_CLOSE_NOWRITE);
    int pid = taken ? process_of(z_path(exe)) : 0;
    if (pid)
        kill(pid, SIGINT);
    std::string said = read_all(out[0]);
    close(out[0]);
    EXPECT_EQ(finish(helper), 0);
    ASSERT_TRUE(taken) << "a.spr was not read";
    ASSERT_NE(pid, 0) << "no process runs " << z_path(exe);
    EXPECT_EQ(said,
              "status 255\r\n" + std::string(pipe == "room" ? "spritepack: interrupted\r\n" : ""));
    check_outcome(c, tmp.path, 255, nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(WineLive, WineLivePipe, testing::Values("room", "full"));

} // namespace
