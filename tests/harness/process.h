// Runs a program to its end, as a test needs it.
#pragma once

#include <string>
#include <vector>

// How long the harness waits for a program to end, or for its output to
// close, before it takes the program for hung: then it ends the program
// and fails the test.  Long enough for a loaded machine of two CPUs.
enum { HUNG_MS = 90000 };

struct Child {
    std::vector<std::string> argv;
    std::string dir;              // working directory
    std::vector<std::string> env; // NAME=value, added to ours
    std::string input;            // fed through a pipe, then closed
    std::string stdin_path;       // if set, standard input is opened from here instead
    long file_limit = -1;         // RLIMIT_FSIZE, when 0 or more
    long max_files = -1;          // RLIMIT_NOFILE, when 0 or more
    long address_space = -1;      // RLIMIT_AS in bytes, as `ulimit -v` sets it, when 0 or more
    std::vector<int> closed;      // standard descriptors closed before the start
    std::vector<int> ignored;     // signals ignored at the start, as nohup leaves SIGHUP
    bool stderr_gone = false;     // standard error is a pipe whose reader has gone
    bool as_nobody = false;       // run as an unprivileged user when we are root
    bool measure_peak = false;    // run() finds the program's own peak resident memory
    int limit_ms = HUNG_MS;       // run() waits no longer for the program and its output
};

struct Outcome {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
    long peak_rss_kib = 0; // when measured
};

Outcome run(const Child &c);

// Starts the program with the given descriptors as its standard input,
// output and error, and yields its process id.  c.input is not used.  The
// program starts as from a shell: every signal at its default, none held.
int start(const Child &c, int in, int out, int err);

// Waits for a started program: its exit status, or 128 + signal.  One
// that has not ended within limit_ms is killed, and the test fails.
int finish(int pid, int limit_ms = HUNG_MS);

// What fd yields until its end, or until limit_ms have passed, which fails
// the test.
std::string read_all(int fd, int limit_ms = HUNG_MS);

// The path of the named program in PATH, or "".
std::string find_program(const std::string &name);

// True when children that ask for it run as the unprivileged user, who
// then must be handed their folders (see hand_over()).
bool switching_user();

// That user, "nobody".
struct User {
    unsigned uid, gid;
};
User nobody();

// Gives dir and all below it to the unprivileged user, when children switch
// to that user.
void hand_over(const std::string &dir);
