// The case table against SPRITEPK.COM under DOSBox, and what only the DOS
// program does.  All of it runs in one DOSBox boot: each case's folder is
// mounted as C: (the current directory) and its D folder as D:, a batch
// file records every exit status, and LAUNCH.COM, which starts each run,
// puts its standard error in a file.  When the suite runs as root, DOSBox
// runs as nobody, since DOSBox as root writes files whatever their
// permission bits say.
#include "cases.h"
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

// What DOSBox alone never shows, with LAUNCH.COM's mode to bring it about.
struct DosCase {
    Case c;
    std::string mode;
};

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
         "M512"},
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
        // The six records go out at the close, 2,250 of their 2,400 bytes.
        {{"a write that falls short at the close is cut back to whole records",
          "b.spr a.spr b.spr a.spr b.spr s0.spr\r\n",
          {a, b, s0},
          {"b.spr", "a.spr", "b.spr", "a.spr", "b.spr"},
          255,
          {write_landscape(Why::NoSpace)}},
         "P"},
    };
    return table;
}

// Whether DOSBox 0.74 takes the byte in a name: it answers "path not
// found" for a name that holds any other, where MS-DOS takes every byte
// from 0x80 up.
bool dosbox_takes(unsigned char ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           std::string("\\/ $#@()!%{}`~_-.*?&'+^\xf6\xff\xa0\xe5\xbd").find(ch) !=
               std::string::npos;
}

// DOS's short words, and DOSBox's: a folder that DOS opens is access
// denied to it, and a name with a byte it does not take is not found on the
// way.  The program refuses a name that ends in a separator as a path not
// found, and says what an entry that it cannot create is.
std::string dos_line(const Said &s)
{
    const std::string &n = s.name;
    bool refused = false;
    for (size_t i = n.size() >= 2 && n[1] == ':' ? 2 : 0; i < n.size(); i++)
        refused |= !dosbox_takes(n[i]);
    bool folder_named =
        !n.empty() &&
        (n.back() == '\\' || n.back() == '/' ||
         (n.size() >= 2 && n.back() == '.' && (n[n.size() - 2] == '\\' || n[n.size() - 2] == '/')));
    const char *words = "(no DOS words)";
    switch (s.why) {
    case Why::None: words = ""; break;
    case Why::NoFile: words = refused ? "path not found" : "file not found"; break;
    case Why::NoPath:
    case Why::NotFolder: words = "path not found"; break;
    case Why::Folder:
        words = s.about == About::OpenLandscape ? "is a folder"
                : folder_named                  ? "path not found"
                                                : "access denied";
        break;
    case Why::Device: words = "is a device"; break;
    case Why::ReadOnly: words = "file is read-only"; break;
    case Why::TooLarge:
    case Why::NoSpace: words = "disk full"; break;
    case Why::Protected: words = "disk is write-protected"; break;
    case Why::IoError: words = "disk or device error"; break;
    case Why::Denied: words = "access denied"; break;
    case Why::InUse:
    case Why::DanglingLink: break;
    }
    return said_line(s, words, Escapes::Dos);
}

// LAUNCH.COM's mode for a case of the table: the standard handles it closes.
std::string mode_of(const Case &c)
{
    std::string mode =
        std::string(c.setup & CLOSED_IN ? "I" : "") + (c.setup & CLOSED_ERR ? "E" : "");
    return mode.empty() ? "-" : mode;
}

// DOS's names are 8.3, in one case, of plain bytes; it has no links, FIFOs,
// permission bits, pipes or limits.  LAUNCH.COM closes standard handles.
const unsigned dos_has = NEEDS_CLOSED_DESCRIPTORS;

std::string case_dir(const std::string &root, size_t i) { return root + "/C" + std::to_string(i); }

