// The name index while a run is still reading names: a folder changes
// after the program has taken one name, as inotify shows, and before the
// next is written, or another folder takes its identity.  And the index
// under faults: a listing that breaks off, no descriptor to list with,
// memory that runs out, a folder that may not be listed.
#include "cases.h"
#include "fixture.h"
#include "process.h"
#include "watch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

class IndexLive : public testing::Test {
  protected:
    void SetUp() override
    {
        fs::create_directories(tmp.path + "/D/DISK/VELDOR");
        fs::create_directories(tmp.path + "/spr");
        stop = sprite("z0");
        child.argv = {SPRITEPACK_BIN};
        child.dir = tmp.path;
        child.env = {"DOS_DRIVE_D=" + tmp.path + "/D"};
    }

    // Lays out a sprite file and yields its bytes.
    std::string sprite(const std::string &name)
    {
        SpriteFile f{name};
        write_file(tmp.path + "/" + name, sprite_bytes(f));
        return sprite_bytes(f);
    }

    // A run that a failed assertion left behind is ended.
    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            finish(pid);
        }
    }

    void begin()
    {
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        pid = start(child, in[0], err[1], err[1]);
        close(in[0]);
        close(err[1]);
    }

    void type(const std::string &text)
    {
        ASSERT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Writes name, and returns once the program has read the file at path
    // and closed it.
    void take(const std::string &name, const std::string &path)
    {
        Watch watch;
        watch.add(tmp.path + "/" + path, IN_CLOSE_NOWRITE);
        type(name + "\n");
        ASSERT_TRUE(watch.wait(IN_CLOSE_NOWRITE)) << path << " was not read";
    }

    // Ends the input with the stop name; yields what went to standard error
    // since said was read.  A run that said anything there has failed.
    std::string end(bool said = false)
    {
        type("z0\n");
        close(in[1]);
        std::string text = read_all(err[0]);
        close(err[0]);
        EXPECT_EQ(finish(pid), said || !text.empty() ? 255 : 0) << text;
        pid = -1;
        return text;
    }

    static std::string fold(std::string s)
    {
        for (char &c : s)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return s;
    }

    std::string landscape() { return read_file(tmp.path + "/D/DISK/VELDOR/landscp1.dat"); }

    ScopedTempDir tmp;
    Child child;
    std::string stop;
    int in[2] = {-1, -1}, err[2] = {-1, -1}, pid = -1;
};

TEST_F(IndexLive, ARenamedFileIsFoundUnderItsNewSpelling)
{
    std::string a = sprite("spr/a.spr"), b = sprite("spr/b.spr");
    begin();
    take("SPR\\B.SPR", "spr/b.spr");
    fs::rename(tmp.path + "/spr/a.spr", tmp.path + "/spr/A.SPR");
    type("SPR\\a.Spr\n");
    EXPECT_EQ(end(), "");
    EXPECT_EQ(landscape(), b + a + stop);
}

TEST_F(IndexLive, AFileDeletedAndMadeAgainInAnotherCaseIsFound)
{
    std::string a = sprite("spr/a.spr");
    begin();
    take("SPR\\A.SPR", "spr/a.spr");
    fs::remove(tmp.path + "/spr/a.spr");
    std::string again = sprite("spr/A.spr");
    type("spr\\a.spr\n");
    EXPECT_EQ(end(), "");
    EXPECT_EQ(landscape(), a + again + stop);
}

TEST_F(IndexLive, ANewExactSpellingWinsOverAnOlderMatch)
{
    std::string a = sprite("spr/a.spr");
    begin();
    take("SPR\\A.SPR", "spr/a.spr");
    std::string exact = sprite("spr/A.SPR");
    type("SPR\\A.SPR\n");
    EXPECT_EQ(end(), "");
    EXPECT_EQ(landscape(), a + exact + stop);
}

