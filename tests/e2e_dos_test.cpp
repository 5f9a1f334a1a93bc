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

// The batch lines for case i: run it, then note its exit status.  An IF
// line cannot redirect in DOSBox, so the status is found by a goto chain.
std::string batch_for(const Case &c, size_t i, const std::string &root)
{
    std::string n = std::to_string(i), s;
    s += "mount c \"" + case_dir(root, i) + "\"\r\n";
    s += "mount d \"" + case_dir(root, i) + "/D\"\r\n";
    s += "c:\r\n";
    s += "Y:\\SPRITEPK.COM";
    if (c.flags & WITH_ARGS)
        s += " s0.spr --help - D:\\DISK\\VELDOR\\landscp1.dat";
    s += " < Y:\\IN\\" + n + ".TXT\r\n";
    s += "if errorlevel 1 goto e" + n + "\r\n";
    s += "echo " + n + " 0 >> Y:\\STATUS.TXT\r\n";
    s += "goto n" + n + "\r\n";
    s += ":e" + n + "\r\n";
    s += "if errorlevel 255 goto f" + n + "\r\n";
    s += "echo " + n + " 1 >> Y:\\STATUS.TXT\r\n";
    s += "goto n" + n + "\r\n";
    s += ":f" + n + "\r\n";
    s += "echo " + n + " 255 >> Y:\\STATUS.TXT\r\n";
    s += ":n" + n + "\r\n";
    s += "y:\r\nmount -u c\r\nmount -u d\r\n";
    return s;
}

// Runs every case DOS can express, once for the whole suite.
struct DosRun {
    ScopedTempDir tmp;
    std::string skipped;            // why the run did not happen
    std::map<size_t, int> statuses; // by case
    std::string log;

    DosRun()
    {
        std::string dosbox = dosbox_path();
        if (std::string(SPRITEPK_COM).empty())
            skipped = "SPRITEPK.COM is not built here";
        else if (dosbox.empty())
            skipped = "dosbox is not installed";
        if (!skipped.empty())
            return;
        const std::string &root = tmp.path;
        fs::create_directories(root + "/IN");
        fs::copy_file(SPRITEPK_COM, root + "/SPRITEPK.COM");
        std::string batch = "@echo off\r\n";
        const std::vector<Case> &cases = all_cases();
        for (size_t i = 0; i < cases.size(); i++) {
            if (cases[i].flags & HOST_ONLY)
                continue;
            fs::create_directories(case_dir(root, i));
            lay_out(cases[i], case_dir(root, i));
            write_file(root + "/IN/" + std::to_string(i) + ".TXT", cases[i].input);
            batch += batch_for(cases[i], i, root);
        }
        write_file(root + "/RUN.BAT", batch);
        write_file(root + "/dosbox.conf", "[sdl]\noutput=surface\n[mixer]\nnosound=true\n"
                                          "[speaker]\npcspeaker=false\n[cpu]\ncycles=max\n"
                                          "[autoexec]\nmount y \"" + root + "\"\ny:\n"
                                          "call RUN.BAT\nexit\n");
        Child box;
        box.argv = {"/usr/bin/timeout", "600", dosbox, "-conf", root + "/dosbox.conf",
                    "-noconsole"};
        box.dir = root;
        box.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
        Outcome o = run(box);
        log = o.out + o.err;
        std::istringstream status(read_file(root + "/STATUS.TXT"));
        for (size_t i; status >> i;)
            status >> statuses[i];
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
    if (!r.skipped.empty()) {
        if (getenv("CI"))
            FAIL() << r.skipped;
        GTEST_SKIP() << r.skipped;
    }
    auto status = r.statuses.find(GetParam());
    ASSERT_NE(status, r.statuses.end()) << "the case did not run under DOSBox\n" << r.log;
    check_outcome(c, case_dir(r.tmp.path, GetParam()), status->second, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, DosCase, testing::Range<size_t>(0, all_cases().size()),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return test_name(all_cases()[i.param].title, i.param);
                         });

} // namespace
