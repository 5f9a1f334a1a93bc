/*
 * Builds the table of cases that spritepack is tested on, and works out what a target must offer
 * to run a given case. all_cases() makes the table once, on its first call, from the helpers and
 * constants above it; a case pairs an input, the files to lay out and a setup with the records,
 * exit status and diagnostics to expect. needs_of() derives a case's needs from its setup flags
 * and from the names, kinds and modes of its files, and unmet_need() holds them against what a
 * target has. The constants are initialised in the order they stand and the table copies from
 * them, so all_cases() must not be called before this file's static initialisation is done.
 */
#include "cases.h"

#include "fixture.h"

#include <random>
#include <set>
#include <utility>

namespace {

// The slash at the end matters twice: a file name can be appended as it stands, and
// needs_of_file() takes a name that ends in a slash for a folder, as in the case that gives this
// one the mode 0555.
const std::string veldor = "D/DISK/VELDOR/";
// Must stay below veldor and above three_old_records, which is built from it: constants of one
// file are initialised from top to bottom, so another order would read a string that is not yet
// made.
const std::string landscape_file = veldor + "landscp1.dat";

// The files most cases use: whole records, and a stop name.
SpriteFile a{"a.spr"}, b{"b.spr"}, c{"c.spr"}, s0{"s0.spr"};

// 1 << 20 is 1,048,576 bytes. The second character is an x, not a 0, so the word does not end the
// run, and the case that uses it can expect the stop name behind it to be read as well.
const std::string long_word(1 << 20, 'x');

// A newline follows the last name too, so a caller can append the next name directly, as in
// repeated("missing.spr", 2000) + "a.spr s0.spr". The length is times * (name.size() + 1): 700
// times "a.spr" is 700 * 6 = 4,200 characters, and a million times is 6,000,000.
std::string repeated(const std::string &name, int times)
{
    // Grows by appending in place, which keeps the million-name input linear in its length.
    std::string names;
    for (int i = 0; i < times; i++)
        names += name + "\n";
    return names;
}

// One constant serves every refused command line in the table, so a change of the program's
// wording is followed in one place. text() is defined further down, but as a function it can
// already be called while this constant is initialised.
const Said no_arguments = text("takes no arguments but --help or --version; the names come on "
                               "standard input, e.g. " +
                               std::string(COMMAND) + " < names.txt");
// The words do not tell the byte order or whether there was a mark, so the four UTF-16 cases share
// them. Each of those cases expects this one line and no record at all.
const Said utf16_refused = text("standard input is UTF-16 text; save the names list as plain text");

// Whether DOS refuses the byte in any part of a name.
bool refused(unsigned char ch)
{
    // The parameter has to be unsigned: as a signed char, a byte from 0x80 up would be negative,
    // pass the test for less than 0x20 and count as refused, though such bytes are word
    // characters. Separators of paths and the wildcards * and ? are not in the set, since
    // random_names() treats wildcards on their own and leaves path separators out.
    return ch < 0x20 || ch == 0x7F || std::string("\",:;<=>[]|").find(ch) != std::string::npos;
}

// A part as DOS cuts it to 8.3, when it is longer and has one dot or none
// (and not at its start); else the part itself.
std::string cut_8_3(const std::string &part)
{
    // The first dot is the one that counts. When a second one follows, it lands in ext, and the
    // test below then gives the part back uncut, so "a.b.c" stays "a.b.c".
    size_t dot = part.find('.');
    // Without a dot, dot is npos: substr(0, npos) takes the whole part as base, but dot + 1 would
    // wrap to 0 and make the whole part the extension too, hence the separate choice of an empty
    // ext.
    std::string base = part.substr(0, dot),
                ext = dot == std::string::npos ? "" : part.substr(dot + 1);
    // Both halves must fit for the part to pass as short. "abc.sprite" has a base of 3 but an
    // extension of 6, so it goes on to be cut to "abc.spr"; a part that starts with its dot is
    // handed back whatever its length.
    if (dot == 0 || ext.find('.') != std::string::npos || (base.size() <= 8 && ext.size() <= 3))
        return part;
    // "longfilename.spr" gives "longfile" + ".spr". When ext is empty the dot is left out as well,
    // so a base of nine characters with or without a lone dot behind it comes out as its first
    // eight.
    return base.substr(0, 8) + (ext.empty() ? "" : "." + ext.substr(0, 3));
}

// Arbitrary bytes, in words that are no stop name and no path, between runs
// of separators: every name fails to open, and the run goes on.  Carriage
// returns vanish, so they never stand first in a word or a run.  The lines
// said are those of each word as it is read: cut to 26 bytes, or a file
// that is not there, or a name that a refused byte makes a missing path.
// A wildcard that the 8.3 cut drops leaves the cut to be looked for.
std::pair<std::string, std::vector<Said>> random_names(int words)
{
    // The seed is fixed, and the standard lays down the numbers that mt19937 yields, so each run
    // and each platform gets the same bytes and the same expected lines. The draws below use % and
    // not a standard distribution, whose results may differ from one library to another.
    std::mt19937 random(1234);
    // The length 8 is given because the last separator is a zero byte, at which a string made from
    // the bare literal would end. The space stands twice and so is drawn twice as often as any
    // other separator.
    const std::string separators("  \t\n\r\v\f\0", 8);
    // Besides the separators, a word must be free of Ctrl-Z, which would end the input, of 0,
    // which as a second character would end the run, and of the slashes and the colon, which would
    // make it a path. The literal is split in two because the 0 would otherwise be read as one
    // more digit of the escape \x1a.
    const std::string banned = separators + "\x1a"
                                            "0/\\:";
    std::string text;
    std::vector<Said> said;
    for (int w = 0; w < words; w++) {
        // Draws one to three separators. A carriage return is drawn again when it comes first: it
        // vanishes on reading, so a run that consisted of it alone would join two words into one,
        // and the expected lines would no longer match the words.
        for (int n = 1 + random() % 3, i = 0; i < n; i++) {
            char sep;
            do
                sep = separators[random() % separators.size()];
            while (sep == '\r' && i == 0);
            // text starts with a separator, as this loop runs ahead of the first word. Random
            // bytes of that word therefore cannot stand at the start of the input, where the
            // program looks for a byte-order mark.
            text += sep;
        }
        // text takes the word as it goes into the input, name the word as the program should read
        // it, without carriage returns. The expected diagnostic is built from name, so the two
        // must part only in that byte.
        std::string name;
        // A word has 1 to 40 bytes, so that some pass the limit of 26 and some do not. The limit
        // is held against name, after the carriage returns are gone: 28 bytes with two of them
        // make a name of 26, which is still looked up. The length is also judged first below, so
        // an over-long name with a refused byte is expected to be called too long.
        for (int n = 1 + random() % 40, i = 0; i < n; i++) {
            char ch;
            do
                ch = static_cast<char>(random());
            while (banned.find(ch) != std::string::npos && !(ch == '\r' && i > 0));
            // A carriage return may stand anywhere but first in a word, although banned lists it.
            // As the first byte is thus one that stays, name has at least one character, which the
            // tests on its last position below count on.
            text += ch;
            if (ch != '\r')
                name += ch;
        }
        // The whole name is searched before any cut, since a refused byte counts even where the
        // cut to 8.3 would drop it: "A.SPR=" is a missing path although its cut would be "A.SPR".
        bool missing_path = false;
        for (unsigned char ch : name)
            missing_path |= refused(ch);
        // A name that the target looks for loses the dot of an empty extension.
        std::string host = name;
        // True when the first dot is also the last character, so "grass." becomes "grass" while
        // "ab.." stays as it is. The test on the size keeps a lone "." from turning into nothing.
        if (name.size() > 1 && name.find('.') == name.size() - 1)
            host.pop_back();
        // Cut from host, not from name, so that a dot dropped above does not come back. The next
        // line asks for wildcards in kept and not in host: "abcdefghi*" is cut to "abcdefgh" and
        // is looked for, while "ab*" keeps its wildcard and is not.
        std::string kept = cut_8_3(host);
        bool looked_for = !missing_path && kept.find_first_of("*?") == std::string::npos;
        // The cut replaces host only where a wildcard was in play. A long name without one keeps
        // its full spelling here, so "abcdefghij" is expected under that name and not as
        // "abcdefgh".
        if (host.find_first_of("*?") != std::string::npos)
            host = kept;
        // Drive D:'s folder, D, is in the current folder.
        if (name == "d" || name == "D")
            said.push_back(open_sprite(name, Why::Folder, "D/"));
        else
            said.push_back(name.size() > 26 ? too_long(name.substr(0, 26))
                           : missing_path   ? open_sprite(name, Why::NoPath)
                                          : open_sprite(name, Why::NoFile, looked_for ? host : ""));
    }
    // The second character of "z0" ends the run. The case lays out no files, so this name fails as
    // well, which brings the lines to words + 1: 2,001 for the 2,000 words that all_cases() asks
    // for, and as many records of zeros.
    said.push_back(open_sprite("z0", Why::NoFile));
    // The space before z0 is needed, since the text ends in a word and the stop name would
    // otherwise become part of it.
    return {text + " z0", said};
}

// The literals are joined with COMMAND at compile time, so COMMAND has to stay a macro for a
// string literal; a variable would not compile here.
const char usage_start[] = "Usage: " COMMAND " < NAMES\nPacks sprite files into the landscape file "
                           "D:\\DISK\\VELDOR\\landscp1.dat.\n";

// ASCII text as UTF-16 with its byte-order mark, as Notepad saves it, or
// without one, as some programs write it.
std::string utf16(const std::string &text, bool big_endian, bool mark = true)
{
    // The mark is the code U+FEFF in the byte order of the text: FE FF for big-endian, FF FE for
    // little-endian. Without a mark the program has just the zero bytes to go by.
    std::string out = !mark ? "" : big_endian ? "\xfe\xff" : "\xff\xfe";
    // Each character becomes two bytes, so "a" is 00 61 in big-endian order and 61 00 in
    // little-endian. The zero is made with std::string(1, '\0') because a literal "\0" would add
    // an empty string. This holds for ASCII alone; another byte would need a real conversion.
    for (char ch : text)
        out += big_endian ? std::string(1, '\0') + ch : std::string(1, ch) + '\0';
    return out;
}

// Names that DOS refuses for a byte of one part, which ".." takes back, and
// the record of a.spr that each repeats.
std::string refused_parts(const std::string &bytes)
{
    // For = the name is D:\X=Y\..\b.spr, 15 characters and so well below the limit of 26: were it
    // longer, it would be refused for its length and the byte would go untested. The space behind
    // each name separates it from the next.
    std::string names;
    for (char ch : bytes)
        names += std::string("D:\\X") + ch + "Y\\..\\b.spr ";
    return names;
}

// Must build the same names in the same order as refused_parts(), without the space, since the
// case that uses both expects one diagnostic per name.
std::vector<Said> missing_paths(const std::string &bytes)
{
    // Why::NoPath and not Why::NoFile is expected, because the byte stands in a folder part: the
    // ".." behind it does not make the name good again.
    std::vector<Said> said;
    for (char ch : bytes)
        said.push_back(open_sprite(std::string("D:\\X") + ch + "Y\\..\\b.spr", Why::NoPath));
    return said;
}

// These are the 11 bytes from 0x20 up that refused() names: ten punctuation marks and 0x7F. A byte
// added there needs adding here too, or no case tries it inside a path; the count of records in
// that case follows this string by itself.
const std::string refused_bytes = ":=,[|\"<\x7f;>]";

// A landscape file from an earlier run, which a run that packs nothing
// must leave as it is: three records of a.spr.
const SpriteFile three_old_records{landscape_file, 1200, sprite_bytes(a)};

// word with the letters at the set bits of mask in upper case.
std::string spelled(const std::string &word, unsigned mask)
{
    // Bit i of mask belongs to letter i, counted from the left, so spelled("abcd", 5) is "AbCd"
    // and spelled("abcd", 15) is "ABCD". The word must be made of lower-case letters, as the shift
    // to upper case is done without a test, and have fewer letters than mask has bits.
    std::string s = word;
    for (size_t i = 0; i < s.size(); i++)
        if (mask >> i & 1)
            s[i] = static_cast<char>(s[i] - 'a' + 'A');
    // For a word of four letters the masks 0 to 15 give 16 different spellings, which is what
    // many_spellings() counts on.
    return s;
}

// A folder long settled that holds x.spr and 15 of the 16 spellings of each
// of three names, the one left out a different one for each, and those of
// the third are folders, each holding x.spr: of the 16, each is packed from
// its own spelling, the one left out from the byte-wise smallest there.
// The names come in an order of their own, each in the folder as spelled
// on disk and as spelled otherwise, which the quick answers take.
Case many_spellings()
{
    // The row starts with a single name whose folder is spelled otherwise than on disk, VAR for
    // var, and the loops below append to its input, files and records in step. The three lists
    // must be extended together, since the records are compared in the order of the names.
    Case row{"among many spellings, each name gets its own, else the smallest, in a listing that "
             "is trusted",
             "VAR\\X.SPR ",
             {{"var/x.spr"}, s0},
             {"var/x.spr"}};
    // The number is the mask of the spelling left out: 15 is "ABCD", 0 is "efgh" and 10, with bits
    // 1 and 3 set, is "iJkL". Upper case sorts before lower case, so the smallest spellings that
    // remain are "ABCd", "EFGH" and "IJKL".
    const std::pair<std::string, unsigned> words[] = {{"abcd", 15}, {"efgh", 0}, {"ijkl", 10}};
    for (const auto &[word, left_out] : words) {
        // For the third word the suffix turns each spelling into a folder with an x.spr in it, so
        // the choice among spellings is tried for folders in the middle of a path as well as for
        // files at its end.
        std::string in = word == "ijkl" ? "/x.spr" : "", smallest;
        // Lays out the 15 spellings and finds the smallest on the way. An empty smallest means
        // that none has been seen yet; without that test std::min would keep the empty string,
        // which sorts before any spelling.
        for (unsigned mask = 0; mask < 16; mask++) {
            std::string s = spelled(word, mask);
            if (mask != left_out) {
                row.files.push_back({"var/" + s + in});
                smallest = smallest.empty() ? s : std::min(smallest, s);
            }
        }
        // This second pass has to come after the first, because smallest is not settled until all
        // spellings of the word have been seen.
        for (unsigned i = 0; i < 16; i++) {
            // As 7 and 16 have no common factor, i * 7 % 16 takes each value from 0 to 15 once: 0,
            // 7, 14, 5, 12 and so on. The names thus come in an order that is neither that of the
            // files nor a sorted one.
            unsigned mask = i * 7 % 16;
            // For "abcd" the step i = 9 gives 63 % 16 = 15, the spelling "ABCD" that is not there,
            // so the record is expected from "ABCd". Any other mask finds its own spelling.
            std::string s = spelled(word, mask), found = mask == left_out ? smallest : s;
            std::string name = s + (in.empty() ? "" : "\\x.spr");
            // Each name goes in twice, once with the folder as on disk and once as VAR, and both
            // must lead to the same file, hence the two equal records below. Over three words of
            // 16 spellings that makes 96 names, and 98 with the first one and the stop name.
            row.input += "var\\" + name + " VAR\\" + name + " ";
            row.records.insert(row.records.end(), 2, "var/" + found + in);
        }
    }
    // The stop name comes last and has its record too. Without it the run would end with the
    // complaint about input that ended early, which this row does not expect.
    row.input += "s0.spr";
    row.records.push_back("s0.spr");
    row.setup = SETTLED;
    return row;
}

// SPRITEPACK_VERSION is joined in at compile time and so has to be a string literal, given by the
// build or by a header. The line end belongs to the expected output.
const char version_line[] = "spritepack " SPRITEPACK_VERSION "\n";

// A command line of one word, in a folder that holds a landscape file from
// an earlier run: the word shows the usage or the version when output is
// given, else it is refused; either way nothing is opened.
Case one_argument(const char *title, const char *word, const char *output, unsigned needs = 0)
{
    // The landscape file is expected to hold three records of a.spr, as three_old_records left it.
    // Packing the input would give two records, a.spr and s0.spr, so a run that went on in spite
    // of the argument would show. The choice on output keeps status and diagnostics together: 0
    // and none with an output, 255 and the refusal without.
    return {title,
            "a.spr s0.spr",
            {a, s0, three_old_records},
            {"a.spr", "a.spr", "a.spr"},
            output ? 0 : 255,
            output ? std::vector<Said>{} : std::vector<Said>{no_arguments},
            0,
            Landscape::Records,
            word,
            output,
            needs};
}

// Sprite names given as arguments, the mistake the refusal is for, on a
// line of 4,200 characters: longer than any buffer a target might keep.
const std::string names_as_arguments = repeated("a.spr", 700);

} // namespace