// Batch lines that run SPRITEPK.COM through LAUNCH.COM on input file
// IN\<n>.TXT, with standard output to OUT\<n>.TXT and standard error to
// ERR\<n>.TXT, and append "<n> <status>" to STATUS.TXT.  An IF line cannot redirect in DOSBox, so the status is
// found by a goto chain.
std::string run_and_note(const std::string &n, const std::string &mode = "-",
                         const std::string &args = "")
{
    std::string s = "Y:\\LAUNCH.COM " + mode + " Y:\\ERR\\" + n + ".TXT Y:\\SPRITEPK.COM" + args +
                    " < Y:\\IN\\" + n + ".TXT > Y:\\OUT\\" + n + ".TXT\r\n";
    s += "if errorlevel 1 goto e" + n + "\r\n";
    s += "echo " + n + " 0 >> Y:\\STATUS.TXT\r\n";
    s += "goto n" + n + "\r\n";
    s += ":e" + n + "\r\n";
    s += "if errorlevel 255 goto f" + n + "\r\n";
    s += "echo " + n + " 1 >> Y:\\STATUS.TXT\r\n";
    s += "goto n" + n + "\r\n";
    s += ":f" + n + "\r\n";
    s += "echo " + n + " 255 >> Y:\\STATUS.TXT\r\n";
    s += ":n" + n + "\r\ny:\r\n";
    return s;
}

// Lays out case n in root and yields the batch lines that run it.
std::string prepare(const Case &c, size_t n, const std::string &mode, const std::string &root)
{
    std::string dir = case_dir(root, n), id = std::to_string(n);
    fs::create_directories(dir);
    lay_out(c, dir);
    write_file(root + "/IN/" + id + ".TXT", c.input);
    std::string s = "mount c \"" + dir + "\"\r\nmount d \"" + dir + "/D\"\r\nc:\r\n";
    std::string args;
    for (const std::string &word : arguments(c))
        args += " " + word;
    s += run_and_note(id, mode, args);
    return s + "mount -u c\r\nmount -u d\r\n";
}

// The command that starts DOSBox as nobody when the suite runs as root,
// with root handed to nobody; else nothing.
std::vector<std::string> unprivileged(const std::string &root)
{
    if (!switching_user())
        return {};
    std::string setpriv = find_program("setpriv");
    if (setpriv.empty())
        throw std::runtime_error("running as root, and no setpriv");
    hand_over(root);
    User u = nobody();
    return {setpriv, "--reuid=" + std::to_string(u.uid), "--regid=" + std::to_string(u.gid),
            "--clear-groups", "--"};
}

// Boots DOSBox with root as Y:, SPRITEPK.COM and LAUNCH.COM in it, runs
// RUN.BAT there to its end, and yields the statuses it noted, by case.
// Upper memory stays off, so that conventional memory is one plain block.
std::map<size_t, int> boot(const std::string &dosbox, const std::string &root,
                           const std::string &batch, std::string *log)
{
    fs::copy_file(SPRITEPK_COM, root + "/SPRITEPK.COM", fs::copy_options::overwrite_existing);
    fs::copy_file(LAUNCH_COM, root + "/LAUNCH.COM", fs::copy_options::overwrite_existing);
    fs::create_directories(root + "/ERR");
    fs::create_directories(root + "/OUT");
    write_file(root + "/RUN.BAT", "@echo off\r\n" + batch);
    write_file(root + "/dosbox.conf", "[sdl]\noutput=surface\n[mixer]\nnosound=true\n"
                                      "[speaker]\npcspeaker=false\n[cpu]\ncycles=max\n"
                                      "[dos]\numb=false\n[autoexec]\nmount y \"" +
                                          root +
                                          "\"\ny:\n"
                                          "call RUN.BAT\nexit\n");
    Child box;
    // A program that waits for the console would wait forever.
    box.argv = {"/usr/bin/timeout", "120"};
    for (const std::string &arg : unprivileged(root))
        box.argv.push_back(arg);
    box.argv.insert(box.argv.end(), {dosbox, "-conf", root + "/dosbox.conf", "-noconsole"});
    box.dir = root;
    box.limit_ms = 150000; // beyond the boot's own limit
    box.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + root};
    Outcome o = run(box);
    *log = o.out + o.err;
    std::map<size_t, int> statuses;
    std::istringstream status(read_file(root + "/STATUS.TXT"));
    for (size_t i; status >> i;)
        status >> statuses[i];
    return statuses;
}

