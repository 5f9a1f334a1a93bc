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

namespace fs = std::filesystem;

ScopedTempDir::ScopedTempDir()
{
    std::string t = (fs::temp_directory_path() / "spritepack-XXXXXX").string();
    if (!mkdtemp(t.data()))
        throw std::runtime_error("mkdtemp failed");
    path = t;
}

ScopedTempDir::~ScopedTempDir()
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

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
    fs::create_directories(dir + (c.flags & NO_VELDOR ? "/D/DISK" : "/D/DISK/VELDOR"));
    for (const SpriteFile &f : c.files) {
        fs::path p = dir + "/" + f.name;
        if (f.name.back() == '/') {
            fs::create_directories(p);
            continue;
        }
        fs::create_directories(p.parent_path());
        write_file(p.string(), sprite_bytes(f));
    }
    if (c.flags & STDIN_LANDSCAPE)
        write_file(landscape_path(dir), c.input);
    if (c.prepare)
        c.prepare(dir);
}

std::string landscape_path(const std::string &dir) { return dir + "/D/DISK/VELDOR/landscp1.dat"; }

static const SpriteFile &file_named(const Case &c, const std::string &name)
{
    for (const SpriteFile &f : c.files)
        if (f.name == name)
            return f;
    throw std::logic_error("no sprite file " + name + " in case " + c.title);
}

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
            std::string name = part.substr(0, colon);
            if (name != "zeros") {
                std::string bytes = sprite_bytes(file_named(c, name));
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
    auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (diff.first != got.end() && diff.second != want.end()) {
        size_t at = diff.first - got.begin();
        ADD_FAILURE() << "landscape file differs first at byte " << at % 400 << " of record "
                      << at / 400;
    }
}

// Every diagnostic is one whole line of its own.
static void expect_lines(const std::string &err)
{
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        ASSERT_NE(end, std::string::npos)
            << "a diagnostic without its line end: " << err.substr(at);
        EXPECT_EQ(err.compare(at, 12, "spritepack: "), 0) << err.substr(at, end - at);
        at = end + 1;
    }
}

std::vector<std::string> arguments(const Case &c)
{
    std::vector<std::string> words;
    std::istringstream line(c.args ? c.args : "");
    for (std::string word; line >> word;)
        words.push_back(word);
    return words;
}

void check_outcome(const Case &c, const std::string &dir, int status, const std::string *err,
                   const std::string *out)
{
    EXPECT_EQ(status, c.status);
    if (out && c.output) {
        EXPECT_EQ(out->compare(0, strlen(c.output), c.output), 0) << "standard output:\n" << *out;
    } else if (out) {
        EXPECT_EQ(*out, "") << "nothing goes to standard output";
    }
    if (err) {
        expect_lines(*err);
        std::string start = err->substr(0, 2000);
        if (c.diagnostic) {
            EXPECT_NE(err->find(c.diagnostic), std::string::npos) << start;
        } else {
            EXPECT_TRUE(err->empty()) << "standard error begins:\n" << start;
        }
        if (c.never_said) {
            EXPECT_EQ(err->find(c.never_said), std::string::npos) << start;
        }
    }

    std::string veldor = dir + "/D/DISK/VELDOR";
    std::vector<std::string> there = entries(c.flags & NO_VELDOR ? dir + "/D/DISK" : veldor);
    if (c.landscape == Landscape::Absent) {
        EXPECT_TRUE(there.empty()) << there.front();
    } else {
        ASSERT_EQ(there.size(), 1u) << "one landscape file, and nothing else, in " << veldor;
        EXPECT_TRUE(strcasecmp(there[0].c_str(), "landscp1.dat") == 0) << there[0];
        std::string path = veldor + "/" + there[0];
        struct stat st;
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

    for (const SpriteFile &f : c.files) {
        if (f.name.back() != '/') {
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
            i++;
            continue;
        }
        if (text[i] == '\r' || text[i] == '\n')
            ADD_FAILURE() << "a line end other than CR LF at byte " << i << " of\n" << text;
        lines += text[i];
    }
    return lines;
}

std::string test_name(const char *title, size_t index)
{
    std::string name = std::to_string(index) + "_";
    for (const char *p = title; *p; p++)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}