// The first listing of spr breaks off with EIO: that name fails with that
// error, and the next name lists the folder again, whole.
// A folder whose times lie ahead of the clock (unpacked from an archive made
// on a machine whose clock ran fast) shows a change as any other does: a
// name that finds nothing in it costs no listing of its own.
TEST_F(IndexLive, AFolderWithTimesAheadIsListedOnce)
{
    fs::create_directories(tmp.path + "/big");
    for (int i = 0; i < 5000; i++)
        write_file(tmp.path + "/big/f" + std::to_string(i), "");
    const timespec ahead[2] = {{0, UTIME_OMIT}, {time(nullptr) + 365 * 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (tmp.path + "/big").c_str(), ahead, 0), 0);
    std::string names;
    for (int i = 0; i < 300; i++)
        names += "BIG\\MISSING" + std::to_string(i) + "\n";
    write_file(tmp.path + "/names", names + "z0\n");
    child.stdin_path = tmp.path + "/names";
    child.env.push_back(std::string("LD_PRELOAD=") + COUNT_LISTINGS);
    child.env.push_back("SPRITEPACK_LISTINGS=" + tmp.path + "/listings");
    child.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    Outcome o = run(child);
    EXPECT_EQ(o.status, 255);
    // The landscape file's folders, the current folder and big: a few, not
    // one for each name.
    EXPECT_LE(std::stoi(read_file(tmp.path + "/listings")), 10) << "folders listed";
}

TEST_F(IndexLive, AListingThatFailsIsReportedAndNotKept)
{
    std::string names, want(400, '\0');
    for (int i = 0; i < 3000; i++) {
        std::string name = "spr/s" + std::to_string(10000 + i) + ".spr";
        std::string bytes = sprite(name);
        names += "SPR\\S" + std::to_string(10000 + i) + ".SPR\n";
        if (i > 0)
            want += bytes;
    }
    child.input = names + "z0\n";
    child.env.push_back(std::string("LD_PRELOAD=") + INJECT_GETDENTS);
    child.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    Outcome o = run(child);
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.err, "spritepack: cannot open sprite file SPR\\S10000.SPR: spr/S10000.SPR: "
                     "Input/output error\n");
    EXPECT_EQ(landscape(), want + stop);
}

