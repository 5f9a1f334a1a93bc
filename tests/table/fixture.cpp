/*
 * Builds the folder a case runs in, works out what the run should leave there, and compares the
 * two. Sprite bytes are not stored: sprite_bytes() computes them from a file's entry, so
 * lay_out(), expected_landscape() and the read-back in check_outcome() agree without sharing
 * state. A runner lays the case out, runs the program, then calls check_outcome() once, because
 * that call loosens the permissions below the folder after comparing them. Wording of standard
 * error comes from the caller's say function, for which said_line() supplies the common form.
 */
#include "fixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

ScopedTempDir::ScopedTempDir()
{
    // mkdtemp() overwrites the six X's in place, so the template has to be a string of our own
    // that can be written to.
    std::string t = (fs::temp_directory_path() / "spritepack-XXXXXX").string();
    if (!mkdtemp(t.data()))
        throw std::runtime_error("mkdtemp failed");
    path = t;
}

// Gives the owner back what a case took away below path: search and
// write permission on folders, read permission on files.  A user who is
// not root may not otherwise read a case's files or remove its folders.
static void open_up(const std::string &path)
{
    struct stat st;
    // chmod() follows links, so without this return the mode of a link's target would change,
    // which may lie outside the folder.
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return;
    // Bits are added and none taken away: a 0555 folder becomes 0755, a 0000 file 0600. A folder
    // must be changed before the loop below, which needs read and search permission to list it and
    // reach its entries.
    chmod(path.c_str(), st.st_mode | (S_ISDIR(st.st_mode) ? 0700 : 0600));
    if (!S_ISDIR(st.st_mode))
        return;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(path, ec))
        open_up(e.path());
}

ScopedTempDir::~ScopedTempDir()
{
    // remove_all() needs write and search permission on the folders it empties, so this comes
    // first. Its errors go to ec, since a destructor must not throw.
    open_up(path);
    std::error_code ec;
    fs::remove_all(path, ec);
}

std::string read_file(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes have left its
    // buffer before the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Given content is repeated and cut to size: "ab" at size 5 gives "ababa". Otherwise the name's
// hash picks the first byte and each next one is 37 more, modulo 256: a.spr starts 168, 205, 242,
// 23 and b.spr starts 41. Just the low byte of the hash counts, so two names that agree in it get
// equal patterns, and a case could not tell their files apart.
std::string sprite_bytes(const SpriteFile &f)
{
    std::string bytes(f.size, '\0');
    unsigned seed = 0;
    for (unsigned char ch : f.name)
        seed = seed * 31 + ch;
    // An odd step runs through all 256 values, 10, 13 and 26 among them.
    for (size_t i = 0; i < f.size; i++)
        bytes[i] =
            f.content.empty() ? static_cast<char>(seed + 37 * i) : f.content[i % f.content.size()];
    return bytes;
}

void lay_out(const Case &c, const std::string &dir)
{
    fs::create_directories(dir + (c.setup & NO_VELDOR ? "/D/DISK" : "/D/DISK/VELDOR"));
    for (const SpriteFile &f : c.files) {
        std::string p = dir + "/" + f.name;
        // The trailing slash decides before kind is looked at. back() needs a name that is not
        // empty.
        if (f.name.back() == '/') {
            fs::create_directories(p);
            continue;
        }
        fs::create_directories(fs::path(p).parent_path());
        switch (f.kind) {
        case Kind::File: write_file(p, sprite_bytes(f)); break;
        // The target is stored as written, so a relative one is resolved from the link's own
        // folder, not from dir.
        case Kind::Link: fs::create_symlink(f.target, p); break;
        case Kind::Fifo: mkfifo(p.c_str(), 0644); break;
        // Offset 0 of a process's own memory is never mapped.
        case Kind::Failing: fs::create_symlink("/proc/self/mem", p); break;
        }
    }
    // This replaces a file laid out at the same path, and it has to come before the modes are set,
    // which may make VELDOR unwritable.
    if (c.setup & STDIN_LANDSCAPE)
        write_file(landscape_path(dir), c.input);
    // Last to first, so that a folder's files come before the folder.
    for (auto f = c.files.rbegin(); f != c.files.rend(); ++f)
        if (f->mode >= 0 && chmod((dir + "/" + f->name).c_str(), f->mode) != 0)
            throw std::runtime_error("cannot set the mode of " + f->name);
}

std::string landscape_path(const std::string &dir) { return dir + "/D/DISK/VELDOR/landscp1.dat"; }

static const SpriteFile &file_named(const Case &c, const std::string &name)
{
    for (const SpriteFile &f : c.files)
        if (f.name == name)
            return f;
    // A recipe that names a file the case does not lay out is a mistake in the table, not a
    // failure of the program, hence an exception.
    throw std::logic_error("no sprite file " + name + " in case " + c.title);
}

// For "b.spr:150 a.spr" the first part has from 0 and to 150, the second from 150 and to 400. The
// number is a count, not an end offset: "b.spr:150 c.spr:50" stops at 200, and the rest stays
// zero. Counts in one recipe must not add up to more than 400, as record[i] is not range-checked.
std::string expected_landscape(const Case &c)
{
    std::string out;
    for (const std::string &recipe : c.records) {
        std::string record(400, '\0');
        std::istringstream parts(recipe);
        size_t from = 0;
        for (std::string part; parts >> part && from < 400;) {
            size_t colon = part.rfind(':');
            size_t to =
                colon == std::string::npos ? 400 : from + std::stoul(part.substr(colon + 1));
            // Without a colon the position is npos, and substr() then yields the whole part.
            std::string name = part.substr(0, colon);
            if (name != "zeros") {
                std::string bytes = sprite_bytes(file_named(c, name));
                // at() throws when the sprite file is shorter than the recipe asks for, so a short
                // file needs a count and then "zeros" or another file.
                for (size_t i = from; i < to; i++)
                    record[i] = bytes.at(i);
            }
            from = to;
        }
        out += record;
    }
    return out;
}

// DOS upper-cases the names it creates, so the landscape file is looked up
// ignoring case; and there must be no second one.
static std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    return names;
}

