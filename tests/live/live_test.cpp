// The run as it unfolds: what is on disk while standard input is still
// open, at the end of a pipe and at a terminal, and what a signal mid-run
// leaves.  The test learns what the program did from inotify, never from
// waiting a while.
#include "cases.h"
#include "fixture.h"
#include "process.h"
#include "watch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

class Live : public testing::Test {
  protected:
    void SetUp() override
    {
        lay_out(setup, tmp.path);
        child.argv = {SPRITEPACK_BIN};
        child.dir = tmp.path;
        child.env = {"DOS_DRIVE_D=" + tmp.path + "/D"};
        null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    void TearDown() override { close(null); }

    std::string veldor() const { return tmp.path + "/D/DISK/VELDOR"; }
    std::string landscape() const { return veldor() + "/landscp1.dat"; }

    static void type(int fd, const std::string &text)
    {
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Starts the run with its standard input from the pipe in and its
    // standard error into the pipe err, which err_flags may make
    // non-blocking; the test keeps in[1] and err[0].
    void start_piped(int err_flags = 0)
    {
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(err, O_CLOEXEC | err_flags), 0);
        started();
    }

    // Starts the run on pipes the test has made already.
    void started()
    {
        pid = start(child, in[0], null, err[1]);
        close(in[0]);
        close(err[1]);
    }

    Case setup{"live", "", {{"a.spr"}, {"b.spr"}, {"f.spr"}, {"s0.spr"}}, {}};
    ScopedTempDir tmp;
    Child child;
    Watch watch;
    int null = -1;
    int in[2] = {-1, -1}, err[2] = {-1, -1};
    int pid = -1;
};

TEST_F(Live, TheLandscapeFileIsEmptyBeforeTheFirstName)
{
    watch.add(veldor(), IN_CREATE);
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    pid = start(child, in[0], null, null);
    close(in[0]);
    EXPECT_TRUE(watch.wait(IN_CREATE, "landscp1.dat")) << "no landscape file while input is open";
    struct stat st;
    ASSERT_EQ(stat(landscape().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    type(in[1], "a.spr s0.spr\n");
    close(in[1]);
    EXPECT_EQ(finish(pid), 0);
    setup.records = {"a.spr", "s0.spr"};
    EXPECT_EQ(read_file(landscape()), expected_landscape(setup));
}

TEST_F(Live, APipedNameIsTakenOnceWhiteSpaceFollows)
{
    watch.add(tmp.path + "/f.spr", IN_OPEN);
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    pid = start(child, in[0], null, null);
    close(in[0]);
    type(in[1], "a.spr f.spr ");
    EXPECT_TRUE(watch.wait(IN_OPEN)) << "f.spr was held back";
    type(in[1], "s0.spr");
    close(in[1]);
    EXPECT_EQ(finish(pid), 0);
    setup.records = {"a.spr", "f.spr", "s0.spr"};
    EXPECT_EQ(read_file(landscape()), expected_landscape(setup));
}

// A terminal for the program's standard input; its output, and standard
// error, go to a pipe of their own.
struct Terminal {
    int master = -1, out = -1, pid = -1;

    void start_on(const Child &child)
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        int pipe_fds[2];
        ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
        pid = start(child, slave, pipe_fds[1], pipe_fds[1]);
        close(slave);
        close(pipe_fds[1]);
        out = pipe_fds[0];
    }
    ~Terminal()
    {
        close(out);
        close(master);
    }
};

TEST_F(Live, ATypedLineIsTakenAtEnter)
{
    watch.add(tmp.path + "/f.spr", IN_OPEN);
    Terminal t;
    t.start_on(child);
    type(t.master, "f.spr a.spr\r");
    EXPECT_TRUE(watch.wait(IN_OPEN)) << "the line was not taken at Enter";
    type(t.master, "s0.spr\r");
    EXPECT_EQ(finish(t.pid), 0);
    char buf[256];
    EXPECT_EQ(read(t.out, buf, sizeof buf), 0) << "no prompt and no message";
    setup.records = {"f.spr", "a.spr", "s0.spr"};
    EXPECT_EQ(read_file(landscape()), expected_landscape(setup));
}

// A FIFO whose writer holds it open without writing, or a terminal where
// nothing is typed, named as a sprite file: it has nothing now, so its
// record repeats the previous one, as an empty file's does, and the run
// neither waits for it nor takes it for a read error.
TEST_F(Live, ASpriteFileWithNothingNowRepeatsTheRecord)
{
    struct Row {
        const char *title;
        int (*hold)(const std::string &path); // makes path, and yields a writer's descriptor
    };
    const Row rows[] = {
        {"a FIFO",
         [](const std::string &path) {
             // Read and write: the open neither waits for a reader nor
             // stands for one that reads.
             return mkfifo(path.c_str(), 0644) == 0 ? open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
         }},
        {"a terminal",
         [](const std::string &path) {
             int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
             if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
                 symlink(ptsname(master), path.c_str()) != 0) {
                 close(master);
                 return -1;
             }
             return master;
         }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.title);
        std::string path = tmp.path + "/quiet.spr";
        unlink(path.c_str());
        int writer = r.hold(path);
        ASSERT_GE(writer, 0);
        child.input = "a.spr quiet.spr s0.spr\n";
        child.limit_ms = patience_ms;
        Outcome o = run(child);
        close(writer);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        setup.records = {"a.spr", "a.spr", "s0.spr"};
        EXPECT_TRUE(read_file(landscape()) == expected_landscape(setup)) << "records";
    }
}

// Ctrl-C, and the signals that ask a run to end, keep every record made so
// far, those still in the buffer too, say so, and end the run by the same
// signal, so that the shell sees it.
class Interrupt : public Live, public testing::WithParamInterface<int> {};

TEST_P(Interrupt, KeepsTheRecordsTypedSoFar)
{
    watch.add(tmp.path + "/f.spr", IN_CLOSE_NOWRITE);
    Terminal t;
    t.start_on(child);
    type(t.master, "a.spr b.spr\r");
    type(t.master, "f.spr\r");
    bool taken = watch.wait(IN_CLOSE_NOWRITE);
    kill(t.pid, GetParam());
    EXPECT_EQ(finish(t.pid), 128 + GetParam());
    ASSERT_TRUE(taken) << "f.spr was not read";
    EXPECT_EQ(read_all(t.out), "spritepack: interrupted\n");
    setup.records = {"a.spr", "b.spr", "f.spr"};
    EXPECT_TRUE(read_file(landscape()) == expected_landscape(setup)) << "records lost";
}

INSTANTIATE_TEST_SUITE_P(Ending, Interrupt, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int> &i) {
                             return std::string(sigabbrev_np(i.param));
                         });

