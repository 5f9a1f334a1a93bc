// The drive advice: the drive's folder that the user named may be missing
// or a file, the landscape file's folder may simply not have been made yet,
// and else the drive may be mapped to another folder.
#include "advice.h"

#include "text.h"

void drive_advice(const DriveFacts &f, char *out, unsigned size)
{
    const char d[] = {f.drive, 0};
    const DriveVariable v = drive_variable(f.drive);
    const char *var = v.name;
    if (f.mapped && f.state == FOLDER_MISSING) {
        const char *const w[] = {"; ", var, " names the folder ", f.folder, ", which does not exist",
                                 nullptr};
        join(out, size, w);
    } else if (f.folder && f.state == FOLDER_IS_FILE) {
        const char *const w[] = {"; ", f.mapped ? var : "drive ", f.mapped ? "" : d,
                                 f.mapped ? "" : ":", " names ", f.folder,
                                 ", which is a file, not a folder", nullptr};
        join(out, size, w);
    } else if (f.make && (f.folder || f.state == FOLDER_THERE)) {
        const char *const w[] = {"; make the folder with ", f.make,
                                 f.mapped ? "" : ", or set ", f.mapped ? "" : var,
                                 f.mapped ? "" : " to the folder that stands for drive ",
                                 f.mapped ? "" : d, f.mapped ? "" : ":", nullptr};
        join(out, size, w);
    } else if (f.folder) {
        const char *const w[] = {"; drive ", d, ": is the folder ", f.folder, ", set ", var,
                                 " to map it elsewhere", nullptr};
        join(out, size, w);
    } else if (f.state == FOLDER_NO_DRIVE) {
        const char *const w[] = {"; this machine has no drive ", d, ":, set ", var,
                                 " to map it to a folder", nullptr};
        join(out, size, w);
    } else {
        const char *const w[] = {"; drive ", d, ": is this machine's own, set ", var,
                                 " to map it to a folder", nullptr};
        join(out, size, w);
    }
}

// No setting maps a drive on DOS: one that is not there is made by SUBST,
// or by DOSBox's mount.
void dos_drive_advice(char drive, const char *make, char *out, unsigned size)
{
    const char d[] = {drive, 0};
    const char *const w[] = {
        make ? "; make the folder with " : "; there is no drive ", make ? make : d,
        make ? "" : ":, make it with SUBST or, in DOSBox, with mount", nullptr};
    join(out, size, w);
}

void page_drive_advice(char drive, const char *folders, unsigned n, char *out, unsigned size)
{
    const char d[] = {drive, 0};
    const char *const w[] = {"; drive ", d, ": is the folder ", d,
                             " of the chosen folder, which must hold ", nullptr};
    unsigned at = join(out, size, w);
    for (unsigned i = 0; i < n && at + 1 < size; i++)
        out[at++] = folders[i];
    out[at] = 0;
}