// Says where two landscape files first differ, not all of their bytes.
static void expect_same(const std::string &got, const std::string &want)
{
    EXPECT_EQ(got.size(), want.size()) << "bytes in the landscape file";
    // When one file is the start of the other, mismatch() stops at the shorter end and the size
    // check above is the sole report. Otherwise byte 850, say, is reported as byte 50 of record 2,
    // both counted from 0.
    auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (diff.first != got.end() && diff.second != want.end()) {
        size_t at = diff.first - got.begin();
        ADD_FAILURE() << "landscape file differs first at byte " << at % 400 << " of record "
                      << at / 400;
    }
}

std::vector<std::string> arguments(const Case &c)
{
    // There is no quoting, so an argument cannot hold a blank. Null args give an empty list.
    std::vector<std::string> words;
    std::istringstream line(c.args ? c.args : "");
    for (std::string word; line >> word;)
        words.push_back(word);
    return words;
}

// The length of the well-formed UTF-8 character at s[i], by the table of
// well-formed byte sequences in the Unicode standard; 0 for none.
static size_t utf8_char(const std::string &s, size_t i)
{
    // The length is tested first, so a character cut off by the end of the string counts as
    // malformed.
    auto in = [&](size_t k, unsigned lo, unsigned hi) {
        return i + k < s.size() && static_cast<unsigned char>(s[i + k]) >= lo &&
               static_cast<unsigned char>(s[i + k]) <= hi;
    };
    // ASCII bytes also fall through to the final 0, as do stray continuation bytes; shown() turns
    // that 0 into a step of one byte.
    unsigned char c = s[i];
    if (c >= 0xC2 && c <= 0xDF)
        return in(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // The second byte's range is narrower after E0, to refuse overlong forms, and after ED, to
        // refuse surrogates: ED A0 80 gives 0.
        unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return in(1, lo, hi) && in(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // After F0 the limit refuses overlong forms, and after F4 anything above U+10FFFF.
        unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return in(1, lo, hi) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// Decides per character, then escapes either all of its bytes or none. A newline becomes \x0a in
// each mode. The bytes C2 85 become \xc2\x85, except under Escapes::Dos, which takes bytes singly
// and leaves those from 0x80 up as they are.
std::string shown(const std::string &bytes, Escapes e)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        size_t n = e == Escapes::Dos ? 1 : std::max<size_t>(1, utf8_char(bytes, i));
        unsigned char c = bytes[i], next = n > 1 ? bytes[i + 1] : 0;
        bool escape = c < 0x20 || c == 0x7F;
        if (e != Escapes::Dos) {
            // C2 80 to C2 9F encode the control characters U+0080 to U+009F.
            escape |= n == 2 && c == 0xC2 && next < 0xA0;
            escape |= bytes.compare(i, n, "\xef\xbb\xbf") == 0;
            // A lone byte in this range is not part of a well-formed character; it is escaped
            // under Escapes::Utf8 alone.
            escape |= e == Escapes::Utf8 && n == 1 && c >= 0x80 && c < 0xA0;
        }
        for (size_t k = i; k < i + n; k++) {
            unsigned char b = bytes[k];
            out += escape ? std::string("\\x") + hex[b >> 4] + hex[b & 15] : std::string(1, b);
        }
        i += n;
    }
    return out;
}

// Neither s.why nor s.host is used here; the caller turns them into words. Both pieces pass
// through shown() before the line end is added, so a newline inside a name cannot split the line.
std::string said_line(const Said &s, const std::string &words, Escapes e)
{
    static const std::string landscape = "landscape file D:\\DISK\\VELDOR\\landscp1.dat";
    std::string lead;
    switch (s.about) {
    case About::Text: lead = s.name; break;
    case About::OpenLandscape: lead = "cannot open " + landscape; break;
    case About::WriteLandscape: lead = "cannot write " + landscape; break;
    case About::OpenSprite: lead = "cannot open sprite file " + s.name; break;
    case About::ReadSprite: lead = "cannot read sprite file " + s.name; break;
    case About::TooLong: lead = "name longer than 26 characters, not opened: " + s.name; break;
    case About::ReadInput: lead = "cannot read standard input"; break;
    }
    return "spritepack: " + shown(lead, e) + (words.empty() ? "" : ": " + shown(words, e)) + "\n";
}

// The lines of text, each with its line end.
static std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last line without a newline is kept without one, so a missing final line end shows up
        // as a difference.
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

void expect_lines(const std::string &got, const std::string &want)
{
    if (got == want)
        return;
    std::vector<std::string> g = lines_of(got), w = lines_of(want);
    size_t i = 0;
    // If one text is the start of the other, i ends at the shorter count and that side prints
    // "(none)".
    while (i < g.size() && i < w.size() && g[i] == w[i])
        i++;
    ADD_FAILURE() << "standard error has " << g.size() << " lines, not " << w.size()
                  << "; they first differ at line " << i + 1
                  << ":\n  got:  " << (i < g.size() ? g[i].substr(0, 1000) : "(none)")
                  << "\n  want: " << (i < w.size() ? w[i].substr(0, 1000) : "(none)");
}

// The entry of VELDOR that is the landscape file.
static bool is_landscape(const Case &c, const std::string &name)
{
    return c.landscape_as ? name == c.landscape_as : strcasecmp(name.c_str(), "landscp1.dat") == 0;
}

std::string with_command(std::string text, const std::string &command)
{
    const std::string mark = COMMAND;
    // The search resumes after the inserted command, so a command that itself contained the mark
    // would not be expanded again without end.
    for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += command.size())
        text.replace(at, mark.size(), command);
    return text;
}

