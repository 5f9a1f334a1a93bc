// The host's DOS file names: drive map, separators, case, and what may be
// opened for reading and for writing.
#include "dospath.h"
#include "fixture.h"
#include "folders.h"
#include "glue.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Gives each test a drive X: of its own. gtest builds a new object for every test, SetUp points
// DOS_DRIVE_X at a folder inside tmp, touch fills that folder under host spellings, and resolve
// looks DOS names up in it. The tests keep files whose names differ only in case side by side, so
// the temporary folder must lie on a file system that tells case apart.
class DosPath : public testing::Test {
  protected:
    void SetUp() override
    {
        // A folder below tmp.path and not tmp.path itself, which leaves room beside it for the
        // folders x and X that DriveFolders makes.
        drive = tmp.path + "/drive";
        fs::create_directories(drive);
        setenv("DOS_DRIVE_X", drive.c_str(), 1);
        dos_recheck(); // what the test before saw is no answer here
    }
    // The environment belongs to the whole process, and the folder goes with tmp right after this,
    // so a later test would otherwise find X: mapped to a folder that is gone.
    void TearDown() override { unsetenv("DOS_DRIVE_X"); }

    // Each name is looked up as if it had just come in.
    std::string resolve(const char *name, bool *exists = nullptr, int *error = nullptr)
    {
        // Without this an answer kept from an earlier call could hide a change that the test has
        // made since.
        dos_recheck();
        DosTarget t = find_dos_name(name);
        if (exists)
            *exists = t.exists;
        if (error)
            *error = t.error;
        // This builds a string from a pointer, so find_dos_name has to give a path even for a name
        // that is missing or in error. quick_dos_name may give null and is therefore not called
        // through here.
        return t.path;
    }
    // rel is a host path below the drive, with "/" between its parts and its case kept as given.
    // Missing folders on the way are made first.
    void touch(const std::string &rel, const std::string &bytes = "x")
    {
        fs::create_directories(fs::path(drive + "/" + rel).parent_path());
        write_file(drive + "/" + rel, bytes);
    }

    ScopedTempDir tmp;
    std::string drive;
};

TEST_F(DosPath, SeparatorsDotsAndTheDrivesTop)
{
    touch("a/b.txt");
    // Each of these comes down to a/b.txt. The folder c does not exist, so dot-dot has to cancel
    // it in the name without looking it up. Dot-dots above the drive's top are dropped, and "X:a"
    // without a separator starts at the top as well.
    const char *same[] = {"X:\\a\\b.txt",    "x:/a/b.txt",          "X:\\\\a//b.txt",
                          "X:\\a\\.\\b.txt", "X:\\a\\c\\..\\b.txt", "X:\\..\\..\\a\\b.txt",
                          "X:a\\b.txt"};
    for (const char *name : same) {
        bool exists = false;
        EXPECT_EQ(resolve(name, &exists), drive + "/a/b.txt") << name;
        EXPECT_TRUE(exists) << name;
    }
    // Relative names keep the dot-dots that nothing before them cancels: in "a\..\..\b" the first
    // takes back a and the second stays, giving "../b".
    EXPECT_EQ(resolve("..\\..\\a"), "../../a");
    EXPECT_EQ(resolve("a\\..\\..\\b"), "../b");
    EXPECT_EQ(resolve("\\tmp\\..\\..\\x"), "/x");
    EXPECT_EQ(resolve("plain"), "plain");
}

TEST_F(DosPath, CaseIsIgnoredExactFirstThenSmallest)
{
    // Both names match AB.SPR once case is ignored. Only an exact spelling picks aB.spr; otherwise
    // the smallest in byte order wins, and "A" (0x41) comes before "a" (0x61), so Ab.spr does.
    touch("Sub/Ab.spr", "1");
    touch("Sub/aB.spr", "2");
    touch("Sub/only.SPR", "3");
    EXPECT_EQ(resolve("X:\\SUB\\aB.spr"), drive + "/Sub/aB.spr");
    EXPECT_EQ(resolve("X:\\sub\\AB.SPR"), drive + "/Sub/Ab.spr");
    EXPECT_EQ(resolve("X:\\sub\\ab.spr"), drive + "/Sub/Ab.spr");
    EXPECT_EQ(resolve("x:\\sUb\\ONLY.spr"), drive + "/Sub/only.SPR");
}

