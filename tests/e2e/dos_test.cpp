// The case table against SPRITEPK.COM under DOS, and what only the DOS
// program does, all in one boot (dos_runner.h).
#include "cases.h"
#include "dos_runner.h"
#include "fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const SpriteFile a{"a.spr"}, b{"b.spr"}, s0{"s0.spr"};

// The paragraphs of memory that SPRITEPK.COM says it needs, from its map.
unsigned paragraphs_needed()
{
    std::istringstream map(read_file(SPRITEPK_MAP));
    for (std::string line; std::getline(map, line);) {
        std::istringstream words(line);
        std::string value, name;
        if (words >> value >> name && name == "__memory_need")
            return static_cast<unsigned>(std::stoul(value, nullptr, 16) / 16);
    }
    return 0;
}

std::string block_of(unsigned paragraphs) { return "M" + std::to_string(paragraphs); }

const Said no_memory = text("not enough memory");

const std::vector<DosCase> &dos_cases()
{
    static const unsigned need = paragraphs_needed();
    static const std::vector<DosCase> table = {
        {{"a block too small for image, bss and stack is refused, nothing written",
          "a.spr s0.spr",
          {a, s0},
          {},
          255,
          {no_memory},
          0,
          Landscape::Absent},
         // Half the need: DOSBox loads a .COM only into a block larger than
         // its image by 32 paragraphs, which half the need still is.
         block_of(need / 2)},
        // Started as MS-DOS starts a .COM, SP two bytes below the block's top.
        {{"a block of exactly the need is enough",
          "a.spr b.spr s0.spr",
          {a, b, s0},
          {"a.spr", "b.spr", "s0.spr"}},
         block_of(need)},
        {{"a block one paragraph short of the need is refused",
          "a.spr s0.spr",
          {a, s0},
          {},
          255,
          {no_memory},
          0,
          Landscape::Absent},
         block_of(need - 1)},
        {{"a write that fails in mid-run keeps the whole records before it",
          names_by_turns(45, "\r\n") + "s0.spr\r\n",
          {a, b, s0},
          records_by_turns(20),
          255,
          {write_landscape(Why::Protected)}},
         "F"},
        {{"Ctrl-C in the start-up, over memory a former program left, fails the run",
          "a.spr s0.spr",
          {a, s0},
          {},
          255,
          {interrupted},
          0,
          Landscape::Absent},
         "S"},
        {{"Ctrl-C while a diagnostic is written keeps the record of its name",
          "a.spr missing.spr b.spr s0.spr\r\n",
          {a, b, s0},
          {"a.spr", "a.spr"},
          255,
          {open_sprite("missing.spr", Why::NoFile), interrupted}},
         "D"},
        {{"Ctrl-C writes out the whole records so far and fails the run",
          [] {
              std::string names;
              for (int i = 0; i < 45; i++)
                  names += i % 3 ? "a.spr\r\n" : "b.spr\r\n";
              return names;
          }(),
          {a, b},
          [] {
              std::vector<std::string> r;
              for (int i = 0; i < 45; i++)
                  r.push_back(i % 3 ? "a.spr" : "b.spr");
              return r;
          }(),
          255,
          {interrupted}},
         "B"},
        {{"a write-protected disk fails the landscape file without a prompt",
          "a.spr s0.spr",
          {a, s0},
          {},
          255,
          {open_landscape(Why::Protected)},
          0,
          Landscape::Absent},
         "W"},
        // A create that is refused over a file that is there, not read-only
        // by its attribute, is the host keeping the file from being written.
        {{"a landscape file that the create is refused over is read-only, and left as it is",
          "b.spr s0.spr",
          {a, b, s0, {"D/DISK/VELDOR/landscp1.dat", 400, sprite_bytes(a)}},
          {"a.spr"},
          255,
          {open_landscape(Why::ReadOnly)}},
         "A"},
        {{"a create refused where no file is says access denied",
          "a.spr s0.spr",
          {a, s0},
          {},
          255,
          {open_landscape(Why::Denied)},
          0,
          Landscape::Absent},
         "A"},
        // The first block of 20 records falls short at 7,850 bytes, and the
        // Ctrl-C comes while it is cut back to 19; it waits for the cut.
        {{"Ctrl-C while a short write is cut back leaves whole records",
          [] {
              std::string names;
              for (int i = 0; i < 45; i++)
                  names += i % 3 ? "a.spr\r\n" : "b.spr\r\n";
              return names + "s0.spr\r\n";
          }(),
          {a, b, s0},
          [] {
              std::vector<std::string> r;
              for (int i = 0; i < 19; i++)
                  r.push_back(i % 3 ? "a.spr" : "b.spr");
              return r;
          }(),
          255,
          {write_landscape(Why::NoSpace), interrupted}},
         "C"},
        // The first block of 20 records falls short at 7,850 bytes.
        {{"a write that falls short in mid-run is cut back to whole records",
          names_by_turns(45, "\r\n") + "s0.spr\r\n",
          {a, b, s0},
          records_by_turns(19),
          255,
          {write_landscape(Why::NoSpace)}},
         "P"},
        {{"a closed standard error still fails a write that falls short, with whole records",
          names_by_turns(45, "\r\n") + "s0.spr\r\n",
          {a, b, s0},
          records_by_turns(19),
          255,
          {write_landscape(Why::NoSpace)},
          CLOSED_ERR},
         "PE"},
        // The six records go out at the close, 2,250 of their 2,400 bytes.
        {{"a write that falls short at the close is cut back to whole records",
          "b.spr a.spr b.spr a.spr b.spr s0.spr\r\n",
          {a, b, s0},
          {"b.spr", "a.spr", "b.spr", "a.spr", "b.spr"},
          255,
          {write_landscape(Why::NoSpace)}},
         "P"},
        // The names in the input file go unread: NUL is standard input.
        {{"standard input from NUL is an empty input",
          "a.spr s0.spr\r\n",
          {a, s0},
          {},
          255,
          {input_ended}},
         "N",
         NUL_READS_ZEROS},
    };
    return table;
}

