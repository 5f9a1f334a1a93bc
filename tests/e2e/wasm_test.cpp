// The case table against spritepack.wasm under node, run as the page runs
// it (wasm_run.js): each case's folder is the chosen folder, so drive D: is its
// folder D, and standard input is the names list.  A page has no links,
// FIFOs, devices, permission bits but the owner's write bit, descriptors or
// limits, and the browser hands over names as text, not bytes: the cases
// that need those are skipped.
#include "cases.h"
#include "fixture.h"
#include "process.h"
#include "wasm_runner.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

namespace {

// Plays c on the module in a fresh folder, as the page starts a run with
// env, and checks what it left.
void play(const Case &c, const std::vector<std::string> &env = {})
{
    static const std::string node = find_program("node");
    SKIP_UNLESS_ABLE(wasm_unable(node));
    ScopedTempDir tmp;
    lay_out(c, tmp.path);
    Outcome o = run(wasm_child(c, tmp.path, node, env));
    check_outcome(c, tmp.path, o.status, &o.err, &o.out, wasm_line);
}

class WasmCase : public testing::TestWithParam<size_t> {};

TEST_P(WasmCase, Run)
{
    const Case &c = all_cases()[GetParam()];
    if (const char *why = unmet_need(c, wasm_has))
        GTEST_SKIP() << why;
    play(c);
}

INSTANTIATE_TEST_SUITE_P(Table, WasmCase, testing::Range<size_t>(0, all_cases().size()),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return test_name(all_cases()[i.param].title, i.param);
                         });

const SpriteFile a{"a.spr"}, b{"b.spr"}, s0{"s0.spr"};

// What only the page's target does, or says in its own words: the whole of
// standard error is given, and how the page starts the run.
struct PageCase {
    Case c;
    std::vector<std::string> env;
};

const std::vector<PageCase> &page_cases()
{
    static const std::vector<PageCase> table = {
        {{"the landscape file's folders are made when the page asks",
          "a.spr s0.spr",
          {a, s0},
          {"a.spr", "s0.spr"},
          0,
          {},
          NO_VELDOR},
         {"SPRITEPACK_MAKE_FOLDERS=1"}},
        {{"dot-dot never climbs above the chosen folder",
          "..\\a.spr ..\\..\\sub\\x.spr \\B.SPR /..\\b.spr s0.spr",
          {a, b, {"sub/x.spr"}, s0},
          {"a.spr", "sub/x.spr", "b.spr", "b.spr", "s0.spr"}},
         {}},
        // Dots after a name are no empty extension: DOS finds no file.
        {{"a device name is refused before any file of its name is read",
          "a.spr nul.. com9.spr AUX. sub\\lpt1.txt com0.spr s0.spr",
          {a, {"com9.spr"}, {"nul.."}, {"aux"}, {"sub/lpt1.txt"}, {"com0.spr"}, s0},
          {"a.spr", "a.spr", "a.spr", "a.spr", "a.spr", "com0.spr", "s0.spr"},
          255,
          {open_sprite("nul..", Why::NoFile), open_sprite("com9.spr", Why::Device),
           open_sprite("AUX.", Why::Device), open_sprite("sub\\lpt1.txt", Why::Device)}},
         {}},
        {{"a file that the browser can no longer read repeats the previous record",
          "a.spr gone.spr s0.spr",
          {a, {"gone.spr"}, s0},
          {"a.spr", "a.spr", "s0.spr"},
          255,
          {read_sprite("gone.spr", Why::IoError)}},
         {"SPRITEPACK_UNREADABLE=gone.spr"}},
        {{"a file changed after the folder was chosen says so, and repeats the previous record",
          "a.spr new.spr s0.spr",
          {a, {"new.spr"}, s0},
          {"a.spr", "a.spr", "s0.spr"},
          255,
          {text("cannot read sprite file new.spr: the file changed after the folder was chosen")}},
         {"SPRITEPACK_CHANGED=new.spr"}},
    };
    return table;
}

class PageCaseTest : public testing::TestWithParam<size_t> {};

TEST_P(PageCaseTest, Run)
{
    const PageCase &p = page_cases()[GetParam()];
    static const std::string node = find_program("node");
    SKIP_UNLESS_ABLE(wasm_unable(node));
    ScopedTempDir tmp;
    lay_out(p.c, tmp.path);
    // The page shows no empty folder unless it made it.
    if (p.c.setup & NO_VELDOR) {
        rmdir((tmp.path + "/D/DISK").c_str());
        rmdir((tmp.path + "/D").c_str());
    }
    Outcome o = run(wasm_child(p.c, tmp.path, node, p.env));
    Case c = p.c;
    // A case whose folders the run makes ends with the landscape file there.
    if (!p.env.empty() && p.env[0] == "SPRITEPACK_MAKE_FOLDERS=1")
        c.setup &= ~NO_VELDOR;
    check_outcome(c, tmp.path, o.status, &o.err, &o.out, wasm_line);
}

INSTANTIATE_TEST_SUITE_P(Page, PageCaseTest, testing::Range<size_t>(0, page_cases().size()),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return test_name(page_cases()[i.param].c.title, i.param);
                         });

} // namespace