// Every byte of a name tells it from the rest of a listing, at each length
// and place, as the listing reads names eight bytes at a time: a name given
// in another case finds its own entry.
TEST_F(DosPath, EveryByteOfANameTellsItApart)
{
    std::vector<std::string> names;
    // For each length this makes one name per place of the "b" and one of "a" alone, so length 2
    // gives "ba", "ab" and "aa". Lengths 1 to 12 give 90 names, some shorter than one eight-byte
    // load and some longer.
    for (size_t len = 1; len <= 12; len++) {
        for (size_t at = 0; at <= len; at++) {
            names.push_back(std::string(len, 'a'));
            if (at < len)
                names.back()[at] = 'b';
        }
    }
    // The whole set is made before the first lookup, so that each name is searched for among all
    // the others.
    for (const std::string &n : names)
        touch("Dir/" + n);
    for (const std::string &n : names) {
        // The files are in lower case, so the upper-case name has no exact match and must be found
        // by folding.
        std::string upper = n;
        for (char &c : upper)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(resolve(("X:\\DIR\\" + upper).c_str()), drive + "/Dir/" + n);
    }
}

TEST_F(DosPath, MissingPartsKeepTheirSpelling)
{
    touch("Dir/f");
    // Both start at the opposite of what is expected, so a lookup that left them unset would fail
    // the test.
    bool exists = true;
    int error = -1;
    // The folder is there and takes its spelling on disk, Dir. Only the last part is missing,
    // which is no error, as a file opened for writing may be new; it keeps the spelling given.
    EXPECT_EQ(resolve("X:\\DIR\\New.Dat", &exists, &error), drive + "/Dir/New.Dat");
    EXPECT_FALSE(exists);
    EXPECT_EQ(error, 0);
    resolve("X:\\Nope\\f", &exists, &error);
    EXPECT_FALSE(exists);
    EXPECT_EQ(error, ENOENT);
    resolve("X:\\Dir\\f\\g\\h", &exists, &error);
    EXPECT_EQ(error, ENOTDIR) << "a file is no folder";
}

// The folder's modification time is put back as it was, so only the
// listing's own rules can find the new file.
TEST_F(DosPath, AFileAddedLaterIsFound)
{
    touch("Dir/first");
    struct stat before;
    ASSERT_EQ(stat((drive + "/Dir").c_str(), &before), 0);
    bool exists = true;
    resolve("X:\\dir\\LATER", &exists); // reads the listing of Dir
    EXPECT_FALSE(exists);
    touch("Dir/later");
    // utimensat sets the access and modification times together, so both are taken from before. It
    // cannot set the change time, which moves on by itself.
    timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (drive + "/Dir").c_str(), times, 0), 0);
    EXPECT_EQ(resolve("X:\\dir\\LATER", &exists), drive + "/Dir/later");
    EXPECT_TRUE(exists);
}

TEST_F(DosPath, ChangesBetweenNamesAreSeen)
{
    touch("a.spr");
    touch("b.SPR");
    EXPECT_EQ(resolve("X:\\A.Spr"), drive + "/a.spr");
    fs::rename(drive + "/a.spr", drive + "/A.SPR");
    // "a.Spr" is neither the old nor the new spelling, so the right answer can come only from a
    // listing that has seen the rename.
    EXPECT_EQ(resolve("X:\\a.Spr"), drive + "/A.SPR") << "renamed";
    EXPECT_EQ(resolve("X:\\B.SPR"), drive + "/b.SPR");
    touch("B.SPR");
    EXPECT_EQ(resolve("X:\\B.SPR"), drive + "/B.SPR") << "the new exact spelling wins";
    fs::remove(drive + "/b.SPR");
    fs::remove(drive + "/B.SPR");
    touch("b.spr");
    EXPECT_EQ(resolve("X:\\B.SPR"), drive + "/b.spr") << "deleted and made again";
}

