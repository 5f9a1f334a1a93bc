// SPRITEPK.COM under DOSBox as a target of the random run: the cases go in
// batches, one DOSBox boot each, laid out, started and worded by the
// table's own runner, compiled in whole; its tests are never run.
#include "../e2e/dos_test.cpp"

#include "targets.h"

namespace {

// Cases in one boot: DOSBox's boot is bounded to two minutes, and a case
// takes it a tenth of a second at most.
const size_t per_boot = 200;

bool dos_expresses(const Case &c) { return unmet_need(c, dos_has) == nullptr; }

void play_boot(const std::vector<Case> &cases, size_t first, size_t n, std::vector<Seen> *seen)
{
    ScopedTempDir tmp;
    const std::string &root = tmp.path;
    fs::create_directories(root + "/IN");
    std::string batch, dosbox = find_program("dosbox"), log;
    for (size_t i = 0; i < n; i++)
        batch += prepare(cases[first + i], i, mode_of(cases[first + i]), root);
    std::map<size_t, int> statuses = boot(dosbox, root, batch, &log);
    for (size_t i = 0; i < n; i++) {
        Seen &s = (*seen)[first + i];
        s.say = dos_line;
        auto status = statuses.find(i);
        if (status == statuses.end()) {
            s.note = "the case did not run under DOSBox: " + log.substr(0, 2000);
            continue;
        }
        std::string id = std::to_string(i);
        s.ran = true;
        s.status = status->second;
        s.has_landscape = landscape_in(case_dir(root, i), &s.landscape);
        split_lines(read_file(root + "/ERR/" + id + ".TXT"), true, &s);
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

Target dos_target() { return {"dos", unable(find_program("dosbox")), dos_expresses, dos_play}; }
