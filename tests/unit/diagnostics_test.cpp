// The diagnostic writer over a standard error that a test records: each
// line goes out in one write while it fits the buffer, which a pipe shared
// by several runs keeps whole.
#include "glue.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <setjmp.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> stderr_writes, at_once;
jmp_buf ended; // where the process would have ended
} // namespace

void sys_write_stderr(const char *text, unsigned n) { stderr_writes.emplace_back(text, n); }
void sys_write_stderr_at_once(const char *text, unsigned n) { at_once.emplace_back(text, n); }
void sys_end_interrupted(void) { longjmp(ended, 1); }
const char sys_line_end[] = "\n";
const int sys_escapes = ESCAPE_C1_BYTES;

namespace {

// A line of n bytes in all, its line end among them.
std::string said_in(unsigned n)
{
    stderr_writes.clear();
    std::string name(n - std::string("spritepack: \n").size(), 'x');
    warn("", name.c_str(), nullptr);
    std::string all;
    for (const std::string &w : stderr_writes)
        all += w;
    EXPECT_EQ(all, "spritepack: " + name + "\n");
    return all;
}

TEST(Diagnostics, ALineOf512BytesGoesOutInOneWrite)
{
    said_in(512);
    EXPECT_EQ(stderr_writes.size(), 1u);
}

TEST(Diagnostics, ALongerLineGoesOutInPiecesOf512)
{
    said_in(513);
    ASSERT_EQ(stderr_writes.size(), 2u);
    EXPECT_EQ(stderr_writes[0].size(), 512u);
    EXPECT_EQ(warned(), 1);
}

// An interrupted run says so in a line of its own, which goes out at once
// as a whole, and then ends as its target ends it.
TEST(Diagnostics, AnInterruptedRunSaysSoInALineOfItsOwn)
{
    at_once.clear();
    bool ending = false;
    if (setjmp(ended) == 0)
        end_interrupted();
    else
        ending = true;
    EXPECT_TRUE(ending) << "the process was not ended";
    ASSERT_EQ(at_once.size(), 1u);
    EXPECT_EQ(at_once[0], "spritepack: interrupted\n");
    EXPECT_TRUE(warned());
}

} // namespace