// The table's cases that the DOS can express, then the DOS-only ones that
// it can show, all in one boot for the whole suite.
std::vector<DosCase> suite_cases()
{
    std::vector<DosCase> cases;
    for (size_t i = 0; i < all_cases().size(); i++)
        if (cannot_play(all_cases()[i]).empty())
            cases.push_back({all_cases()[i], mode_of(all_cases()[i])});
    for (const DosCase &d : dos_cases())
        if (has_fault(d.unless).empty())
            cases.push_back(d);
    return cases;
}

const DosBatch &dos_run()
{
    static const DosBatch batch(suite_cases());
    return batch;
}

// Where in the batch a case of the table is, and a DOS-only case.
size_t table_place(size_t i)
{
    size_t n = 0;
    for (size_t j = 0; j < i; j++)
        n += cannot_play(all_cases()[j]).empty();
    return n;
}

size_t dos_place(size_t i)
{
    size_t n = table_place(all_cases().size());
    for (size_t j = 0; j < i; j++)
        n += has_fault(dos_cases()[j].unless).empty();
    return n;
}

class DosTable : public testing::TestWithParam<size_t> {};

TEST_P(DosTable, Run)
{
    const Case &c = all_cases()[GetParam()];
    if (std::string why = cannot_play(c); !why.empty())
        GTEST_SKIP() << why;
    const DosBatch &r = dos_run();
    SKIP_UNLESS_ABLE(r.skipped);
    r.check(table_place(GetParam()), c);
}

INSTANTIATE_TEST_SUITE_P(Table, DosTable, testing::Range<size_t>(0, all_cases().size()),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return test_name(all_cases()[i.param].title, i.param);
                         });

class DosOnly : public testing::TestWithParam<size_t> {};

TEST_P(DosOnly, Run)
{
    const DosCase &d = dos_cases()[GetParam()];
    if (std::string why = has_fault(d.unless); !why.empty())
        GTEST_SKIP() << why;
    const DosBatch &r = dos_run();
    SKIP_UNLESS_ABLE(r.skipped);
    r.check(dos_place(GetParam()), d.c);
}

INSTANTIATE_TEST_SUITE_P(Dos, DosOnly, testing::Range<size_t>(0, dos_cases().size()),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return test_name(dos_cases()[i.param].c.title, i.param);
                         });