// Whether signal sig is in the mask that /proc shows on the line named field.
bool in_mask(int pid, const char *field, int sig)
{
    std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find(std::string("\n") + field + ":");
    if (at == std::string::npos)
        return false;
    unsigned long long mask = std::stoull(status.substr(at + strlen(field) + 2), nullptr, 16);
    return mask >> (sig - 1) & 1;
}

// Waits until the process pid sits in one of the system calls given; false
// when it ends first or does not get there within patience_ms.
bool blocked_in(int pid, std::initializer_list<long> calls)
{
    std::string proc = "/proc/" + std::to_string(pid);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string stat = read_file(proc + "/stat");
        size_t paren = stat.rfind(") ");
        if (paren == std::string::npos || stat[paren + 2] == 'Z')
            return false;
        std::string state = read_file(proc + "/syscall");
        if (!state.empty() && isdigit(static_cast<unsigned char>(state[0])))
            for (long c : calls)
                if (std::stol(state) == c)
                    return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Feeds count names to fd from a thread of its own, and leaves fd open.
std::thread feed(int fd, int count, const char *name)
{
    return std::thread([fd, count, name] {
        std::string text;
        for (int i = 0; i < count; i++)
            text += std::string(name) + "\n";
        for (size_t done = 0; done < text.size();) {
            ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0)
                break; // the program is gone
            done += n;
        }
    });
}

