// The command line over a standard output that the test records: every
// form of help and of the version that users try, in every case, and every
// near miss of each, which is refused.
#include "glue.h"
#include "options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
std::string stdout_text;
} // namespace

int sys_write_stdout(const char *text, unsigned n)
{
    stdout_text.append(text, n);
    return 0;
}
const char sys_drive_help[] = "drive";
const char sys_manual_help[] = "manual";
const char sys_command[] = "CMD";
bool sys_stderr_is(const char *) { return false; }

namespace {

const std::vector<std::string> help = {"--help", "-help", "-h", "-?", "/help", "/h", "/?"};
const std::vector<std::string> version = {"--version", "-version", "-v", "/version", "/v"};

// What the word alone does: "usage", "version", or "refused".
std::string taken(const std::string &word)
{
    stdout_text.clear();
    std::string w = word;
    char *words[] = {w.data()};
    int status = take_options(1, words);
    if (status == 255 && stdout_text.empty())
        return "refused";
    if (status == 0 && stdout_text.rfind("Usage: CMD < NAMES\n", 0) == 0)
        return "usage";
    if (status == 0 && stdout_text == "spritepack " SPRITEPACK_VERSION "\n")
        return "version";
    return "status " + std::to_string(status) + ", output " + stdout_text;
}

// The form with the letters at the set bits of mask in upper case.
std::string spelled(const std::string &form, unsigned mask)
{
    std::string s = form;
    for (size_t i = 0, bit = 0; i < s.size(); i++)
        if (s[i] >= 'a' && s[i] <= 'z' && (mask >> bit++ & 1))
            s[i] = static_cast<char>(s[i] - 'a' + 'A');
    return s;
}

TEST(Options, EveryFormIsTakenInEveryCase)
{
    for (const auto &[forms, does] : {std::pair{help, "usage"}, std::pair{version, "version"}})
        for (const std::string &form : forms)
            for (unsigned mask = 0; mask < 1u << form.size(); mask++)
                EXPECT_EQ(taken(spelled(form, mask)), does) << spelled(form, mask);
}

// A byte more at either end, one less at either end, or one that differs
// from the form's in the bit of case alone but is no letter: none is an
// option, unless it is another form (-help is --help less a dash).
TEST(Options, ANearMissIsRefused)
{
    std::vector<std::string> misses = {"", "-", "--", "/", "h", "?", "help", "version", "-hv"};
    for (const auto &forms : {help, version}) {
        for (const std::string &form : forms) {
            for (const char *more : {"x", "?", "h", "-", "/", ".", "\t"}) {
                misses.push_back(form + more);
                misses.push_back(more + form);
            }
            misses.push_back(form.substr(0, form.size() - 1));
            misses.push_back(form.substr(1));
            for (size_t i = 0; i < form.size(); i++) {
                std::string flipped = form;
                flipped[i] ^= 0x20;
                if (!isalpha(static_cast<unsigned char>(form[i])))
                    misses.push_back(flipped);
            }
        }
    }
    for (const std::string &word : misses) {
        bool a_form = std::count(help.begin(), help.end(), word) ||
                      std::count(version.begin(), version.end(), word);
        if (!a_form) {
            EXPECT_EQ(taken(word), "refused") << word;
        }
    }
}

TEST(Options, NoWordLetsTheRunGoOnAndTwoAreRefused)
{
    EXPECT_EQ(take_options(0, nullptr), -1);
    std::string a = "--help", b = "--help";
    char *words[] = {a.data(), b.data()};
    stdout_text.clear();
    EXPECT_EQ(take_options(2, words), 255);
    EXPECT_EQ(stdout_text, "");
}

} // namespace
