#include "generate.h"

#include <set>
#include <stdio.h>
#include <vector>

uint64_t Rng::next()
{
    uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

size_t Rng::below(size_t n) { return n ? next() % n : 0; }

bool Rng::chance(unsigned percent) { return below(100) < percent; }

namespace {

// The list must not be empty, since below(0) would still index entry 0. The folders always hold
// "", and callers test the files first. The reference points into the list, so it must not outlive
// a push_back there.
template <typename T> const T &pick(Rng &r, const std::vector<T> &from)
{
    return from[r.below(from.size())];
}

std::string upper(std::string s)
{
    for (char &ch : s)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

// What a case's tree holds, as paths from its folder: "D/..." is drive D:.
struct Tree {
    std::vector<std::string> folders; // ending in "/", "" for the case's own
    std::vector<std::string> files;
    std::set<std::string> taken; // every path, upper-cased
};

const char *const devices[] = {"CON", "PRN", "AUX", "NUL", "COM1", "LPT1"};

// Whether an 8.3 name's base is a device on every target.  COM2-COM9 and
// LPT2-LPT9 are devices on MS-DOS, but files under DOSBox 0.74, so the
// generator makes none of them; nor CLOCK$, which only DOS knows.
bool device_like(const std::string &name)
{
    // Only what stands before the first dot counts, so com1.spr is a device as much as COM1.
    std::string base = upper(name.substr(0, name.find('.')));
    if (base == "CLOCK$")
        return true;
    if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
        base[3] >= '0' && base[3] <= '9')
        return true;
    for (const char *d : devices)
        if (base == d)
            return true;
    return false;
}

// A letter in either case, a digit, or one of the few marks that DOSBox's
// host folders take.
char name_char(Rng &r)
{
    static const char marks[] = "_-$#!";
    // 67 equal chances: 0 to 51 are letters, 52 to 61 digits, 62 to 66 the five marks.
    size_t k = r.below(26 * 2 + 10 + 5);
    if (k < 26)
        return static_cast<char>('a' + k);
    if (k < 52)
        return static_cast<char>('A' + k - 26);
    if (k < 62)
        return static_cast<char>('0' + k - 52);
    return marks[k - 62];
}

std::string name_8_3(Rng &r, bool ext)
{
    std::string n;
    for (size_t i = 0, len = 1 + r.below(8); i < len; i++)
        n += name_char(r);
    if (ext && r.chance(50))
        n += r.chance(50) ? ".spr" : ".SPR";
    else if (ext && r.chance(60)) {
        n += '.';
        for (size_t i = 0, len = 1 + r.below(3); i < len; i++)
            n += name_char(r);
    }
    return n;
}

// A fresh 8.3 name in folder, no other path there its spelling in another
// case, nor a device's name.
std::string fresh(Rng &r, Tree &t, const std::string &folder, bool ext)
{
    for (;;) {
        std::string path = folder + name_8_3(r, ext);
        // A device's name is dropped before it can enter taken; insert() then reports whether the
        // upper-cased path is new, and a clash draws again.
        if (!device_like(path.substr(folder.size())) && t.taken.insert(upper(path)).second)
            return path;
    }
}

void grow(Rng &r, Tree &t, Case &c)
{
    t.folders = {"", "D/", "D/DISK/"};
    // These are taken from the start, even without the VELDOR folder, so that no random file or
    // folder can stand where the fixed folders and the landscape file belong.
    t.taken = {"D", "D/DISK", "D/DISK/VELDOR", "D/DISK/VELDOR/LANDSCP1.DAT"};
    if (!(c.setup & NO_VELDOR))
        t.folders.push_back("D/DISK/VELDOR/");
    for (size_t i = 0, n = r.below(5); i < n; i++) {
        // A copy, as the push_back below may move the strings that pick() refers to.
        std::string parent = pick(r, t.folders);
        if (parent.size() > 30)
            continue;
        std::string f = fresh(r, t, parent, r.chance(20)) + "/";
        t.folders.push_back(f);
        c.files.push_back({f});
    }
    for (size_t i = 0, n = r.below(8); i < n; i++) {
        SpriteFile f{fresh(r, t, pick(r, t.folders), true)};
        size_t k = r.below(100);
        // 65 in 100 files are one whole record, 10 empty, 17 short with 1 to 399 bytes, and 8 long
        // with 401 to 900.
        f.size = k < 65 ? 400 : k < 75 ? 0 : k < 92 ? 1 + r.below(399) : 401 + r.below(500);
        if (r.chance(12))
            f.mode = 0444;
        t.files.push_back(f.name);
        c.files.push_back(f);
    }
    if (!(c.setup & NO_VELDOR) && r.chance(15)) {
        SpriteFile old{r.chance(50) ? "D/DISK/VELDOR/landscp1.dat" : "D/DISK/VELDOR/LANDSCP1.DAT",
                       r.below(1200)};
        if (r.chance(50))
            old.mode = 0444;
        c.files.push_back(old);
    }
}

// Each letter's case changed at random, or the whole name's.
std::string recased(Rng &r, std::string s)
{
    // 0 flips every letter, 1 about half of them, 2 makes all upper case and 3 all lower: under 0,
    // a.Spr becomes A.sPR.
    size_t how = r.below(4);
    for (char &ch : s) {
        bool flip = how == 0 || (how == 1 && r.chance(50));
        if (how == 2 && ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        else if (how == 3 && ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
        else if (flip && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')))
            ch = static_cast<char>(ch ^ 0x20);
    }
    return s;
}

// What the 8.3 cut drops: letters, or a wildcard, which DOS drops with
// them, or a byte that DOS refuses, which refuses the name all the same.
std::string past_the_cut(Rng &r)
{
    static const char refused[] = "\",;<=>[]|:\x01\x7f";
    size_t k = r.below(4);
    std::string tail = k < 2   ? std::string(1, static_cast<char>('a' + r.below(26)))
                       : k < 3 ? std::string(1, "*?"[r.below(2)])
                               : std::string(1, refused[r.below(sizeof refused - 1)]);
    return r.chance(30) ? tail + name_8_3(r, false) : tail;
}

// A part longer than 8.3 that DOS cuts to the part given, where its eight
// or its three are full.
std::string lengthened(Rng &r, const std::string &part)
{
    size_t dot = part.find('.');
    std::string base = part.substr(0, dot), ext = dot == std::string::npos ? "" : part.substr(dot);
    if (base.size() == 8 && (ext.size() != 4 || r.chance(50)))
        base += past_the_cut(r);
    else if (ext.size() == 4)
        ext += past_the_cut(r);
    return base + ext;
}

// A detour that comes back where it started, or a part that breaks the
// name.  Only a name from a drive's folder may climb: the current folder
// is a drive's root under DOS alone.
std::string odd_part(Rng &r, bool may_climb)
{
    static const char refused[] = "\",;<=>[]|:*?";
    size_t k = r.below(9);
    if (!may_climb && (k == 2 || k == 3 || k == 5))
        k = 0;
    switch (k) {
    case 0: return ".";
    case 1: return name_8_3(r, false) + "\\..";
    // Parts that DOS never finds, which ".." does not take back.
    case 7: return std::string(2 + r.below(2), '.') + name_8_3(r, false) + "\\..";
    case 8:
        return name_8_3(r, false) + "." + name_8_3(r, false) + "." + name_8_3(r, false) + "\\..";
    case 2: return "...";
    case 3: return "..";
    case 4: {
        std::string p = name_8_3(r, false);
        p.insert(r.below(p.size() + 1), 1, refused[r.below(sizeof refused - 1)]);
        return p;
    }
    case 5: return std::string(2 + r.below(4), '.');
    default: return name_8_3(r, true) + ".";
    }
}

// A path of the tree as a DOS name: a drive or none, either separator, a
// detour or a broken part on the way, a changed case, a long part cut.
std::string spelled(Rng &r, std::string path)
{
    std::string drive;
    bool on_d = path.compare(0, 2, "D/") == 0;
    if (on_d) {
        path = path.substr(2);
        drive = r.chance(80) ? "D:" : "d:";
        if (r.chance(70))
            drive += r.chance(50) ? "\\" : "/";
    } else if (r.chance(40)) {
        static const char *const leads[] = {"C:", "c:", "C:\\", "c:/", ".\\", "C:..\\"};
        drive = leads[r.below(6)];
    }
    bool may_climb = !drive.empty() && drive[0] != '.';
    std::vector<std::string> parts;
    for (size_t at = 0; at < path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    std::string name = drive;
    for (size_t i = 0; i < parts.size(); i++) {
        if (r.chance(10))
            name += odd_part(r, may_climb) + (r.chance(50) ? "\\" : "/");
        std::string part = r.chance(50) ? recased(r, parts[i]) : parts[i];
        if (r.chance(15))
            part = lengthened(r, part);
        if (r.chance(5) && part.find('.') == std::string::npos)
            part += '.';
        name += part;
        if (i + 1 < parts.size())
            name += r.chance(50) ? "\\" : "/";
    }
    if (r.chance(4))
        name += r.chance(50) ? "\\" : "/";
    return name;
}

std::string any_word(Rng &r, const Tree &t)
{
    size_t k = r.below(100);
    // With no files the first 45 chances fall through to the next kind, a random name in or below
    // a known folder.
    if (k < 45 && !t.files.empty())
        return spelled(r, pick(r, t.files));
    if (k < 55) {
        std::string folder = pick(r, t.folders);
        return spelled(r, (r.chance(70) ? folder : folder + name_8_3(r, false) + "/") +
                              name_8_3(r, true));
    }
    if (k < 63) {
        std::string d = recased(r, devices[r.below(6)]);
        if (r.chance(40))
            d += r.chance(50) ? ".spr" : ".";
        return r.chance(30) ? spelled(r, pick(r, t.folders)) + "\\" + d : d;
    }
    if (k < 70)
        return spelled(r, pick(r, t.folders)) + (r.chance(50) ? "." : "");
    if (k < 78) {
        std::string folder = pick(r, t.folders);
        std::string lead = spelled(r, folder);
        bool from_drive = lead.size() >= 2 && lead[1] == ':';
        return lead + (folder.empty() ? "" : "\\") + odd_part(r, from_drive) + "\\" +
               name_8_3(r, true);
    }
    if (k < 84) {
        std::string longer;
        // The limit is drawn anew for each character; the word ends with 27 to 46, always over the
        // 26 that a diagnostic shows.
        while (longer.size() < 27 + r.below(20))
            longer += name_char(r);
        return longer;
    }
    if (k < 90)
        return r.chance(50) ? "." : "C:..";
    if (!t.files.empty())
        return spelled(r, pick(r, t.files));
    return name_8_3(r, true);
}

std::string word(Rng &r, const Tree &t)
{
    std::string w = any_word(r, t);
    // spelled() can return nothing, which would leave two separators in a row and no word.
    return w.empty() ? "." : w;
}

// A stop name: its second character is the digit 0.
std::string stop_word(Rng &r, Tree &t, Case &c)
{
    if (r.chance(50)) {
        std::string name = std::string(1, name_char(r)) + "0.spr";
        if (t.taken.insert(upper(name)).second) {
            c.files.push_back({name, r.chance(80) ? 400u : r.below(400)});
            t.files.push_back(name);
            return r.chance(20) ? lengthened(r, name) : recased(r, name);
        }
    }
    return std::string(1, name_char(r)) + "0" + (r.chance(50) ? name_8_3(r, false) : "");
}

std::string separator(Rng &r)
{
    static const char *const seps[] = {" ",  "\t", "\r\n",    "\n",      "\v",
                                       "\f", "  ", " \t\r\n", "\r\n\r\n"};
    return seps[r.below(9)];
}

} // namespace

Case random_case(uint64_t seed, uint64_t k)
{
    // Unsigned arithmetic wraps, and k only shifts the start, so no earlier case has to be made.
    Rng r{seed * 0x2545f4914f6cdd1d + k};
    r.next();
    Case c{"random", "", {}, {}};
    if (r.chance(3))
        c.setup |= NO_VELDOR;
    Tree t;
    grow(r, t, c);
    std::vector<std::string> words;
    for (size_t i = 0, n = r.below(10); i < n; i++)
        words.push_back(word(r, t));
    // The stop name can land anywhere, after the last word too, so words may follow it; a quarter
    // of the cases get none here.
    if (r.chance(75))
        words.insert(words.begin() + r.below(words.size() + 1), stop_word(r, t, c));
    if (r.chance(20) && !words.empty())
        words.push_back(word(r, t));
    std::string input = r.chance(15) ? separator(r) : "";
    for (size_t i = 0; i < words.size(); i++) {
        input += words[i];
        if (r.chance(4))
            input += '\x1a';
        // Without a separator here, the last word ends with the input itself.
        if (i + 1 < words.size() || r.chance(60))
            input += separator(r);
    }
    c.input = input;
    return c;
}

std::string quoted(const std::string &bytes)
{
    std::string q = "\"";
    for (unsigned char ch : bytes) {
        if (ch == '"' || ch == '\\')
            q += std::string("\\") + static_cast<char>(ch);
        else if (ch == '\r')
            q += "\\r";
        else if (ch == '\n')
            q += "\\n";
        else if (ch == '\t')
            q += "\\t";
        else if (ch < 0x20 || ch >= 0x7f) {
            char hex[8];
            // A hex escape takes every hex digit after it, so the literal is closed and opened
            // again: byte 1a before b gives \x1a" "b. The seven characters and the null fill hex
            // exactly.
            snprintf(hex, sizeof hex, "\\x%02x\" \"", ch);
            q += hex;
        } else
            q += static_cast<char>(ch);
    }
    return q + "\"";
}
