// What every run of the case table shares: a temporary folder, the case laid
// out in it, and the checks of what the run left behind.
#pragma once

#include "cases.h"

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

// A fresh folder, removed with all it holds when the object goes.
struct ScopedTempDir {
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir &) = delete;
    ScopedTempDir &operator=(const ScopedTempDir &) = delete;
    std::string path;
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

// The bytes of a sprite file as the table describes it.
std::string sprite_bytes(const SpriteFile &f);

// Lays out the case's folders and files in dir and runs its prepare step.
void lay_out(const Case &c, const std::string &dir);

// Where the landscape file of a case laid out in dir is.
std::string landscape_path(const std::string &dir);

// The landscape file the case's records describe.
std::string expected_landscape(const Case &c);

// Which bytes of a name or a path a target shows as \xHH: the control
// bytes on every target; on Windows also the UTF-8 forms of the C1 controls
// and U+FEFF; on Linux and in the page those and the bytes from 0x80 to 0x9F
// that are no part of a UTF-8 character.
enum class Escapes { Dos, Windows, Utf8 };

// The bytes as a target shows them.
std::string shown(const std::string &bytes, Escapes e);

// The line, ending in LF, in which a target says s: the program's own words
// and the name, then, when words is not empty, ": " and words, which hold
// what the target says of the reason.
std::string said_line(const Said &s, const std::string &words, Escapes e);

// A target's line for each thing a case says.
using Say = std::function<std::string(const Said &)>;

// Checks, with gtest assertions, what a run of the case in dir left:
// landscape file, sprite files, exit status and, unless they are null, the
// whole of standard error, as say words each line, and standard output.
// command is the target's, for COMMAND in the case.
void check_outcome(const Case &c, const std::string &dir, int status, const std::string *err,
                   const std::string *out, const Say &say = {},
                   const std::string &command = "spritepack");

// text with each COMMAND in it as command.
std::string with_command(std::string text, const std::string &command);

// Says where two texts of lines first differ, and how many lines each has.
void expect_lines(const std::string &got, const std::string &want);

// The case's command line, as words.
std::vector<std::string> arguments(const Case &c);

// The lines of a DOS or Windows text, each ending in CR LF, as lines ending
// in LF; any other line end fails the test.
std::string lf_lines(const std::string &text);

// Skips a test that cannot run here for the reason why, unless why is
// empty; under CI, where every tool must be there, fails it instead.
#define SKIP_UNLESS_ABLE(why)                                                                      \
    do {                                                                                           \
        if (!(why).empty()) {                                                                      \
            if (getenv("CI"))                                                                      \
                FAIL() << (why);                                                                   \
            GTEST_SKIP() << (why);                                                                 \
        }                                                                                          \
    } while (0)

// A name for a table's row fit for gtest.
std::string test_name(const char *title, size_t index);
