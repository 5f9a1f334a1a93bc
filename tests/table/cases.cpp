#include "cases.h"

#include "fixture.h"

#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string veldor = "/D/DISK/VELDOR";

// The files most cases use: whole records, and a stop name.
SpriteFile a{"a.spr"}, b{"b.spr"}, c{"c.spr"}, s0{"s0.spr"};

const std::string long_word(1 << 20, 'x');

std::string repeated(const std::string &name, int times)
{
    std::string names;
    for (int i = 0; i < times; i++)
        names += name + "\n";
    return names;
}

// Arbitrary bytes, in words that are no stop name and no path, between runs
// of separators: every name fails to open, and the run goes on.  Carriage
// returns vanish, so they never stand first in a word or a run.
std::string random_names(int words)
{
    std::mt19937 random(1234);
    const std::string separators("  \t\n\r\v\f\0", 8);
    const std::string banned = separators + "\x1a"
                                            "0/\\:";
    std::string text;
    for (int w = 0; w < words; w++) {
        for (int n = 1 + random() % 3, i = 0; i < n; i++) {
            char sep;
            do
                sep = separators[random() % separators.size()];
            while (sep == '\r' && i == 0);
            text += sep;
        }
        for (int n = 1 + random() % 40, i = 0; i < n; i++) {
            char ch;
            do
                ch = static_cast<char>(random());
            while (banned.find(ch) != std::string::npos && !(ch == '\r' && i > 0));
            text += ch;
        }
    }
    return text + " z0";
}

// A landscape file from an earlier run, which a run that packs nothing
// must leave as it is.
void three_old_records(const std::string &dir)
{
    std::string record = read_file(dir + "/a.spr");
    write_file(dir + veldor + "/landscp1.dat", record + record + record);
}

const char usage_start[] = "Usage: spritepack < NAMES\nPacks sprite files into the landscape file "
                           "D:\\DISK\\VELDOR\\landscp1.dat.\n";

// ASCII text as UTF-16 with its byte-order mark, as Notepad saves it.
std::string utf16(const std::string &text, bool big_endian)
{
    std::string out = big_endian ? "\xfe\xff" : "\xff\xfe";
    for (char ch : text)
        out += big_endian ? std::string(1, '\0') + ch : std::string(1, ch) + '\0';
    return out;
}

} // namespace

std::string names_by_turns(int n, const std::string &sep)
{
    std::string names;
    for (int i = 0; i < n; i++)
        names += (i % 2 ? "a.spr" : "b.spr") + sep;
    return names;
}

std::vector<std::string> records_by_turns(int n)
{
    std::vector<std::string> r;
    for (int i = 0; i < n; i++)
        r.push_back(i % 2 ? "a.spr" : "b.spr");
    return r;
}

