// The floor for any packer: per name open(2), one read(2) of 400 bytes and
// close(2); one buffered output stream.  Names come one to a line, spelled
// exactly as on disk; there is no name mapping and no word rule.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    FILE *out = fopen(argv[1], "wb");
    if (!out)
        return 1;
    static char record[400], name[4096];
    while (fgets(name, sizeof name, stdin)) {
        name[strcspn(name, "\n")] = 0;
        int fd = open(name, O_RDONLY);
        if (fd >= 0) {
            if (read(fd, record, sizeof record) < 0)
                return 1;
            close(fd);
        }
        fwrite(record, sizeof record, 1, out);
    }
    return fclose(out) == 0 ? 0 : 1;
}
