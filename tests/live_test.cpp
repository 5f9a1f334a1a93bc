// The run as it unfolds: what is on disk while standard input is still
// open, at the end of a pipe and at a terminal.
#include "cases.h"
#include "fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Bounds the waits for the landscape file and for the FIFO, so that a program that never gets
// there shows as a failed check.
const auto patience = std::chrono::seconds(20);

class Live : public testing::Test {
  protected:
    void SetUp() override
    {
        lay_out(setup, tmp.path);
        mkfifo((tmp.path + "/f.spr").c_str(), 0644);
        child.argv = {SPRITEPACK_BIN};
        child.dir = tmp.path;
        child.env = {"DOS_DRIVE_D=" + tmp.path + "/D"};
        null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    void TearDown() override { close(null); }

    std::string landscape() const { return tmp.path + "/D/DISK/VELDOR/landscp1.dat"; }

    // True once the program has opened the FIFO f.spr, which it does only
    // when it has taken that name.  A blocked open for writing returns then.
    bool opened_fifo(std::future<int> &writer)
    {
        if (writer.wait_for(patience) == std::future_status::ready) {
            close(writer.get());
            return true;
        }
        // Set the writer free, so that the test can end.
        close(open((tmp.path + "/f.spr").c_str(), O_RDONLY | O_NONBLOCK));
        // get() waits for the writer's open to return, which the reader just above has let happen.
        // Without that reader the future's destructor would wait for the thread as well, and the
        // test would hang.
        close(writer.get());
        return false;
    }

    std::future<int> fifo_writer()
    {
        std::string fifo = tmp.path + "/f.spr";
        // The async policy is needed: a deferred call would not start until get(), so wait_for()
        // could not see it become ready. The open blocks until some reader opens the FIFO.
        return std::async(std::launch::async, [fifo] { return open(fifo.c_str(), O_WRONLY); });
    }

    static void type(int fd, const std::string &text)
    {
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    Case setup{"live", "", {{"a.spr"}, {"s0.spr"}}, {}};
    ScopedTempDir tmp;
    Child child;
    int null = -1;
};

TEST_F(Live, TheLandscapeFileIsEmptyBeforeTheFirstName)
{
    int in[2];
    // Close-on-exec keeps the write end out of the child, which would otherwise hold its own input
    // open and see no end of it.
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    int pid = start(child, in[0], null, null);
    close(in[0]);
    auto until = std::chrono::steady_clock::now() + patience;
    while (!fs::exists(landscape()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(fs::exists(landscape()));
    EXPECT_EQ(fs::file_size(landscape()), 0u);
    type(in[1], "a.spr s0.spr\n");
    close(in[1]);
    EXPECT_EQ(finish(pid), 0);
    setup.records = {"a.spr", "s0.spr"};
    EXPECT_EQ(read_file(landscape()), expected_landscape(setup));
}

TEST_F(Live, APipedNameIsTakenOnceWhiteSpaceFollows)
{
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    int pid = start(child, in[0], null, null);
    close(in[0]);
    std::future<int> writer = fifo_writer();
    type(in[1], "a.spr f.spr ");
    EXPECT_TRUE(opened_fifo(writer)) << "f.spr was held back";
    // No white space follows this name: the end of the pipe completes it.
    type(in[1], "s0.spr");
    close(in[1]);
    EXPECT_EQ(finish(pid), 0);
    // The FIFO gives no bytes, as its writer closes without writing, so its record repeats the one
    // before.
    setup.records = {"a.spr", "a.spr", "s0.spr"};
    EXPECT_EQ(read_file(landscape()), expected_landscape(setup));
}

TEST_F(Live, ATypedLineIsTakenAtEnter)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    int pid = start(child, slave, out[1], out[1]);
    close(slave);
    close(out[1]);

    std::future<int> writer = fifo_writer();
    // By default a terminal turns the carriage return into a newline and hands over the line
    // whole.
    type(master, "f.spr a.spr\r");
    EXPECT_TRUE(opened_fifo(writer)) << "the line was not taken at Enter";
    // The master stays open until the child has ended, so the run must stop by this name and not
    // by end of input.
    type(master, "s0.spr\r");
    EXPECT_EQ(finish(pid), 0);
    char buf[256];
    EXPECT_EQ(read(out[0], buf, sizeof buf), 0) << "no prompt and no message";
    close(out[0]);
    close(master);
    // An empty first file leaves its record all zeros, there being none before it.
    setup.records = {"zeros", "a.spr", "s0.spr"};
    EXPECT_EQ(read_file(landscape()), expected_landscape(setup));
}

} // namespace