// A link has no bytes of its own, so its size and content are empty and the target follows its
// kind. The members are filled by position, which is why these helpers exist: a change in their
// order is then made here and not in each case. The target need not exist, as the dangling link in
// the table shows.
SpriteFile link(const std::string &name, const std::string &target)
{
    return {name, 0, "", Kind::Link, target};
}

SpriteFile fifo(const std::string &name) { return {name, 0, "", Kind::Fifo}; }

SpriteFile failing(const std::string &name) { return {name, 0, "", Kind::Failing}; }

// Takes the file by value and hands back the changed copy, so a shared file can be passed in
// without the other cases seeing its mode. needs_of_file() reads a negative mode as none given,
// which leaves 0 free to mean a file that nobody may read.
SpriteFile with_mode(SpriteFile f, int mode)
{
    f.mode = mode;
    return f;
}

Said text(const std::string &words) { return {About::Text, words}; }
// name is the word as the input spells it, host the path as the target's own system would spell
// it: "D:\SPR\X.SPR" goes with "D/SPR/X.SPR". Both are kept because the targets word the same
// failure in different ways and pick what they need.
Said open_sprite(const std::string &name, Why why, const std::string &host)
{
    return {About::OpenSprite, name, why, host};
}
Said read_sprite(const std::string &name, Why why) { return {About::ReadSprite, name, why}; }
// The caller does the cutting, so a test states exactly which bytes it expects: 27 characters such
// as "SPRITES1\SUBDIR01\ABCD.SPRX" are named without the X.
Said too_long(const std::string &first_26) { return {About::TooLong, first_26}; }
// spelling is the file's name alone, and veldor is put before it here. It matters when the file on
// disk is spelled otherwise: with "LANDSCP1.DAT" the path expected in the message is
// D/DISK/VELDOR/LANDSCP1.DAT. The name as typed stays empty, since no word of the input leads to
// this file.
Said open_landscape(Why why, const std::string &spelling)
{
    return {About::OpenLandscape, "", why, veldor + spelling};
}
Said write_landscape(Why why) { return {About::WriteLandscape, "", why}; }
Said read_input(Why why) { return {About::ReadInput, "", why}; }
// Expected whenever the input runs out before a word whose second character is 0, be it empty,
// closed, cut by a Ctrl-Z or just without such a word. The records packed until then stay, but the
// exit status is 255.
const Said input_ended = text("input ended before the stop name");
const Said interrupted = text("interrupted");

