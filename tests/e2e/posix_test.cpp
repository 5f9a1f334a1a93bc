// The case table against the Linux build.
#include "cases.h"
#include "fixture.h"
#include "posix_runner.h"
#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Plays c on the Linux build in a fresh folder, and checks what it left.
void play(const Case &c)
{
    ScopedTempDir tmp;
    lay_out(c, tmp.path);
    Outcome o = run(posix_child(c, tmp.path));
    std::string drive = drive_d(c, tmp.path);
    check_outcome(c, tmp.path, o.status, &o.err, &o.out,
                  [&](const Said &s) { return posix_line(s, drive); });
    if (c.peak_rss_kib && !SANITIZED) {
        EXPECT_LT(o.peak_rss_kib, c.peak_rss_kib) << "peak resident memory in KiB";
    }
}

class PosixCase : public testing::TestWithParam<size_t> {};

TEST_P(PosixCase, Run)
{
    const Case &c = all_cases()[GetParam()];
    if (const char *why = unmet_need(c, posix_has))
        GTEST_SKIP() << why;
    play(c);
}

INSTANTIATE_TEST_SUITE_P(Table, PosixCase, testing::Range<size_t>(0, all_cases().size()),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return test_name(all_cases()[i.param].title, i.param);
                         });

// A read error that cuts off a name is reported after that name has been
// used, and opening the name fails in between: the error keeps its own
// reason all the same.
TEST(PosixFault, AReadErrorOnStandardInputKeepsItsOwnReason)
{
    Case c{"read error after a name",
           "",
           {{"a.spr"}},
           {"a.spr", "a.spr"},
           255,
           {open_sprite("missing.spr", Why::NoFile), read_input(Why::IoError)}};
    ScopedTempDir tmp;
    lay_out(c, tmp.path);
    write_file(tmp.path + "/names", "a.spr missing.spr");
    Child ch = posix_child(c, tmp.path);
    ch.stdin_path = tmp.path + "/names";
    ch.env.push_back(std::string("LD_PRELOAD=") + INJECT_READ);
    ch.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    Outcome o = run(ch);
    std::string drive = drive_d(c, tmp.path);
    check_outcome(c, tmp.path, o.status, &o.err, &o.out,
                  [&](const Said &s) { return posix_line(s, drive); });
}

// A landscape file that another program makes between the lookup, which
// found none, and the create, as a second run started at the same moment
// would, is emptied and used as one that was there.
TEST(PosixFault, ALandscapeFileMadeMeanwhileIsEmptiedAndUsed)
{
    Case c{"landscape file made meanwhile",
           "a.spr s0.spr",
           {{"a.spr"}, {"s0.spr"}},
           {"a.spr", "s0.spr"}};
    ScopedTempDir tmp;
    lay_out(c, tmp.path);
    Child ch = posix_child(c, tmp.path);
    ch.env.push_back(std::string("LD_PRELOAD=") + INJECT_RACE);
    ch.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    Outcome o = run(ch);
    check_outcome(c, tmp.path, o.status, &o.err, &o.out);
}

