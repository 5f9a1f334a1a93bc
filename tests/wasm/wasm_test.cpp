// The case table against spritepack.wasm under node, run as the page runs
// it (run.js): each case's folder is the chosen folder, so drive D: is its
// folder D, and standard input is the names list.  A page has no links,
// FIFOs, devices, permission bits but the owner's write bit, descriptors or
// limits, and the browser hands over names as text, not bytes: the cases
// that need those are skipped.
#include "cases.h"
#include "fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

// A folder picked in a browser may hold long names and two names that
// differ only by case, as the disk holds them.
const unsigned wasm_has = NEEDS_LONG_NAMES | NEEDS_CASE_SENSITIVE_FS;

// Why the module cannot run here, or "".
std::string unable(const std::string &node)
{
    if (std::string(SPRITEPACK_WASM).empty())
        return "spritepack.wasm is not built here";
    if (node.empty())
        return "node is not installed";
    return "";
}

Child child_for(const Case &c, const std::string &dir, const std::string &node)
{
    Child ch;
    ch.argv = {node, RUN_JS, SPRITEPACK_WASM};
    for (const std::string &word : arguments(c))
        ch.argv.push_back(word);
    ch.dir = dir;
    ch.input = c.input;
    return ch;
}

class WasmCase : public testing::TestWithParam<size_t> {};

TEST_P(WasmCase, Run)
{
    const Case &c = all_cases()[GetParam()];
    if (const char *why = unmet_need(c, wasm_has))
        GTEST_SKIP() << why;
    static const std::string node = find_program("node");
    SKIP_UNLESS_ABLE(unable(node));
    ScopedTempDir tmp;
    lay_out(c, tmp.path);
    Outcome o = run(child_for(c, tmp.path, node));
    check_outcome(c, tmp.path, o.status, &o.err, &o.out);
}

INSTANTIATE_TEST_SUITE_P(Table, WasmCase, testing::Range<size_t>(0, all_cases().size()),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return test_name(all_cases()[i.param].title, i.param);
                         });

} // namespace