const std::vector<Case> &all_cases()
{
    static const std::vector<Case> table = {
        // The word rules.
        {"blanks, tabs and empty lines separate names",
         " \t a.spr\tb.spr\n\n\n  c.spr \n\n s0.spr\n",
         {a, b, c, s0},
         {"a.spr", "b.spr", "c.spr", "s0.spr"}},
        {"one name to a line reads the same",
         "a.spr\nb.spr\nc.spr\ns0.spr\n",
         {a, b, c, s0},
         {"a.spr", "b.spr", "c.spr", "s0.spr"}},
        {"CR LF line ends read as LF",
         "a.spr\r\nb.spr\r\n\r\ns0.spr\r\n",
         {a, b, s0},
         {"a.spr", "b.spr", "s0.spr"}},
        {"a carriage return inside a word vanishes",
         "a.\rspr s\r0.spr",
         {a, s0},
         {"a.spr", "s0.spr"}},
        {"vertical tab and form feed separate",
         "a.spr\vb.spr\fs0.spr",
         {a, b, s0},
         {"a.spr", "b.spr", "s0.spr"}},
        {"a zero byte separates",
         std::string("a.spr\0b.spr\0s0.spr", 18),
         {a, b, s0},
         {"a.spr", "b.spr", "s0.spr"}},
        {"a word of 26 characters is used whole",
         "SPRITES1\\SUBDIR01\\ABCD.SPR 00",
         {{"SPRITES1/SUBDIR01/ABCD.SPR"}, {"00"}},
         {"SPRITES1/SUBDIR01/ABCD.SPR", "00"}},
        {"a longer word gets a record but is not opened",
         "a.spr SPRITES1\\SUBDIR01\\ABCD.SPRX s0.spr",
         {a, {"SPRITES1/SUBDIR01/ABCD.SPR"}, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         "name longer than 26 characters"},
        {"a long word meets the stop rule by its second character",
         "a.spr x0xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx b.spr",
         {a, b},
         {"a.spr", "a.spr"},
         255,
         "name longer than 26 characters"},
        {"a word of 1 MiB is one name",
         "a.spr " + long_word + " s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         "name longer than 26 characters"},
        {"bytes from 0x80 up are word characters",
         "\xe9t\xe9.spr s0.spr",
         {{"\xe9t\xe9.spr"}, s0},
         {"\xe9t\xe9.spr", "s0.spr"},
         0,
         nullptr,
         NEEDS_BYTE_NAMES},

        // The stop rule.
        {"the stop name is copied, nothing after it is read",
         "a.spr s0.spr b.spr missing",
         {a, b, s0},
         {"a.spr", "s0.spr"}},
        {"00 and 10 end the run", "a.spr 10 b.spr", {a, b, {"10"}}, {"a.spr", "10"}},
        {"the digit 0 alone and a letter O do not stop",
         "0 a.spr AO 00",
         {{"0"}, a, {"AO"}, {"00"}},
         {"0", "a.spr", "AO", "00"}},
        {"a stop name without a line end ends the run",
         "a.spr s0.spr",
         {a, s0},
         {"a.spr", "s0.spr"}},
        {"a stop name that names no file still ends the run",
         "a.spr 00\nb.spr\n",
         {a, b},
         {"a.spr", "a.spr"},
         255,
         "cannot open sprite file 00"},

        // The end of the input before a stop name.
        {"empty input gives an empty landscape file",
         "",
         {a},
         {},
         255,
         "input ended before the stop name"},
        {"white space alone is no name",
         " \r\n\t\n",
         {a},
         {},
         255,
         "input ended before the stop name"},
        {"a last name without a line end is read whole",
         "a.spr b.spr",
         {a, b},
         {"a.spr", "b.spr"},
         255,
         "input ended before the stop name"},
        {"nothing behind a Ctrl-Z is read",
         "a.spr\x1a s0.spr",
         {a, s0},
         {"a.spr"},
         255,
         "input ended before the stop name"},
        {"a Ctrl-Z ends the word it cuts",
         "a.spr b.s\x1apr s0.spr",
         {a, {"b.s"}, s0},
         {"a.spr", "b.s"},
         255,
         "input ended before the stop name"},
        {"a read error on standard input ends the input",
         "",
         {a},
         {},
         255,
         "spritepack: cannot read standard input: Is a directory\n",
         NEEDS_FOLDER_STDIN | STDIN_DIR},

        // The command line: an argument opens and reads nothing.
        {"--help shows the usage and touches nothing",
         "a.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "a.spr"},
         0,
         nullptr,
         0,
         Landscape::Records,
         three_old_records,
         0,
         nullptr,
         nullptr,
         "--help",
         usage_start},
        {"-h shows the usage",
         "a.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "a.spr"},
         0,
         nullptr,
         0,
         Landscape::Records,
         three_old_records,
         0,
         nullptr,
         nullptr,
         "-h",
         usage_start},
        {"/? shows the usage, as DOS users ask for it",
         "a.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "a.spr"},
         0,
         nullptr,
         0,
         Landscape::Records,
         three_old_records,
         0,
         nullptr,
         nullptr,
         "/?",
         usage_start},
        {"--version shows the version",
         "a.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "a.spr"},
         0,
         nullptr,
         0,
         Landscape::Records,
         three_old_records,
         0,
         nullptr,
         nullptr,
         "--version",
         "spritepack " SPRITEPACK_VERSION "\n"},
        {"/v shows the version, in any case",
         "a.spr s0.spr",
         {a, s0},
         {},
         0,
         nullptr,
         NO_VELDOR,
         Landscape::Absent,
         nullptr,
         0,
         nullptr,
         nullptr,
         "/v",
         "spritepack " SPRITEPACK_VERSION "\n"},
        {"a file name as an argument is refused, and nothing is touched",
         "a.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "a.spr"},
         255,
         "spritepack: takes no arguments; the names come on standard input, e.g. spritepack < "
         "names.txt\n",
         0,
         Landscape::Records,
         three_old_records,
         0,
         nullptr,
         nullptr,
         "names.txt"},
        {"an option among other arguments is refused too",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         "spritepack: takes no arguments; the names come on standard input, e.g. spritepack < "
         "names.txt\n",
         NO_VELDOR,
         Landscape::Absent,
         nullptr,
         0,
         nullptr,
         nullptr,
         "s0.spr --help - D:\\DISK\\VELDOR\\landscp1.dat"},

        // What editors put in a names list.
        {"a UTF-8 byte-order mark at the start is skipped",
         "\xef\xbb\xbf"
         "a.spr s0.spr",
         {a, s0},
         {"a.spr", "s0.spr"}},
        {"UTF-16 text is refused, and no name of it is read",
         utf16("a.spr s0.spr\n", false),
         {a, s0},
         {},
         255,
         "spritepack: standard input is UTF-16 text; save the names list as plain text\n",
         0,
         Landscape::Records,
         nullptr,
         0,
         "input ended"},
        {"big-endian UTF-16 text is refused too",
         utf16("a.spr s0.spr\n", true),
         {a, s0},
         {},
         255,
         "spritepack: standard input is UTF-16 text; save the names list as plain text\n"},
        {"a byte-order mark later on is part of a name, and is shown",
         "a.spr \xef\xbb\xbf"
         "b.spr s0.spr",
         {a, b, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         "cannot open sprite file ",
         0,
         Landscape::Records,
         nullptr,
         0,
         nullptr,
         "cannot open sprite file \\xef\\xbb\\xbf"
         "b.spr: ",
         nullptr,
         nullptr,
         "cannot open sprite file \\xef\\xbb\\xbf"
         "b.spr: "},
        {"C1 controls in a name are shown escaped, other UTF-8 as it is",
         "a.spr x\xc2\x9b"
         "2J\x9b\xe2\x82\xac.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         "cannot open sprite file x",
         0,
         Landscape::Records,
         nullptr,
         0,
         nullptr,
         "cannot open sprite file x\\xc2\\x9b"
         "2J\\x9b\xe2\x82\xac.spr: ",
         nullptr,
         nullptr,
         // Single bytes from 0x80 up are letters of the OEM code page.
         "cannot open sprite file x\\xc2\\x9b"
         "2J\x9b\xe2\x82\xac.spr: "},

        // Records.
        {"a file of 1,000 bytes gives its first 400",
         "big.spr s0.spr",
         {{"big.spr", 1000}, s0},
         {"big.spr", "s0.spr"}},
        {"a short first file is completed with zeros",
         "b150.spr s0.spr",
         {{"b150.spr", 150}, s0},
         {"b150.spr:150 zeros", "s0.spr"}},
        {"a short file is completed from the previous record",
         "a.spr b150.spr s0.spr",
         {a, {"b150.spr", 150}, s0},
         {"a.spr", "b150.spr:150 a.spr", "s0.spr"}},
        {"400, 100 and 300 bytes",
         "a.spr c100.spr d300.spr s0.spr",
         {a, {"c100.spr", 100}, {"d300.spr", 300}, s0},
         {"a.spr", "c100.spr:100 a.spr", "d300.spr:300 a.spr", "s0.spr"}},
        {"an empty first file gives zeros, a later one repeats",
         "e.spr a.spr e.spr 00",
         {{"e.spr", 0}, a, {"00", 120}},
         {"zeros", "a.spr", "a.spr", "00:120 a.spr"}},
        {"the same file twice gives two equal records",
         "a.spr a.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"}},
        {"bytes 10, 13 and 26 are carried unchanged",
         "t.spr s0.spr",
         {{"t.spr", 400, std::string("\n\r\x1a\r\n\n\0x", 8)}, s0},
         {"t.spr", "s0.spr"}},

        // File names.
        {"names match files ignoring case",
         "A.SPR B.spr S0.SPR",
         {a, {"b.SPR"}, s0},
         {"a.spr", "b.SPR", "s0.spr"}},
        {"folders, dot and dot-dot",
         "SUB\\.\\X.SPR sub\\..\\a.spr .\\sub\\x.spr s0.spr",
         {a, {"sub/x.spr"}, s0},
         {"sub/x.spr", "a.spr", "sub/x.spr", "s0.spr"}},
        {"drive D: paths, and dot-dot stops at the drive's folder",
         "D:\\SPR\\E.SPR D:\\..\\..\\SPR\\E.SPR d:spr\\e.spr 00",
         {{"D/SPR/E.SPR", 300}, {"00"}},
         {"D/SPR/E.SPR:300 zeros", "D/SPR/E.SPR:300 zeros", "D/SPR/E.SPR:300 zeros", "00"}},
        {"forward slashes separate too",
         "sub/x.spr s0.spr",
         {{"sub/x.spr"}, s0},
         {"sub/x.spr", "s0.spr"}},
        {"the exact spelling wins, else the smallest",
         "aB.spr AB.SPR ab.spr 00",
         {{"Ab.spr"}, {"aB.spr"}, {"00"}},
         {"aB.spr", "Ab.spr", "Ab.spr", "00"},
         0,
         nullptr,
         NEEDS_CASE_SENSITIVE_FS},
        {"a name longer than 8.3 is not cut",
         "longername.sprite s0.spr",
         {{"longername.sprite"}, {"longerna.spr"}, s0},
         {"longername.sprite", "s0.spr"},
         0,
         nullptr,
         NEEDS_LONG_NAMES},

        {"a file named with a separator after it is no folder",
         "a.spr x.spr\\ b.spr x.spr\\. s0.spr",
         {a, b, {"x.spr"}, s0},
         {"a.spr", "a.spr", "b.spr", "b.spr", "s0.spr"},
         255,
         "cannot open sprite file x.spr\\.: ",
         0,
         Landscape::Records,
         nullptr,
         0,
         nullptr,
         "cannot open sprite file x.spr\\: x.spr: Not a directory\n"},
        {"a file named with a slash after it is no folder",
         "a.spr x.spr/ s0.spr",
         {a, {"x.spr"}, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         "cannot open sprite file x.spr/: "},
        {"a part followed by a separator matches folders only",
         "DISK\\F.SPR DISK s0.spr",
         {{"Disk", 100}, {"disk/f.spr"}, s0},
         {"disk/f.spr", "Disk:100 disk/f.spr", "s0.spr"},
         0,
         nullptr,
         NEEDS_CASE_SENSITIVE_FS},
        {"a name with an empty extension loses its dot",
         "GRASS. sub\\ROCK.\\x.spr s0.spr",
         {{"grass"}, {"sub/rock/x.spr"}, s0},
         {"grass", "sub/rock/x.spr", "s0.spr"}},
        // Windows drops the dots at the end of a part; a.spr.. must not open a.spr.
        {"a name ending in dots after its extension names no file",
         "b.spr a.spr. a.spr.. ab... sub..\\x.spr s0.spr",
         {a, b, {"ab"}, {"sub/x.spr"}, s0},
         {"b.spr", "b.spr", "b.spr", "b.spr", "b.spr", "s0.spr"},
         255,
         "cannot open sprite file a.spr..: "},
        {"a drive or a folder named as a sprite file is no missing drive",
         "a.spr D:\\ D: D:\\DISK\\ \\ . sub\\ s0.spr",
         {a, {"sub/"}, s0},
         {"a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         "sprite file D:\\DISK\\: ",
         0,
         Landscape::Records,
         nullptr,
         0,
         "DOS_DRIVE"},
        {"a dangling link at the landscape path is named as one",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         "landscp1.dat: symbolic link to a missing file",
         NEEDS_SYMLINK,
         Landscape::Link,
         [](const std::string &dir) {
             symlink("nowhere", (dir + veldor + "/landscp1.dat").c_str());
         }},
        // Sprite files that cannot be read.
        {"a missing first file gives zeros",
         "nothere.spr a.spr s0.spr",
         {a, s0},
         {"zeros", "a.spr", "s0.spr"},
         255,
         "cannot open sprite file nothere.spr"},
        {"a missing file repeats the previous record",
         "a.spr nothere.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         "cannot open sprite file nothere.spr"},
        // Linux opens the folder and then fails to read it; DOS does not open it.
        {"a folder named as a sprite file gives no record of its own",
         "a.spr sub s0.spr",
         {a, {"sub/"}, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         "sprite file sub: "},
        {"a FIFO named as a sprite file does not hang the run",
         "a.spr fifo s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         0,
         nullptr,
         NEEDS_FIFO,
         Landscape::Records,
         [](const std::string &dir) { mkfifo((dir + "/fifo").c_str(), 0644); }},
        {"the landscape file named as a sprite file",
         "D:\\DISK\\VELDOR\\LANDSCP1.DAT a.spr 00",
         {a},
         {"zeros", "a.spr", "a.spr"},
         255,
         "cannot open sprite file 00"},

        // DOS devices.
        {"the console named as a sprite file is refused, not read",
         "a.spr CON s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         "cannot open sprite file CON"},
        {"NUL, PRN and LPT1 are refused, not read as zeros",
         "a.spr nul PRN LPT1 s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         "cannot open sprite file LPT1"},
        {"a device name under a folder or with an extension is a device too",
         "a.spr AUX sub\\COM1 nul.spr D:\\DISK\\PRN s0.spr",
         {a, {"sub/"}, s0},
         {"a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         "cannot open sprite file D:\\DISK\\PRN"},

        // Names that every target reads as DOS does.
        {"device names are devices, whatever files the host holds",
         "a.spr CON con.spr nul sub\\nul.txt COM1 lpt1.spr LPT1. D:\\DISK\\PRN AUX.TXT s0.spr",
         {a, s0, {"con.spr"}, {"nul"}, {"sub/nul.txt"}, {"COM1"}, {"lpt1.spr"}, {"D/DISK/PRN"},
          {"AUX.TXT"}},
         {"a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr",
          "s0.spr"},
         255,
         "cannot open sprite file lpt1.spr: is a device\n"},
        {"the serial and printer ports up to 9 are devices",
         "a.spr com9.spr LPT5 s0.spr",
         {a, s0, {"com9.spr"}, {"LPT5"}},
         {"a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         "cannot open sprite file LPT5: is a device\n",
         NEEDS_NINE_PORTS},
        {"a part longer than 8.3 is cut as DOS cuts it",
         "longfilename.spr abc.sprite SUBDIRLONG\\x.spr s0.spr",
         {{"longfile.spr"}, {"abc.spr"}, {"subdirlo/x.spr"}, s0},
         {"longfile.spr", "abc.spr", "subdirlo/x.spr", "s0.spr"}},
        {"bytes DOS refuses are refused in every part, before dot-dot",
         "a.spr D:\\X:\\..\\b.spr D:\\X=Y\\..\\b.spr D:\\X,Y\\..\\b.spr D:\\X[Y\\..\\b.spr "
         "D:\\X|Y\\..\\b.spr D:\\X\"Y\\..\\b.spr D:\\X<Y\\..\\b.spr D:\\X\x7fY\\..\\b.spr "
         "D:\\b.spr s0.spr",
         {a, {"D/b.spr"}, s0},
         {"a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "D/b.spr",
          "s0.spr"},
         255,
         "cannot open sprite file D:\\X=Y\\..\\b.spr: "},
        {"a part of n dots climbs n - 1 folders",
         "D:\\SUB\\...\\E.SPR D:\\NO\\WHERE\\....\\E.SPR D:\\A\\B\\C\\...\\..\\E.SPR s0.spr",
         {{"D/E.SPR"}, s0},
         {"D/E.SPR", "D/E.SPR", "D/E.SPR", "s0.spr"}},
        {"a wildcard matches nothing, unless dot-dot takes it back",
         "D:\\X*Y\\..\\E.SPR E*.SPR D:\\E?.SPR s0.spr",
         {{"D/E.SPR"}, s0},
         {"D/E.SPR", "D/E.SPR", "D/E.SPR", "s0.spr"},
         255,
         "cannot open sprite file E*.SPR: "},

        // The landscape file.
        {"an existing landscape file is emptied first",
         "a.spr b.spr s0.spr",
         {a, b, s0},
         {"a.spr", "b.spr", "s0.spr"},
         0,
         nullptr,
         0,
         Landscape::Records,
         [](const std::string &dir) {
             write_file(dir + veldor + "/landscp1.dat", std::string(10000, 'L'));
         }},
        {"an existing LANDSCP1.DAT is reused, not joined by a second file",
         "a.spr s0.spr",
         {a, s0},
         {"a.spr", "s0.spr"},
         0,
         nullptr,
         0,
         Landscape::Records,
         [](const std::string &dir) {
             write_file(dir + veldor + "/LANDSCP1.DAT", std::string(1000, 'L'));
         }},
        {"a missing D:\\DISK\\VELDOR fails the open and creates nothing",
         "a.spr s0.spr b.spr",
         {a, b, s0},
         {},
         255,
         "cannot open landscape file",
         NO_VELDOR,
         Landscape::Absent},
        {"a read-only landscape file is left unchanged",
         "b.spr s0.spr",
         {a, b, s0},
         {"a.spr"},
         255,
         "landscp1.dat: file is read-only\n",
         AS_NOBODY,
         Landscape::Records,
         [](const std::string &dir) {
             std::string path = dir + veldor + "/landscp1.dat";
             write_file(path, read_file(dir + "/a.spr"));
             chmod(path.c_str(), 0444);
         }},
        {"a landscape file that is standard input is not emptied",
         "a.spr s0.spr\n",
         {a, s0},
         {},
         255,
         "landscp1.dat: file is in use",
         NEEDS_STDIN_FILE | STDIN_LANDSCAPE,
         Landscape::Input},
        {"a folder at the landscape path is left unchanged",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         "cannot open landscape file",
         0,
         Landscape::Folder,
         [](const std::string &dir) { mkdir((dir + veldor + "/landscp1.dat").c_str(), 0755); }},
        {"a full disk at the first write",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         "cannot write landscape file D:\\DISK\\VELDOR\\landscp1.dat: File too large\n",
         NEEDS_FILE_LIMIT | NO_ROOM},
        {"a landscape file that is a full device",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         "cannot write landscape file",
         NEEDS_SYMLINK,
         Landscape::Link,
         [](const std::string &dir) {
             symlink("/dev/full", (dir + veldor + "/landscp1.dat").c_str());
         }},
        {"a full disk in the middle keeps the records before it",
         names_by_turns(60, " ") + "s0.spr",
         {a, b, s0},
         [] {
             std::vector<std::string> r = records_by_turns(60);
             r.push_back("s0.spr");
             return r;
         }(),
         255,
         "cannot write landscape file D:\\DISK\\VELDOR\\landscp1.dat: File too large\n",
         NEEDS_FILE_LIMIT | SMALL_DISK,
         Landscape::Prefix},

        // The caller's process: descriptors, signals, limits, permissions.
        {"a closed standard error never takes the landscape file",
         "a.spr missing.spr s0.spr\n",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         nullptr,
         NEEDS_CLOSED_DESCRIPTORS | CLOSED_ERR},
        {"a closed standard input reads as empty",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         "spritepack: input ended before the stop name\n",
         NEEDS_CLOSED_DESCRIPTORS | CLOSED_IN},
        {"a diagnostic nobody reads does not end the run",
         repeated("missing.spr", 2000) + "a.spr s0.spr",
         {a, s0},
         [] {
             std::vector<std::string> r(2000, "zeros");
             r.insert(r.end(), {"a.spr", "s0.spr"});
             return r;
         }(),
         255,
         nullptr,
         NEEDS_BROKEN_PIPE | STDERR_GONE},
        {"a long diagnostic stays whole, its control bytes shown",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         "line\\x0abreak/../line\\x0abreak/..",
         NEEDS_CONTROL_NAMES | NO_VELDOR | ODD_DRIVE,
         Landscape::Absent,
         [](const std::string &dir) { mkdir((dir + "/line\nbreak").c_str(), 0755); }},
        {"the advice in a long diagnostic is not cut, and names the folder to make",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         "/D/DISK/VELDOR'\n",
         NEEDS_CONTROL_NAMES | NO_VELDOR | ODD_DRIVE,
         Landscape::Absent,
         [](const std::string &dir) { mkdir((dir + "/line\nbreak").c_str(), 0755); }},
        {"control bytes in a name are shown escaped",
         "a.spr a\x1b[2J\x07\x7f.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         "spritepack: cannot open sprite file a\\x1b[2J\\x07\\x7f.spr: "},
        {"a read error inside a sprite file is said, and the record repeats",
         "a.spr eio.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         "spritepack: cannot read sprite file eio.spr: Input/output error\n",
         NEEDS_SYMLINK | NEEDS_FAILING_READ,
         Landscape::Records,
         // Offset 0 of a process's own memory is never mapped.
         [](const std::string &dir) { symlink("/proc/self/mem", (dir + "/eio.spr").c_str()); }},
        {"an unreadable sprite file repeats the previous record",
         "a.spr secret.spr s0.spr",
         {a, {"secret.spr"}, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         "spritepack: cannot open sprite file secret.spr: ",
         NEEDS_PERMISSIONS | AS_NOBODY,
         Landscape::Records,
         [](const std::string &dir) { chmod((dir + "/secret.spr").c_str(), 0); },
         0,
         "read-only", // a file that may not be read is no read-only one
         "secret.spr: Permission denied\n"},
        {"a folder without search permission hides its files",
         "a.spr locked\\x.spr LOCKED\\X.SPR s0.spr",
         {a, {"locked/x.spr"}, s0},
         {"a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         "spritepack: cannot open sprite file LOCKED\\X.SPR: ",
         NEEDS_PERMISSIONS | AS_NOBODY,
         Landscape::Records,
         [](const std::string &dir) { chmod((dir + "/locked").c_str(), 0600); },
         0,
         nullptr,
         "LOCKED\\X.SPR: locked/X.SPR: Permission denied\n"},
        {"an unwritable VELDOR fails the open and creates nothing",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         "cannot open landscape file D:\\DISK\\VELDOR\\landscp1.dat: ",
         NEEDS_PERMISSIONS | AS_NOBODY,
         Landscape::Absent,
         [](const std::string &dir) { chmod((dir + veldor).c_str(), 0555); }},

        // Load and bad input.
        {"a million names, with two files open at a time and flat memory",
         repeated("a.spr", 1000000) + "s0.spr",
         {a, s0},
         {},
         0,
         nullptr,
         NEEDS_DESCRIPTOR_LIMIT | NEEDS_SYMLINK | FEW_FILES,
         Landscape::Link,
         [](const std::string &dir) {
             symlink("/dev/null", (dir + veldor + "/landscp1.dat").c_str());
         },
         4 * 1024},
        {"random bytes as names",
         random_names(2000),
         {},
         std::vector<std::string>(2001, "zeros"),
         255,
         "cannot open sprite file"},
    };
    return table;
}

namespace {

struct NeedWords {
    unsigned need;
    const char *words;
};

const NeedWords need_words[] = {
    {NEEDS_BYTE_NAMES, "needs file names with bytes from 0x80 up"},
    {NEEDS_LONG_NAMES, "needs names longer than 8.3"},
    {NEEDS_CASE_SENSITIVE_FS, "needs two names that differ only by case"},
    {NEEDS_CONTROL_NAMES, "needs a newline in a folder's name"},
    {NEEDS_SYMLINK, "needs a symbolic link"},
    {NEEDS_FIFO, "needs a FIFO"},
    {NEEDS_FAILING_READ, "needs a file whose read fails"},
    {NEEDS_PERMISSIONS, "needs permission bits beyond read-only"},
    {NEEDS_FOLDER_STDIN, "needs a folder as standard input"},
    {NEEDS_CLOSED_DESCRIPTORS, "needs a standard descriptor closed at the start"},
    {NEEDS_BROKEN_PIPE, "needs standard error to be a pipe without a reader"},
    {NEEDS_FILE_LIMIT, "needs a limit on a file's size"},
    {NEEDS_DESCRIPTOR_LIMIT, "needs a limit on open descriptors"},
    {NEEDS_STDIN_FILE, "needs standard input opened from a file of the case's"},
    {NEEDS_NINE_PORTS, "needs COM2-COM9 and LPT2-LPT9 as devices, which DOSBox 0.74 lacks"},
};

// The need that a way of setting a case up brings with it, which the case
// must then name too.
const unsigned setup_needs[][2] = {
    {STDIN_DIR, NEEDS_FOLDER_STDIN},        {CLOSED_IN, NEEDS_CLOSED_DESCRIPTORS},
    {CLOSED_ERR, NEEDS_CLOSED_DESCRIPTORS}, {STDERR_GONE, NEEDS_BROKEN_PIPE},
    {SMALL_DISK, NEEDS_FILE_LIMIT},         {NO_ROOM, NEEDS_FILE_LIMIT},
    {FEW_FILES, NEEDS_DESCRIPTOR_LIMIT},    {ODD_DRIVE, NEEDS_CONTROL_NAMES},
    {STDIN_LANDSCAPE, NEEDS_STDIN_FILE},
};

} // namespace

const char *unmet_need(const Case &c, unsigned has)
{
    for (const auto &s : setup_needs)
        if ((c.flags & s[0]) && !(c.flags & s[1]))
            throw std::logic_error(std::string("the case \"") + c.title +
                                   "\" does not name the need its setup brings");
    for (const NeedWords &n : need_words)
        if ((c.flags & n.need) && !(has & n.need))
            return n.words;
    return nullptr;
}
