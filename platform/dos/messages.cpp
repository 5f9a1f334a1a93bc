// The words of the DOS target: DOS's codes and its own in the shared words,
// and what to do about a landscape file whose folder or drive is missing.
#include "messages.h"

#include "../advice.h"
#include "../reasons.h"
#include "../text.h"
#include "call.h"
#include "names.h"

// The words of NO_FOLDER: DOS's, and what to do about it.
static char no_folder[128];

// Whether the folder at name is there.
static bool folder_there(const char *name)
{
    unsigned attributes;
    return dos_out(0x4300, 0, 0, name, &attributes, nullptr) >= 0 && (attributes & 0x10);
}

// How to make the folder: by MD for each folder from the first one missing,
// as MD makes one at a time; or, for a drive that DOS does not have, that
// it is not there.
void advise()
{
    char drive = dos_name[0] & ~0x20;
    if (dos_name[1] != ':')
        return;
    static char make[96];
    unsigned m = 0;
    // The free space of a drive that is not there is 0xFFFF.
    bool there = dos(0x3600, 0, 0, reinterpret_cast<const void *>(drive - 'A' + 1)) != 0xFFFF;
    for (char *p = dos_name + 3; there && *p; p++) {
        if (*p != '\\')
            continue;
        *p = 0;
        if (m || !folder_there(dos_name))
            m = append(make, append(make, m, sizeof make, m ? ", then MD " : "MD "), sizeof make,
                       dos_name);
        *p = '\\';
    }
    unsigned n = append(no_folder, 0, sizeof no_folder, words_of(Reason::PathNotFound));
    if (!there || m)
        dos_drive_advice(drive, there ? make : nullptr, no_folder + n, sizeof no_folder - n);
    error = NO_FOLDER;
}

int sys_error(void) { return error; }

const char *sys_message(int code)
{
    switch (code) {
    case 2: return words_of(Reason::FileNotFound);
    case 3: return words_of(Reason::PathNotFound);
    case 4: return words_of(Reason::TooManyFiles);
    case 5: return words_of(Reason::AccessDenied);
    case CRITICAL | 0: return words_of(Reason::WriteProtected);
    case CRITICAL | 2: return words_of(Reason::NotReady);
    case IS_DEVICE: return words_of(Reason::Device);
    case IS_LANDSCAPE: return words_of(Reason::Landscape);
    case DISK_FULL: return words_of(Reason::DiskFull);
    case IS_FOLDER: return words_of(Reason::Folder);
    case READ_ONLY_FILE: return words_of(Reason::ReadOnly);
    case NO_FOLDER: return no_folder;
    default: return code & CRITICAL ? words_of(Reason::DeviceError) : "DOS error";
    }
}
