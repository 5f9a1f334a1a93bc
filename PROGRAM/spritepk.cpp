// spritepack: packs the sprite files named on standard input into the
// landscape file, one 400-byte record per name, up to and including the
// first name whose second character is the digit 0.
#include "dateien.h"

#include "platform.h"

char Name[27] = "D:\\DISK\\VELDOR\\sprite-";

int main()
{
    // Without the landscape file no name could be packed.
    if (!OeffneLandschaft())
        return -1;
    while (Name[1] != '0') {
        int gelesen = read_word(Name, sizeof Name);
        if (gelesen == WORD_FAILED) {
            warn("cannot read standard input", nullptr, why_failed());
            break;
        }
        if (gelesen == WORD_REFUSED)
            break; // read_word has said why
        if (gelesen == WORD_END) {
            // Going on would append the last record again and again.
            warn("input ended before the stop name", nullptr, nullptr);
            break;
        }
        if (gelesen == WORD_TOO_LONG)
            warn("name longer than 26 characters, not opened: ", Name, nullptr);
        KopiereSatz(gelesen == WORD_READ);
    }
    return SchliesseLandschaft();
}