// A signal that the caller ignores, as nohup ignores SIGHUP, stays ignored.
TEST_F(Live, AnIgnoredSignalStaysIgnored)
{
    child.ignored = {SIGHUP};
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    pid = start(child, in[0], null, null);
    close(in[0]);
    bool waiting = blocked_in(pid, {SYS_read});
    EXPECT_TRUE(in_mask(pid, "SigIgn", SIGHUP)) << "SIGHUP is no longer ignored";
    EXPECT_TRUE(in_mask(pid, "SigCgt", SIGINT)) << "SIGINT is not caught";
    type(in[1], "s0.spr\n");
    close(in[1]);
    EXPECT_EQ(finish(pid), 0);
    EXPECT_TRUE(waiting) << "the run never waited for names";
}

// Without its landscape file a run could pack nothing: it ends at once,
// rather than wait for names that would go nowhere.
TEST_F(Live, ALandscapeFileThatCannotBeMadeEndsTheRunAtOnce)
{
    ASSERT_EQ(rmdir(veldor().c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(start_piped());
    int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd p = {ended, POLLIN, 0};
    bool gone = poll(&p, 1, patience_ms) == 1;
    close(ended);
    close(in[1]);
    EXPECT_TRUE(gone) << "the run waited for names";
    EXPECT_EQ(finish(pid), 255);
    std::string said = read_all(err[0]);
    close(err[0]);
    std::string folder = tmp.path + "/D/DISK/VELDOR";
    EXPECT_EQ(said, "spritepack: cannot open landscape file D:\\DISK\\VELDOR\\landscp1.dat: " + folder +
                        "/landscp1.dat: No such file or directory; make the folder with mkdir -p " +
                        folder + "\n");
}

// A FIFO at the landscape path opens for writing only once a program reads
// it: without one the run says so, rather than wait.
TEST_F(Live, ALandscapePipeThatNoProgramReadsIsSaidToBeOne)
{
    ASSERT_EQ(mkfifo(landscape().c_str(), 0644), 0);
    child.input = "a.spr s0.spr\n";
    Outcome o = run(child);
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.err, "spritepack: cannot open landscape file D:\\DISK\\VELDOR\\landscp1.dat: " +
                         landscape() + ": is a pipe that no program reads yet\n");
}

// Another program that opens the landscape file mid-run, as a reader that
// watches it grow would, is let in while the run waits for names, changes
// no record of the names after it, and the landscape file named then is
// still known for what it is.
TEST_F(Live, AnotherProgramOpeningTheLandscapeFileChangesNoRecord)
{
    watch.add(tmp.path + "/a.spr", IN_CLOSE_NOWRITE);
    int let_in[2];
    ASSERT_EQ(pipe2(let_in, O_CLOEXEC), 0);
    ASSERT_NO_FATAL_FAILURE(start_piped());
    type(in[1], "a.spr\n");
    bool taken = watch.wait(IN_CLOSE_NOWRITE);
    // Left alone, the system would let the reader in after its own long
    // wait, which only an open that outlasts all patience tells.
    int reader = -1;
    std::thread opener([&] {
        reader = open(landscape().c_str(), O_RDONLY | O_CLOEXEC);
        close(let_in[1]);
    });
    pollfd p = {let_in[0], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, patience_ms), 1) << "the reader's open waits";
    type(in[1], "b.spr D:DISK\\VELDOR\\landscp1.dat b.spr s0.spr\n");
    close(in[1]);
    EXPECT_EQ(finish(pid), 255);
    opener.join();
    close(let_in[0]);
    EXPECT_GE(reader, 0);
    close(reader);
    ASSERT_TRUE(taken) << "a.spr was not read";
    EXPECT_EQ(read_all(err[0]),
              "spritepack: cannot open sprite file D:DISK\\VELDOR\\landscp1.dat: " + landscape() +
                  ": is the landscape file\n");
    close(err[0]);
    setup.records = {"a.spr", "b.spr", "b.spr", "b.spr", "s0.spr"};
    EXPECT_TRUE(read_file(landscape()) == expected_landscape(setup)) << "records";
}