// With four descriptors, the landscape file takes the last one, and no
// folder can be listed.
TEST_F(IndexLive, NoDescriptorLeftIsReportedAsSuch)
{
    sprite("spr/a.spr");
    child.input = "SPR\\A.SPR z0\n";
    child.max_files = 4;
    Outcome o = run(child);
    EXPECT_EQ(o.status, 255);
    EXPECT_NE(o.err.find("cannot open sprite file SPR\\A.SPR: SPR/A.SPR: Too many open files\n"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("No such file"), std::string::npos) << o.err;
}

// A figure of the program's memory from /proc, in KiB: VmHWM, the
// high-water mark of its own, which a fork's copy of the test does not
// inflate as it does the one wait4() gives; VmPeak, its address space.
long status_kib(int pid, const std::string &field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

long peak_kib(int pid) { return status_kib(pid, "VmHWM"); }

// 20,000 folders, more than the index holds, and then one folder under
// 20,000 spellings through links: the memory stays at the index's bound.
TEST_F(IndexLive, MemoryStaysBoundedOverManyFoldersAndSpellings)
{
    std::string bytes = sprite_bytes({"a", 400, "same"}), names, want;
    for (int i = 0; i < 20000; i++) {
        std::string folder = "many/mf" + std::to_string(10000 + i);
        fs::create_directories(tmp.path + "/" + folder);
        write_file(tmp.path + "/" + folder + "/a.spr", bytes);
        names += "MANY\\" + fold(folder.substr(5)) + "\\A.SPR\n";
        want += bytes;
    }
    for (char c = 'k'; c <= 't'; c++)
        fs::create_directory_symlink(".", tmp.path + "/spr/" + c);
    std::string x = sprite("spr/x.spr");
    std::mt19937 random(7);
    for (int i = 0; i < 20000; i++) {
        names += "SPR\\";
        for (int k = 0; k < 8; k++)
            names += std::string(1, "klmnopqrstKLMNOPQRST"[random() % 20]) + "\\";
        names += "X.SPR\n";
        want += x;
    }
    std::string last = sprite("spr/last.spr");
    begin();
    type(names);
    take("SPR\\LAST.SPR", "spr/last.spr");
    long peak = peak_kib(pid);
    EXPECT_EQ(end(), "");
    EXPECT_EQ(landscape(), want + last + stop);
    if (!SANITIZED) {
        EXPECT_LT(peak, 16 * 1024) << "KiB at the peak";
    }
}

// A folder of 100,000 entries of 200-character names, 20 MB of them: the
// index holds no more of it than its bound, and finds its names all the
// same, by reading the folder afresh.
TEST_F(IndexLive, MemoryStaysBoundedOverAFolderOfLongNames)
{
    fs::create_directory(tmp.path + "/long");
    std::string x = sprite("long/x.spr"), y = sprite("long/y.spr");
    std::string filler(200, 'f');
    for (int i = 0; i < 100000; i++)
        close(creat((tmp.path + "/long/" + filler + std::to_string(100000 + i)).c_str(), 0644));
    begin();
    type("LONG\\X.SPR\n");
    take("LONG\\Y.SPR", "long/y.spr");
    long peak = peak_kib(pid);
    EXPECT_EQ(end(), "");
    EXPECT_EQ(landscape(), x + y + stop);
    if (!SANITIZED) {
        EXPECT_LT(peak, 12 * 1024) << "KiB at the peak";
    }
}

// Each runs twice: with the folders as new as they are, so that their
// listings answer only for the input read before them, and with the clock
// an hour ahead, so that a listing is trusted while its folder's times stay.
class Settled : public IndexLive, public testing::WithParamInterface<bool> {
  protected:
    void SetUp() override
    {
        IndexLive::SetUp();
        if (GetParam()) {
            child.env.push_back(std::string("LD_PRELOAD=") + INJECT_CLOCK);
            child.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Clock, Settled, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &p) {
                             return p.param ? "HourAhead" : "AsItIs";
                         });

// A folder of 1,000 entries, listed for names spelled otherwise, is changed
// once before each further name: a new file, a better spelling than the
// one matched before, a case-only rename of a file matched before.  The
// very next name sees each change.
TEST_P(Settled, EachChangeToABigFolderIsSeenByTheNextName)
{
    for (int i = 0; i < 1000; i++)
        sprite("spr/f" + std::to_string(1000 + i) + ".spr");
    std::string first = read_file(tmp.path + "/spr/f1000.spr");
    std::string b = sprite("spr/b.SPR"), c = sprite("spr/c.spr");
    begin();
    take("SPR\\F1000.SPR", "spr/f1000.spr");
    take("SPR\\B.spr", "spr/b.SPR");
    take("SPR\\C.SPR", "spr/c.spr");
    std::string added = sprite("spr/NEW.SPR");
    take("SPR\\new.spr", "spr/NEW.SPR");
    std::string better = sprite("spr/B.SPR");
    take("SPR\\B.spr", "spr/B.SPR");
    fs::rename(tmp.path + "/spr/c.spr", tmp.path + "/spr/C.spr");
    take("SPR\\c.SPR", "spr/C.spr");
    EXPECT_EQ(end(), "");
    EXPECT_EQ(landscape(), first + b + c + added + better + c + stop);
}

// Names read from a file: a check of the folders holds for the later
// blocks of a file that stays as it was, as its names were all written
// before the check; a file that grew holds names written since, and so
// does one whose file system may not show that it grew (the preload has
// standard input's say it is NFS): the folders are checked again for them.
// The run is held at a diagnostic, by a standard error already full, while
// a better spelling appears in the folder and, in the first case, the file
// grows.
class NamesFile : public Settled {
  protected:
    void check(const std::string &first, const std::string &later, bool append)
    {
        std::string matched = sprite("spr/b.SPR");
        std::string path = tmp.path + "/names.txt";
        write_file(path, first + (append ? "" : later));
        int in_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(in_fd, 0);
        ASSERT_EQ(pipe2(err, O_CLOEXEC | O_NONBLOCK), 0);
        std::string page(4096, '-'), held;
        while (write(err[1], page.data(), page.size()) == static_cast<ssize_t>(page.size()))
            held += page;
        ASSERT_EQ(fcntl(err[1], F_SETFL, 0), 0);
        Watch watch;
        watch.add(tmp.path + "/spr/b.SPR", IN_CLOSE_NOWRITE);
        pid = start(child, in_fd, err[1], err[1]);
        close(in_fd);
        close(err[1]);
        ASSERT_TRUE(watch.wait(IN_CLOSE_NOWRITE)) << "spr/b.SPR was not read";
        std::string exact(400, 'E');
        write_file(tmp.path + "/spr/B.spr", exact);
        if (append)
            std::ofstream(path, std::ios::app) << later;
        ASSERT_EQ(fcntl(err[0], F_SETFL, 0), 0);
        std::string text = read_all(err[0]);
        close(err[0]);
        EXPECT_EQ(finish(pid), 255);
        pid = -1;
        ASSERT_EQ(text.compare(0, held.size(), held), 0) << "standard error lost what it held";
        EXPECT_EQ(text.substr(held.size()),
                  "spritepack: cannot open sprite file missing.spr: No such file or directory\n");
        EXPECT_EQ(landscape(), matched + matched + exact + stop);
    }
};

INSTANTIATE_TEST_SUITE_P(Clock, NamesFile, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &p) {
                             return p.param ? "HourAhead" : "AsItIs";
                         });

TEST_P(NamesFile, ThatGrowsHasItsFoldersCheckedAgain)
{
    check("SPR\\B.spr\nmissing.spr\n", "SPR\\B.spr\nz0\n", true);
}

// The first block of 64 KiB ends with the name whose diagnostic holds the
// run; the second is read only once the folder has changed.
TEST_P(NamesFile, OnAFileSystemThatMayNotShowAChangeIsCheckedAtEachBlock)
{
    const std::string first = "SPR\\B.spr\n", last = "missing.spr\n";
    std::string block = first + std::string(65536 - first.size() - last.size(), ' ') + last;
    std::string preload =
        std::string(INJECT_NETFS) + (GetParam() ? std::string(":") + INJECT_CLOCK : "");
    child.env.erase(
        std::remove_if(child.env.begin(), child.env.end(),
                       [](const std::string &e) { return e.rfind("LD_PRELOAD=", 0) == 0; }),
        child.env.end());
    child.env.push_back("LD_PRELOAD=" + preload);
    child.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    check(block, "SPR\\B.spr\nz0\n", false);
}

// Replaces the folder at path, with all it holds, by an empty one of the
// same device and inode: as root a tmpfs mounted there afresh, else the
// folder made again until its inode comes back.  False when neither works.
bool recycle(const std::string &path, bool mounted)
{
    struct stat was, now;
    if (stat(path.c_str(), &was) != 0)
        return false;
    if (mounted) {
        std::string top = fs::path(path).parent_path();
        if (umount2(top.c_str(), 0) != 0 || mount("none", top.c_str(), "tmpfs", 0, nullptr) != 0)
            return false;
        fs::create_directory(path);
        return stat(path.c_str(), &now) == 0 && now.st_dev == was.st_dev &&
               now.st_ino == was.st_ino;
    }
    fs::remove_all(path);
    for (int tries = 0; tries < 1000; tries++) {
        fs::create_directory(path);
        if (stat(path.c_str(), &now) == 0 && now.st_ino == was.st_ino)
            return true;
        std::string aside = path + "." + std::to_string(tries);
        fs::rename(path, aside); // kept, so that its inode is not offered again
    }
    return false;
}

// A folder of 1,000 entries is listed; then another folder takes its
// device and inode.  A name in the new folder is looked up in the new
// folder, where a better spelling waits, not in the old listing.
TEST_P(Settled, AFolderThatTakesAnOldIdentityIsListedAfresh)
{
    std::string top = tmp.path + "/m";
    fs::create_directory(top);
    // A tmpfs mounted afresh takes the lowest free device number, so two
    // such tests at once would take each other's: they take turns, by a
    // lock on the temporary folder, which every user may open and which
    // leaves no file behind.
    int turn = open(fs::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(turn, 0);
    ASSERT_EQ(flock(turn, LOCK_EX), 0);
    struct Close {
        int fd;
        ~Close() { close(fd); }
    } close_turn{turn};
    bool mounted = mount("none", top.c_str(), "tmpfs", 0, nullptr) == 0;
    struct Unmount {
        std::string at;
        ~Unmount()
        {
            if (!at.empty())
                umount2(at.c_str(), MNT_DETACH);
        }
    } unmount{mounted ? top : ""};
    auto fill = [&] {
        fs::create_directories(top + "/s");
        for (int i = 0; i < 1000; i++)
            sprite("m/s/f" + std::to_string(1000 + i) + ".spr");
    };
    fill();
    std::string first = read_file(top + "/s/f1000.spr");
    std::string old = sprite("m/s/b.SPR");
    begin();
    take("M\\S\\F1000.SPR", "m/s/f1000.spr");
    take("M\\S\\b.spr", "m/s/b.SPR");
    bool recycled = recycle(top + "/s", mounted);
    if (!recycled) {
        end();
        GTEST_SKIP() << "no folder made again took the old one's device and inode; as root, a "
                        "tmpfs mounted afresh gives them";
    }
    fill();
    write_file(top + "/s/b.SPR", std::string(400, 'n'));
    std::string better = sprite("m/s/B.spr");
    take("M\\S\\b.spr", "m/s/B.spr");
    EXPECT_EQ(end(), "");
    EXPECT_EQ(landscape(), first + old + better + stop);
}

// Runs a system command to its end; false when it is not there or fails.
bool system_command(const std::vector<std::string> &argv)
{
    std::string program = find_program(argv[0]);
    for (const char *dir : {"/usr/sbin/", "/sbin/"})
        if (program.empty() && access((dir + argv[0]).c_str(), X_OK) == 0)
            program = dir + argv[0];
    if (program.empty())
        return false;
    Child c;
    c.argv = argv;
    c.argv[0] = program;
    return run(c).status == 0;
}

// The times of ext4 with inodes of 128 bytes, as of ext3, are whole
// seconds.  A folder listed in the second of its last change, which then
// gains a file in that same second, keeps its times: only the rule for a
// listing taken too soon to show what is absent sees the new spelling.
// The folders are spelled otherwise, so that no name is opened as typed.
// A try in which the second turned is made again, in a fresh folder.
TEST_F(IndexLive, ASpellingMadeInTheSecondOfTheListingIsSeenOnWholeSecondTimes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a file system with whole-second times";
    std::string image = tmp.path + "/whole.img", top = tmp.path + "/whole";
    fs::create_directory(top);
    write_file(image, "");
    fs::resize_file(image, 8 << 20);
    bool made = system_command({"mkfs.ext4", "-q", "-F", "-I", "128", "-O", "^has_journal", image});
    SKIP_UNLESS_ABLE(std::string(made ? ""
                                      : "needs mkfs.ext4 (e2fsprogs), to make a file system "
                                        "with whole-second times"));
    bool mounted = system_command({"mount", "-o", "loop", image, top});
    SKIP_UNLESS_ABLE(std::string(mounted ? ""
                                         : "needs a loop device, to mount a file system "
                                           "with whole-second times"));
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{top};
    auto changed = [](const std::string &dir) {
        struct stat st;
        return stat(dir.c_str(), &st) == 0 ? std::max(st.st_mtime, st.st_ctime) : -1;
    };
    for (int t = 0; t < 50; t++) {
        std::string dir = "whole/t" + std::to_string(t), name = "WHOLE\\T" + std::to_string(t);
        fs::create_directory(tmp.path + "/" + dir);
        std::string a = sprite(dir + "/ABC.SPR");
        sprite(dir + "/abc.spr");
        time_t last = changed(tmp.path + "/" + dir);
        begin();
        take(name + "\\Abc.spr", dir + "/ABC.SPR");
        std::string b = sprite(dir + "/Abc.spr");
        if (changed(tmp.path + "/" + dir) != last) {
            end();
            continue;
        }
        type(name + "\\Abc.spr\n");
        EXPECT_EQ(end(), "");
        EXPECT_EQ(landscape(), a + b + stop);
        return;
    }
    FAIL() << "the second turned in each of 50 tries";
}

// The times of /proc never move, whatever processes come and go: a process
// started after /proc was listed is found by the next name.  Its entry is
// named with an empty extension, so that the listing has to find it.
TEST_F(IndexLive, AProcessStartedAfterProcWasListedIsFound)
{
    std::string a = sprite("spr/a.spr"), b = sprite("spr/b.spr");
    int fa = open((tmp.path + "/spr/a.spr").c_str(), O_RDONLY | O_CLOEXEC);
    int fb = open((tmp.path + "/spr/b.spr").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    child.env.push_back("DOS_DRIVE_P=/proc");
    begin();
    take("P:\\" + std::to_string(getpid()) + ".\\fd\\" + std::to_string(fa), "spr/a.spr");
    int hold[2];
    ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
    pid_t holder = fork(); // holds fb open, as a copy of this process
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        char c;
        close(hold[1]);
        _exit(read(hold[0], &c, 1) == 0 ? 0 : 1);
    }
    close(hold[0]);
    take("P:\\" + std::to_string(holder) + ".\\fd\\" + std::to_string(fb), "spr/b.spr");
    close(hold[1]);
    EXPECT_EQ(finish(holder), 0);
    close(fa);
    close(fb);
    EXPECT_EQ(end(), "");
    EXPECT_EQ(landscape(), a + b + stop);
}

// The KiB of address space that the program holds once it has packed a
// name spelled otherwise.
long address_space_at_start(Child c, const std::string &name, const std::string &path)
{
    int in[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return -1;
    int pid = start(c, in[0], err[1], err[1]);
    close(in[0]);
    close(err[1]);
    Watch watch;
    watch.add(c.dir + "/" + path, IN_CLOSE_NOWRITE);
    std::string first = name + "\n";
    bool read = write(in[1], first.data(), first.size()) == static_cast<ssize_t>(first.size()) &&
                watch.wait(IN_CLOSE_NOWRITE);
    long kib = read ? status_kib(pid, "VmPeak") : -1;
    (void)!write(in[1], "z0\n", 3);
    close(in[1]);
    read_all(err[0]);
    close(err[0]);
    finish(pid);
    return kib;
}

// What the program said, less the sanitizer's word on each block it refused.
std::string without_refusals(const std::string &err)
{
    std::string kept;
    size_t at = 0;
    for (size_t end; (end = err.find('\n', at)) != std::string::npos; at = end + 1)
        if (err.compare(at, 2, "==") != 0 || err.find("failed to allocate", at) > end)
            kept += err.substr(at, end + 1 - at);
    return kept + err.substr(at);
}

// Under a `ulimit -v` of 2 MiB more than the program holds at its start,
// a listing of 6 MB of names cannot be held: the names in that folder are
// found all the same, by reading it afresh, and the run goes on as ever;
// of two other spellings, the byte-wise smaller wins there too.
// Under the sanitizers, whose shadow memory no such limit allows, the
// allocator refuses blocks of more than 1 MiB instead.
TEST_F(IndexLive, AListingThatMemoryCannotHoldIsReadAfresh)
{
    fs::create_directory(tmp.path + "/big");
    std::string a = sprite("spr/a.spr"), x = sprite("big/x.spr"), y = sprite("big/y.spr");
    std::string w = sprite("big/W.spr");
    sprite("big/w.spr");
    std::string filler(150, 'f');
    for (int i = 0; i < 40000; i++)
        close(creat((tmp.path + "/big/" + filler + std::to_string(10000 + i)).c_str(), 0644));
    if (SANITIZED) {
        child.env.push_back("ASAN_OPTIONS=max_allocation_size_mb=1:allocator_may_return_null=1");
    } else {
        long kib = address_space_at_start(child, "SPR\\A.SPR", "spr/a.spr");
        ASSERT_GT(kib, 0);
        child.address_space = (kib + 2048) * 1024;
    }
    child.input =
        "SPR\\A.SPR BIG\\X.SPR big\\Y.SPR BIG\\Y.SPR SPR\\A.SPR BIG\\X.SPR BIG\\w.SPR z0\n";
    Outcome o = run(child);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(without_refusals(o.err), "");
    EXPECT_EQ(landscape(), a + x + y + y + a + x + w + stop);
}

// Reads standard error up to the end of a line.
std::string line_of(int fd)
{
    std::string line;
    for (char c = 0; c != '\n';) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, patience_ms) != 1 || read(fd, &c, 1) != 1)
            break;
        line += c;
    }
    return line;
}

// While no memory can be had at all, a name that needs some fails with that
// reason alone, and the names before and after it are packed.
TEST_F(IndexLive, ANameThatFindsNoMemoryFailsAndTheRunGoesOn)
{
    fs::create_directory(tmp.path + "/sub");
    std::string a = sprite("spr/a.spr"), x = sprite("sub/x.spr");
    std::string flag = tmp.path + "/no-memory";
    child.env.push_back(std::string("LD_PRELOAD=") + INJECT_NOMEM);
    child.env.push_back("INJECT_NOMEM=" + flag);
    child.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    begin();
    take("SPR\\A.SPR", "spr/a.spr");
    write_file(flag, "");
    type("SUB\\X.SPR\n");
    std::string said = line_of(err[0]);
    fs::remove(flag);
    take("SUB\\X.SPR", "sub/x.spr");
    EXPECT_EQ(said, "spritepack: cannot open sprite file SUB\\X.SPR: out of memory\n");
    EXPECT_EQ(end(true), "");
    EXPECT_EQ(landscape(), a + a + x + stop);
}

// A folder that may be searched but not listed: a name spelled as on disk
// is found in it, and one spelled otherwise, of a file or of a folder on
// the way, says that the folder could not be listed.
TEST_F(IndexLive, AFolderThatCannotBeListedSaysSo)
{
    fs::create_directories(tmp.path + "/locked/sub");
    std::string a = sprite("locked/a.spr"), b = sprite("locked/sub/b.spr");
    hand_over(tmp.path);
    ASSERT_EQ(chmod((tmp.path + "/locked").c_str(), 0311), 0);
    child.as_nobody = true;
    child.input = "locked\\a.spr LOCKED\\A.SPR locked\\SUB\\b.spr locked\\sub\\b.spr z0\n";
    Outcome o = run(child);
    chmod((tmp.path + "/locked").c_str(), 0755);
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.err, "spritepack: cannot open sprite file LOCKED\\A.SPR: cannot list folder "
                     "locked: Permission denied\n"
                     "spritepack: cannot open sprite file locked\\SUB\\b.spr: cannot list folder "
                     "locked: Permission denied\n");
    EXPECT_EQ(landscape(), a + a + a + b + stop);
}