// Starts with b.spr at the even places and puts sep behind the last name too, so that a stop name
// can be appended. Neighbouring names differ, so a record lost, doubled or taken from the wrong
// place changes the file, which a row of equal names would hide.
std::string names_by_turns(int n, const std::string &sep)
{
    std::string names;
    for (int i = 0; i < n; i++)
        names += (i % 2 ? "a.spr" : "b.spr") + sep;
    return names;
}

// Must alternate in step with names_by_turns(), as it gives the records of its first n names. With
// 60 names and a stop name the whole file would be 61 * 400 = 24,400 bytes; the cases on a small
// disk expect the first 40 records, 16,000 bytes, and no part of the 41st.
std::vector<std::string> records_by_turns(int n)
{
    std::vector<std::string> r;
    for (int i = 0; i < n; i++)
        r.push_back(i % 2 ? "a.spr" : "b.spr");
    return r;
}

// Returns a reference to the one table, which lives until the program ends, so callers may keep
// references to its cases. The values of a case stand in this order: title, input, files, records,
// exit status, diagnostics, setup flags, state of the landscape file, argument, expected output
// and needs. A case may stop after any value that the rest can follow by default, but none may be
// skipped, which is why some spell out a 0 or an empty list.
const std::vector<Case> &all_cases()
{
    // Stands before the table because the last case copies the input and the diagnostics from it.
    // The number 2000 is tied to the 2,001 records of zeros in that case: one per word and one for
    // the stop name.
    static const std::pair<std::string, std::vector<Said>> random = random_names(2000);
    // A record is named by the file that fills it. "b150.spr:150 a.spr" is 150 bytes of b150.spr
    // and then a.spr from byte 150 on, as a short file leaves the rest of the previous record in
    // place. After "c100.spr:100 a.spr", a file of 300 bytes covers the bytes 0 to 299 and so all
    // that came from c100.spr, which gives "d300.spr:300 a.spr". A name that cannot be opened
    // repeats the whole previous record, or gives zeros when there is none.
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
         {too_long("SPRITES1\\SUBDIR01\\ABCD.SPR")}},
        {"a long word meets the stop rule by its second character",
         "a.spr x0xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx b.spr",
         {a, b},
         {"a.spr", "a.spr"},
         255,
         {too_long("x0" + std::string(24, 'x'))}},
        {"a word of 1 MiB is one name",
         "a.spr " + long_word + " s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {too_long(std::string(26, 'x'))}},
        {"bytes from 0x80 up are word characters",
         "\xe9t\xe9.spr s0.spr",
         {{"\xe9t\xe9.spr"}, s0},
         {"\xe9t\xe9.spr", "s0.spr"}},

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
         {open_sprite("00", Why::NoFile)}},

        // The end of the input before a stop name.
        {"empty input gives an empty landscape file", "", {a}, {}, 255, {input_ended}},
        {"white space alone is no name", " \r\n\t\n", {a}, {}, 255, {input_ended}},
        {"a last name without a line end is read whole",
         "a.spr b.spr",
         {a, b},
         {"a.spr", "b.spr"},
         255,
         {input_ended}},
        {"nothing behind a Ctrl-Z is read",
         "a.spr\x1a s0.spr",
         {a, s0},
         {"a.spr"},
         255,
         {input_ended}},
        {"a Ctrl-Z ends the word it cuts",
         "a.spr b.s\x1apr s0.spr",
         {a, {"b.s"}, s0},
         {"a.spr", "b.s"},
         255,
         {input_ended}},
        {"a read error on standard input ends the input",
         "",
         {a},
         {},
         255,
         {read_input(Why::Folder)},
         STDIN_DIR},

        // The command line: an argument opens and reads nothing.
        {"--help shows the usage and touches nothing",
         "a.spr s0.spr",
         {a, s0, three_old_records},
         {"a.spr", "a.spr", "a.spr"},
         0,
         {},
         0,
         Landscape::Records,
         "--help",
         usage_start},
        {"-h shows the usage",
         "a.spr s0.spr",
         {a, s0, three_old_records},
         {"a.spr", "a.spr", "a.spr"},
         0,
         {},
         0,
         Landscape::Records,
         "-h",
         usage_start},
        {"/? shows the usage, as DOS users ask for it",
         "a.spr s0.spr",
         {a, s0, three_old_records},
         {"a.spr", "a.spr", "a.spr"},
         0,
         {},
         0,
         Landscape::Records,
         "/?",
         usage_start},
        one_argument("-? shows the usage", "-?", usage_start),
        one_argument("-help shows the usage, as some Unix programs take it", "-help", usage_start),
        one_argument("--HELP shows the usage: every form is taken in any case", "--HELP",
                     usage_start),
        one_argument("/H shows the usage", "/H", usage_start),
        one_argument("/help shows the usage", "/help", usage_start),
        {"--version shows the version",
         "a.spr s0.spr",
         {a, s0, three_old_records},
         {"a.spr", "a.spr", "a.spr"},
         0,
         {},
         0,
         Landscape::Records,
         "--version",
         version_line},
        {"/v shows the version, in any case",
         "a.spr s0.spr",
         {a, s0},
         {},
         0,
         {},
         NO_VELDOR,
         Landscape::Absent,
         "/v",
         version_line},
        one_argument("-V shows the version", "-V", version_line),
        one_argument("-v shows the version too, as nothing else is verbose", "-v", version_line),
        one_argument("/V shows the version", "/V", version_line),
        one_argument("--Version shows the version", "--Version", version_line),
        // Only a whole form is an option, not one that something follows or
        // that lacks its end.
        one_argument("--helpx is refused", "--helpx", nullptr),
        one_argument("-hx is refused", "-hx", nullptr),
        one_argument("-Vx is refused", "-Vx", nullptr),
        one_argument("/?x is refused", "/?x", nullptr),
        one_argument("--hel is refused", "--hel", nullptr),
        one_argument("- alone is refused", "-", nullptr),
        one_argument("/ alone is refused", "/", nullptr),
        one_argument("a file name as an argument is refused, and nothing is touched", "names.txt",
                     nullptr),
        one_argument("an option followed by another argument is refused", "--help names.txt",
                     nullptr),
        {"an option among other arguments is refused too",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         {no_arguments},
         NO_VELDOR,
         Landscape::Absent,
         "s0.spr --help - D:\\DISK\\VELDOR\\landscp1.dat"},
        one_argument("a command line of 700 names is refused, and nothing is touched",
                     names_as_arguments.c_str(), nullptr, NEEDS_LONG_COMMAND_LINE),
        // Windows turns a character that the DOS code page lacks into "?".
        one_argument(
            "a switch with a character the DOS code page lacks is refused, not taken for /?",
            "/\xe2\x82\xac", nullptr),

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
         {utf16_refused}},
        {"big-endian UTF-16 text is refused too",
         utf16("a.spr s0.spr\n", true),
         {a, s0},
         {},
         255,
         {utf16_refused}},
        {"UTF-16 text without a mark is refused too, in one line",
         utf16("a.spr s0.spr\n", false, false),
         {a, s0},
         {},
         255,
         {utf16_refused}},
        {"big-endian UTF-16 text without a mark is refused too",
         utf16("a.spr\r\ns0.spr\r\n", true, false),
         {a, s0},
         {},
         255,
         {utf16_refused}},
        // Names between zero bytes, as find -print0 writes them.
        {"a zero byte after the first letter is no UTF-16",
         std::string("a\0b.spr\0s0.spr\0", 15),
         {{"a"}, b, s0},
         {"a", "b.spr", "s0.spr"}},
        {"a byte-order mark later on is part of a name, and is shown",
         "a.spr \xef\xbb\xbf"
         "b.spr s0.spr",
         {a, b, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("\xef\xbb\xbf"
                      "b.spr",
                      Why::NoFile)}},
        {"C1 controls in a name are shown escaped, other UTF-8 as it is",
         "a.spr x\xc2\x9b"
         "2J\x9b\xe2\x82\xac.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("x\xc2\x9b"
                      "2J\x9b\xe2\x82\xac.spr",
                      Why::NoFile)}},
        // The first and the last of the C1 controls, as UTF-8 and as lone
        // bytes, and the bytes of forms that are not UTF-8, each of them
        // lone: a surrogate, overlong forms of three and four bytes, code
        // points beyond U+10FFFF, a form cut short, by another lead byte too.
        {"every C1 control is shown escaped, and so are the lone bytes of forms that are not UTF-8",
         "a.spr a\xc2\x9f"
         "b x\xc2\x80.spr \x80\x9f.spr \xed\xa0\x80.spr \xe0\x9f\xbf.spr \xf0\x8f\xbf\xbf.spr "
         "\xf4\x90\x80\x80.spr \xf5\x80\x80\x80.spr \xe2\x82x.spr \xc2\xc2\x80.spr s0.spr",
         {a, s0},
         std::vector<std::string>{"a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr",
                                  "a.spr", "a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("a\xc2\x9f"
                      "b",
                      Why::NoFile),
          open_sprite("x\xc2\x80.spr", Why::NoFile), open_sprite("\x80\x9f.spr", Why::NoFile),
          open_sprite("\xed\xa0\x80.spr", Why::NoFile),
          open_sprite("\xe0\x9f\xbf.spr", Why::NoFile),
          open_sprite("\xf0\x8f\xbf\xbf.spr", Why::NoFile),
          open_sprite("\xf4\x90\x80\x80.spr", Why::NoFile),
          open_sprite("\xf5\x80\x80\x80.spr", Why::NoFile),
          open_sprite("\xe2\x82x.spr", Why::NoFile), open_sprite("\xc2\xc2\x80.spr", Why::NoFile)}},
        // The last control byte, and the first bytes past each kind that is
        // shown escaped: U+00A0, a lead byte of an overlong form, U+FEFE.
        {"the bytes next to those shown escaped are shown as they are",
         "a.spr a\x1f.spr x\xc2\xa0y.spr q\xc1\x9b.spr \xef\xbb\xbe.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("a\x1f.spr", Why::NoPath), open_sprite("x\xc2\xa0y.spr", Why::NoFile),
          open_sprite("q\xc1\x9b.spr", Why::NoFile), open_sprite("\xef\xbb\xbe.spr", Why::NoFile)}},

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
        // The bytes that differ from @ and ^ in the bit of case alone are
        // no letters.
        {"every letter matches its other case, and no other byte does",
         "ABCDEFGH.IJK LMNOPQRS.TUV WXYZ up\\abcdefgh.ijk up\\lmnopqrs.tuv up\\wxyz `1.spr ^1.spr "
         "s0.spr",
         {{"abcdefgh.ijk"},
          {"lmnopqrs.tuv"},
          {"wxyz"},
          {"UP/ABCDEFGH.IJK"},
          {"UP/LMNOPQRS.TUV"},
          {"UP/WXYZ"},
          {"@1.spr"},
          {"~1.spr"},
          s0},
         {"abcdefgh.ijk", "lmnopqrs.tuv", "wxyz", "UP/ABCDEFGH.IJK", "UP/LMNOPQRS.TUV", "UP/WXYZ",
          "UP/WXYZ", "UP/WXYZ", "s0.spr"},
         255,
         {open_sprite("`1.spr", Why::NoFile), open_sprite("^1.spr", Why::NoFile)}},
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
        {"a missing folder gets the same words after a slash as after a backslash",
         "D:/X/A.SPR D:\\X\\A.SPR 00",
         {},
         {"zeros", "zeros", "zeros"},
         255,
         {open_sprite("D:/X/A.SPR", Why::NoPath, "D/X/A.SPR"),
          open_sprite("D:\\X\\A.SPR", Why::NoPath, "D/X/A.SPR"), open_sprite("00", Why::NoFile)}},
        {"the exact spelling wins, else the smallest",
         "aB.spr AB.SPR ab.spr 00",
         {{"Ab.spr"}, {"aB.spr"}, {"00"}},
         {"aB.spr", "Ab.spr", "Ab.spr", "00"}},
        // A listing that is trusted answers alone, with no look at the exact
        // spelling: its order decides, for files and for folders.
        {"the exact spelling wins in a listing that is trusted, for files and folders",
         "AB.SPR aB.spr ab.spr Ab.spr SUB\\X.SPR sUB\\X.SPR sub\\x.spr 00",
         {{"Ab.spr"}, {"aB.spr"}, {"Sub/x.spr"}, {"sUB/x.spr"}, {"00"}},
         {"Ab.spr", "aB.spr", "Ab.spr", "Ab.spr", "Sub/x.spr", "sUB/x.spr", "Sub/x.spr", "00"},
         0,
         {},
         SETTLED},
        many_spellings(),
        {"the landscape file's exact spelling wins in a listing that is trusted",
         "a.spr s0.spr",
         {a, s0, {veldor + "LANDSCP1.DAT", 1000, "L"}, {veldor + "landscp1.dat", 1000, "l"}},
         {"a.spr", "s0.spr"},
         0,
         {},
         SETTLED,
         Landscape::Records,
         nullptr,
         nullptr,
         0,
         0,
         "landscp1.dat"},
        // One spelling alone, in a listing that is trusted, is the file.
        {"an existing landscp1.dat is reused where the listing is trusted",
         "a.spr s0.spr",
         {a, s0, {landscape_file, 1000, "l"}},
         {"a.spr", "s0.spr"},
         0,
         {},
         SETTLED},
        {"an existing LANDSCP1.DAT is reused where the listing is trusted",
         "a.spr s0.spr",
         {a, s0, {veldor + "LANDSCP1.DAT", 1000, "L"}},
         {"a.spr", "s0.spr"},
         0,
         {},
         SETTLED},
        {"else the smallest spelling of the landscape file is reused",
         "a.spr s0.spr",
         {a, s0, {veldor + "Landscp1.dat", 1000, "l"}, {veldor + "LANDSCP1.DAT", 1000, "L"}},
         {"a.spr", "s0.spr"},
         0,
         {},
         SETTLED,
         Landscape::Records,
         nullptr,
         nullptr,
         0,
         0,
         "LANDSCP1.DAT"},
        {"a name longer than 8.3 is not cut",
         "longername.sprite s0.spr",
         {{"longername.sprite"}, {"longerna.spr"}, s0},
         {"longername.sprite", "s0.spr"}},

        {"a file named with a separator after it is no folder",
         "a.spr x.spr\\ b.spr x.spr\\. s0.spr",
         {a, b, {"x.spr"}, s0},
         {"a.spr", "a.spr", "b.spr", "b.spr", "s0.spr"},
         255,
         {open_sprite("x.spr\\", Why::NotFolder, "x.spr"),
          open_sprite("x.spr\\.", Why::NotFolder, "x.spr")}},
        {"a file named with a slash after it is no folder",
         "a.spr x.spr/ s0.spr",
         {a, {"x.spr"}, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("x.spr/", Why::NotFolder, "x.spr")}},
        {"a part followed by a separator matches folders only",
         "DISK\\F.SPR DISK s0.spr",
         {{"Disk", 100}, {"disk/f.spr"}, s0},
         {"disk/f.spr", "Disk:100 disk/f.spr", "s0.spr"}},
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
         {open_sprite("a.spr.", Why::NoFile), open_sprite("a.spr..", Why::NoFile),
          open_sprite("ab...", Why::NoFile), open_sprite("sub..\\x.spr", Why::NoPath)}},
        {"a drive or a folder named as a sprite file is no missing drive",
         "a.spr D:\\ D: D:\\DISK\\ \\ . sub\\ s0.spr",
         {a, {"sub/"}, s0},
         {"a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("D:\\", Why::Folder, "D/"), open_sprite("D:", Why::Folder, "D/"),
          open_sprite("D:\\DISK\\", Why::Folder, "D/DISK/"), open_sprite("\\", Why::Folder, "/"),
          open_sprite(".", Why::Folder, "./"), open_sprite("sub\\", Why::Folder, "sub/")}},
        {"a dangling link at the landscape path is named as one",
         "a.spr s0.spr",
         {a, s0, link(landscape_file, "nowhere")},
         {},
         255,
         {open_landscape(Why::DanglingLink)},
         0,
         Landscape::Link},
        // Sprite files that cannot be read.
        {"a sprite file in a missing folder of drive D: says what drive D: is",
         "a.spr D:\\SPR\\X.SPR s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("D:\\SPR\\X.SPR", Why::NoPath, "D/SPR/X.SPR")}},
        {"a missing first file gives zeros",
         "nothere.spr a.spr s0.spr",
         {a, s0},
         {"zeros", "a.spr", "s0.spr"},
         255,
         {open_sprite("nothere.spr", Why::NoFile)}},
        {"a missing file repeats the previous record",
         "a.spr nothere.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("nothere.spr", Why::NoFile)}},
        {"a folder named as a sprite file gives no record of its own",
         "a.spr sub s0.spr",
         {a, {"sub/"}, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("sub", Why::Folder, "sub/")}},
        {"a FIFO named as a sprite file does not hang the run",
         "a.spr fifo s0.spr",
         {a, s0, fifo("fifo")},
         {"a.spr", "a.spr", "s0.spr"}},
        // Its records would be whatever of it had reached the disk; the
        // name is drive-relative to be no longer than 26 characters.
        {"the landscape file named as a sprite file is refused",
         "a.spr D:DISK\\VELDOR\\landscp1.dat s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("D:DISK\\VELDOR\\landscp1.dat", Why::Landscape,
                      "D/DISK/VELDOR/landscp1.dat")}},
        {"the landscape file named as a sprite file",
         "D:\\DISK\\VELDOR\\LANDSCP1.DAT a.spr 00",
         {a},
         {"zeros", "a.spr", "a.spr"},
         255,
         {too_long("D:\\DISK\\VELDOR\\LANDSCP1.DA"), open_sprite("00", Why::NoFile)}},

        // DOS devices.
        {"the console named as a sprite file is refused, not read",
         "a.spr CON s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("CON", Why::Device)}},
        {"NUL, PRN and LPT1 are refused, not read as zeros",
         "a.spr nul PRN LPT1 s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("nul", Why::Device), open_sprite("PRN", Why::Device),
          open_sprite("LPT1", Why::Device)}},
        {"a device name under a folder or with an extension is a device too",
         "a.spr AUX sub\\COM1 nul.spr D:\\DISK\\PRN sub\\lpt1.spr s0.spr",
         {a, {"sub/"}, s0},
         {"a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("AUX", Why::Device), open_sprite("sub\\COM1", Why::Device),
          open_sprite("nul.spr", Why::Device), open_sprite("D:\\DISK\\PRN", Why::Device),
          open_sprite("sub\\lpt1.spr", Why::Device)}},

        // Names that every target reads as DOS does.
        {"device names are devices, whatever files the host holds",
         "a.spr CON con.spr nul sub\\nul.txt COM1 lpt1.spr LPT1. D:\\DISK\\PRN AUX.TXT s0.spr",
         {a,
          s0,
          {"con.spr"},
          {"nul"},
          {"sub/nul.txt"},
          {"COM1"},
          {"lpt1.spr"},
          {"D/DISK/PRN"},
          {"AUX.TXT"}},
         {"a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr",
          "s0.spr"},
         255,
         {open_sprite("CON", Why::Device), open_sprite("con.spr", Why::Device),
          open_sprite("nul", Why::Device), open_sprite("sub\\nul.txt", Why::Device),
          open_sprite("COM1", Why::Device), open_sprite("lpt1.spr", Why::Device),
          open_sprite("LPT1.", Why::Device), open_sprite("D:\\DISK\\PRN", Why::Device),
          open_sprite("AUX.TXT", Why::Device)}},
        {"a device or a wildcard in a missing folder is a missing path, as DOS looks for folders "
         "first",
         "a.spr NOPE\\nul DISK\\com1.spr NOPE\\a*.spr NOPE\\a.spr. sub\\con sub\\b?.spr s0.spr",
         {a, {"sub/"}, s0},
         {"a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("NOPE\\nul", Why::NoPath, "NOPE"),
          open_sprite("DISK\\com1.spr", Why::NoPath, "DISK"),
          open_sprite("NOPE\\a*.spr", Why::NoPath, "NOPE"),
          open_sprite("NOPE\\a.spr.", Why::NoFile), open_sprite("sub\\con", Why::Device),
          open_sprite("sub\\b?.spr", Why::NoFile)}},
        {"the serial and printer ports up to 9 are devices",
         "a.spr com9.spr LPT5 s0.spr",
         {a, s0, {"com9.spr"}, {"LPT5"}},
         {"a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("com9.spr", Why::Device), open_sprite("LPT5", Why::Device)},
         0,
         Landscape::Records,
         nullptr,
         nullptr,
         NEEDS_NINE_PORTS},
        {"a part longer than 8.3 is cut as DOS cuts it",
         "longfilename.spr abc.sprite SUBDIRLONG\\x.spr s0.spr",
         {{"longfile.spr"}, {"abc.spr"}, {"subdirlo/x.spr"}, s0},
         {"longfile.spr", "abc.spr", "subdirlo/x.spr", "s0.spr"}},
        {"bytes DOS refuses are refused in every part, before dot-dot",
         "a.spr " + refused_parts(refused_bytes) + "D:\\b.spr s0.spr",
         {a, {"D/b.spr"}, s0},
         [] {
             // One record for a.spr itself and one repeat for each refused byte: 1 + 11 = 12.
             // Taking the size from refused_bytes keeps the count right when a byte is added to
             // it.
             std::vector<std::string> r(1 + refused_bytes.size(), "a.spr");
             // The name D:\b.spr behind the refused ones opens its file, which shows that they
             // failed for the byte in their folder part and not because b.spr could not be found.
             r.insert(r.end(), {"D/b.spr", "s0.spr"});
             return r;
         }(),
         255,
         missing_paths(refused_bytes)},
        {"bytes DOS refuses are refused past the 8.3 cut too",
         "D:\\A.SPR= D:\\A.SPR\" D:\\A.SPR| D:\\A.SPR\x01 D:\\ABCDEFGH[.SPR D:\\ABCDEFGH;.SPR 00",
         {{"D/A.SPR"}, {"D/ABCDEFGH.SPR"}},
         std::vector<std::string>(7, "zeros"),
         255,
         {open_sprite("D:\\A.SPR=", Why::NoPath), open_sprite("D:\\A.SPR\"", Why::NoPath),
          open_sprite("D:\\A.SPR|", Why::NoPath), open_sprite("D:\\A.SPR\x01", Why::NoPath),
          open_sprite("D:\\ABCDEFGH[.SPR", Why::NoPath),
          open_sprite("D:\\ABCDEFGH;.SPR", Why::NoPath), open_sprite("00", Why::NoFile)}},
        {"a stop name with a byte DOS refuses past the 8.3 cut names nothing",
         "a.spr s0.SPR=",
         {a, s0},
         {"a.spr", "a.spr"},
         255,
         {open_sprite("s0.SPR=", Why::NoPath)}},
        {"a part of n dots climbs n - 1 folders",
         "D:\\SUB\\...\\E.SPR D:\\NO\\WHERE\\....\\E.SPR D:\\A\\B\\C\\...\\..\\E.SPR s0.spr",
         {{"D/E.SPR"}, s0},
         {"D/E.SPR", "D/E.SPR", "D/E.SPR", "s0.spr"}},
        {"dot-dot takes back no part that starts with two dots and goes on",
         "D:\\..jp\\..\\A.SPR D:\\.jp\\..\\A.SPR D:\\...jp\\..\\A.SPR D:\\SUB\\..X\\..\\B.SPR "
         "..jp\\..\\D\\A.SPR 00",
         {{"D/A.SPR"}, {"D/SUB/B.SPR"}},
         {"zeros", "D/A.SPR", "D/A.SPR", "D/A.SPR", "D/A.SPR", "D/A.SPR"},
         255,
         {open_sprite("D:\\..jp\\..\\A.SPR", Why::NoPath),
          open_sprite("D:\\...jp\\..\\A.SPR", Why::NoPath),
          open_sprite("D:\\SUB\\..X\\..\\B.SPR", Why::NoPath),
          open_sprite("..jp\\..\\D\\A.SPR", Why::NoPath), open_sprite("00", Why::NoFile)}},
        {"dot-dot takes back no part with two dots in it",
         "D:\\SUB\\B.SPR D:\\A.B.C\\..\\A.SPR D:\\SUB\\X..Y\\..\\B.SPR "
         "D:\\SUB\\LONGERNAME\\..\\B.SPR s0.spr",
         {{"D/A.SPR"}, {"D/SUB/B.SPR"}, s0},
         {"D/SUB/B.SPR", "D/SUB/B.SPR", "D/SUB/B.SPR", "D/SUB/B.SPR", "s0.spr"},
         255,
         {open_sprite("D:\\A.B.C\\..\\A.SPR", Why::NoPath),
          open_sprite("D:\\SUB\\X..Y\\..\\B.SPR", Why::NoPath)}},
        {"a wildcard matches nothing, unless dot-dot takes it back",
         "D:\\X*Y\\..\\E.SPR E*.SPR D:\\E?.SPR s0.spr",
         {{"D/E.SPR"}, s0},
         {"D/E.SPR", "D/E.SPR", "D/E.SPR", "s0.spr"},
         255,
         {open_sprite("E*.SPR", Why::NoFile), open_sprite("D:\\E?.SPR", Why::NoFile)}},
        {"a wildcard past the 8.3 cut is cut off with it",
         "D:\\A.SPR? D:\\A.SPR* D:\\ABCDEFGH?.SPR D:\\ABCDEFGH*\\C.SPR 00",
         {{"D/A.SPR"}, {"D/ABCDEFGH.SPR"}, {"D/ABCDEFGH/C.SPR"}},
         {"D/A.SPR", "D/A.SPR", "D/ABCDEFGH.SPR", "D/ABCDEFGH/C.SPR", "D/ABCDEFGH/C.SPR"},
         255,
         {open_sprite("00", Why::NoFile)}},
        {"a stop name with a wildcard past the 8.3 cut opens its file",
         "a.spr s0.spr?0",
         {a, s0},
         {"a.spr", "s0.spr"}},

        // The landscape file.
        {"an existing landscape file is emptied first",
         "a.spr b.spr s0.spr",
         {a, b, s0, {landscape_file, 10000, "L"}},
         {"a.spr", "b.spr", "s0.spr"}},
        {"an existing LANDSCP1.DAT is reused, not joined by a second file",
         "a.spr s0.spr",
         {a, s0, {veldor + "LANDSCP1.DAT", 1000, "L"}},
         {"a.spr", "s0.spr"}},
        {"a missing D:\\DISK\\VELDOR fails the open and creates nothing",
         "a.spr s0.spr b.spr",
         {a, b, s0},
         {},
         255,
         {open_landscape(Why::NoPath)},
         NO_VELDOR,
         Landscape::Absent},
        {"a read-only landscape file is left unchanged",
         "b.spr s0.spr",
         {a, b, s0, with_mode({landscape_file, 400, sprite_bytes(a)}, 0444)},
         {"a.spr"},
         255,
         {open_landscape(Why::ReadOnly)},
         AS_NOBODY},
        // Root may write any file: the program tells read-only by the bits.
        {"a read-only landscape file is left unchanged, even by root",
         "b.spr s0.spr",
         {a, b, s0, with_mode({landscape_file, 400, sprite_bytes(a)}, 0444)},
         {"a.spr"},
         255,
         {open_landscape(Why::ReadOnly)}},
        // Found under another spelling, by a user whom the system refuses
        // and by root, whom it would let write.
        {"a read-only LANDSCP1.DAT is left unchanged",
         "b.spr s0.spr",
         {a, b, s0, with_mode({veldor + "LANDSCP1.DAT", 400, sprite_bytes(a)}, 0444)},
         {"a.spr"},
         255,
         {open_landscape(Why::ReadOnly, "LANDSCP1.DAT")},
         AS_NOBODY},
        {"a read-only LANDSCP1.DAT is left unchanged, even by root",
         "b.spr s0.spr",
         {a, b, s0, with_mode({veldor + "LANDSCP1.DAT", 400, sprite_bytes(a)}, 0444)},
         {"a.spr"},
         255,
         {open_landscape(Why::ReadOnly, "LANDSCP1.DAT")}},
        {"a landscape file that is standard input is not emptied",
         "a.spr s0.spr\n",
         {a, s0},
         {},
         255,
         {open_landscape(Why::InUse)},
         STDIN_LANDSCAPE,
         Landscape::Input},
        // As "spritepack < names >> D/DISK/VELDOR/landscp1.dat" would have
        // it: the refusal goes to standard error, nothing into the file.
        {"a landscape file that is standard output is left as it was",
         "a.spr s0.spr",
         {a, s0, three_old_records},
         {"a.spr", "a.spr", "a.spr"},
         255,
         {open_landscape(Why::IsOutput)},
         STDOUT_LANDSCAPE},
        // Standard error that is the landscape file takes not even the refusal.
        {"a landscape file that is standard error is left as it was, and hears nothing",
         "a.spr s0.spr",
         {a, s0, three_old_records},
         {"a.spr", "a.spr", "a.spr"},
         255,
         {},
         STDERR_LANDSCAPE},
        {"a landscape file that is standard output and error is left as it was",
         "a.spr missing.spr s0.spr",
         {a, s0, three_old_records},
         {"a.spr", "a.spr", "a.spr"},
         255,
         {},
         STDOUT_LANDSCAPE | STDERR_LANDSCAPE},
        // As "spritepack names.txt > D/DISK/VELDOR/landscp1.dat 2>&1" would
        // have it, typed by one who takes the names for an argument too.
        {"an argument refused while standard error is the landscape file puts nothing in it",
         "a.spr s0.spr",
         {a, s0, three_old_records},
         {"a.spr", "a.spr", "a.spr"},
         255,
         {},
         STDOUT_LANDSCAPE | STDERR_LANDSCAPE,
         Landscape::Records,
         "names.txt"},
        {"a folder at the landscape path is left unchanged",
         "a.spr s0.spr",
         {a, s0, {landscape_file + "/"}},
         {},
         255,
         {open_landscape(Why::Folder)},
         0,
         Landscape::Folder},
        {"a full disk at the first write",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         {write_landscape(Why::TooLarge)},
         NO_ROOM},
        {"a landscape file that is a full device",
         "a.spr s0.spr",
         {a, s0, link(landscape_file, "/dev/full")},
         {},
         255,
         {write_landscape(Why::NoSpace)},
         0,
         Landscape::Link},
        // A write that falls short is cut back to the last whole record that
        // fits below the limit, however the records are grouped into writes.
        {"a full disk in the middle keeps the records before it",
         names_by_turns(60, " ") + "s0.spr",
         {a, b, s0},
         records_by_turns(40),
         255,
         {write_landscape(Why::TooLarge)},
         SMALL_DISK},
        {"a full disk at the close keeps the records before it",
         names_by_turns(45, " ") + "s0.spr",
         {a, b, s0},
         records_by_turns(40),
         255,
         {write_landscape(Why::TooLarge)},
         SMALL_DISK},
        // Five records go out at the close, and the disk takes 1,000 bytes:
        // the cut back leaves two, from the first write to the file.
        {"a disk that fills in the first write keeps the whole records before it",
         "a.spr b.spr a.spr b.spr s0.spr",
         {a, b, s0},
         {"a.spr", "b.spr"},
         255,
         {write_landscape(Why::TooLarge)},
         TINY_DISK},

        // The caller's process: descriptors, signals, limits, permissions.
        {"a closed standard error never takes the landscape file",
         "a.spr missing.spr s0.spr\n",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("missing.spr", Why::NoFile)},
         CLOSED_ERR},
        {"a closed standard error still fails the run at a full disk, with whole records",
         names_by_turns(60, " ") + "s0.spr",
         {a, b, s0},
         records_by_turns(40),
         255,
         {write_landscape(Why::TooLarge)},
         CLOSED_ERR | SMALL_DISK},
        {"a closed standard input reads as empty",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         {input_ended},
         CLOSED_IN},
        {"a closed standard input and error are neither taken by the landscape file",
         "a.spr s0.spr",
         {a, s0},
         {},
         255,
         {input_ended},
         CLOSED_IN | CLOSED_ERR},
        {"a diagnostic nobody reads does not end the run",
         repeated("missing.spr", 2000) + "a.spr s0.spr",
         {a, s0},
         [] {
             // No file has been read before the first missing.spr, so each of the 2,000 failures
             // repeats a record of zeros. The number has to agree with the repeats in the input
             // and with the diagnostics below.
             std::vector<std::string> r(2000, "zeros");
             r.insert(r.end(), {"a.spr", "s0.spr"});
             return r;
         }(),
         255,
         std::vector<Said>(2000, open_sprite("missing.spr", Why::NoFile)),
         STDERR_GONE},
        {"a long diagnostic stays whole, its control bytes shown, and names the folder to make",
         "a.spr s0.spr",
         {a, s0, {"line\nbreak/"}},
         {},
         255,
         {open_landscape(Why::NoPath)},
         NO_VELDOR | ODD_DRIVE,
         Landscape::Absent},
        {"the advice in a long diagnostic is not cut, and names the drive's folder",
         "D:\\SPR\\X.SPR s0.spr",
         {s0, {"line\nbreak/"}},
         {"zeros", "s0.spr"},
         255,
         {open_sprite("D:\\SPR\\X.SPR", Why::NoPath, "D/SPR/X.SPR")},
         ODD_DRIVE},
        {"control bytes in a name are shown escaped",
         "a.spr a\x1b[2J\x07\x7f.spr s0.spr",
         {a, s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("a\x1b[2J\x07\x7f.spr", Why::NoPath)}},
        {"a read error inside a sprite file is said, and the record repeats",
         "a.spr eio.spr s0.spr",
         {a, s0, failing("eio.spr")},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {read_sprite("eio.spr", Why::IoError)}},
        // Read-only keeps a file from being written, not from being read.
        {"a read-only sprite file is read",
         "a.spr r.spr s0.spr",
         {a, with_mode({"r.spr"}, 0444), s0},
         {"a.spr", "r.spr", "s0.spr"}},
        {"an unreadable sprite file repeats the previous record",
         "a.spr secret.spr s0.spr",
         {a, with_mode({"secret.spr"}, 0), s0},
         {"a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("secret.spr", Why::Denied, "secret.spr")}},
        {"a folder without search permission hides its files",
         "a.spr locked\\x.spr LOCKED\\X.SPR s0.spr",
         {a, {"locked/x.spr"}, with_mode({"locked/"}, 0600), s0},
         {"a.spr", "a.spr", "a.spr", "s0.spr"},
         255,
         {open_sprite("locked\\x.spr", Why::Denied, "locked/x.spr"),
          open_sprite("LOCKED\\X.SPR", Why::Denied, "locked/X.SPR")}},
        {"an unwritable VELDOR fails the open and creates nothing",
         "a.spr s0.spr",
         {a, s0, with_mode({veldor}, 0555)},
         {},
         255,
         {open_landscape(Why::Denied)},
         0,
         Landscape::Absent},

        // Load and bad input.
        {"a million names, with two files open at a time and flat memory",
         repeated("a.spr", 1000000) + "s0.spr",
         {a, s0, link(landscape_file, "/dev/null")},
         {},
         0,
         {},
         FEW_FILES,
         Landscape::Link,
         nullptr,
         nullptr,
         0,
         4 * 1024},
        {"random bytes as names",
         random.first,
         {},
         std::vector<std::string>(2001, "zeros"),
         255,
         random.second},
    };
    return table;
}

