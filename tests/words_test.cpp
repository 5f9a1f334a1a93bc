// The word reader, fed through standard input in a child process, since it
// reads standard input once per process.
#include "fixture.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What the reader gives, word by word: "word", "+word" for a word cut to
// 26 characters, and "END" once the input has ended.  The child also checks
// that the bytes behind a word's zero and a buffer at the end stay as they were.
std::vector<std::string> words_of(const std::string &input)
{
    // mkstemp() writes the final name into this array, so it cannot be a string literal. A file
    // takes the whole input before there is a reader, where a pipe could fill up and block.
    char path[] = "/tmp/words-XXXXXX";
    int in = mkstemp(path);
    EXPECT_EQ(write(in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // The child shares this file offset, so without the rewind it would start reading at the end.
    lseek(in, 0, SEEK_SET);
    unlink(path);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        FILE *report = fdopen(out[1], "w");
        char buf[27], before[27];
        // A known filler makes stray writes show from the first word on.
        memset(buf, '#', sizeof buf);
        for (;;) {
            memcpy(before, buf, sizeof buf);
            int r = read_word(buf, sizeof buf);
            if (r == WORD_END) {
                fprintf(report,
                        memcmp(buf, before, sizeof buf) ? "END, buffer changed\n" : "END\n");
                break;
            }
            size_t n = strlen(buf);
            // For "s" this compares the 25 bytes from buf + 2 on. The length is tested first,
            // because with n at 27 the size would wrap round to a huge number. A report line
            // written here becomes an extra word and fails the comparison with the table.
            if (n > 26 || memcmp(buf + n + 1, before + n + 1, sizeof buf - n - 1) != 0)
                fprintf(report, "bytes behind the word changed\n");
            fprintf(report, "%s%s\n", r == WORD_TOO_LONG ? "+" : "", buf);
        }
        // Once ended, the input stays ended.
        fprintf(report, "%s\n", read_word(buf, sizeof buf) == WORD_END ? "END" : "more");
        // _exit() does not flush stdio, so the report must be closed first or it would be lost.
        fclose(report);
        _exit(0);
    }
    // The parent's copy of the write end has to go, or the loop below would never see the end of
    // the pipe.
    close(out[1]);
    close(in);
    std::string text;
    char chunk[4096];
    // Reads to the end before waiting, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, n);
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> words;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        words.push_back(text.substr(at, nl - at));
    return words;
}

struct WordCase {
    const char *title;
    std::string input;
    // Each list ends in two ENDs: one from the loop and one from the read after it.
    std::vector<std::string> words;
};

// With its zero this exactly fills the 27-byte buffer. It must stay above the table, which is
// initialized from it in order of definition.
const std::string w26 = "abcdefghijklmnopqrstuvwxyz";

// The row with 510 spaces starts its word at offset 510, so the word straddles a read of 512
// bytes. The row with zero bytes passes its length, as the string would otherwise stop at the
// first zero.
const WordCase word_cases[] = {
    {"empty input", "", {"END", "END"}},
    {"white space only", " \t\n\v\f\r\n", {"END", "END"}},
    {"every separator", " a\tb\nc\vd\fe\r\nf ", {"a", "b", "c", "d", "e", "f", "END", "END"}},
    {"CR LF reads as LF", "one\r\ntwo\r\n", {"one", "two", "END", "END"}},
    {"a CR inside a word vanishes", "o\rne t\r\rwo", {"one", "two", "END", "END"}},
    {"a lone CR separates nothing", "a\rb", {"ab", "END", "END"}},
    {"a zero byte separates", std::string("a\0b\0\0c", 6), {"a", "b", "c", "END", "END"}},
    {"Ctrl-Z ends the input", "a b\x1a c d", {"a", "b", "END", "END"}},
    {"Ctrl-Z cuts a word",
     "ab\x1a"
     "cd",
     {"ab", "END", "END"}},
    {"a word cut off by the end", "last", {"last", "END", "END"}},
    {"bytes from 0x80 are word characters", "\x80\xff\xe9 x", {"\x80\xff\xe9", "x", "END", "END"}},
    {"26 characters fit", w26 + "\n", {w26, "END", "END"}},
    {"27 characters are read whole and cut", w26 + "Z next", {"+" + w26, "next", "END", "END"}},
    {"a long word at the end", w26 + w26, {"+" + w26, "END", "END"}},
    {"a word across the end of a read",
     std::string(510, ' ') + "abcdef g",
     {"abcdef", "g", "END", "END"}},
    {"a shorter word after a longer one", "longer s", {"longer", "s", "END", "END"}},
};

class Words : public testing::TestWithParam<WordCase> {};

TEST_P(Words, Read) { EXPECT_EQ(words_of(GetParam().input), GetParam().words); }

INSTANTIATE_TEST_SUITE_P(Table, Words, testing::ValuesIn(word_cases),
                         [](const testing::TestParamInfo<WordCase> &i) {
                             return test_name(i.param.title, i.index);
                         });

} // namespace