// Drive D: as a 360 KiB floppy image, on which an existing landscape file
// has an attribute: a read-only one is left as it is, though DOSBox's
// driver would create over it; a hidden one is emptied and stays hidden.
TEST(DosDisk, TheLandscapeFilesAttributesAreHonoured)
{
    SKIP_UNLESS_ABLE(unable());
    if (find_program("mformat").empty())
        SKIP_UNLESS_ABLE(std::string("mtools is not installed"));
    struct Row {
        const char *attribute;
        int status;
        const char *err;
        bool emptied;
    };
    const Row rows[] = {
        {"+r", 255,
         "spritepack: cannot open landscape file D:\\DISK\\VELDOR\\landscp1.dat: file is "
         "read-only\r\n",
         false},
        {"+h", 0, "", true},
    };
    for (const Row &r : rows) {
        ScopedTempDir tmp;
        std::string image = tmp.path + "/D.IMG", old = tmp.path + "/OLD.DAT";
        write_file(old, std::string(1000, 'L'));
        std::string mtools = "mformat -C -f 360 -i " + image + " :: && mmd -i " + image +
                             " ::DISK ::DISK/VELDOR && mcopy -i " + image + " " + old +
                             " ::DISK/VELDOR/LANDSCP1.DAT && mattrib -i " + image + " " +
                             r.attribute + " ::DISK/VELDOR/LANDSCP1.DAT";
        ASSERT_EQ(system(mtools.c_str()), 0);
        Case c{"attribute", "a.spr s0.spr\r\n", {a, s0}, {"a.spr", "s0.spr"}};
        lay_out(c, tmp.path + "/C");
        fs::create_directories(tmp.path + "/IN");
        write_file(tmp.path + "/IN/0.TXT", c.input);
        std::string log;
        std::map<size_t, int> statuses =
            boot(tmp.path,
                 "mount c \"" + tmp.path + "/C\"\r\nimgmount d \"" + image +
                     "\" -t floppy\r\nc:\r\n" + run_and_note("0"),
                 &log);
        ASSERT_EQ(statuses.count(0), 1u) << log;
        EXPECT_EQ(statuses[0], r.status) << r.attribute;
        EXPECT_EQ(read_file(tmp.path + "/ERR/0.TXT"), r.err) << r.attribute;
        std::string got = tmp.path + "/GOT.DAT";
        ASSERT_EQ(system(("mcopy -n -i " + image + " ::DISK/VELDOR/LANDSCP1.DAT " + got).c_str()),
                  0);
        EXPECT_TRUE(read_file(got) == (r.emptied ? expected_landscape(c) : read_file(old)))
            << r.attribute << ": the landscape file holds " << read_file(got).size() << " bytes";
        std::string attributes = tmp.path + "/ATTR.TXT";
        ASSERT_EQ(system(("mattrib -i " + image + " ::DISK/VELDOR/LANDSCP1.DAT > " + attributes)
                             .c_str()),
                  0);
        EXPECT_NE(read_file(attributes).find(r.attribute[1] == 'r' ? " R " : " H "),
                  std::string::npos)
            << r.attribute << " was lost: " << read_file(attributes);
    }
}

// Drive D: as a 360 KiB floppy image, which 1,001 records overfill: DOS
// writes short, the records before the fault stay, the status is 255, and
// the program says so.  The file ends at a whole record where the DOS cuts
// a file at a write of no bytes, as the program asks it to.
TEST(DosDisk, AFullDiskFailsTheRun)
{
    SKIP_UNLESS_ABLE(unable());
    ScopedTempDir tmp;
    std::string image = tmp.path + "/D.IMG";
    std::string mtools =
        "mformat -C -f 360 -i " + image + " :: && mmd -i " + image + " ::DISK ::DISK/VELDOR";
    if (system(("command -v mformat >/dev/null && " + mtools).c_str()) != 0)
        SKIP_UNLESS_ABLE(std::string("mtools is not installed"));

    Case full{"full disk",
              names_by_turns(1000, "\r\n") + "s0.spr\r\n",
              {a, b, s0},
              records_by_turns(1000)};
    full.records.push_back("s0.spr");
    lay_out(full, tmp.path + "/C");
    fs::create_directories(tmp.path + "/IN");
    write_file(tmp.path + "/IN/0.TXT", full.input);

    std::string log;
    std::map<size_t, int> statuses = boot(tmp.path,
                                          "mount c \"" + tmp.path +
                                              "/C\"\r\n"
                                              "imgmount d \"" +
                                              image +
                                              "\" -t floppy\r\n"
                                              "c:\r\n" +
                                              run_and_note("0"),
                                          &log);
    ASSERT_EQ(statuses.count(0), 1u) << log;
    EXPECT_EQ(statuses[0], 255);
    EXPECT_EQ(read_file(tmp.path + "/ERR/0.TXT"),
              "spritepack: cannot write landscape file D:\\DISK\\VELDOR\\landscp1.dat: disk "
              "full\r\n");
    std::string got = tmp.path + "/LANDSCP1.DAT";
    ASSERT_EQ(system(("mcopy -n -i " + image + " ::DISK/VELDOR/LANDSCP1.DAT " + got).c_str()), 0);
    std::string bytes = read_file(got), want = expected_landscape(full);
    EXPECT_GT(bytes.size(), 300000u);
    EXPECT_LT(bytes.size(), want.size());
    EXPECT_TRUE(bytes == want.substr(0, bytes.size())) << "the records before the fault changed";
    if (has_fault(IMAGE_KEEPS_LENGTH).empty()) {
        EXPECT_EQ(bytes.size() % 400, 0u) << "the file ends inside a record";
    }
}