// A landscape file that is a pipe nobody reads keeps the write waiting; a
// signal must still end the run.
TEST_F(Live, ASignalEndsAWriteThatWaitsForAReader)
{
    std::string fifo = landscape();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_NO_FATAL_FAILURE(start_piped());
    std::thread feeder = feed(in[1], 100000, "a.spr");
    bool stuck = blocked_in(pid, {SYS_write});
    int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    kill(pid, SIGTERM);
    pollfd p = {ended, POLLIN, 0};
    bool gone = poll(&p, 1, patience_ms) == 1;
    close(ended);
    close(reader); // sets the writer free if the signal did not
    int status = finish(pid);
    feeder.join();
    close(in[1]);
    // The records the signal kept from the reader are a loss, said once.
    EXPECT_EQ(read_all(err[0]), "spritepack: cannot write landscape file "
                                "D:\\DISK\\VELDOR\\landscp1.dat: Interrupted system call\n"
                                "spritepack: interrupted\n");
    close(err[0]);
    EXPECT_TRUE(stuck) << "the write never waited";
    EXPECT_TRUE(gone) << "the signal did not end the waiting write";
    EXPECT_EQ(status, 128 + SIGTERM);
}

// A pipe for standard error that is full and that nobody reads, as a stuck
// logger's: the read end, then the write end, blocking as a shell leaves it.
void full_pipe(int fds[2], std::string *filler)
{
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    std::string line(100, 'x');
    line.back() = '\n';
    while (write(fds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()))
        *filler += line;
    while (write(fds[1], "x", 1) == 1)
        *filler += "x";
    ASSERT_EQ(fcntl(fds[1], F_SETFL, 0), 0);
}

// What a full pipe's reader finds, once the pipe is left open no more.
std::string drained(int fd)
{
    fcntl(fd, F_SETFL, 0);
    std::string got = read_all(fd);
    close(fd);
    return got;
}

// A signal that asks the run to end ends it when standard error is full,
// whether the run waits for names or for the diagnostic of one: one signal
// is enough, the records made are kept, and the line that could not go out
// at once is dropped.
class FullStandardError : public Live, public testing::WithParamInterface<int> {
  protected:
    // Starts the run on the pipe in, its standard error the pipe err, full.
    void start_full()
    {
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_NO_FATAL_FAILURE(full_pipe(err, &filler));
        started();
    }

    std::string filler; // what the pipe held before the run
};

TEST_P(FullStandardError, WhileTheRunWaitsForNames)
{
    watch.add(tmp.path + "/b.spr", IN_CLOSE_NOWRITE);
    ASSERT_NO_FATAL_FAILURE(start_full());
    type(in[1], "a.spr b.spr\n");
    bool taken = watch.wait(IN_CLOSE_NOWRITE);
    bool waiting = blocked_in(pid, {SYS_read});
    kill(pid, GetParam());
    int status = finish(pid);
    close(in[1]);
    EXPECT_TRUE(taken && waiting) << "the run never waited for more names";
    EXPECT_EQ(status, 128 + GetParam());
    EXPECT_TRUE(drained(err[0]) == filler) << "standard error took more than it had room for";
    setup.records = {"a.spr", "b.spr"};
    EXPECT_TRUE(read_file(landscape()) == expected_landscape(setup)) << "records lost";
}

TEST_P(FullStandardError, WhileADiagnosticWaits)
{
    ASSERT_NO_FATAL_FAILURE(start_full());
    type(in[1], "a.spr missing.spr b.spr\n");
    bool stuck = blocked_in(pid, {SYS_write});
    kill(pid, GetParam());
    int status = finish(pid);
    close(in[1]);
    EXPECT_TRUE(stuck) << "the diagnostic never waited";
    EXPECT_EQ(status, 128 + GetParam());
    EXPECT_TRUE(drained(err[0]) == filler) << "standard error took more than it had room for";
    // The name under way still gets its record.
    setup.records = {"a.spr", "a.spr"};
    EXPECT_TRUE(read_file(landscape()) == expected_landscape(setup)) << "records lost";
}

INSTANTIATE_TEST_SUITE_P(Ending, FullStandardError, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int> &i) {
                             return std::string(sigabbrev_np(i.param));
                         });

// Another program's lease on a file (a file server's) keeps an open of it
// waiting until the lease is given up.  A signal that asks the run to end
// ends that wait as any other: the run ends by the signal, and the name
// gets no record.  The holder is told of the open by SIGIO, which the test
// does not want.
class Leased : public Live {
  protected:
    int hold(const std::string &path, int lease)
    {
        signal(SIGIO, SIG_IGN);
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(fcntl(fd, F_SETLEASE, lease), 0) << strerror(errno);
        return fd;
    }

