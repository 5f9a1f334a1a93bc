// The page's module under node as a target of the random run, started and
// worded by the table's own runner (wasm_runner.h).
#include "wasm_runner.h"

#include "targets.h"

namespace {

// The page has no drive C: of its own: a drive is a folder of the chosen
// folder, so a name on C: means another folder there.
bool wasm_expresses(const Case &c)
{
    for (size_t at = c.input.find(':'); at != std::string::npos; at = c.input.find(':', at + 1))
        if (at > 0 && (c.input[at - 1] == 'C' || c.input[at - 1] == 'c'))
            return false;
    return true;
}

std::vector<Seen> wasm_play(const std::vector<Case> &cases, int jobs)
{
    static const std::string node = find_program("node");
    std::vector<Seen> seen(cases.size());
    each_of(cases.size(), jobs, [&](size_t i) {
        ScopedTempDir tmp;
        lay_out(cases[i], tmp.path);
        Outcome o = run(wasm_child(cases[i], tmp.path, node));
        Seen &s = seen[i];
        s.ran = true;
        s.status = o.status;
        s.has_landscape = landscape_in(tmp.path, &s.landscape);
        split_lines(o.err, false, &s);
        s.say = wasm_line;
    });
    return seen;
}

} // namespace

Target wasm_target() { return {"wasm", wasm_unable(find_program("node")), wasm_expresses, wasm_play}; }
