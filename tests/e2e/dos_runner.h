// Plays cases against SPRITEPK.COM under a DOS, a batch of them in one
// boot: each case's folder is mounted as C: (the current directory) and its
// D folder as D:, a batch file records every exit status, and LAUNCH.COM,
// which starts each run, puts its standard error in a file.
//
// The DOS is Debian's DOSBox 0.74 unless SPRITEPACK_DOS is "emulators":
// then it is the DOSBox build of the npm package emulators, which
// tests/emulators/dosbox.js runs under node in place of the dosbox command.
#pragma once

#include "cases.h"
#include "fixture.h"

#include <map>
#include <string>
#include <vector>

// What a DOS does that DOS does not, so that a test of it cannot run there.
enum DosFault : unsigned {
    NUL_READS_ZEROS = 1,         // NUL reads as endless zero bytes
    IMAGE_KEEPS_LENGTH = 2,      // a write of no bytes does not cut a file on a FAT image
    FULL_IMAGE_TAKES_WRITES = 4, // a write to a FAT image with no free cluster is done, and lost
};

struct Dos {
    std::string name;                 // for the reader: "DOSBox 0.74"
    std::vector<std::string> command; // the dosbox command, or what stands for it
    std::string unable;               // why it cannot run here, or ""
    bool permissions = true;          // a host file's permission bits reach DOS
    bool cuts_names = false;          // checks a name's bytes once cut to 8.3 (refused())
    unsigned faults = 0;
    int seconds = 0; // a boot's time limit
};

// The DOS that SPRITEPACK_DOS names, "dosbox" or "emulators" (the random run plays both).
Dos dos_named(const std::string &which);

// The DOS that the tests run under.
const Dos &dos();

// Why the DOS cannot play case c, or "": a need that no DOS meets, or what
// this one cannot express.
std::string cannot_play(const Case &c, const Dos &d = dos());

// Why a test that needs a DOS without these faults cannot run, or "".
std::string has_fault(unsigned faults);

// Why the DOS tests cannot run here at all, or "".
std::string unable(const Dos &d = dos());

// A case, LAUNCH.COM's mode to bring it about (see launcher/launch.cpp),
// and the faults of a DOS under which it cannot run.
struct DosCase {
    Case c;
    std::string mode;
    unsigned unless = 0;
};

// LAUNCH.COM's mode for a case of the table: the standard handles it closes.
std::string mode_of(const Case &c);

// The line that the DOS writes for what a case says (the random run words by it).
std::string dos_line(const Said &s, const Dos &d = dos());

// The folder in which case n of a batch in root was laid out.
std::string case_dir(const std::string &root, size_t n);

// Batch lines that run SPRITEPK.COM through LAUNCH.COM on input file
// IN\<n>.TXT, with standard output to OUT\<n>.TXT and standard error to
// ERR\<n>.TXT, and append "<n> <status>" to STATUS.TXT.
std::string run_and_note(const std::string &n, const std::string &mode = "-",
                         const std::string &args = "");

// Boots the DOS with root as Y:, SPRITEPK.COM and LAUNCH.COM in it, runs
// batch there as RUN.BAT to its end or the boot's time limit, and yields
// the statuses it noted, by case; *log gets what the DOS said.
std::map<size_t, int> boot(const std::string &root, const std::string &batch, std::string *log,
                           const Dos &d = dos());

// Plays cases in one boot, and checks what each left; a case is known by
// its place in the list.  Each case must be one that cannot_play() lets
// through.
struct DosBatch {
    ScopedTempDir tmp;
    const Dos *box;
    std::string skipped;
    std::map<size_t, int> statuses; // by case
    std::string log;

    explicit DosBatch(const std::vector<DosCase> &cases, const Dos &d = dos());

    // Fails the test unless case n left what c expects.
    void check(size_t n, const Case &c) const;
};
