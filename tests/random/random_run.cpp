// The targets checked against each other on random cases.  Each case runs
// on every target built that can express it; the landscape file, the exit
// status and the reason of every line of standard error must be the same
// on all.  A difference fails the run: it is printed with its seed, and
// with the case cut down to what still shows it, as a row for the table.
//   random_run [--cases N] [--seed S] [--first K] [--jobs J] [--show 1]
// runs cases K to K + N - 1 of seed S (300 cases of seed 1 from 0 by
// default), each target on J threads; --show 1 prints the cases instead.
#include "fixture.h"
#include "generate.h"
#include "targets.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <set>
#include <thread>
#include <tuple>

namespace {

// The target makers, one entry each.
Target (*const makers[])() = {linux_target, dos_target, emulators_target, windows_target,
                              wasm_target};

// The reasons that readings tries on each line. One missing from here is never read from a line,
// which may then be compared only as plain text.
const Why whys[] = {Why::None,      Why::NoFile,   Why::NoPath,    Why::Folder,
                    Why::NotFolder, Why::Device,   Why::ReadOnly,  Why::Denied,
                    Why::InUse,     Why::IsOutput, Why::Landscape, Why::DanglingLink,
                    Why::TooLarge,  Why::NoSpace,  Why::IoError,   Why::Protected};

// Looks the name up by the enum's numeric value, so the array must keep the order in which Why
// declares its reasons. A reason put in the middle of the enum needs its name at the same place
// here.
const char *why_name(Why w)
{
    static const char *const names[] = {"None",      "NoFile",   "NoPath",    "Folder",
                                        "NotFolder", "Device",   "ReadOnly",  "Denied",
                                        "InUse",     "IsOutput", "Landscape", "DanglingLink",
                                        "TooLarge",  "NoSpace",  "IoError",   "Protected"};
    return names[static_cast<int>(w)];
}

// What a line says: what it is about, of which name, for which reason.
// A target may word two reasons alike, so a line can read several ways.
using Reading = std::tuple<About, std::string, Why>;

// The six blanks that part names. The byte 0x1a is not one of them, so it stays inside a word
// until words_of cuts there.
const char *const separators = " \t\r\n\v\f";

// The words of a names list, each also cut to the 26 characters that a
// diagnostic shows of a long one.
std::vector<std::string> words_of(const std::string &input)
{
    // These are candidates for readings, not the names the program really reached. A word too many
    // costs only time, but a missing one makes a line about it fall back to plain text.
    std::vector<std::string> words;
    for (size_t at = input.find_first_not_of(separators); at != std::string::npos;) {
        size_t end = input.find_first_of(separators, at);
        std::string w = input.substr(at, end == std::string::npos ? end : end - at);
        // Runs once at most, since its step sets z to npos: the word ends before its first 0x1a.
        // "ab\x1acd ef" gives "ab" and "ef", and a word that begins with the byte comes out empty
        // and is dropped.
        for (size_t z = w.find('\x1a'); z != std::string::npos; z = std::string::npos)
            w = w.substr(0, z);
        if (!w.empty()) {
            words.push_back(w);
            // The long word is kept beside its cut form, because a target may show either one.
            if (w.size() > 26)
                words.push_back(w.substr(0, 26));
        }
        at = end == std::string::npos ? end : input.find_first_not_of(separators, end);
    }
    return words;
}

bool starts(const std::string &s, const std::string &with)
{
    // compare stops at the end of s, so an s shorter than with is unequal and needs no length
    // check.
    return s.compare(0, with.size(), with) == 0;
}

bool ends(const std::string &s, const std::string &with)
{
    // The size check must come first: without it the subtraction would wrap round and compare
    // would throw out_of_range.
    return s.size() >= with.size() && s.compare(s.size() - with.size(), with.size(), with) == 0;
}

// Whether the rest of a line after its name gives words, before or after
// the host path that a target may show, or the advice that may follow.
bool gives(const std::string &rest, const std::string &words)
{
    // With W for words, the four forms taken are "W", "host: W", "W; advice" and "host: W;
    // advice". The ": " and "; " around W keep a reason from matching in the middle of a longer
    // phrase.
    return rest == words || ends(rest, ": " + words) || starts(rest, words + "; ") ||
           rest.find(": " + words + "; ") != std::string::npos;
}

// Every way the target's own wording reads the line, by the runner's line
// for each thing a case can say.
std::set<Reading> readings(const std::string &line, const Seen &s,
                           const std::vector<std::string> &names)
{
    // Works backwards from the wording: it has the target say each combination of subject, name
    // and reason, and keeps those that give this line. Each target is read by its own say, so
    // lines worded differently can still meet in one reading.
    std::set<Reading> out;
    // say ends its line with a newline, while the lines in Seen are kept without one.
    std::string l = line + "\n";
    static const About abouts[] = {About::OpenLandscape, About::WriteLandscape, About::ReadInput,
                                   About::OpenSprite,    About::ReadSprite,     About::TooLong};
    // Holds one empty name, so that the loop over names runs once for a subject that carries none.
    static const std::vector<std::string> no_name = {""};
    for (About about : abouts) {
        bool named =
            about == About::OpenSprite || about == About::ReadSprite || about == About::TooLong;
        for (const std::string &name : named ? names : no_name) {
            // The line said without a reason, its newline taken off. What follows head and ": " in
            // a line is the reason, perhaps with a host path or advice around it.
            std::string head = s.say({about, name});
            head.pop_back();
            bool headed = starts(line, head + ": ");
            for (Why why : whys) {
                // Each wording is asked for without a host path and with one that ends in a slash,
                // as the words may depend on it.
                for (const std::string &host : {std::string(), name + "/"}) {
                    // w is head, the two characters ": ", the reason's words and a newline, hence
                    // the 3 taken from its length below to leave the words alone.
                    std::string w = s.say({about, name, why, host});
                    if (w == l)
                        out.insert({about, name, why});
                    else if (headed && starts(w, head + ": ") &&
                             gives(line.substr(head.size() + 2),
                                   w.substr(head.size() + 2, w.size() - head.size() - 3)))
                        out.insert({about, name, why});
                }
            }
        }
    }
    // Any other line is compared as it is, without its lead.
    if (out.empty())
        out.insert({About::Text, starts(line, "spritepack: ") ? line.substr(12) : line, Why::None});
    // Never empty, which as_row relies on when it takes the first reading. Two lines that no
    // wording explains agree only if their text is the same.
    return out;
}

// Two lines agree when this is not empty. If one target's line can mean NoFile or NoPath and the
// other's only NoPath, the common reading is NoPath and no difference is reported.
std::set<Reading> common(const std::set<Reading> &a, const std::set<Reading> &b)
{
    std::set<Reading> both;
    for (const Reading &r : a)
        if (b.count(r))
            both.insert(r);
    return both;
}

// For the report of a difference: each reading as the number of its About, the quoted name and the
// reason, with " or " between them.
std::string shown_reading(const std::set<Reading> &rs)
{
    std::string s;
    for (const Reading &r : rs)
        s += (s.empty() ? "" : " or ") + std::to_string(static_cast<int>(std::get<0>(r))) + "/" +
             quoted(std::get<1>(r)) + "/" + why_name(std::get<2>(r));
    return s;
}

// How b's outcome differs from a's, or "" when it does not.
std::string difference(const Case &c, const Seen &a, const Seen &b)
{
    // The checks run from the coarsest to the finest and the first that fails is the answer.
    // Without an outcome on both sides the rest would compare fields that were never filled; if
    // neither ran, the note of a is given.
    if (!a.ran || !b.ran)
        return "no outcome: " + (a.ran ? b.note : a.note);
    if (a.status != b.status)
        return "exit status " + std::to_string(a.status) + " against " + std::to_string(b.status);
    // Asked before the bytes are compared, as an empty file and an absent one may both leave no
    // bytes.
    if (a.has_landscape != b.has_landscape)
        return std::string("landscape file ") + (a.has_landscape ? "there" : "absent") +
               " against " + (b.has_landscape ? "there" : "absent");
    if (a.landscape != b.landscape) {
        // Ends at the first byte that differs, or at the shorter length when one file begins the
        // other. Records are 400 bytes counted from 0, so byte 850 lies in record 2.
        size_t at = 0;
        while (at < a.landscape.size() && at < b.landscape.size() &&
               a.landscape[at] == b.landscape[at])
            at++;
        return "landscape file of " + std::to_string(a.landscape.size()) + " bytes against " +
               std::to_string(b.landscape.size()) + ", first apart in record " +
               std::to_string(at / 400);
    }
    if (!a.line_ends_ok || !b.line_ends_ok)
        return "a line of standard error does not end as its target ends lines";
    std::vector<std::string> names = words_of(c.input);
    // Goes on to the longer of the two lists, so a line that only one target wrote is a difference
    // too.
    for (size_t i = 0; i < std::max(a.lines.size(), b.lines.size()); i++) {
        if (i >= a.lines.size() || i >= b.lines.size())
            return "line " + std::to_string(i + 1) +
                   " of standard error: " + quoted(i < a.lines.size() ? a.lines[i] : "(none)") +
                   " against " + quoted(i < b.lines.size() ? b.lines[i] : "(none)");
        // Both lines are read against the words of the same input, each by its own target's
        // wording.
        std::set<Reading> ra = readings(a.lines[i], a, names), rb = readings(b.lines[i], b, names);
        if (common(ra, rb).empty())
            return "line " + std::to_string(i + 1) + " of standard error: " + quoted(a.lines[i]) +
                   " (" + shown_reading(ra) + ") against " + quoted(b.lines[i]) + " (" +
                   shown_reading(rb) + ")";
    }
    return "";
}

// The names list as words and what follows each.
std::vector<std::pair<std::string, std::string>> tokens(const std::string &input)
{
    // Loses no byte, so joined gives the input back. Leading blanks go under an empty word: "
    // a\r\nb" becomes {"", " "}, {"a", "\r\n"}, {"b", ""}.
    std::vector<std::pair<std::string, std::string>> t;
    size_t at = input.find_first_not_of(separators);
    std::string lead = input.substr(0, at == std::string::npos ? input.size() : at);
    if (!lead.empty())
        t.push_back({"", lead});
    while (at != std::string::npos) {
        size_t end = input.find_first_of(separators, at);
        size_t next = end == std::string::npos ? end : input.find_first_not_of(separators, end);
        t.push_back(
            {input.substr(at, end == std::string::npos ? end : end - at),
             end == std::string::npos
                 ? ""
                 : input.substr(end, next == std::string::npos ? std::string::npos : next - end)});
        at = next;
    }
    return t;
}

// The inverse of tokens; smaller edits the list in between and makes the input again with this.
std::string joined(const std::vector<std::pair<std::string, std::string>> &t)
{
    std::string s;
    for (const auto &w : t)
        s += w.first + w.second;
    return s;
}

// Each case one step smaller than c: a word, a file or a part of a word
// dropped, a separator made a blank, a file made plain.
std::vector<Case> smaller(const Case &c)
{
    // The order matters, because shrunk takes the first candidate that still differs: whole words
    // and files go before the finer cuts are tried.
    std::vector<Case> out;
    auto t = tokens(c.input);
    for (size_t i = 0; i < t.size(); i++) {
        auto u = t;
        // The blanks after the word go with it, so its neighbours stay parted by the blanks that
        // stood before it.
        u.erase(u.begin() + i);
        out.push_back(c);
        out.back().input = joined(u);
    }
    for (size_t i = 0; i < c.files.size(); i++) {
        out.push_back(c);
        out.back().files.erase(out.back().files.begin() + i);
    }
    for (size_t i = 0; i < t.size(); i++) {
        const std::string &w = t[i].first;
        for (size_t at = w.find_first_of("\\/"); at != std::string::npos;
             at = w.find_first_of("\\/", at + 1)) {
            // Finds the start of the part that ends at this separator. In D:\ab\c with at on the
            // second backslash, from is 3 and the word becomes D:\c. With at on the first, nothing
            // stands before it, from is 0 and the drive goes. The last part has no separator after
            // it and stays.
            size_t from = w.find_last_of("\\/", at ? at - 1 : 0);
            from = from == std::string::npos || from >= at ? 0 : from + 1;
            auto u = t;
            u[i].first = w.substr(0, from) + w.substr(at + 1);
            // A word left empty is the same as the word dropped, which the first loop already
            // offers.
            if (u[i].first.empty())
                continue;
            out.push_back(c);
            out.back().input = joined(u);
        }
        // An empty second means that the input ends at this word; a blank put there would make the
        // case longer.
        if (t[i].second != " " && !t[i].second.empty()) {
            auto u = t;
            u[i].second = " ";
            out.push_back(c);
            out.back().input = joined(u);
        }
    }
    for (size_t i = 0; i < c.files.size(); i++) {
        // Passes over what is plain already, a file of 400 bytes or a folder, with no mode set.
        // Without this the same case would be offered again each round, and shrunk would spend its
        // rounds on it.
        if (c.files[i].mode < 0 && (c.files[i].size == 400 || c.files[i].name.back() == '/'))
            continue;
        out.push_back(c);
        out.back().files[i].mode = -1;
        out.back().files[i].size = 400;
    }
    if (c.setup) {
        out.push_back(c);
        out.back().setup = 0;
    }
    return out;
}

// The recipe of each record, from the files of the case, as the table
// gives records: a whole file, or a short file completed from the record
// before.
std::vector<std::string> recipes(const Case &c, const std::string &landscape)
{
    // before holds the parts of the last record as pairs of a name and the offset where that part
    // ends, in rising order. The first record is completed from 400 zero bytes, so those stand in
    // as its predecessor.
    std::vector<std::string> out;
    std::vector<std::pair<std::string, size_t>> before = {{"zeros", 400}};
    std::string prev(400, '\0');
    // Only whole records are described; as_row marks a file with a shorter tail as a prefix.
    for (size_t at = 0; at + 400 <= landscape.size(); at += 400) {
        std::string rec = landscape.substr(at, 400);
        std::vector<std::pair<std::string, size_t>> parts;
        size_t best = 0;
        for (const SpriteFile &f : c.files) {
            // Folders hold no bytes, and what lies in VELDOR is an old landscape file, not a
            // sprite.
            if (f.name.back() == '/' || f.name.compare(0, 14, "D/DISK/VELDOR/") == 0)
                continue;
            std::string bytes = sprite_bytes(f);
            // Only the first 400 bytes of a longer file can reach a record.
            size_t n = std::min<size_t>(bytes.size(), 400);
            // A file fits when its bytes begin the record and the rest equals the record before.
            // The longest fit wins, as a short file may match by chance, and between equal lengths
            // the later one does.
            if (n < best || (n == 0 && best == 0 && rec != prev) ||
                rec.compare(0, n, bytes, 0, n) != 0 ||
                rec.compare(n, 400 - n, prev, n, 400 - n) != 0)
                continue;
            // Among empty files the first is kept.
            if (n == 0 && !parts.empty())
                continue;
            // The new file covers bytes 0 to n, and the parts of the record before that reach past
            // n show behind it. If A filled the last record and B has 100 bytes, the parts are B
            // to 100 and A to 400.
            best = n;
            parts = {{f.name, n}};
            for (const auto &p : before)
                if (p.second > n)
                    parts.push_back(p);
        }
        if (parts.empty())
            parts = rec == prev ? before : std::vector<std::pair<std::string, size_t>>{{"?", 400}};
        // Turns end offsets into lengths, leaving out the length of a part that runs to 400. The
        // parts C to 30, B to 100 and A to 400 give "C:30 B:70 A".
        std::string recipe;
        size_t from = 0;
        for (const auto &p : parts) {
            // An empty file ends at 0 and so adds nothing to the recipe.
            if (p.second <= from)
                continue;
            recipe += (recipe.empty() ? "" : " ") + p.first +
                      (p.second < 400 ? ":" + std::to_string(p.second - from) : "");
            from = p.second;
        }
        out.push_back(recipe);
        // Kept with its end offsets, so that the next short file can be laid over parts that were
        // themselves laid over others.
        before = parts;
        prev = rec;
    }
    return out;
}

const char *about_call(About a)
{
    // There is no default, so a compiler that checks switches over enums can point out a new About
    // that has no case here.
    switch (a) {
    case About::OpenSprite: return "open_sprite";
    case About::ReadSprite: return "read_sprite";
    case About::TooLong: return "too_long";
    case About::OpenLandscape: return "open_landscape";
    case About::WriteLandscape: return "write_landscape";
    case About::ReadInput: return "read_input";
    case About::Text: return "text";
    }
    return "?";
}

std::string said_row(const Reading &r)
{
    About a = std::get<0>(r);
    std::string why = std::string("Why::") + why_name(std::get<2>(r));
    // readings has already taken the "spritepack: " lead off, so the two fixed sentences are
    // matched bare. Any other text is written out in full.
    if (a == About::Text)
        return std::get<1>(r) == "input ended before the stop name" ? "input_ended"
               : std::get<1>(r) == "interrupted"                    ? "interrupted"
                                                 : "text(" + quoted(std::get<1>(r)) + ")";
    if (a == About::TooLong)
        return "too_long(" + quoted(std::get<1>(r)) + ")";
    if (a == About::OpenSprite || a == About::ReadSprite)
        return std::string(about_call(a)) + "(" + quoted(std::get<1>(r)) + ", " + why + ")";
    return std::string(about_call(a)) + "(" + why + ")";
}

// The case as a row of the table, with what the reference target did;
// each line's reason as every target read it, where they agree.
std::string as_row(const Case &c, const std::string &title, const std::vector<const Seen *> &seen)
{
    // seen must hold at least one outcome, the reference's first. The records, the exit status and
    // the number of lines come from it alone; the others only narrow the reasons.
    const Seen &ref = *seen[0];
    std::string row =
        "        {" + quoted(title) + ",\n         " + quoted(c.input) + ",\n         {";
    for (size_t i = 0; i < c.files.size(); i++) {
        const SpriteFile &f = c.files[i];
        // A size of 400 is left out, as the plain size of a sprite file.
        std::string file =
            "{" + quoted(f.name) + (f.size != 400 ? ", " + std::to_string(f.size) : "") + "}";
        if (f.mode >= 0) {
            char mode[16];
            // Octal with a leading zero, so that the row reads as C++: mode 0444 is printed as
            // 0444.
            snprintf(mode, sizeof mode, "0%o", f.mode);
            file = "with_mode(" + file + ", " + mode + ")";
        }
        row += (i ? ", " : "") + file;
    }
    row += "},\n         {";
    std::vector<std::string> rs = recipes(c, ref.landscape);
    for (size_t i = 0; i < rs.size(); i++)
        row += (i ? ", " : "") + quoted(rs[i]);
    row += "},\n         " + std::to_string(ref.status) + ",\n         {";
    std::vector<std::string> names = words_of(c.input);
    for (size_t i = 0; i < ref.lines.size(); i++) {
        // Starts from all that the reference's line can mean and narrows it by each target in
        // turn. A target that shares no reading is passed over, so the row keeps the reference's
        // side of a disagreement. If several readings are left, the first in tuple order is
        // written.
        std::set<Reading> all = readings(ref.lines[i], ref, names);
        for (const Seen *s : seen)
            if (i < s->lines.size()) {
                std::set<Reading> both = common(all, readings(s->lines[i], *s, names));
                if (!both.empty())
                    all = both;
            }
        row += (i ? ", " : "") + said_row(*all.begin());
    }
    row += "}";
    // A length that is no multiple of 400 means the last record was cut short. For whole records
    // shape stays null and the column is left out.
    const char *shape = !ref.has_landscape                ? "Landscape::Absent"
                        : ref.landscape.size() % 400 != 0 ? "Landscape::Prefix"
                                                          : nullptr;
    // The columns go by position, so a shape needs the setup before it, written as 0 when there is
    // none.
    if (c.setup || shape)
        row += std::string(",\n         ") + (c.setup & NO_VELDOR ? "NO_VELDOR" : "0");
    if (shape)
        row += std::string(",\n         ") + shape;
    return row + "},\n";
}

// Plays cases on several targets and compares them. targets[0] is the reference: the others are
// compared with it and never with each other. main fills targets in the order of makers, where the
// Linux build comes first and is always able.
struct Run {
    std::vector<Target> targets;
    int jobs = 4;
    bool timed = false; // says how long each target took