// A names list that names the landscape file, under its own name or any
// other, is refused at the open, also when another program holds the file
// open from before the run; the name's record repeats the previous one.
TEST(PosixLandscape, NamedAsASpriteFileIsRefused)
{
    struct Row {
        const char *title;
        const char *name;
        const char *link; // made before the run: "sym" or "hard", x.spr to the landscape file
        bool held;        // another program has the landscape file open all along
    };
    const Row rows[] = {
        {"by its DOS name", "D:DISK\\VELDOR\\landscp1.dat", "", false},
        {"spelled otherwise", "d:disk\\veldor\\LANDSCP1.DAT", "", false},
        {"through a symbolic link", "x.spr", "sym", false},
        {"through a hard link to the file it empties", "x.spr", "hard", false},
        {"held open by another program", "D:DISK\\VELDOR\\landscp1.dat", "", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.title);
        Case c{r.title,
               std::string("a.spr ") + r.name + " s0.spr",
               {{"a.spr"}, {"s0.spr"}},
               {"a.spr", "a.spr", "s0.spr"}};
        ScopedTempDir tmp;
        lay_out(c, tmp.path);
        std::string landscape = landscape_path(tmp.path), x = tmp.path + "/x.spr";
        if (std::string(r.link) == "sym") {
            ASSERT_EQ(symlink("D/DISK/VELDOR/landscp1.dat", x.c_str()), 0);
        }
        if (std::string(r.link) == "hard" || r.held) {
            write_file(landscape, "an earlier run's records");
        }
        if (std::string(r.link) == "hard") {
            ASSERT_EQ(link(landscape.c_str(), x.c_str()), 0);
        }
        int holder = r.held ? open(landscape.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        Outcome o = run(posix_child(c, tmp.path));
        if (holder >= 0)
            close(holder);
        EXPECT_EQ(o.status, 255);
        std::string start = std::string("spritepack: cannot open sprite file ") + r.name + ": ";
        std::string end = "is the landscape file\n";
        EXPECT_TRUE(o.err.compare(0, start.size(), start) == 0 && o.err.size() > end.size() &&
                    o.err.compare(o.err.size() - end.size(), end.size(), end) == 0 &&
                    std::count(o.err.begin(), o.err.end(), '\n') == 1)
            << o.err;
        EXPECT_TRUE(read_file(landscape) == expected_landscape(c)) << "records";
    }
}

// When a folder on the way is missing, the advice fits the case: a mapped
// drive whose folder is not there, a landscape folder to make, or a drive
// that may be mapped elsewhere.
TEST(PosixAdvice, FitsWhatIsMissing)
{
    struct Row {
        const char *title;
        bool mapped;        // DOS_DRIVE_D names the folder "game"
        const char *folder; // made below the case's folder
        const char *names;
        std::string said; // the whole of standard error, @ for the case's folder
    };
    const std::string lead =
        "spritepack: cannot open landscape file D:\\DISK\\VELDOR\\landscp1.dat: ";
    const std::string in_game = lead + "@/game/DISK/VELDOR/landscp1.dat: No such file or directory";
    const std::string in_d = lead + "D/DISK/VELDOR/landscp1.dat: No such file or directory";
    const std::string not_game = lead + "@/game/DISK/VELDOR/landscp1.dat: Not a directory";
    const std::string not_d = lead + "D/DISK/VELDOR/landscp1.dat: Not a directory";
    const Row rows[] = {
        {"a mapped drive lacks the landscape folder", true, "game/DISK", "s0.spr",
         in_game + "; make the folder with mkdir -p @/game/DISK/VELDOR\n"},
        {"a mapped drive's folder is not there", true, "", "s0.spr",
         in_game + "; DOS_DRIVE_D names the folder @/game, which does not exist\n"},
        {"drive D: is the folder D here, which is not there", false, "", "s0.spr",
         in_d + "; make the folder with mkdir -p D/DISK/VELDOR, or set DOS_DRIVE_D to the folder "
                "that stands for drive D:\n"},
        {"drive D: is the folder D here, which lacks it", false, "D/DISK", "s0.spr",
         in_d + "; make the folder with mkdir -p D/DISK/VELDOR, or set DOS_DRIVE_D to the folder "
                "that stands for drive D:\n"},
        {"a sprite file's folder is missing", false, "D/DISK/VELDOR", "D:\\SPR\\X.SPR s0.spr",
         "spritepack: cannot open sprite file D:\\SPR\\X.SPR: D/SPR/X.SPR: No such file or "
         "directory; drive D: is the folder D, set DOS_DRIVE_D to map it elsewhere\n"},
        {"a mapped drive's folder is a file", true, "", "s0.spr",
         not_game + "; DOS_DRIVE_D names @/game, which is a file, not a folder\n"},
        {"drive D: here is a file", false, "", "s0.spr",
         not_d + "; drive D: names D, which is a file, not a folder\n"},
        {"a folder on the way is a file", false, "D", "s0.spr", not_d + "\n"},
    };
    for (const Row &r : rows) {
        ScopedTempDir tmp;
        fs::create_directories(tmp.path + "/" + r.folder);
        write_file(tmp.path + "/s0.spr", "stop");
        if (r.said.find("which is a file") != std::string::npos)
            write_file(tmp.path + (r.mapped ? "/game" : "/D"), "a file");
        else if (r.said.find("Not a directory") != std::string::npos)
            write_file(tmp.path + "/D/DISK", "a file");
        Child ch;
        ch.argv = {SPRITEPACK_BIN};
        ch.dir = tmp.path;
        ch.input = r.names;
        if (r.mapped)
            ch.env = {"DOS_DRIVE_D=" + tmp.path + "/game"};
        else
            unsetenv("DOS_DRIVE_D");
        Outcome o = run(ch);
        std::string want = r.said;
        for (size_t at; (at = want.find('@')) != std::string::npos;)
            want.replace(at, 1, tmp.path);
        EXPECT_EQ(o.err, want) << r.title;
        EXPECT_EQ(o.status, 255) << r.title;
    }
}

// The usage that cannot reach standard output is a failed run, said on
// standard error.
TEST(PosixOptions, AUsageThatCannotBeWrittenFailsTheRun)
{
    ScopedTempDir tmp;
    Child ch;
    ch.argv = {SPRITEPACK_BIN, "--help"};
    ch.dir = tmp.path;
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC), err[2];
    ASSERT_GE(full, 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int pid = start(ch, null, full, err[1]);
    close(full);
    close(null);
    close(err[1]);
    std::string said = read_all(err[0]);
    close(err[0]);
    EXPECT_EQ(finish(pid), 255);
    EXPECT_EQ(said, "spritepack: cannot write standard output: No space left on device\n");
    EXPECT_TRUE(fs::is_empty(tmp.path)) << "nothing is created";
}

} // namespace