// Why the DOS tests cannot run here, or "".
std::string unable(const std::string &dosbox)
{
    if (std::string(SPRITEPK_COM).empty() || std::string(LAUNCH_COM).empty())
        return "SPRITEPK.COM is not built here";
    if (dosbox.empty())
        return "dosbox is not installed";
    return "";
}

// Plays cases, each with LAUNCH.COM's mode, in one DOSBox boot, and checks
// what each left; a case is known by its place in the batch.
struct DosBatch {
    ScopedTempDir tmp;
    std::string dosbox = find_program("dosbox");
    std::string skipped = unable(dosbox);
    std::map<size_t, int> statuses; // by case
    std::string log;

    explicit DosBatch(const std::vector<DosCase> &cases)
    {
        if (!skipped.empty())
            return;
        const std::string &root = tmp.path;
        fs::create_directories(root + "/IN");
        std::string batch;
        for (size_t i = 0; i < cases.size(); i++)
            batch += prepare(cases[i].c, i, cases[i].mode, root);
        statuses = boot(dosbox, root, batch, &log);
    }

    void check(size_t n, const Case &c) const
    {
        auto status = statuses.find(n);
        ASSERT_NE(status, statuses.end()) << "the case did not run under DOSBox\n" << log;
        std::string id = std::to_string(n);
        std::string err = lf_lines(read_file(tmp.path + "/ERR/" + id + ".TXT"));
        std::string out = lf_lines(read_file(tmp.path + "/OUT/" + id + ".TXT"));
        check_outcome(c, case_dir(tmp.path, n), status->second, &err, &out, dos_line);
    }
};

// The table's cases that DOS can express, then the DOS-only ones, all in
// one boot for the whole suite; and where in it each case of the table is.
std::vector<DosCase> suite_cases(std::map<size_t, size_t> *place)
{
    std::vector<DosCase> cases;
    for (size_t i = 0; i < all_cases().size(); i++) {
        if (unmet_need(all_cases()[i], dos_has))
            continue;
        (*place)[i] = cases.size();
        cases.push_back({all_cases()[i], mode_of(all_cases()[i])});
    }
    cases.insert(cases.end(), dos_cases().begin(), dos_cases().end());
    return cases;
}

std::map<size_t, size_t> table_place;

const DosBatch &dos_run()
{
    static const DosBatch batch(suite_cases(&table_place));
    return batch;
}

// Where the DOS-only cases start in the batch.
size_t dos_first() { return table_place.size(); }

class DosTable : public testing::TestWithParam<size_t> {};

TEST_P(DosTable, Run)
{
    const Case &c = all_cases()[GetParam()];
    if (const char *why = unmet_need(c, dos_has))
        GTEST_SKIP() << why;
    const DosBatch &r = dos_run();
    SKIP_UNLESS_ABLE(r.skipped);
    r.check(table_place.at(GetParam()), c);
}

INSTANTIATE_TEST_SUITE_P(Table, DosTable, testing::Range<size_t>(0, all_cases().size()),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return test_name(all_cases()[i.param].title, i.param);
                         });

class DosOnly : public testing::TestWithParam<size_t> {};

TEST_P(DosOnly, Run)
{
    const DosBatch &r = dos_run();
    SKIP_UNLESS_ABLE(r.skipped);
    r.check(dos_first() + GetParam(), dos_cases()[GetParam()].c);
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
    std::string dosbox = find_program("dosbox");
    SKIP_UNLESS_ABLE(unable(dosbox));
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
            boot(dosbox, tmp.path,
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
// the program says so.
TEST(DosDisk, AFullDiskFailsTheRun)
{
    std::string dosbox = find_program("dosbox");
    SKIP_UNLESS_ABLE(unable(dosbox));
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
    std::map<size_t, int> statuses = boot(dosbox, tmp.path,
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
}

} // namespace