// Plays c alone, already laid out in tmp/C, with drive D: as the batch
// lines mount_d give it; *err gets its standard error.  Yields its status,
// or -1 when it did not run.
int play_alone(const ScopedTempDir &tmp, const Case &c, const std::string &mount_d,
               std::string *err)
{
    fs::create_directories(tmp.path + "/IN");
    write_file(tmp.path + "/IN/0.TXT", c.input);
    std::string log;
    std::map<size_t, int> statuses =
        boot(tmp.path,
             "mount c \"" + tmp.path + "/C\"\r\n" + mount_d + "c:\r\n" + run_and_note("0"), &log);
    *err = read_file(tmp.path + "/ERR/0.TXT");
    return statuses.count(0) ? statuses[0] : -1;
}

// Drive D: as a 360 KiB floppy image that holds DISK\VELDOR and not one free
// cluster: the first write of the landscape file moves nothing, which is a
// full disk, whatever the calls before it left as DOS's latest error.
TEST(DosDisk, ADiskWithNoFreeClusterIsFull)
{
    SKIP_UNLESS_ABLE(unable());
    // The emulator's own fault is no missing tool: CI skips it too.
    if (std::string why = has_fault(FULL_IMAGE_TAKES_WRITES); !why.empty())
        GTEST_SKIP() << why;
    ScopedTempDir tmp;
    std::string image = tmp.path + "/D.IMG", fill = tmp.path + "/FILL";
    std::string free_bytes =
        "mdir -i " + image + " :: | sed -n 's/^ *\\([0-9 ]*\\) bytes free$/\\1/p' | tr -d ' '";
    std::string mtools = "mformat -C -f 360 -i " + image + " :: && mmd -i " + image +
                         " ::DISK ::DISK/VELDOR && head -c $(" + free_bytes + ") /dev/zero > " +
                         fill + " && mcopy -i " + image + " " + fill + " ::FILL && [ \"$(" +
                         free_bytes + ")\" = 0 ]";
    if (find_program("mformat").empty())
        SKIP_UNLESS_ABLE(std::string("mtools is not installed"));
    ASSERT_EQ(system(mtools.c_str()), 0) << "the image could not be filled";
    Case c{"no free cluster", "a.spr s0.spr\r\n", {a, s0}, {}};
    lay_out(c, tmp.path + "/C");
    std::string err;
    EXPECT_EQ(play_alone(tmp, c, "imgmount d \"" + image + "\" -t floppy\r\n", &err), 255);
    EXPECT_EQ(err, "spritepack: cannot write landscape file D:\\DISK\\VELDOR\\landscp1.dat: disk "
                   "full\r\n");
    std::string got = tmp.path + "/LANDSCP1.DAT";
    ASSERT_EQ(system(("mcopy -n -i " + image + " ::DISK/VELDOR/LANDSCP1.DAT " + got).c_str()), 0);
    EXPECT_EQ(read_file(got).size(), 0u);
}

// The landscape file's folder missing on a drive of DOS's own: MD makes one
// folder at a time, so the advice makes each from the first one missing;
// a drive that DOS does not have is said not to be there.
TEST(DosAdvice, FitsWhatIsMissing)
{
    SKIP_UNLESS_ABLE(unable());
    const std::string lead =
        "spritepack: cannot open landscape file D:\\DISK\\VELDOR\\landscp1.dat: path not found; ";
    struct Row {
        const char *what;
        bool has_d, has_disk;
        std::string advice;
    };
    const Row rows[] = {
        {"no DISK", true, false, "make the folder with MD D:\\DISK, then MD D:\\DISK\\VELDOR"},
        {"no drive D:", false, true,
         "there is no drive D:, make it with SUBST or, in DOSBox, with mount"},
    };
    for (const Row &r : rows) {
        ScopedTempDir tmp;
        Case c{r.what, "a.spr s0.spr\r\n", {a, s0}, {}, 255, {}, NO_VELDOR, Landscape::Absent};
        lay_out(c, tmp.path + "/C");
        std::string err;
        if (!r.has_disk)
            fs::remove_all(tmp.path + "/C/D/DISK");
        int status =
            play_alone(tmp, c, r.has_d ? "mount d \"" + tmp.path + "/C/D\"\r\n" : "", &err);
        EXPECT_EQ(status, 255) << r.what;
        EXPECT_EQ(err, lead + r.advice + "\r\n") << r.what;
        EXPECT_FALSE(fs::exists(tmp.path + "/C/D/DISK/VELDOR")) << r.what;
    }
}

} // namespace
