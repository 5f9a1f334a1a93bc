// The case table against SPRITEPK.COM under DOSBox.  All cases that DOS can
// express run in one DOSBox boot: each case's folder is mounted as C: (the
// current directory) and its D folder as D:, and a batch file records every
// exit status.  DOS writes diagnostics to the console, where a batch file
// cannot catch them, so standard error is not compared here.
#include "cases.h"
#include "fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string dosbox_path()
{
    const char *path = getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/dosbox").c_str(), X_OK) == 0)
            return dir + "/dosbox";
    return "";
}

std::string case_dir(const std::string &root, size_t i) { return root + "/C" + std::to_string(i); }

// Batch lines that run SPRITEPK.COM on input file IN\<n>.TXT and append
// "<n> <status>" to STATUS.TXT.  An IF line cannot redirect in DOSBox, so
// the status is found by a goto chain.
std::string run_and_note(const std::string &n, const std::string &args = "")
{
    std::string s = "Y:\\SPRITEPK.COM" + args + " < Y:\\IN\\" + n + ".TXT\r\n";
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

std::string batch_for(const Case &c, size_t i, const std::string &root)
{
    std::string s = "mount c \"" + case_dir(root, i) + "\"\r\n";
    s += "mount d \"" + case_dir(root, i) + "/D\"\r\n";
    s += "c:\r\n";
    s += run_and_note(std::to_string(i),
                      c.flags & WITH_ARGS ? " s0.spr --help - D:\\DISK\\VELDOR\\landscp1.dat" : "");
    s += "mount -u c\r\nmount -u d\r\n";
    return s;
}

// Boots DOSBox with root as Y: and SPRITEPK.COM in it, runs RUN.BAT there
// to its end, and yields the statuses it noted, by case.
std::map<size_t, int> boot(const std::string &dosbox, const std::string &root,
                           const std::string &batch, std::string *log)
{
    fs::copy_file(SPRITEPK_COM, root + "/SPRITEPK.COM", fs::copy_options::overwrite_existing);
    write_file(root + "/RUN.BAT", "@echo off\r\n" + batch);
    write_file(root + "/dosbox.conf", "[sdl]\noutput=surface\n[mixer]\nnosound=true\n"
                                      "[speaker]\npcspeaker=false\n[cpu]\ncycles=max\n"
                                      "[autoexec]\nmount y \"" +
                                          root +
                                          "\"\ny:\n"
                                          "call RUN.BAT\nexit\n");
    Child box;
    // A missing input file would leave DOS reading the console forever.
    box.argv = {"/usr/bin/timeout", "600", dosbox, "-conf", root + "/dosbox.conf", "-noconsole"};
    box.dir = root;
    box.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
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
    if (std::string(SPRITEPK_COM).empty())
        return "SPRITEPK.COM is not built here";
    if (dosbox.empty())
        return "dosbox is not installed";
    return "";
}

#define SKIP_UNLESS_ABLE(why)                                                                      \
    do {                                                                                           \
        if (!(why).empty()) {                                                                      \
            if (getenv("CI"))                                                                      \
                FAIL() << (why);                                                                   \
            GTEST_SKIP() << (why);                                                                 \
        }                                                                                          \
    } while (0)

// Runs every case DOS can express, once for the whole suite.
struct DosRun {
    ScopedTempDir tmp;
    std::string dosbox = dosbox_path();
    std::string skipped = unable(dosbox);
    std::map<size_t, int> statuses; // by case
    std::string log;

    DosRun()
    {
        if (!skipped.empty())
            return;
        const std::string &root = tmp.path;
        fs::create_directories(root + "/IN");
        std::string batch;
        const std::vector<Case> &cases = all_cases();
        for (size_t i = 0; i < cases.size(); i++) {
            if (cases[i].flags & HOST_ONLY)
                continue;
            fs::create_directories(case_dir(root, i));
            lay_out(cases[i], case_dir(root, i));
            write_file(root + "/IN/" + std::to_string(i) + ".TXT", cases[i].input);
            batch += batch_for(cases[i], i, root);
        }
        statuses = boot(dosbox, root, batch, &log);
    }
};

DosRun &dos_run()
{
    static DosRun r;
    return r;
}

class DosCase : public testing::TestWithParam<size_t> {};

TEST_P(DosCase, Run)
{
    const Case &c = all_cases()[GetParam()];
    if (c.flags & HOST_ONLY)
        GTEST_SKIP() << "DOS cannot express this case";
    DosRun &r = dos_run();
    SKIP_UNLESS_ABLE(r.skipped);
    auto status = r.statuses.find(GetParam());
    ASSERT_NE(status, r.statuses.end()) << "the case did not run under DOSBox\n" << r.log;
    check_outcome(c, case_dir(r.tmp.path, GetParam()), status->second, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, DosCase, testing::Range<size_t>(0, all_cases().size()),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return test_name(all_cases()[i.param].title, i.param);
                         });

// Drive D: as a 360 KiB floppy image, which 1,001 records overfill: DOS
// writes short, the records before the fault stay, and the status is 255.
TEST(DosDisk, AFullDiskFailsTheRun)
{
    std::string dosbox = dosbox_path();
    SKIP_UNLESS_ABLE(unable(dosbox));
    ScopedTempDir tmp;
    std::string image = tmp.path + "/D.IMG";
    std::string mtools =
        "mformat -C -f 360 -i " + image + " :: && mmd -i " + image + " ::DISK ::DISK/VELDOR";
    if (system(("command -v mformat >/dev/null && " + mtools).c_str()) != 0)
        SKIP_UNLESS_ABLE(std::string("mtools is not installed"));

    Case full{"full disk", "", {{"a.spr"}, {"b.spr"}, {"s0.spr"}}, {}};
    for (int i = 0; i < 1000; i++) {
        full.input += i % 2 ? "a.spr\r\n" : "b.spr\r\n";
        full.records.push_back(i % 2 ? "a.spr" : "b.spr");
    }
    full.input += "s0.spr\r\n";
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
    std::string got = tmp.path + "/LANDSCP1.DAT";
    ASSERT_EQ(system(("mcopy -n -i " + image + " ::DISK/VELDOR/LANDSCP1.DAT " + got).c_str()), 0);
    std::string bytes = read_file(got), want = expected_landscape(full);
    EXPECT_GT(bytes.size(), 300000u);
    EXPECT_LT(bytes.size(), want.size());
    EXPECT_TRUE(bytes == want.substr(0, bytes.size())) << "the records before the fault changed";
}

} // namespace
