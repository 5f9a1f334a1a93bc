// The words of the page's target: its codes in the shared words, and what
// to do about a missing folder of a file to create.
#include "../advice.h"
#include "../dosname.h"
#include "../reasons.h"
#include "../text.h"
#include "target.h"

static int error;
static char advice[160]; // for an open that failed on a missing folder

long failed(int code)
{
    error = code;
    advice[0] = 0;
    return -1;
}

// The folders that the drive's folder must hold for name's file, as the
// page shows no empty folder unless it made it.
static void give_advice(const char *name, const NameTarget &t)
{
    const char *folder = name + 2, *end = t.leaf ? t.leaf : folder;
    while (*end && !t.leaf)
        end++;
    while (end > folder && dos_separator(end[-1]))
        end--;
    while (folder < end && dos_separator(*folder))
        folder++;
    page_drive_advice(t.drive, folder, static_cast<unsigned>(end - folder), advice, sizeof advice);
}

sys_handle fail_open(const char *name, const NameTarget &t, int code, bool creating)
{
    failed(code);
    if (code == NO_PATH && creating && t.drive)
        give_advice(name, t);
    return NO_HANDLE;
}

int sys_error(void) { return error; }

static const char *reason_of(int code)
{
    switch (code) {
    case NO_FILE: return words_of(Reason::FileNotFound);
    case NO_PATH: return words_of(Reason::PathNotFound);
    case IS_FOLDER: return words_of(Reason::Folder);
    case IS_DEVICE: return words_of(Reason::Device);
    case READ_ONLY: return words_of(Reason::ReadOnly);
    case UNREADABLE: return words_of(Reason::Unreadable);
    case CHANGED: return words_of(Reason::Changed);
    case NO_MEMORY: return words_of(Reason::NotEnoughMemory);
    case NO_OUTPUT: return words_of(Reason::CannotHold);
    case IS_LANDSCAPE: return words_of(Reason::Landscape);
    default: return "unknown error";
    }
}

const char *sys_message(int code)
{
    static char words[sizeof advice + 48];
    const char *reason = reason_of(code);
    if (code != error || !advice[0])
        return reason;
    append(words, append(words, 0, sizeof words, reason), sizeof words, advice);
    return words;
}
