// The word reader, fed directly from a string in pieces of every size, and
// once through a real standard input.
#include "fixture.h"
#include "platform.h"
#include "process.h"
#include "words.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The text the reader is fed, a piece at a time, then the end or a read
// error.  Nothing may be read once the reader has seen either.
struct Source {
    std::string text;
    size_t at = 0, piece = 1;
    bool error = false, over = false;
} source;

long fill(void *buf, unsigned n)
{
    EXPECT_FALSE(source.over) << "read on after the end of the input";
    size_t k = std::min({static_cast<size_t>(n), source.piece, source.text.size() - source.at});
    memcpy(buf, source.text.data() + source.at, k);
    source.at += k;
    if (k == 0) {
        source.over = true;
        return source.error ? -1 : 0;
    }
    return static_cast<long>(k);
}

// What the reader gives, word by word: "word", "+word" for a word cut to
// 26 characters, "FAILED" for a read error, "REFUSED" for UTF-16 text and
// "END" once the input has ended; then once more, since the end is for good.  It also checks that
// the bytes behind a word's zero, and the buffer at the end, stay as they were.
std::vector<std::string> words_of(const std::string &text, size_t piece, bool error = false)
{
    source = Source{text, 0, piece, error, false};
    unsigned char buf[512 + 1];
    TextInput in = {fill, buf, sizeof buf - 1, 0, 0, false, false, false};
    std::vector<std::string> words;
    char word[27], before[27];
    memset(word, '#', sizeof word);
    for (int ends = 0; ends < 2;) {
        memcpy(before, word, sizeof word);
        int r = next_word(in, word, sizeof word);
        if (r == WORD_END || r == WORD_FAILED || r == WORD_REFUSED) {
            EXPECT_EQ(memcmp(word, before, sizeof word), 0) << "the buffer changed at the end";
            words.push_back(r == WORD_END ? "END" : r == WORD_FAILED ? "FAILED" : "REFUSED");
            ends += r == WORD_END;
            continue;
        }
        size_t n = strlen(word);
        EXPECT_LE(n, 26u);
        EXPECT_EQ(memcmp(word + n + 1, before + n + 1, sizeof word - n - 1), 0)
            << "bytes behind the word changed";
        words.push_back((r == WORD_TOO_LONG ? "+" : "") + std::string(word));
    }
    return words;
}

struct WordCase {
    const char *title;
    std::string input;
    std::vector<std::string> words;
    bool error = false; // the input ends in a read error
};

// gtest shows a failing row by this rather than as a dump of its bytes.
void PrintTo(const WordCase &c, std::ostream *os) { *os << '"' << c.title << '"'; }

const std::string w26 = "abcdefghijklmnopqrstuvwxyz";

// Letters of UTF-16 as little-endian bytes, without a mark.
std::string little_endian(std::initializer_list<unsigned> letters)
{
    std::string bytes;
    for (unsigned u : letters)
        bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    return bytes;
}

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
    {"other control bytes are word characters",
     "\x01z\x1b \x7f\x08\x0e\x1f",
     {"\x01z\x1b", "\x7f\x08\x0e\x1f", "END", "END"}},
    {"26 characters fit", w26 + "\n", {w26, "END", "END"}},
    {"27 characters are read whole and cut", w26 + "Z next", {"+" + w26, "next", "END", "END"}},
    {"a long word at the end", w26 + w26, {"+" + w26, "END", "END"}},
    {"a word longer than the buffer",
     std::string(1500, 'x') + " y",
     {"+" + std::string(26, 'x'), "y", "END", "END"}},
    {"a Ctrl-Z right after a carriage return", "a\r\x1a b", {"a", "END", "END"}},
    {"carriage returns around a line feed", "a\r\r\n\r\nb\r", {"a", "b", "END", "END"}},
    {"a word across the end of a read",
     std::string(510, ' ') + "abcdef g",
     {"abcdef", "g", "END", "END"}},
    {"a shorter word after a longer one", "longer s", {"longer", "s", "END", "END"}},
    {"a read error is said once, then it is the end",
     "a b ",
     {"a", "b", "FAILED", "END", "END"},
     true},
    {"a word cut off by a read error counts as read",
     "a bc",
     {"a", "bc", "FAILED", "END", "END"},
     true},
    {"a Ctrl-Z before a read error is a plain end", "a\x1a", {"a", "END", "END"}, true},

    // Byte-order marks, which only the very start may hold.
    {"a UTF-8 mark at the start is skipped", "\xef\xbb\xbfone two", {"one", "two", "END", "END"}},
    {"a UTF-8 mark alone is an empty input", "\xef\xbb\xbf", {"END", "END"}},
    {"a UTF-8 mark later is part of a word",
     "a \xef\xbb\xbf"
     "b",
     {"a",
      "\xef\xbb\xbf"
      "b",
      "END", "END"}},
    {"the start of a mark is a word of its own", "\xef\xbbx y", {"\xef\xbbx", "y", "END", "END"}},
    {"a first byte that could start a mark, then the end", "\xff", {"\xff", "END", "END"}},
    {"the start of a mark, then a read error",
     "\xef\xbb",
     {"\xef\xbb", "FAILED", "END", "END"},
     true},
    {"UTF-16 text is refused",
     std::string("\xff\xfe"
                 "a\0 \0b\0",
                 8),
     {"REFUSED", "END", "END"}},
    {"big-endian UTF-16 text is refused", "\xfe\xff\0a", {"REFUSED", "END", "END"}},
    {"UTF-16 text without a mark is refused",
     std::string("a\0.\0s\0p\0r\0 \0s\0"
                 "0\0",
                 16),
     {"REFUSED", "END", "END"}},
    {"big-endian UTF-16 text without a mark is refused",
     std::string("\0a\0.\0s\0p\0r\0\r\0\n", 14),
     {"REFUSED", "END", "END"}},
    {"UTF-16 text of two letters without a mark is refused",
     std::string("a\0\n\0", 4),
     {"REFUSED", "END", "END"}},
    // Of the first 16 letters, 13 have a zero high byte, and 3 do not.
    {"UTF-16 text without a mark is known by most of its letters",
     little_endian({'a', 0x4E2D, '.', 's', 0x4E2D, 'p', 'r', ' ', 0x6587, 'b', '.', 's', 'p', 'r',
                    '\n', 's', '0'}),
     {"REFUSED", "END", "END"}},
    {"a zero byte after a first letter is a separator",
     std::string("a\0bc d\0", 7),
     {"a", "bc", "d", "END", "END"}},
    {"a zero byte first is a separator", std::string("\0ab\0c", 5), {"ab", "c", "END", "END"}},
    {"UTF-16 after a UTF-8 mark is only bytes", "\xef\xbb\xbf\xff\xfe", {"\xff\xfe", "END", "END"}},
    {"a Ctrl-Z first ends the input before any mark", "\x1a\xef\xbb\xbf", {"END", "END"}},
};

