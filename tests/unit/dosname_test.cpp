// DOS names read as DOS reads them, without a file system.
#include "dosname.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A parsed name in words: "D:" for its drive, "\" for a start at the root,
// each part (with "=" and its 8.3 form when it has one), and "/" when the
// name names a folder; or the error, and for the last part's errors the
// folders that must be there for it to hold.
std::string shown(const char *name)
{
    // n is read only once the two errors have returned. A device or a wildcard goes on to print
    // it, so parse_dos_name has to fill it for those results as well.
    DosName n;
    std::string s;
    switch (parse_dos_name(name, &n)) {
    case DOS_PATH_NOT_FOUND: return "PATH NOT FOUND";
    case DOS_FILE_NOT_FOUND: return "FILE NOT FOUND";
    // For a device or a wildcard the table expects the last part to be left out of n.parts and
    // n.folder to be set: "sub\nul.txt" prints as "DEVICE in sub /", and a bare "CON", with no
    // parts at all, as "DEVICE in /".
    case DOS_IS_DEVICE: s = "DEVICE in "; break;
    case DOS_WILDCARD: s = "WILDCARD in "; break;
    }
    // A drive of 0 means the name gave none. The letter is expected in upper case whatever the
    // name used, so "a:X" prints as "A: X".
    if (n.drive)
        s += std::string(1, n.drive) + ": ";
    if (n.rooted)
        s += "\\ ";
    // The parts are what remains once the dots are worked out: "D:\SUB\..\A.SPR" leaves the one
    // part A.SPR, while a dot-dot that climbs above a relative start stays as a part of its own,
    // printed "..".
    for (unsigned i = 0; i < n.count; i++) {
        const DosPart &p = n.parts[i];
        s += std::string(p.name, p.len);
        // short_len is 0 both for a name that fits 8.3 already and for one of two dots, which has
        // no such form. "ABC.SPRITE" has one and prints as "ABC.SPRITE=ABC.SPR".
        if (p.short_len)
            s += "=" + std::string(p.short_name, p.short_len);
        // This flag is not in the text, so it is checked here for every row that gets this far. A
        // part with another after it must be a folder, and the last one is a folder just when the
        // whole name is: false for "A.SPR", true for "x.spr\".
        EXPECT_EQ(p.folder, i + 1 < n.count || n.folder) << name;
        s += " ";
    }
    if (n.folder)
        s += "/";
    // Drive, root and parts each add a space after themselves, so a name that does not end in "/"
    // has one left over, which the table's texts leave out.
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A row of the table. shown is the text expected from the function of that name, in its notation,
// and title tells the row apart in gtest's output.
struct NameCase {
    const char *title;
    const char *name;
    const char *shown;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of NameCase.
// Without it a failing row would be printed as the raw bytes of its three pointers.
void PrintTo(const NameCase &c, std::ostream *os) { *os << '"' << c.title << '"'; }

// Rows go through parse_dos_name alone, so no file named here has to exist. To work one out,
// resolve the dots from left to right: in "a\b\c\...\x" three dots climb two folders, which drops
// c and b and leaves "a x". The checks of a part hold even if a later dot-dot drops it, except
// that a wildcard dropped that way does no harm. In a new row, note that a hex escape in C takes
// in every hex digit after it: "\x01Y" is two bytes, but "\x01A" would be one.
const NameCase name_cases[] = {
    {"a plain name", "A.SPR", "A.SPR"},
    {"the landscape file", "d:\\DISK\\VELDOR\\landscp1.dat", "D: \\ DISK VELDOR landscp1.dat"},
    {"forward slashes and doubled separators", "D://a\\\\b/c", "D: \\ a b c"},
    {"a drive without a root", "D:A\\X.SPR", "D: A X.SPR"},
    {"the first drive, in lower case", "a:X", "A: X"},
    {"the last drive", "z:\\A.SPR", "Z: \\ A.SPR"},
    {"no drive before A:, whose colon is refused", "@:X", "PATH NOT FOUND"},
    {"no drive after Z:", "[:X", "PATH NOT FOUND"},
    {"a drive alone is a folder", "D:", "D: /"},
    {"a drive's root", "D:\\", "D: \\ /"},
    {"the root alone", "\\", "\\ /"},
    {"the current folder", ".", "/"},
    {"dot-dot takes back a part", "D:\\SUB\\..\\A.SPR", "D: \\ A.SPR"},
    {"dot-dot stops at a drive's root", "D:\\..\\..\\A", "D: \\ A"},
    {"dot-dot stops at the root", "\\tmp\\..\\..\\x", "\\ x"},
    {"dot-dot climbs above a relative name's start", "..\\..\\a", ".. .. a"},
    {"dot-dot takes back, then climbs", "a\\..\\..\\b", ".. b"},
    {"a dot is nothing", "SUB\\.\\X.SPR", "SUB X.SPR"},
    {"three dots climb two folders", "a\\b\\c\\...\\x", "a x"},
    {"four dots climb three, not above the root", "D:\\SUB\\....\\A.SPR", "D: \\ A.SPR"},
    {"three dots above a relative start", "...\\x", ".. .. x"},
    {"an empty extension loses its dot", "GRASS.", "GRASS"},
    {"a folder's empty extension too", "sub\\ROCK.\\x.spr", "sub ROCK x.spr"},
    {"a separator after a file makes a folder of it", "x.spr\\", "x.spr /"},
    {"a dot after a file makes a folder of it", "x.spr\\.", "x.spr /"},
    {"dot-dot at the end names a folder", "a\\b\\..", "a /"},
    {"bytes from 0x80 up are name bytes", "\xe9t\xe9.spr", "\xe9t\xe9.spr"},
    {"a plus sign is a name byte", "D:\\A+B", "D: \\ A+B"},
    {"a leading dot is a long name", ".ABC", ".ABC"},

    // Parts that end in a dot, which Windows would drop.
    {"a dot after the extension", "a.spr.", "FILE NOT FOUND"},
    {"two dots after the extension", "a.spr..", "FILE NOT FOUND"},
    {"dots after a name", "ab...", "FILE NOT FOUND"},
    {"a folder that ends in dots", "sub..\\x.spr", "PATH NOT FOUND"},
    {"checked even where dot-dot takes it back", "A..\\..\\X.SPR", "PATH NOT FOUND"},

    // Parts of two dots or more, which DOS never finds.
    {"dot-dot takes back no part that starts with two dots", "D:\\..jp\\..\\A.SPR",
     "PATH NOT FOUND"},
    {"nor one that starts with three", "D:\\...jp\\..\\A.SPR", "PATH NOT FOUND"},
    {"nor one of two dots inside it", "D:\\SUB\\A.B.C\\..\\B.SPR", "PATH NOT FOUND"},
    {"nor one in a relative name", "..X\\..\\D\\A.SPR", "PATH NOT FOUND"},
    {"three dots take it back too", "D:\\SUB\\..X\\...\\A.SPR", "PATH NOT FOUND"},
    {"one leading dot is taken back", "D:\\.jp\\..\\A.SPR", "D: \\ A.SPR"},
    {"a long part is taken back", "D:\\SUBDIRECTORY\\..\\A.SPR", "D: \\ A.SPR"},
    {"two leading dots are a long name where nothing takes them back", "D:\\..jp", "D: \\ ..jp"},
    {"so are two dots in a folder", "A.B.C\\X", "A.B.C X"},

    // Bytes DOS refuses, in every part.
    {"a colon after the drive", "D:\\X:\\..\\A.SPR", "PATH NOT FOUND"},
    {"an equals sign that dot-dot takes back", "D:\\X=Y\\..\\A.SPR", "PATH NOT FOUND"},
    {"an equals sign in the last part", "D:\\X=.SPR", "PATH NOT FOUND"},
    {"a control byte", "D:\\X\x01Y\\..\\A.SPR", "PATH NOT FOUND"},
    {"DEL", "a\x7f.spr", "PATH NOT FOUND"},
    {"past the 8.3 cut of an extension", "D:\\A.SPR=", "PATH NOT FOUND"},
    {"past the 8.3 cut of a name", "D:\\ABCDEFGH[.SPR", "PATH NOT FOUND"},
    {"past the cut of a folder that dot-dot takes back", "ABCDEFGHIJ|\\..\\A.SPR",
     "PATH NOT FOUND"},
    {"a control byte past the cut", "A.SPR\x01", "PATH NOT FOUND"},

    // Wildcards match nothing, where a part remains.
    {"a wildcard that dot-dot takes back", "D:\\X*Y\\..\\A.SPR", "D: \\ A.SPR"},
    {"a wildcard in a folder", "X*Y\\A.SPR", "PATH NOT FOUND"},
    {"a star in the file", "A*.SPR", "WILDCARD in /"},
    {"a question mark in the file", "longfoldername\\A?.SPR", "WILDCARD in longfoldername=longfold /"},
    // The cut comes first; a wildcard that it drops leaves only the 8.3 form.
    {"a wildcard past the cut of an extension", "D:\\A.SPR?", "D: \\ A.SPR"},
    {"a star past the cut of an extension", "A.SPR*", "A.SPR"},
    {"a wildcard past the cut of a name", "ABCDEFGH?.SPR", "ABCDEFGH.SPR"},
    {"a wildcard past the cut of a folder", "D:\\ABCDEFGH*\\C.SPR", "D: \\ ABCDEFGH C.SPR"},
    {"a wildcard that the cut keeps", "A.SP?X", "WILDCARD in /"},
    {"a wildcard in a name of two dots, which has no cut", "A.B?.C", "WILDCARD in /"},
    {"a device once the cut drops the wildcard", "NUL.SPR?", "DEVICE in /"},

    // Devices.
    {"the console", "CON", "DEVICE in /"},
    {"a device with an extension", "con.spr", "DEVICE in /"},
    {"a device in a folder", "sub\\nul.txt", "DEVICE in sub /"},
    {"a device on a drive", "D:\\DISK\\PRN", "DEVICE in D: \\ DISK /"},
    {"a serial port", "..\\com9.spr", "DEVICE in .. /"},
    {"a device with an empty extension", "LPT1.", "DEVICE in /"},
    {"a device followed by dots names nothing", "NUL..", "FILE NOT FOUND"},
    {"an extension followed by a dot names nothing", "COM1.SPR.", "FILE NOT FOUND"},
    {"COM10 is no device", "COM10", "COM10"},
    {"LPT0 is no device", "LPT0", "LPT0"},
    {"CONX is no device", "CONX", "CONX"},
    {"a device as a folder", "CON\\X.SPR", "PATH NOT FOUND"},
    {"a device after a refused folder", "X=Y\\..\\NUL", "PATH NOT FOUND"},
    {"a device after a wildcard folder", "X*\\NUL", "PATH NOT FOUND"},

    // 8.3.
    {"a long name is cut", "LONGFILENAME.SPR", "LONGFILENAME.SPR=LONGFILE.SPR"},
    {"a long extension is cut", "ABC.SPRITE", "ABC.SPRITE=ABC.SPR"},
    {"a long name without an extension", "ABCDEFGHIJ", "ABCDEFGHIJ=ABCDEFGH"},
    {"a folder is cut too", "ABCDEFGHIJ.KLMN\\X", "ABCDEFGHIJ.KLMN=ABCDEFGH.KLM X"},
    {"an 8.3 name is as it is", "ABCDEFGH.KLM", "ABCDEFGH.KLM"},
    {"a name of two dots has no 8.3 form", "a.b.cdefghijklm", "a.b.cdefghijklm"},
};

// The fixture holds no state; it only carries the row to the test.
class DosNames : public testing::TestWithParam<NameCase> {};

TEST_P(DosNames, ReadAsDosReadsThem)
{
    // One side is a std::string, so this compares the texts and not the pointers. The name is
    // added to the message because the title alone does not show its bytes.
    EXPECT_EQ(shown(GetParam().name), GetParam().shown) << GetParam().name;
}

// gtest wants names of letters, digits and underscores, no two alike, while the titles are free
// text. That is why the title goes through test_name together with the row's index.
INSTANTIATE_TEST_SUITE_P(Table, DosNames, testing::ValuesIn(name_cases),
                         [](const testing::TestParamInfo<NameCase> &i) {
                             return test_name(i.param.title, i.index);
                         });

TEST(DosNamesAtTheLimit, MorePartsThanAreKeptIsNoPath)
{
    // DOS_NAME_PARTS folders and then "b" make one part too many, and the name has to be refused
    // as a whole, not cut short.
    std::string name;
    for (int i = 0; i < DOS_NAME_PARTS; i++)
        name += "a\\";
    EXPECT_EQ(shown((name + "b").c_str()), "PATH NOT FOUND");
    // Dot-dots above a relative start are kept as parts, so they count against the limit too. Here
    // there are DOS_NAME_PARTS + 1 of them before "b".
    std::string ups;
    for (int i = 0; i <= DOS_NAME_PARTS; i++)
        ups += "..\\";
    EXPECT_EQ(shown((ups + "b").c_str()), "PATH NOT FOUND");
    name.resize(name.size() - 2);
    EXPECT_NE(shown(name.c_str()), "PATH NOT FOUND") << "as many as are kept";
}

} // namespace
