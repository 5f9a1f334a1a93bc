// What to do when a folder on the way to a drive's file is missing, in the
// same words on every target that finds drives in folders of its own.
#pragma once

// FOLDER_NO_DRIVE: the machine has no such drive of its own.
enum DriveFolder { FOLDER_THERE, FOLDER_MISSING, FOLDER_IS_FILE, FOLDER_NO_DRIVE };

struct DriveFacts {
    char drive;           // the name's drive letter
    bool mapped;          // DOS_DRIVE_X names the drive's folder
    const char *folder;   // the host folder that stands for the drive, or null
                          // for a drive of the machine's own
    DriveFolder state;    // what stands where that folder should be
    const char *make;     // the command that makes the file's folder, for a
                          // file to create; else null
};

// Writes the advice, starting "; ", into out, which holds size bytes.
void drive_advice(const DriveFacts &f, char *out, unsigned size);

// The advice for a file to create in the page, whose drives are folders of
// the chosen folder: the folders, of n bytes at folders, that drive's
// folder must hold.
void page_drive_advice(char drive, const char *folders, unsigned n, char *out, unsigned size);

// The advice for a file to create on MS-DOS, whose drives are DOS's own:
// make, the commands that make its folder; or, when make is null, that
// the drive is not there.
void dos_drive_advice(char drive, const char *make, char *out, unsigned size);