namespace {

// Ties one need to the words that tell why a target leaves a case out.
struct NeedWords {
    // Tested as a mask against the needs of a case and against what a target has, so it should
    // hold a single bit: with two, a target that has just one of them would pass for having both.
    unsigned need;
    // Points to a literal, so unmet_need() can hand it out and the caller may keep it.
    const char *words;
};

// The order decides which words are given when several needs are unmet, as unmet_need() stops at
// the first. A case set up with NO_ROOM needs two things; a target with neither is said to lack
// the limit on a file's size, and one with just that limit gets the later words. A new need must
// have an entry here, since a bit without one is passed over and its cases would count as runnable
// everywhere.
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
    {NEEDS_NO_ROOM,
     "needs a file that may not grow at all, whose first write Wine does not outlive"},
    {NEEDS_LONG_COMMAND_LINE, "needs a command line longer than DOS's 126 characters"},
    {NEEDS_OUTPUT_FILE,
     "needs to tell the file that standard output or error is, which DOS and the page cannot"},
};

// The need that each way of setting a case up brings with it.
const unsigned setup_needs[][2] = {
    {STDIN_DIR, NEEDS_FOLDER_STDIN},        {CLOSED_IN, NEEDS_CLOSED_DESCRIPTORS},
    {CLOSED_ERR, NEEDS_CLOSED_DESCRIPTORS}, {STDERR_GONE, NEEDS_BROKEN_PIPE},
    {SMALL_DISK, NEEDS_FILE_LIMIT},         {NO_ROOM, NEEDS_FILE_LIMIT | NEEDS_NO_ROOM},
    {FEW_FILES, NEEDS_DESCRIPTOR_LIMIT},    {ODD_DRIVE, NEEDS_CONTROL_NAMES},
    {STDIN_LANDSCAPE, NEEDS_STDIN_FILE},    {TINY_DISK, NEEDS_FILE_LIMIT},
    {STDOUT_LANDSCAPE, NEEDS_OUTPUT_FILE},  {STDERR_LANDSCAPE, NEEDS_OUTPUT_FILE},
};

