// The folder index driven by scripts the fuzzer writes: trees made and
// changed below a folder of the fuzzer's own, the index's bound moved, and
// names opened, each answer checked against a walk that keeps nothing (see
// index_model.h).  A script that finds them apart aborts with its steps.
#include "index_model.h"

#include <stdio.h>
#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string differs = play_index_script(data, size);
    if (!differs.empty()) {
        fputs(differs.c_str(), stderr);
        abort();
    }
    return 0;
}
