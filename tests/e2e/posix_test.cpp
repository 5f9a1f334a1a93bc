// The case table against the Linux build.
#include "cases.h"
#include "fixture.h"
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

// Linux meets every need of the table.
const unsigned posix_has = NEEDS_BYTE_NAMES | NEEDS_LONG_NAMES | NEEDS_CASE_SENSITIVE_FS |
                           NEEDS_CONTROL_NAMES | NEEDS_SYMLINK | NEEDS_FIFO | NEEDS_FAILING_READ |
                           NEEDS_PERMISSIONS | NEEDS_FOLDER_STDIN | NEEDS_CLOSED_DESCRIPTORS |
                           NEEDS_BROKEN_PIPE | NEEDS_FILE_LIMIT | NEEDS_DESCRIPTOR_LIMIT |
                           NEEDS_STDIN_FILE | NEEDS_NINE_PORTS;

Child child_for(const Case &c, const std::string &dir)
{
    Child ch;
    ch.argv = {SPRITEPACK_BIN};
    for (const std::string &word : arguments(c))
        ch.argv.push_back(word);
    ch.dir = dir;
    ch.env = {"DOS_DRIVE_D=" + dir + "/D"};
    if (c.flags & ODD_DRIVE) {
        std::string detour;
        while (detour.size() < 500)
            detour += "/line\nbreak/..";
        ch.env = {"DOS_DRIVE_D=" + dir + detour + "/D"};
    }
    ch.input = c.input;
    if (c.flags & STDIN_DIR)
        ch.stdin_path = dir;
    if (c.flags & STDIN_LANDSCAPE)
        ch.stdin_path = landscape_path(dir);
    if (c.flags & SMALL_DISK)
        ch.file_limit = 16384;
    if (c.flags & NO_ROOM)
        ch.file_limit = 0;
    if (c.flags & FEW_FILES)
        ch.max_files = 5;
    if (c.flags & CLOSED_IN)
        ch.closed.push_back(0);
    if (c.flags & CLOSED_ERR)
        ch.closed.push_back(2);
    ch.stderr_gone = c.flags & STDERR_GONE;
    ch.measure_peak = c.peak_rss_kib != 0;
    if (c.flags & AS_NOBODY) {
        ch.as_nobody = true;
        hand_over(dir);
    }
    return ch;
}

class PosixCase : public testing::TestWithParam<size_t> {};

TEST_P(PosixCase, Run)
{
    const Case &c = all_cases()[GetParam()];
    if (const char *why = unmet_need(c, posix_has))
        GTEST_SKIP() << why;
    ScopedTempDir tmp;
    lay_out(c, tmp.path);
    Outcome o = run(child_for(c, tmp.path));
    check_outcome(c, tmp.path, o.status, &o.err, &o.out);
    if (c.posix_words) {
        EXPECT_NE(o.err.find(c.posix_words), std::string::npos) << o.err;
    }
    if (c.peak_rss_kib && !SANITIZED) {
        EXPECT_LT(o.peak_rss_kib, c.peak_rss_kib) << "peak resident memory in KiB";
    }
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
    Case c{"read error after a name", "", {{"a.spr"}}, {"a.spr", "a.spr"}, 255};
    ScopedTempDir tmp;
    lay_out(c, tmp.path);
    write_file(tmp.path + "/names", "a.spr missing.spr");
    Child ch = child_for(c, tmp.path);
    ch.stdin_path = tmp.path + "/names";
    ch.env.push_back(std::string("LD_PRELOAD=") + INJECT_READ);
    ch.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    Outcome o = run(ch);
    EXPECT_EQ(o.err, "spritepack: cannot open sprite file missing.spr: No such file or directory\n"
                     "spritepack: cannot read standard input: Input/output error\n");
    check_outcome(c, tmp.path, o.status, nullptr, nullptr);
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
        const char *advice; // the end of the first line
    };
    const Row rows[] = {
        {"a mapped drive lacks the landscape folder", true, "game/DISK", "s0.spr",
         "; make the folder with mkdir -p @/game/DISK/VELDOR\n"},
        {"a mapped drive's folder is not there", true, "", "s0.spr",
         "; DOS_DRIVE_D names the folder @/game, which does not exist\n"},
        {"drive D: is the folder D here, which lacks it", false, "D/DISK", "s0.spr",
         "; make the folder with mkdir -p D/DISK/VELDOR, or set DOS_DRIVE_D to the folder that "
         "stands for drive D:\n"},
        {"a sprite file's folder is missing", false, "D/DISK/VELDOR", "D:\\SPR\\X.SPR s0.spr",
         "; drive D: is the folder D, set DOS_DRIVE_D to map it elsewhere\n"},
        {"a mapped drive's folder is a file", true, "", "s0.spr",
         "; DOS_DRIVE_D names @/game, which is a file, not a folder\n"},
        {"drive D: here is a file", false, "", "s0.spr",
         "; drive D: names D, which is a file, not a folder\n"},
    };
    for (const Row &r : rows) {
        ScopedTempDir tmp;
        fs::create_directories(tmp.path + "/" + r.folder);
        write_file(tmp.path + "/s0.spr", "stop");
        if (strstr(r.advice, "which is a file"))
            write_file(tmp.path + (r.mapped ? "/game" : "/D"), "a file");
        Child ch;
        ch.argv = {SPRITEPACK_BIN};
        ch.dir = tmp.path;
        ch.input = r.names;
        if (r.mapped)
            ch.env = {"DOS_DRIVE_D=" + tmp.path + "/game"};
        else
            unsetenv("DOS_DRIVE_D");
        Outcome o = run(ch);
        std::string want = r.advice;
        size_t at = want.find('@');
        if (at != std::string::npos)
            want.replace(at, 1, tmp.path);
        std::string first = o.err.substr(0, o.err.find('\n') + 1);
        EXPECT_GE(first.size(), want.size()) << r.title;
        EXPECT_EQ(first.substr(first.size() - std::min(first.size(), want.size())), want)
            << r.title << ": " << o.err;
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