// Whether a part of a path is longer than a DOS name: eight bytes and an
// extension of three, after one dot at most.
bool longer_than_8_3(const std::string &part)
{
    // Judges one part of a path, not a whole path, and changes nothing, unlike cut_8_3(), which
    // makes the name that DOS would look for.
    size_t dot = part.find('.');
    // Eight characters without a dot still fit: "subdirlo" is a DOS name, "SUBDIRLONG" is not.
    if (dot == std::string::npos)
        return part.size() > 8;
    // "landscp1.dat" just fits, with its dot at 8 and 12 - 8 - 1 = 3 characters behind it. The
    // search for a second dot is needed beside the count: "a.b.c" has three characters after its
    // first dot and would pass without it. A part that starts with a dot has no base and counts as
    // long too. The subtraction cannot wrap, since the dot lies inside the part.
    return dot == 0 || dot > 8 || part.size() - dot - 1 > 3 ||
           part.find('.', dot + 1) != std::string::npos;
}

// Looks at a path with / between its parts, as the files of a case are named, and gathers what its
// spelling asks of the file system.
unsigned needs_of_name(const std::string &name)
{
    unsigned n = 0;
    // The bytes are taken as unsigned char because a plain char may be signed: 0xE9 would then be
    // negative, miss the test for 0x80 and be taken for a control byte by the next one.
    for (unsigned char ch : name) {
        if (ch >= 0x80)
            n |= NEEDS_BYTE_NAMES;
        // The folder "line\nbreak/" sets this bit for its newline, and the loop below adds the one
        // for long names, as its ten characters do not fit a base of eight.
        if (ch < 0x20)
            n |= NEEDS_CONTROL_NAMES;
    }
    // Each part is measured on its own: "D/DISK/VELDOR/landscp1.dat" is far longer than 8.3 as a
    // whole, but its four parts fit. A name that ends in a slash leaves at equal to the size after
    // its last part, so no empty part is looked at.
    for (size_t at = 0; at < name.size();) {
        size_t end = name.find('/', at);
        // The last part has no slash behind it. Setting end to the size takes it whole, and end +
        // 1 then lies past the size, which ends the loop.
        if (end == std::string::npos)
            end = name.size();
        if (longer_than_8_3(name.substr(at, end - at)))
            n |= NEEDS_LONG_NAMES;
        at = end + 1;
    }
    return n;
}

