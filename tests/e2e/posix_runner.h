// How the case table's runners start the Linux build on a case and how it
// words each line: for its own test and for the random run.
#pragma once

#include "cases.h"
#include "process.h"

#include <string>

// Linux meets every need of the table.
extern const unsigned posix_has;

// The folder that DOS_DRIVE_D names for a case laid out in dir.
std::string drive_d(const Case &c, const std::string &dir);

// The run of the Linux build on c, laid out in dir, as a shell would start it.
Child posix_child(const Case &c, const std::string &dir);

// The line in which the Linux build says s, drive being drive_d().
std::string posix_line(const Said &s, const std::string &drive);
