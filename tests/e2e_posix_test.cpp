// The case table against the Linux build.
#include "cases.h"
#include "fixture.h"
#include "process.h"

#include <gtest/gtest.h>

namespace {

// Linux meets every need of the table.
const unsigned posix_has = NEEDS_BYTE_NAMES | NEEDS_LONG_NAMES | NEEDS_CASE_SENSITIVE_FS |
                           NEEDS_CONTROL_NAMES | NEEDS_SYMLINK | NEEDS_FIFO | NEEDS_FAILING_READ |
                           NEEDS_PERMISSIONS | NEEDS_FOLDER_STDIN | NEEDS_CLOSED_DESCRIPTORS |
                           NEEDS_BROKEN_PIPE | NEEDS_FILE_LIMIT | NEEDS_DESCRIPTOR_LIMIT;

// Call this after lay_out() has filled dir: for AS_NOBODY it does more than build settings, as it
// also passes dir to hand_over().
Child child_for(const Case &c, const std::string &dir)
{
    Child ch;
    ch.argv = {SPRITEPACK_BIN};
    if (c.flags & WITH_ARGS)
        ch.argv.insert(ch.argv.end(), {"s0.spr", "--help", "-", "D:\\DISK\\VELDOR\\landscp1.dat"});
    ch.dir = dir;
    ch.env = {"DOS_DRIVE_D=" + dir + "/D"};
    if (c.flags & ODD_DRIVE) {
        std::string detour;
        // Each round adds 14 characters that enter a folder and step back out, so 36 rounds give a
        // detour of 504. The path still leads to dir's D folder, provided that a folder named
        // "line\nbreak" exists in dir.
        while (detour.size() < 500)
            detour += "/line\nbreak/..";
        // Replaces the plain setting made above instead of adding a second DOS_DRIVE_D.
        ch.env = {"DOS_DRIVE_D=" + dir + detour + "/D"};
    }
    ch.input = c.input;
    if (c.flags & STDIN_DIR)
        ch.stdin_path = dir;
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
    // A null result means that no need is unmet; otherwise the text becomes the skip message,
    // before any folder is made.
    if (const char *why = unmet_need(c, posix_has))
        GTEST_SKIP() << why;
    ScopedTempDir tmp;
    lay_out(c, tmp.path);
    Outcome o = run(child_for(c, tmp.path));
    EXPECT_EQ(o.out, "") << "nothing ever goes to standard output";
    check_outcome(c, tmp.path, o.status, &o.err);
    // The words may stand anywhere in standard error; a null posix_words asks for no such check.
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
    // The input stays empty because the names come from the file set as stdin_path below.
    Case c{"read error after a name", "", {{"a.spr"}}, {"a.spr", "a.spr"}};
    ScopedTempDir tmp;
    lay_out(c, tmp.path);
    write_file(tmp.path + "/names", "a.spr missing.spr");
    Child ch = child_for(c, tmp.path);
    ch.stdin_path = tmp.path + "/names";
    // Added to the list, so that the DOS_DRIVE_D from child_for() stays in place.
    ch.env.push_back(std::string("LD_PRELOAD=") + INJECT_READ);
    // The preloaded library comes ahead of AddressSanitizer's runtime, which would otherwise
    // refuse to start in that order.
    ch.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    Outcome o = run(ch);
    // Comparing the whole text also fixes the order of the two messages and rules out any third.
    EXPECT_EQ(o.err, "spritepack: cannot open sprite file missing.spr: No such file or directory\n"
                     "spritepack: cannot read standard input: Input/output error\n");
    check_outcome(c, tmp.path, o.status, nullptr);
}

} // namespace
