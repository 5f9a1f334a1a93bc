// The spellings of a part of a name in a folder of the index: from its
// listing, from the folder read afresh, or asked of the folder by the exact
// spelling alone, with the rule for a listing too young to show that a
// spelling is absent.
#pragma once

#include "buf.h"
#include "folders.h"

#include <stdint.h>

// A spelling of a part of a name, long or cut to 8.3.
struct Part {
    const char *name;
    size_t len;
    bool folder; // more follows: it matches folders only
};

// A spelling of a part found in a folder; its length is the part's.
struct Cand {
    const char *name;
    uint8_t type; // DT_REG, DT_DIR, DT_LNK or DT_UNKNOWN
    long entry;   // its offset in the folder's listing, or -1
};

// The spellings of a part in a folder, best first: the exact one, then in
// byte-wise order.  Valid until the next lookup into the same Spellings.
struct Spellings {
    Cand *cands;
    size_t count, cap;
    Buf scanned; // the spellings that a folder read afresh showed
    // EACCES or EPERM when the folder may not be listed, so that only the
    // exact spelling could be asked for; else 0.
    int list_error;
};

// Fills out with the spellings of p in f, the folder at path, listing the
// folder when its listing does not answer.  path is as it was on return.
// Yields 0 or an errno.
int find_spellings(Folder &f, Buf &path, const Part &p, Spellings &out);

// The quick way, with no system call and no memory taken: the best
// spelling in l of the part of n bytes at part, with its type in *type, or
// null when there is none or when l cannot show that the exact spelling is
// absent.
const char *best_spelling(const Listing &l, const char *part, size_t n, uint8_t *type);
