// The folder index against a walk that keeps nothing, on random scripts:
// trees of case variants, long names beside their 8.3 forms and folders
// that may not be listed; names that end in a separator and drives alone;
// and at times a bound so small that folders are dropped at every name.
#include "index_model.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <random>
#include <vector>

namespace {

// A folder is shut to listing only for a caller without root's powers, so
// the scripts run as nobody when the suite runs as root.
void drop_root()
{
    if (geteuid() != 0)
        return;
    ASSERT_EQ(setgroups(0, nullptr), 0);
    ASSERT_EQ(setgid(65534), 0);
    ASSERT_EQ(setuid(65534), 0);
}

TEST(IndexModel, EveryAnswerIsTheWalksOnRandomScripts)
{
    drop_root();
    for (unsigned seed = 1; seed <= 400; seed++) {
        std::mt19937 random(seed);
        std::vector<uint8_t> script(800);
        for (uint8_t &b : script)
            b = static_cast<uint8_t>(random());
        ASSERT_EQ(play_index_script(script.data(), script.size()), "") << "seed " << seed;
    }
}

} // namespace