TEST_F(DosPath, NamesOfFoldersAndFiles)
{
    touch("x");
    // A file Disk beside a folder disk: they differ in case alone, and which one DISK means
    // depends on whether more parts follow.
    touch("Disk");
    touch("disk/f");
    touch("GRASS");
    int error = 0;
    for (const char *name : {"X:\\x\\", "X:\\x/", "X:\\x\\.", "X:\\X\\y"}) {
        resolve(name, nullptr, &error);
        EXPECT_EQ(error, ENOTDIR) << name << ": a file used as a folder";
    }
    // A part with another after it must be a folder, so the file Disk is passed over although it
    // sorts first. As the last part, DISK may be either, and "D" before "d" makes it the file.
    EXPECT_EQ(resolve("X:\\DISK\\F", nullptr, &error), drive + "/disk/f") << "among folders";
    EXPECT_EQ(resolve("X:\\DISK"), drive + "/Disk") << "among all entries";
    bool exists = false;
    EXPECT_EQ(resolve("X:\\grass.", &exists), drive + "/GRASS") << "an empty extension";
    EXPECT_TRUE(exists);
    // Called directly because resolve does not hand on the type. No recheck is needed, as nothing
    // has changed since the last one.
    DosTarget t = find_dos_name("X:\\disk\\.");
    EXPECT_TRUE(t.exists && t.type == DT_DIR) << "the folder itself";
}

// One listing serves a folder however it is reached, and a folder too big
// for the index is still searched.
TEST_F(DosPath, SpellingsOfOneFolderAndAHugeFolder)
{
    touch("big/f.spr");
    // Ten links, a to j, lead back to the folder they lie in. The name below passes through four
    // of them and still ends at f.spr, and the path keeps the links' names in their case on disk.
    for (char c = 'a'; c <= 'j'; c++)
        fs::create_directory_symlink(".", drive + "/big/" + c);
    EXPECT_EQ(resolve("X:\\BIG\\A\\J\\b\\C\\F.SPR"), drive + "/big/a/j/b/c/f.spr");
    std::string filler(200, 'n');
    // Each name is longer than 200 bytes, so the names together outgrow INDEX_BYTES. The file
    // ending in 9999 that is looked up below is made only while INDEX_BYTES is at least 2,000,000.
    for (int i = 0; i < INDEX_BYTES / 200; i++)
        close(creat((drive + "/big/" + filler + std::to_string(i)).c_str(), 0644));
    bool exists = false;
    EXPECT_EQ(resolve(("X:\\BIG\\" + std::string(200, 'N') + "9999").c_str(), &exists),
              drive + "/big/" + filler + "9999");
    EXPECT_TRUE(exists);
    EXPECT_EQ(resolve("X:\\big\\A\\F.spr", &exists), drive + "/big/a/f.spr");
}