// Files are read without moving their access times where the system allows
// it, which it does for the caller's own files only: another's readable file
// is read all the same, as spelled and spelled otherwise, before and after
// one of the caller's own.
TEST_F(IndexLive, AnotherOwnersFilesAreReadToo)
{
    if (!switching_user())
        GTEST_SKIP() << "needs root, to run as nobody over files of root's";
    std::string a = sprite("spr/a.spr"), b = sprite("spr/b.spr"), c = sprite("spr/c.spr"),
                d = sprite("spr/d.spr");
    hand_over(tmp.path);
    for (const char *theirs : {"/spr/b.spr", "/spr/d.spr"})
        ASSERT_EQ(chown((tmp.path + theirs).c_str(), 0, 0), 0);
    child.as_nobody = true;
    child.input = "spr\\b.spr SPR\\A.SPR spr\\c.spr SPR\\D.SPR z0\n";
    Outcome o = run(child);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(landscape(), b + a + c + d + stop);
}

// The landscape file's folder cannot be listed: whether the file is there
// under another spelling cannot be known, so none is made.
TEST_F(IndexLive, ALandscapeFolderThatCannotBeListedSaysSo)
{
    sprite("spr/a.spr");
    hand_over(tmp.path);
    std::string veldor = tmp.path + "/D/DISK/VELDOR";
    ASSERT_EQ(chmod(veldor.c_str(), 0311), 0);
    child.as_nobody = true;
    child.input = "spr\\a.spr z0\n";
    Outcome o = run(child);
    chmod(veldor.c_str(), 0755);
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.err, "spritepack: cannot open landscape file D:\\DISK\\VELDOR\\landscp1.dat: "
                     "cannot list folder " +
                         veldor + ": Permission denied\n");
    EXPECT_FALSE(fs::exists(veldor + "/landscp1.dat"));
}

} // namespace
