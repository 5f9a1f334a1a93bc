// How the case table's runners start spritepack.exe under Wine on a case
// and how it words each line: for its own test and for the random run.
#pragma once

#include "cases.h"
#include "fixture.h"
#include "process.h"

#include <string>
#include <vector>

// What Windows, as Wine gives it, meets of the table's needs.
extern const unsigned windows_has;

// How drive D: is mapped: a link in the prefix, or DOS_DRIVE_D.
enum Drive { DRIVE_LINK, DRIVE_VARIABLE };

// A path as Wine's drive Z:, which is the Unix root, names it.
std::string z_path(const std::string &path);

// Why the Windows tests cannot run here, or "".
std::string windows_unable(const std::string &wine, const std::string &wineserver);

// The prefix, its wineserver and the program, made once for the whole
// suite and removed at its end.
struct Wine {
    ScopedTempDir tmp;
    std::string wine = find_program("wine");
    std::string wineserver = find_program("wineserver");
    std::string skipped = windows_unable(wine, wineserver);
    std::string exe = tmp.path + "/spritepack.exe";
    std::string winpipe = tmp.path + "/winpipe.exe";
    std::string drive_d = tmp.path + "/prefix/dosdevices/d:";
    std::vector<std::string> env;

    Wine();
    ~Wine();

    // Runs a command of Wine's to its end, its output to /dev/null: the
    // wineserver and the services wineboot starts outlive it and would
    // hold a pipe open.
    int quietly(const std::vector<std::string> &argv) const;

    // Points drive D: at dir.
    void map_d(const std::string &dir) const;
};

// The one Wine of the process.
Wine &wine();

// The command that runs the program on case c in dir, as cmd's one line.
Child windows_child(const Case &c, const std::string &dir, Drive drive);

// The line in which the program says s, for a case laid out in dir.
std::string windows_line(const Said &s, const std::string &dir, Drive drive);

// Whether Wine failed to start the program at all, which a loaded machine
// does now and then.
bool never_started(const Outcome &o);

// The status that cmd echoed as the last line of out, or -1 when it gave
// none; *before, when given, gets the program's own output before it, with
// LF line ends.
int echoed_status(const std::string &out, std::string *before = nullptr);