// The quick answer is the name's own spelling until its folder has been
// looked up; then the listing's, until the next recheck.  (A listing this
// young shows only what is there, not what is absent.)
TEST_F(DosPath, QuickAnswers)
{
    touch("Q/a.spr");
    dos_recheck();
    // Folder q has not been looked up yet, so the answer is a guess that need not exist: here the
    // disk has Q/a.spr and not q/A.SPR.
    DosTarget t = quick_dos_name("X:\\q\\A.SPR");
    ASSERT_NE(t.path, nullptr);
    EXPECT_EQ(std::string(t.path), drive + "/q/A.SPR") << "as spelled";
    EXPECT_EQ(resolve("X:\\q\\A.SPR"), drive + "/Q/a.spr");
    // The drive letter and the file are spelled differently from the lookup before, but the folder
    // is again "q", and that is enough for its listing to answer.
    t = quick_dos_name("x:\\q\\a.spr");
    ASSERT_NE(t.path, nullptr);
    EXPECT_EQ(std::string(t.path), drive + "/Q/a.spr") << "from the listing";
    EXPECT_EQ(t.type, DT_REG);
    fs::rename(drive + "/Q/a.spr", drive + "/Q/A.SPR");
    dos_recheck();
    // A null path means that the folder is known but its listing may be out of date; find_dos_name
    // has to be asked, which the next line does.
    EXPECT_EQ(quick_dos_name("X:\\q\\a.spr").path, nullptr) << "not checked since";
    EXPECT_EQ(resolve("X:\\q\\a.spr"), drive + "/Q/A.SPR");
    // Quick answers go by the folder's spelling: "q" was looked up, "Q" was not. The guess names
    // a.spr although the file is A.SPR by now, so a quick path alone does not prove that a file is
    // there.
    EXPECT_EQ(std::string(quick_dos_name("X:\\Q\\a.spr").path), drive + "/Q/a.spr")
        << "another spelling of the folder has not been looked up";
}

// A thousand folders, each looked up once, keep their quick answers side by
// side: none pushes another out before the next recheck.
TEST_F(DosPath, QuickAnswersOfManyFolders)
{
    char name[32];
    for (int i = 0; i < 1000; i++) {
        snprintf(name, sizeof name, "SP%03d/a.spr", i);
        touch(name);
    }
    dos_recheck();
    // find_dos_name is called directly, since resolve would recheck before each name and so put
    // the answers already gathered out of date.
    for (int i = 0; i < 1000; i++) {
        snprintf(name, sizeof name, "X:\\sp%03d\\a.spr", i);
        ASSERT_TRUE(find_dos_name(name).exists) << name;
    }
    int kept = 0;
    for (int i = 0; i < 1000; i++) {
        snprintf(name, sizeof name, "X:\\sp%03d\\a.spr", i);
        DosTarget t = quick_dos_name(name);
        snprintf(name, sizeof name, "/SP%03d/a.spr", i);
        // The folders are SP000 on disk but sp000 in the names, so a mere guess at the name's own
        // spelling does not match and is not counted as kept.
        kept += t.path && std::string(t.path) == drive + name;
    }
    EXPECT_EQ(kept, 1000);
}

TEST_F(DosPath, DriveFolders)
{
    // With no variable set, X: is a folder named after the letter in the current directory, hence
    // the relative paths "x/f" and "X/f" below.
    unsetenv("DOS_DRIVE_X");
    std::string cwd = fs::current_path();
    fs::current_path(tmp.path);
    int error = 0;
    resolve("X:\\f", nullptr, &error);
    EXPECT_EQ(error, ENOENT) << "no folder for the drive";
    fs::create_directory(tmp.path + "/x");
    EXPECT_EQ(resolve("X:\\f", nullptr, &error), "x/f");
    EXPECT_EQ(error, 0);
    fs::create_directory(tmp.path + "/X");
    EXPECT_EQ(resolve("x:\\f"), "X/f") << "the upper-case folder first";
    // The variable wins even when it leads nowhere: the folder X is still in the current directory
    // but is not used instead.
    setenv("DOS_DRIVE_X", "/nowhere/at/all", 1);
    resolve("X:\\f", nullptr, &error);
    EXPECT_EQ(error, ENOENT);
    // The current directory is the whole process's, and this one is about to be removed. The
    // checks above use EXPECT, as a failing ASSERT would return before this line.
    fs::current_path(cwd);
}

TEST_F(DosPath, RootedNamesStartAtTheHostsRoot)
{
    touch("r.txt");
    // A rooted name without a drive letter: the drive folder's full host path with each "/" turned
    // into a backslash. Only the file's part needs its case ignored.
    std::string name = drive + "/R.TXT";
    for (char &c : name)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(resolve(name.c_str()), drive + "/r.txt");
}

