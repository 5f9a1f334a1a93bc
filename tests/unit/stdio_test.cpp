// The streams over a scripted target: which calls reach it, and which
// reason a failure keeps.  A disk whose close fails after a write has
// failed is rare on a real system, so it is played here.
#include "glue.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// What the scripted target does, and what reached it.
struct Script {
    long write_short_by = 0; // a write moves this many bytes less than asked
    int write_error = 0;     // the reason of a write that falls short
    int close_error = 0;     // if set, the close fails with it
    std::vector<unsigned> writes;
    int error = 0;
} script;

} // namespace

// A buffer of 20 records and a part of one, as DOS has.
unsigned char sys_write_buffer[8192];
const unsigned sys_write_buffer_size = sizeof sys_write_buffer;

sys_handle sys_open(const char *, int) { return 7; }
long sys_read(sys_handle, void *, unsigned) { return 0; }

long sys_write(sys_handle, const void *, unsigned n, unsigned)
{
    script.writes.push_back(n);
    if (!script.write_short_by)
        return n;
    script.error = script.write_error;
    return n - script.write_short_by;
}

int sys_close(sys_handle)
{
    if (!script.close_error)
        return 0;
    script.error = script.close_error;
    return -1;
}

int sys_error(void) { return script.error; }

const char *sys_message(int code)
{
    static std::string words;
    words = "reason " + std::to_string(code);
    return words.c_str();
}

namespace {

class Streams : public testing::Test {
  protected:
    void SetUp() override { script = Script{}; }
    char record[400] = {};

    // Opens the landscape stream and hands it n records.
    Stream *written(int n)
    {
        Stream *s = stream_open("out", "wb");
        EXPECT_NE(s, nullptr);
        for (int i = 0; i < n; i++)
            stream_write(record, sizeof record, 1, s);
        return s;
    }
};

// The records go out in blocks of whole records, the last block at the close.
TEST_F(Streams, RecordsGoOutInBlocksOfWholeRecords)
{
    Stream *s = written(45);
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(script.writes, (std::vector<unsigned>{8000, 8000, 2000}));
}

// A write that falls short marks the stream: nothing more reaches the file,
// and the close says that data was lost.
TEST_F(Streams, AWriteThatFallsShortEndsTheWrites)
{
    script.write_short_by = 150;
    script.write_error = 28;
    Stream *s = written(45);
    EXPECT_EQ(stream_error(s), 1);
    EXPECT_EQ(stream_close(s), -1);
    EXPECT_EQ(script.writes, (std::vector<unsigned>{8000}));
    EXPECT_STREQ(why_failed(), "reason 28");
}

// The reason said is the first loss's: a close that fails after a failed
// write does not replace it, and one that fails alone is its own reason.
TEST_F(Streams, TheFirstLossKeepsItsReason)
{
    script.write_short_by = 150;
    script.write_error = 28;
    script.close_error = 5;
    EXPECT_EQ(stream_close(written(3)), -1);
    EXPECT_STREQ(why_failed(), "reason 28");

    script = Script{};
    script.close_error = 5;
    EXPECT_EQ(stream_close(written(3)), -1);
    EXPECT_STREQ(why_failed(), "reason 5");
}

} // namespace