    // What each target that expresses it left of each case; null where a
    // target cannot express a case.
    std::vector<std::vector<Seen>> play(const std::vector<Case> &cases) const
    {
        // Sized before the threads start, and each thread writes only to its own seen[t], so no
        // lock is needed.
        std::vector<std::vector<Seen>> seen(targets.size());
        std::vector<std::thread> threads;
        for (size_t t = 0; t < targets.size(); t++)
            threads.emplace_back([&, t] {
                // mine and where run side by side: where[k] is the place in cases of mine[k]. The
                // target must return its outcomes in the order of mine for them to be put back in
                // their places.
                std::vector<Case> mine;
                std::vector<size_t> where;
                for (size_t i = 0; i < cases.size(); i++)
                    if (targets[t].expresses(cases[i])) {
                        mine.push_back(cases[i]);
                        where.push_back(i);
                    }
                auto start = std::chrono::steady_clock::now();
                std::vector<Seen> got = targets[t].play(mine, jobs);
                std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                if (timed)
                    printf("random run: %s played %zu cases in %.1f s\n", targets[t].name,
                           mine.size(), took.count());
                seen[t].resize(cases.size());
                for (size_t k = 0; k < where.size(); k++)
                    seen[t][where[k]] = got[k];
                // differing looks for this exact text to pass over such a case; any other note on
                // a case that did not run counts as a difference.
                for (size_t i = 0; i < cases.size(); i++)
                    if (!targets[t].expresses(cases[i]))
                        seen[t][i].note = "cannot express";
            });
        // Every thread must be joined before the vector is destroyed, or the program would be
        // terminated, and before seen is complete.
        for (std::thread &th : threads)
            th.join();
        return seen;
    }

