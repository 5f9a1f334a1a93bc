// SPRITEPK.COM under DOS as a target of the random run: the cases go in
// batches, one boot each, played and worded by the DOS runner
// (dos_runner.h).
#include "dos_runner.h"
#include "targets.h"

namespace {

// Cases in one boot: a boot is bounded to two minutes, and a case takes
// DOSBox a tenth of a second at most.
const size_t per_boot = 200;

bool dos_expresses(const Case &c) { return cannot_play(c).empty(); }

void play_boot(const std::vector<Case> &cases, size_t first, size_t n, std::vector<Seen> *seen)
{
    std::vector<DosCase> batch;
    for (size_t i = 0; i < n; i++)
        batch.push_back({cases[first + i], mode_of(cases[first + i])});
    DosBatch b(batch);
    for (size_t i = 0; i < n; i++) {
        Seen &s = (*seen)[first + i];
        s.say = [](const Said &said) { return dos_line(said); };
        auto status = b.statuses.find(i);
        if (status == b.statuses.end()) {
            s.note = "the case did not run under " + dos().name + ": " + b.log.substr(0, 2000);
            continue;
        }
        s.ran = true;
        s.status = status->second;
        s.has_landscape = landscape_in(case_dir(b.tmp.path, i), &s.landscape);
        split_lines(read_file(b.tmp.path + "/ERR/" + std::to_string(i) + ".TXT"), true, &s);
    }
}

std::vector<Seen> dos_play(const std::vector<Case> &cases, int jobs)
{
    std::vector<Seen> seen(cases.size());
    size_t boots = (cases.size() + per_boot - 1) / per_boot;
    each_of(boots, jobs, [&](size_t n) {
        size_t first = n * per_boot;
        play_boot(cases, first, std::min(per_boot, cases.size() - first), &seen);
    });
    return seen;
}

} // namespace

Target dos_target() { return {"dos", unable(), dos_expresses, dos_play}; }
