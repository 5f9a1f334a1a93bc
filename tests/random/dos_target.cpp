// SPRITEPK.COM under each DOS as a target of the random run, DOSBox 0.74
// and the DOSBox of emulators: the cases go in batches, one boot each,
// played and worded by the DOS runner (dos_runner.h).
#include "dos_runner.h"
#include "targets.h"

namespace {

// Cases in one boot: a boot is bounded to two minutes, and a case takes
// either DOS a tenth of a second at most.
const size_t per_boot = 200;

const Dos &dosbox()
{
    static const Dos d = dos_named("dosbox");
    return d;
}

const Dos &emulators()
{
    static const Dos d = dos_named("emulators");
    return d;
}

void play_boot(const Dos &d, const std::vector<Case> &cases, size_t first, size_t n,
               std::vector<Seen> *seen)
{
    std::vector<DosCase> batch;
    for (size_t i = 0; i < n; i++)
        batch.push_back({cases[first + i], mode_of(cases[first + i])});
    DosBatch b(batch, d);
    for (size_t i = 0; i < n; i++) {
        Seen &s = (*seen)[first + i];
        s.say = [&d](const Said &said) { return dos_line(said, d); };
        auto status = b.statuses.find(i);
        if (status == b.statuses.end()) {
            s.note = "the case did not run under " + d.name + ": " + b.log.substr(0, 2000);
            continue;
        }
        s.ran = true;
        s.status = status->second;
        s.has_landscape = landscape_in(case_dir(b.tmp.path, i), &s.landscape);
        split_lines(read_file(b.tmp.path + "/ERR/" + std::to_string(i) + ".TXT"), true, &s);
    }
}

std::vector<Seen> play_on(const Dos &d, const std::vector<Case> &cases, int jobs)
{
    std::vector<Seen> seen(cases.size());
    size_t boots = (cases.size() + per_boot - 1) / per_boot;
    each_of(boots, jobs, [&](size_t n) {
        size_t first = n * per_boot;
        play_boot(d, cases, first, std::min(per_boot, cases.size() - first), &seen);
    });
    return seen;
}

bool dosbox_expresses(const Case &c) { return cannot_play(c, dosbox()).empty(); }

std::vector<Seen> dosbox_play(const std::vector<Case> &cases, int jobs)
{
    return play_on(dosbox(), cases, jobs);
}

// Host permission bits do not pass into it, so it plays no case that has them.
bool emulators_expresses(const Case &c) { return cannot_play(c, emulators()).empty(); }

std::vector<Seen> emulators_play(const std::vector<Case> &cases, int jobs)
{
    return play_on(emulators(), cases, jobs);
}

} // namespace

Target dos_target() { return {"dos", unable(dosbox()), dosbox_expresses, dosbox_play}; }

Target emulators_target()
{
    return {"emulators", unable(emulators()), emulators_expresses, emulators_play};
}