// A null err or out leaves that stream unchecked. The ASSERT lines return from this function at
// once, so after such a failure the modes and the sprite files are not compared.
void check_outcome(const Case &c, const std::string &dir, int status, const std::string *err,
                   const std::string *out, const Say &say, const std::string &command)
{
    EXPECT_EQ(status, c.status);
    if (out && c.output) {
        std::string want = with_command(c.output, command);
        EXPECT_EQ(out->compare(0, want.size(), want), 0) << "standard output:\n" << *out;
    } else if (out) {
        EXPECT_EQ(*out, "") << "nothing goes to standard output";
    }
    if (err) {
        // What goes to a closed standard error, or to one nobody reads, is lost.
        std::string want;
        if (!(c.setup & (CLOSED_ERR | STDERR_GONE)))
            for (Said s : c.said) {
                // s is a copy, so the shared table keeps its mark for the next runner.
                s.name = with_command(s.name, command);
                want += say(s);
            }
        expect_lines(*err, want);
    }

    std::string veldor = dir + "/D/DISK/VELDOR";
    std::vector<std::string> there, others;
    // Under NO_VELDOR the parent is listed instead, so a VELDOR folder made by the run is itself
    // caught as an entry that was not laid out.
    for (const std::string &name : entries(c.setup & NO_VELDOR ? dir + "/D/DISK" : veldor))
        (is_landscape(c, name) ? there : others).push_back(name);
    for (const std::string &name : others) {
        bool laid_out = false;
        for (const SpriteFile &f : c.files)
            laid_out |= f.name == "D/DISK/VELDOR/" + name;
        EXPECT_TRUE(laid_out) << name << " was made in " << veldor;
    }
    if (c.landscape == Landscape::Absent) {
        // The message is evaluated on failure alone, when there is a first element to show.
        EXPECT_TRUE(there.empty()) << there.front();
    } else {
        ASSERT_EQ(there.size(), 1u) << "one landscape file in " << veldor;
        std::string path = veldor + "/" + there[0];
        struct stat st;
        // lstat() does not follow a link, so a link to a correct file still fails the Records
        // check.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        std::string want = expected_landscape(c);
        switch (c.landscape) {
        case Landscape::Records:
            ASSERT_TRUE(S_ISREG(st.st_mode));
            expect_same(read_file(path), want);
            break;
        case Landscape::Prefix: {
            std::string got = read_file(path);
            EXPECT_GT(got.size(), 0u);
            EXPECT_LT(got.size(), want.size());
            // With a limit of 16,384 bytes, 16,000 (40 records) passes while 16,384 does not.
            EXPECT_EQ(got.size() % 400, 0u) << "the file ends inside a record";
            expect_same(got, want.substr(0, got.size()));
            break;
        }
        case Landscape::Folder:
            ASSERT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_TRUE(entries(path).empty());
            break;
        case Landscape::Link: EXPECT_TRUE(S_ISLNK(st.st_mode)) << "replaced by a file"; break;
        case Landscape::Input: EXPECT_EQ(read_file(path), c.input) << "the names were lost"; break;
        case Landscape::Absent: break;
        }
    }

    // The modes a case gave stay as they were; then its files are read
    // back, which the owner may not do under those modes.
    for (const SpriteFile &f : c.files) {
        struct stat st;
        if (f.mode >= 0 && lstat((dir + "/" + f.name).c_str(), &st) == 0) {
            // The mask drops the file type bits, which st_mode holds as well.
            EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(f.mode)) << f.name << "'s mode";
        }
    }
    open_up(dir);
    for (const SpriteFile &f : c.files) {
        std::string name = fs::path(f.name).filename().string();
        // rfind() with position 0 tests whether the name starts with the folder. A landscape file
        // laid out beforehand is left out here, since the run may rightly change it.
        bool landscape = f.name.rfind("D/DISK/VELDOR/", 0) == 0 && is_landscape(c, name);
        // Opening a FIFO that has no writer would block the suite, so just plain files are read
        // back.
        if (f.kind == Kind::File && f.name.back() != '/' && !landscape) {
            EXPECT_EQ(read_file(dir + "/" + f.name), sprite_bytes(f)) << f.name << " changed";
        }
    }
}

std::string lf_lines(const std::string &text)
{
    std::string lines;
    for (size_t i = 0; i < text.size(); i++) {
        if (text.compare(i, 2, "\r\n") == 0) {
            lines += '\n';
            // Together with the loop's own step this passes over both CR and LF.
            i++;
            continue;
        }
        if (text[i] == '\r' || text[i] == '\n')
            ADD_FAILURE() << "a line end other than CR LF at byte " << i << " of\n" << text;
        lines += text[i];
    }
    return lines;
}

// The index keeps names distinct when two titles turn into the same text: title "a b" at index 3
// gives "3_a_b". GoogleTest accepts just letters, digits and underscores in the name of a
// parameterised test.
std::string test_name(const char *title, size_t index)
{
    std::string name = std::to_string(index) + "_";
    for (const char *p = title; *p; p++)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}