TEST_F(DosPath, OpeningForWriting)
{
    touch("ro.dat", "keep");
    // Root may write whatever the permission bits say, so the refusal has to come from a look at
    // the file's mode and not from the system's open alone.
    chmod((drive + "/ro.dat").c_str(), 0444);
    EXPECT_EQ(sys_open("X:\\RO.DAT", 1), -1) << "read-only, even for root";
    EXPECT_EQ(read_file(drive + "/ro.dat"), "keep");

    fs::create_directory(drive + "/dir.dat");
    EXPECT_EQ(sys_open("X:\\dir.dat", 1), -1);
    EXPECT_TRUE(fs::is_directory(drive + "/dir.dat"));

    EXPECT_EQ(sys_open("X:\\missing\\new.dat", 1), -1);
    EXPECT_FALSE(fs::exists(drive + "/missing"));

    touch("OLD.DAT", "old contents");
    sys_handle fd = sys_open("X:\\old.dat", 1);
    // The handle must belong to the file already there under another case. Creating old.dat next
    // to OLD.DAT would leave two files that answer to one DOS name.
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_close(fd), 0);
    EXPECT_EQ(read_file(drive + "/OLD.DAT"), "") << "emptied";
    EXPECT_FALSE(fs::exists(drive + "/old.dat")) << "and not joined by a second file";

    fd = sys_open("X:\\New.Dat", 1);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_close(fd), 0);
    struct stat st;
    ASSERT_EQ(stat((drive + "/New.Dat").c_str(), &st), 0);
    // The owner's write bit matters for the next run: without it the file would be refused when
    // opened for writing again, as ro.dat is above.
    EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR)) << "a normal file";
}

TEST_F(DosPath, OpeningForReading)
{
    touch("Sprite.Spr", "data");
    sys_handle fd = sys_open("X:\\SPRITE.SPR", 0);
    ASSERT_GE(fd, 0);
    char buf[8];
    // The buffer is larger than the file, so the count returned is the file's four bytes and not
    // the eight asked for.
    EXPECT_EQ(sys_read(fd, buf, sizeof buf), 4);
    EXPECT_NE(sys_write(fd, "x", 1, 1), 1) << "opened for reading only";
    sys_close(fd);
    EXPECT_EQ(read_file(drive + "/Sprite.Spr"), "data");

    // The open alone need not tell a folder from a file, but reading one fails.
    fs::create_directory(drive + "/folder");
    for (const char *folder : {"X:\\folder", "X:"}) {
        // The folder was made after the last lookup, so what is known of the drive has to be
        // checked again first.
        dos_recheck();
        fd = sys_open(folder, 0);
        // Either outcome passes: the open may refuse the folder, or it may succeed, and then the
        // read must fail with the message for EISDIR.
        if (fd >= 0) {
            EXPECT_EQ(sys_read(fd, buf, sizeof buf), -1) << folder;
            EXPECT_STREQ(sys_message(sys_error()), strerror(EISDIR)) << folder;
            sys_close(fd);
        }
    }
    EXPECT_EQ(sys_open("X:\\nothing", 0), -1);
    EXPECT_EQ(std::string(sys_message(sys_error())).find("DOS_DRIVE_X"), std::string::npos)
        << "no advice on the drive for a file missing from a folder that is there: "
        << sys_message(sys_error());
    // Here the folder is missing too, which may mean that the drive is mapped to the wrong place,
    // so this message does carry the advice.
    EXPECT_EQ(sys_open("X:\\nofolder\\nothing", 0), -1);
    EXPECT_NE(std::string(sys_message(sys_error())).find("set DOS_DRIVE_X to map it elsewhere"),
              std::string::npos)
        << sys_message(sys_error());
    // Asked straight after the open whose message held the advice, when anything left over from it
    // would show.
    EXPECT_STREQ(sys_message(ENOENT), strerror(ENOENT))
        << "the same errno from a read or a close takes on nothing of the open's";
    // An open for reading must not create the file it failed to find.
    EXPECT_FALSE(fs::exists(drive + "/nothing"));
}

} // namespace
