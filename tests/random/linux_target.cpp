// The Linux build as a target of the random run, started and worded by the
// table's runner (posix_runner.h), so that its way of starting a case and
// its wording of each reason serve here as they are.
#include "fixture.h"
#include "posix_runner.h"

#include "targets.h"

namespace {

bool linux_expresses(const Case &) { return true; }

std::vector<Seen> linux_play(const std::vector<Case> &cases, int jobs)
{
    std::vector<Seen> seen(cases.size());
    each_of(cases.size(), jobs, [&](size_t i) {
        const Case &c = cases[i];
        ScopedTempDir tmp;
        lay_out(c, tmp.path);
        Child ch = posix_child(c, tmp.path);
        // C: is the case's folder, as the other targets mount it.
        ch.env.push_back("DOS_DRIVE_C=" + tmp.path);
        Outcome o = run(ch);
        Seen &s = seen[i];
        s.ran = true;
        s.status = o.status;
        s.has_landscape = landscape_in(tmp.path, &s.landscape);
        split_lines(o.err, false, &s);
        std::string drive = drive_d(c, tmp.path);
        s.say = [drive](const Said &said) { return posix_line(said, drive); };
    });
    return seen;
}

} // namespace

Target linux_target() { return {"linux", "", linux_expresses, linux_play}; }