    // The first target after the reference that differs from it on case i,
    // and how; 0 when none does.
    size_t differing(const std::vector<std::vector<Seen>> &seen, const std::vector<Case> &cases,
                     size_t i, std::string *how) const
    {
        // Starts after the reference, which leaves 0 free to mean that no target differs.
        for (size_t t = 1; t < targets.size(); t++) {
            if (seen[t][i].note == "cannot express")
                continue;
            *how = difference(cases[i], seen[0][i], seen[t][i]);
            if (!how->empty())
                return t;
        }
        return 0;
    }

    // Cuts c down, one step at a time, while the pair of targets still
    // differs on it.
    Case shrunk(Case c, size_t t) const
    {
        // Only the two targets that disagree are played again. In this pair the second has index
        // 1, whatever t was.
        Run pair{{targets[0], targets[t]}, jobs};
        // One step is taken each round, so a case loses at most 40 pieces. The bound also ends the
        // search if outcomes vary from run to run.
        for (int round = 0; round < 40; round++) {
            std::vector<Case> less = smaller(c);
            std::vector<Case> fit;
            for (const Case &k : less)
                if (pair.targets[1].expresses(k))
                    fit.push_back(k);
            // All candidates are played in one go, so that a DOS target needs one boot for up to
            // 200 of them and not one for each.
            std::vector<std::vector<Seen>> seen = pair.play(fit);
            size_t i = 0;
            std::string how;
            // A candidate without an outcome on both sides is passed over, or the search would
            // drift towards cases that merely fail to run. Any difference counts, even another
            // than the one first found.
            while (i < fit.size() && (!seen[0][i].ran || !seen[1][i].ran ||
                                      difference(fit[i], seen[0][i], seen[1][i]).empty()))
                i++;
            if (i == fit.size())
                return c;
            // The first that still differs becomes the new start, and its own smaller cases are
            // made in the next round.
            c = fit[i];
        }
        return c;
    }
};

unsigned long long number(const char *s)
{
    char *end;
    // Base 0 takes decimal, 0x for hexadecimal and a leading 0 for octal, so 010 is 8. An empty
    // argument has to be refused by the test of *s, as *end is zero there too.
    unsigned long long n = strtoull(s, &end, 0);
    if (!*s || *end) {
        fprintf(stderr, "random_run: not a number: %s\n", s);
        exit(2);
    }
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    // Exit status: 0 when all targets agree, 1 for a difference or for a missing tool under CI, 2
    // for bad arguments, 77 when the run is skipped.
    unsigned long long cases = 300, seed = 1, first = 0, show = 0;
    Run run;
    // Options are read in pairs with their values. An unknown one sets argc to 0, which ends the
    // loop and is caught by the test below.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--cases") == 0)
            cases = number(argv[i + 1]);
        else if (strcmp(argv[i], "--seed") == 0)
            seed = number(argv[i + 1]);
        else if (strcmp(argv[i], "--first") == 0)
            first = number(argv[i + 1]);
        else if (strcmp(argv[i], "--show") == 0)
            show = number(argv[i + 1]);
        else if (strcmp(argv[i], "--jobs") == 0)
            run.jobs = static_cast<int>(number(argv[i + 1]));
        else
            argc = 0;
    }
    // The program's name and whole pairs make an odd count. An even one means an option without
    // its value, or the 0 set above.
    if (argc % 2 == 0) {
        fprintf(stderr,
                "usage: random_run [--cases N] [--seed S] [--first K] [--jobs J] [--show 1]\n");
        return 2;
    }
    // Comes before the targets are made, so that cases can be shown on a machine that has none of
    // the tools.
    if (show) {
        for (unsigned long long k = first; k < first + cases; k++) {
            Case c = random_case(seed, k);
            printf("case %llu: %s\n", k, quoted(c.input).c_str());
            for (const SpriteFile &f : c.files)
                printf("    %s, %zu bytes%s\n", f.name.c_str(), f.size,
                       f.mode >= 0 ? ", read-only" : "");
        }
        return 0;
    }
    for (Target (*make)() : makers) {
        Target t = make();
        if (t.unable.empty())
            run.targets.push_back(t);
        else
            printf("random run: %s skipped: %s\n", t.name, t.unable.c_str());
        // Under CI every tool must be there.
        if (!t.unable.empty() && getenv("CI"))
            return 1;
    }
    if (run.targets.size() < 2) {
        printf("random run: skipped, no second target to compare with\n");
        return 77;
    }
    auto start = std::chrono::steady_clock::now();
    // all[i] is case first + i, which the reports below count on.
    std::vector<Case> all;
    for (unsigned long long k = first; k < first + cases; k++)
        all.push_back(random_case(seed, k));
    run.timed = true;
    std::vector<std::vector<Seen>> seen = run.play(all);
    run.timed = false;
    int failed = 0;
    for (size_t i = 0; i < all.size(); i++) {
        std::string how;
        // Only the first differing target is reported, so a case counts once in failed however
        // many targets differ on it.
        size_t t = run.differing(seen, all, i, &how);
        if (!t)
            continue;
        failed++;
        unsigned long long k = first + i;
        printf("\nrandom run: seed %llu case %llu: %s and %s differ: %s\n", seed, k,
               run.targets[0].name, run.targets[t].name, how.c_str());
        // The first five differing cases are cut down, which plays many more cases for each; later
        // ones get only the line above.
        if (failed > 5)
            continue;
        // If either side has no outcome there is nothing to keep while cutting, so the case is
        // shown whole.
        Case small = seen[0][i].ran && seen[t][i].ran ? run.shrunk(all[i], t) : all[i];
        Run pair{{run.targets[0], run.targets[t]}, run.jobs};
        // shrunk returns the case without its outcomes, so it is played once more for the
        // difference and the row.
        std::vector<std::vector<Seen>> again = pair.play({small});
        printf("cut down, %s\n", difference(small, again[0][0], again[1][0]).c_str());
        printf("as a row of tests/table/cases.cpp (what %s did):\n%s", run.targets[0].name,
               as_row(small,
                      "seed " + std::to_string(seed) + " case " + std::to_string(k) + ": " +
                          run.targets[0].name + " and " + run.targets[t].name + " differ",
                      {&again[0][0], &again[1][0]})
                   .c_str());
        printf("again: random_run --seed %llu --first %llu --cases 1\n", seed, k);
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Counts the outcomes that exist, so cases that a target could not express or failed to run
    // are left out.
    size_t played = 0;
    for (size_t t = 0; t < run.targets.size(); t++)
        for (const Seen &s : seen[t])
            played += s.ran;
    printf("random run: seed %llu, cases %llu to %llu, %zu runs on %zu targets, %d differing, "
           "%.1f s\n",
           seed, first, first + cases - 1, played, run.targets.size(), failed, took.count());
    return failed ? 1 : 0;
}
