// The case table against the Linux build.
#include "cases.h"
#include "fixture.h"
#include "process.h"

#include <gtest/gtest.h>

namespace {

// Only builds the child's settings from the case's flags; nothing starts until run() receives
// them.
Child child_for(const Case &c, const std::string &dir)
{
    Child ch;
    ch.argv = {SPRITEPACK_BIN};
    if (c.flags & WITH_ARGS)
        ch.argv.insert(ch.argv.end(), {"s0.spr", "--help", "-", "D:\\DISK\\VELDOR\\landscp1.dat"});
    ch.dir = dir;
    ch.env = {"DOS_DRIVE_D=" + dir + "/D"};
    ch.input = c.input;
    if (c.flags & STDIN_DIR)
        ch.stdin_path = dir;
    if (c.flags & SMALL_DISK)
        ch.file_limit = 16384;
    // Tested after SMALL_DISK, so a case with both flags ends up with 0, not 16384.
    if (c.flags & NO_ROOM)
        ch.file_limit = 0;
    if (c.flags & FEW_FILES)
        ch.max_files = 5;
    return ch;
}

class HostCase : public testing::TestWithParam<size_t> {};

TEST_P(HostCase, Run)
{
    const Case &c = all_cases()[GetParam()];
    ScopedTempDir tmp;
    lay_out(c, tmp.path);
    Outcome o = run(child_for(c, tmp.path));
    EXPECT_EQ(o.out, "") << "nothing ever goes to standard output";
    check_outcome(c, tmp.path, o.status, &o.err);
    // A peak_rss_kib of 0 means the case sets no bound. Sanitizers add memory of their own, so
    // their builds skip the comparison.
    if (c.peak_rss_kib && !SANITIZED) {
        EXPECT_LT(o.peak_rss_kib, c.peak_rss_kib) << "peak resident memory in KiB";
    }
}

// The range excludes its end: 3 cases give the parameters 0, 1 and 2, each a valid index into
// all_cases().
INSTANTIATE_TEST_SUITE_P(Table, HostCase, testing::Range<size_t>(0, all_cases().size()),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return test_name(all_cases()[i.param].title, i.param);
                         });

} // namespace
