// The floor for any packer: per name, open, read 400 bytes, close; one
// buffered output stream.  Names come one to a line, spelled exactly as on
// disk; there is no name mapping and no word rule.
#include <stdio.h>
#include <string.h>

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
        if (FILE *in = fopen(name, "rb")) {
            fread(record, sizeof record, 1, in);
            fclose(in);
        }
        fwrite(record, sizeof record, 1, out);
    }
    return fclose(out) == 0 ? 0 : 1;
}
