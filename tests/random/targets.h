// The builds that the random run plays its cases on, each behind one
// interface, so that one more target is one more entry in the list.
#pragma once

#include "cases.h"

#include <functional>
#include <string>
#include <vector>

// What one run of a case left, as a target shows it.
struct Seen {
    bool ran = false; // false: no outcome, for the reason in note
    std::string note; // what went wrong in the run itself
    int status = -1;
    bool has_landscape = false;
    std::string landscape;
    std::vector<std::string> lines; // standard error, line by line, without line ends
    bool line_ends_ok = true;       // each line ended as the target ends lines
    // The target's line, ending in LF, for each thing a case says: the
    // runner's own wording of the table's reasons.
    std::function<std::string(const Said &)> say;
};

struct Target {
    const char *name;
    std::string unable; // why it cannot run here, or ""
    // Whether the target can express the case as the generator made it.
    bool (*expresses)(const Case &c);
    // Runs every case, each in a fresh folder, and yields what each left.
    std::vector<Seen> (*play)(const std::vector<Case> &cases, int jobs);
};

Target linux_target();
Target dos_target();
Target emulators_target();
Target windows_target();
Target wasm_target();

// The landscape file that a case laid out in dir holds after a run, found
// in any spelling; false when there is none.
bool landscape_in(const std::string &dir, std::string *bytes);

// Standard error as lines; crlf says whether each line must end in CR LF.
void split_lines(const std::string &err, bool crlf, Seen *seen);

// Runs job(i) for i in [0, n) on up to jobs threads.
void each_of(size_t n, int jobs, const std::function<void(size_t)> &job);