// Adds what the file's kind and mode ask for to what its name asks for. Modes count only where DOS
// has nothing like them: a file of mode 0444 is merely read-only and needs nothing, while a file
// of mode 0 cannot be read and needs real permission bits. A folder needs them as soon as its
// owner lacks one of the three rights, as with 0600, which cannot be searched, or 0555, which
// cannot be written.
unsigned needs_of_file(const SpriteFile &f)
{
    // The slash at the end is what marks a folder, whatever its kind says. back() requires that
    // the name is not empty, so a case must not list a file without one.
    bool folder = f.name.back() == '/';
    unsigned n = needs_of_name(f.name);
    if (f.kind == Kind::Link)
        n |= NEEDS_SYMLINK;
    if (f.kind == Kind::Fifo)
        n |= NEEDS_FIFO;
    if (f.kind == Kind::Failing)
        n |= NEEDS_FAILING_READ;
    // Read-only is DOS's attribute too; no reading, listing or searching is not.
    if (f.mode >= 0 && (folder ? (f.mode & 0700) != 0700 : !(f.mode & 0400)))
        n |= NEEDS_PERMISSIONS;
    return n;
}

// Folds the letters a to z and leaves other bytes alone, whatever the locale, which toupper()
// would not promise. This is the rule that the table expects of the program as well: letters match
// their other case and no other byte does.
std::string folded(const std::string &s)
{
    std::string f = s;
    for (char &ch : f)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return f;
}

