// spritepack.exe under Wine as a target of the random run, in the table
// runner's prefix with its wineserver kept alive, started and worded by that
// runner (windows_runner.h).  Drive D: is mapped by DOS_DRIVE_D, so that
// runs side by side need no link of their own.
#include "windows_runner.h"

#include "targets.h"

namespace {

bool windows_expresses(const Case &c) { return unmet_need(c, windows_has) == nullptr; }

// Plays c once in a fresh folder, and notes what it left in s.
void play_one(const Case &c, Seen *s)
{
    ScopedTempDir tmp;
    lay_out(c, tmp.path);
    hand_over(tmp.path);
    Child ch = windows_child(c, tmp.path, DRIVE_VARIABLE);
    ch.env.push_back("DOS_DRIVE_C=" + z_path(tmp.path));
    Outcome o = run(ch);
    for (int tries = 1; tries < 3 && never_started(o); tries++)
        o = run(ch);
    std::string dir = tmp.path;
    s->say = [dir](const Said &said) { return windows_line(said, dir, DRIVE_VARIABLE); };
    s->status = echoed_status(o.out);
    if (s->status < 0) {
        s->note = "no exit status from cmd: " + o.out.substr(0, 500) + "\n" + o.err.substr(0, 2000);
        return;
    }
    s->ran = true;
    s->has_landscape = landscape_in(tmp.path, &s->landscape);
    split_lines(o.err, true, s);
}

std::vector<Seen> windows_play(const std::vector<Case> &cases, int jobs)
{
    std::vector<Seen> seen(cases.size());
    const Wine &w = wine();
    if (!w.skipped.empty()) {
        for (Seen &s : seen)
            s.note = w.skipped;
        return seen;
    }
    w.map_d(w.tmp.path + "/elsewhere");
    each_of(cases.size(), jobs, [&](size_t i) {
        // Under a heavy load cmd now and then ends without a word, before
        // or after the program: the case is laid out afresh and run again.
        for (int tries = 0; tries < 3 && !seen[i].ran; tries++)
            play_one(cases[i], &seen[i]);
    });
    return seen;
}

} // namespace

Target windows_target()
{
    return {"windows", windows_unable(find_program("wine"), find_program("wineserver")), windows_expresses,
            windows_play};
}