    // Types names into a run, and ends it by SIGTERM once it waits in an
    // open, while holder keeps its lease; checks that it ended by the
    // signal, having said so.
    void end_waiting_open(const std::string &names, int holder)
    {
        ASSERT_NO_FATAL_FAILURE(start_piped());
        type(in[1], names);
        bool waiting = blocked_in(pid, {SYS_openat, SYS_open});
        kill(pid, SIGTERM);
        int status = finish(pid);
        close(holder);
        close(in[1]);
        EXPECT_TRUE(waiting) << "the open never waited";
        EXPECT_EQ(status, 128 + SIGTERM);
        EXPECT_EQ(read_all(err[0]), "spritepack: interrupted\n");
        close(err[0]);
    }
};

TEST_F(Leased, ASpriteFileWaitsForItsLeaseUntilASignal)
{
    end_waiting_open("a.spr f.spr b.spr\n", hold(tmp.path + "/f.spr", F_WRLCK));
    setup.records = {"a.spr"};
    EXPECT_TRUE(read_file(landscape()) == expected_landscape(setup)) << "a record for f.spr";
}

TEST_F(Leased, TheLandscapeFileWaitsForItsLeaseUntilASignal)
{
    write_file(landscape(), "an earlier run's records");
    end_waiting_open("", hold(landscape(), F_RDLCK));
    EXPECT_EQ(read_file(landscape()), "an earlier run's records");
}

// A standard error that cannot take more now is waited for, not cut.
TEST_F(Live, ASlowStandardErrorGetsEveryLineWhole)
{
    const int names = 3000;
    ASSERT_NO_FATAL_FAILURE(start_piped(O_NONBLOCK));
    std::thread feeder = feed(in[1], names, "missing.spr");
    bool waited = blocked_in(pid, {SYS_poll, SYS_ppoll});
    feeder.join();
    close(in[1]); // the input then ends, after the names
    fcntl(err[0], F_SETFL, 0);
    std::string got = read_all(err[0]);
    close(err[0]);
    EXPECT_EQ(finish(pid), 255);
    EXPECT_TRUE(waited) << "standard error never filled";
    std::string line =
        "spritepack: cannot open sprite file missing.spr: No such file or directory\n";
    std::string want;
    for (int i = 0; i < names; i++)
        want += line;
    want += "spritepack: input ended before the stop name\n";
    EXPECT_TRUE(got == want) << got.size() << " bytes on standard error, not " << want.size();
}

// A run ended by a signal keeps the exit by that signal and leaves the
// records of the first names it took, each whole, in order.
class Signal : public Live, public testing::WithParamInterface<int> {};

TEST_P(Signal, LeavesWholeRecords)
{
    const int names = 200000;
    watch.add(veldor(), IN_MODIFY);
    ASSERT_NO_FATAL_FAILURE(start_piped());
    // The input stays open, so the run can end only by the signal.
    std::thread feeder = feed(in[1], names / 2, "a.spr\nb.spr");
    bool writing = watch.wait(IN_MODIFY, "landscp1.dat");
    kill(pid, GetParam());
    int status = finish(pid);
    feeder.join();
    close(in[1]);
    std::string said = read_all(err[0]);
    close(err[0]);
    ASSERT_TRUE(writing) << "the landscape file was never written";
    EXPECT_EQ(status, 128 + GetParam());
    // Only the signals that ask a run to end let it say so.
    bool asks = GetParam() == SIGINT || GetParam() == SIGTERM || GetParam() == SIGHUP;
    EXPECT_EQ(said, asks ? "spritepack: interrupted\n" : "");

    std::string got = read_file(landscape());
    ASSERT_EQ(got.size() % 400, 0u) << "the file ends inside a record: " << got.size();
    ASSERT_LT(got.size(), 400u * names);
    for (size_t k = 0; k < got.size() / 400; k++)
        setup.records.push_back(k % 2 ? "b.spr" : "a.spr");
    EXPECT_TRUE(got == expected_landscape(setup)) << "the records are not those of the first names";
}

INSTANTIATE_TEST_SUITE_P(Fatal, Signal, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1),
                         [](const testing::TestParamInfo<int> &i) {
                             return std::string(sigabbrev_np(i.param));
                         });

} // namespace