// Whether two of the paths the files make, their folders too, differ only
// by case.
bool names_differ_by_case(const std::vector<SpriteFile> &files)
{
    // A set, so that a folder shared by several files is held once. Two files below D/DISK would
    // otherwise add D/DISK twice and look like a clash in the search below.
    std::set<std::string> paths;
    for (const SpriteFile &f : files) {
        // Without its slash, a folder compares with a file of the same name. The case with the
        // file "Disk" and the folder "disk" needs this kind of comparison: on a file system that
        // ignores case the two could not stand side by side.
        std::string name = f.name.back() == '/' ? f.name.substr(0, f.name.size() - 1) : f.name;
        // Adds each folder on the way: "Sub/x.spr" and "sUB/x.spr" put in "Sub" and "sUB" besides
        // the files. The search goes on at at + 1, or it would find the same slash again and not
        // end.
        for (size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1))
            paths.insert(name.substr(0, at));
        paths.insert(name);
    }
    std::set<std::string> seen;
    // insert() reports false when the folded path is there already. As the paths are all different
    // before folding, a repeat means two that differ by case alone.
    for (const std::string &p : paths)
        if (!seen.insert(folded(p)).second)
            return true;
    return false;
}

} // namespace

// Gathers the needs from the setup and the files. The names in the input are not looked at, since
// a name that no file answers to asks nothing of the file system: a word with a byte-order mark in
// it adds no need for byte names.
unsigned needs_of(const Case &c)
{
    // Starts from the needs written in the case, which are there for what cannot be told from
    // files or setup, such as NEEDS_NINE_PORTS or NEEDS_LONG_COMMAND_LINE.
    unsigned n = c.needs;
    // A setup may hold several flags, so the loop does not stop at the first: CLOSED_ERR |
    // SMALL_DISK adds both closed descriptors and a file limit. Flags without a row in
    // setup_needs, such as SETTLED, NO_VELDOR and AS_NOBODY, add nothing.
    for (const auto &s : setup_needs)
        if (c.setup & s[0])
            n |= s[1];
    for (const SpriteFile &f : c.files)
        n |= needs_of_file(f);
    // Asked of the whole list at once, because a clash lies between two files and needs_of_file()
    // sees just one.
    if (names_differ_by_case(c.files))
        n |= NEEDS_CASE_SENSITIVE_FS;
    return n;
}

// Returns null when the target has all that the case needs, else the words for the first gap in
// the order of need_words. has is a set of the same NEEDS_ bits that a case carries, and bits in
// it that the case does not need make no difference.
const char *unmet_need(const Case &c, unsigned has)
{
    // Worked out once, ahead of the loop, since needs_of() goes through all the files of the case.
    unsigned needs = needs_of(c);
    for (const NeedWords &n : need_words)
        if ((needs & n.need) && !(has & n.need))
            return n.words;
    return nullptr;
}

// Permission bits do not hold root back, so a case that rests on them has to run as another user.
// AS_NOBODY is asked for separately because a landscape file of mode 0444 brings no need for
// permissions. The cases marked "even by root" have neither, so this is false for them and they
// run as whoever started the tests.
bool as_nobody(const Case &c) { return (c.setup & AS_NOBODY) || (needs_of(c) & NEEDS_PERMISSIONS); }