class Words : public testing::TestWithParam<WordCase> {};

TEST_P(Words, ReadInPiecesOfAnySize)
{
    const WordCase &c = GetParam();
    for (size_t piece : {1, 2, 3, 7, 512})
        EXPECT_EQ(words_of(c.input, piece, c.error), c.words) << "pieces of " << piece;
}

INSTANTIATE_TEST_SUITE_P(Table, Words, testing::ValuesIn(word_cases),
                         [](const testing::TestParamInfo<WordCase> &i) {
                             return test_name(i.param.title, i.index);
                         });

// Where the input stood, in bytes read, when each word was given, as the
// reader is fed one byte at a time; "END" once the input has ended.
std::vector<std::string> taken_at(const std::string &text)
{
    source = Source{text, 0, 1, false, false};
    unsigned char buf[512 + 1];
    TextInput in = {fill, buf, sizeof buf - 1, 0, 0, false, false, false};
    std::vector<std::string> taken;
    char word[27];
    for (int r; (r = next_word(in, word, sizeof word)) != WORD_END;)
        taken.push_back(std::string(word) + "@" + std::to_string(source.at));
    taken.push_back(source.over ? "END" : "END before the end of the input");
    return taken;
}

// A terminal or a pipe may hand over one byte at a time.  Each word is
// given once the byte after it has come, with no read beyond it, so that a
// typed name is packed at Enter and a piped one once white space follows;
// a line end is taken whole, and a mark, or the first bytes that could
// start one or UTF-16 text, before the first word.
TEST(WordsOneByteAtATime, EachWordIsGivenOnceTheByteAfterItHasCome)
{
    EXPECT_EQ(taken_at("a b\ncd\tef"),
              (std::vector<std::string>{"a@2", "b@4", "cd@7", "ef@9", "END"}));
    EXPECT_EQ(taken_at("\n\na.spr\r\nb\r\n\r\nc"),
              (std::vector<std::string>{"a.spr@9", "b@12", "c@15", "END"}));
    EXPECT_EQ(taken_at("\xef\xbb\xbf"
                       "ab c"),
              (std::vector<std::string>{"ab@6", "c@7", "END"}));
    EXPECT_EQ(taken_at("x\xef\xbb\xbf y"),
              (std::vector<std::string>{"x\xef\xbb\xbf@5", "y@6", "END"}));
    EXPECT_EQ(taken_at(std::string("a\0bc", 4)), (std::vector<std::string>{"a@4", "bc@4", "END"}));
}

// A Ctrl-Z ends the input where it stands: nothing after it is read, not
// even the end, and the bytes before it are all that the start looks at.
TEST(WordsOneByteAtATime, NothingIsReadAfterACtrlZ)
{
    EXPECT_EQ(taken_at("ab\x1a more"),
              (std::vector<std::string>{"ab@3", "END before the end of the input"}));
    EXPECT_EQ(source.at, 3u);
    EXPECT_EQ(taken_at("\x1a"), (std::vector<std::string>{"END before the end of the input"}));
    EXPECT_EQ(source.at, 1u);
    // The look for UTF-16 text stops there too.
    EXPECT_EQ(taken_at(std::string("a\0b.spr\x1a more", 13)),
              (std::vector<std::string>{"a@8", "b.spr@8", "END before the end of the input"}));
}

// read_word() takes what standard input holds, through the target's call.
TEST(WordsFromStandardInput, ReadsTheProcesssInput)
{
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[1]);
        char word[27];
        std::string got;
        for (int r; (r = read_word(word, sizeof word)) != WORD_END;)
            got += (r == WORD_READ ? "" : "?") + std::string(word) + "|";
        _exit(write(out[1], got.data(), got.size()) == static_cast<ssize_t>(got.size()) ? 0 : 1);
    }
    close(in[0]);
    close(out[1]);
    std::string text = "one\r\ntwo\tthree\x1a four";
    ASSERT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(in[1]);
    std::string got = read_all(out[0]);
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, "one|two|three|");
}

} // namespace
