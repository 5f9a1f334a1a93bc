// The word reader fed arbitrary bytes, in arbitrary pieces.  The first byte
// picks the size of the pieces; the rest is the text.
#include "platform.h"
#include "words.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// Room for a word as long as any input: then no word is ever cut.
enum { WHOLE = 4096 };

static const uint8_t *text;
static size_t left, piece;
static bool done; // the input has ended, or a Ctrl-Z has been handed over

static long fill(void *buf, unsigned n)
{
    if (done)
        abort(); // read on after the end or after a Ctrl-Z
    size_t k = n < left ? n : left;
    if (k > piece)
        k = piece;
    memcpy(buf, text, k);
    done = k == 0 || memchr(text, 0x1a, k);
    text += k;
    left -= k;
    return static_cast<long>(k);
}

static bool separates(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == 0;
}

// The words of the text, joined by single spaces: what the reader must give.
static std::string expected(const uint8_t *data, size_t size)
{
    std::string out;
    bool gap = true;
    for (size_t i = 0; i < size && data[i] != 0x1a; i++) {
        if (data[i] == '\r')
            continue;
        if (separates(data[i])) {
            gap = true;
            continue;
        }
        if (gap && !out.empty())
            out += ' ';
        gap = false;
        out += static_cast<char>(data[i]);
    }
    return out;
}

// Whether the text before any Ctrl-Z is UTF-16 without a mark: its first
// letter has one zero byte, and so have more than three quarters of its
// first 16 letters, on the same side.
static bool unmarked_utf16(const uint8_t *data, size_t size)
{
    const uint8_t *ctrl_z = static_cast<const uint8_t *>(memchr(data, 0x1a, size));
    size_t n = ctrl_z ? ctrl_z - data : size;
    if (n < 2 || (data[0] == 0) == (data[1] == 0))
        return false;
    size_t high = data[0] == 0 ? 0 : 1, letters = (n < 32 ? n : 32) / 2, zero = 0;
    for (size_t i = 0; i < letters; i++)
        zero += data[2 * i + high] == 0 && data[2 * i + 1 - high] != 0;
    return 4 * zero > 3 * letters;
}

static std::string read_all(const uint8_t *data, size_t size, size_t room, bool *cut,
                            bool *refused)
{
    text = data + 1;
    left = size - 1;
    piece = 1 + data[0] % 64;
    done = false;
    unsigned char buf[64 + 1];
    TextInput in = {fill, buf, sizeof buf - 1, 0, 0, false, false, false};
    std::string joined;
    char word[WHOLE];
    *cut = *refused = false;
    for (int r; (r = next_word(in, word, room)) != WORD_END;) {
        if (r == WORD_REFUSED) {
            if (!joined.empty() || *refused)
                abort(); // only the start refuses, and only once
            *refused = true;
            continue;
        }
        size_t n = strlen(word);
        if (n == 0 || n > room - 1 || strchr(word, '\r'))
            abort();
        for (size_t i = 0; i < n; i++)
            if (separates(word[i]) || word[i] == 0x1a)
                abort();
        *cut |= r == WORD_TOO_LONG;
        if (!joined.empty())
            joined += ' ';
        joined += word;
    }
    if (next_word(in, word, room) != WORD_END)
        abort(); // the end is for good
    return joined;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > WHOLE)
        return 0;
    bool cut, refused;
    // UTF-16 text, known by its mark or by most of its first letters, is
    // refused whole; a UTF-8 mark is skipped.
    const uint8_t *body = data + 1;
    size_t body_size = size - 1;
    bool utf16 = body_size >= 2 && ((body[0] == 0xFF && body[1] == 0xFE) ||
                                    (body[0] == 0xFE && body[1] == 0xFF));
    utf16 |= unmarked_utf16(body, body_size);
    if (body_size >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF) {
        body += 3;
        body_size -= 3;
    }
    // With room for any word, the words are exactly the text's.
    std::string got = read_all(data, size, WHOLE, &cut, &refused);
    if (refused != utf16 || got != (utf16 ? "" : expected(body, body_size)) || cut)
        abort();
    // With the program's 27 bytes, only the cutting differs.
    read_all(data, size, 27, &cut, &refused);
    return 0;
}
