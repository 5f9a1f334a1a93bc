// A record is the first 400 bytes of a sprite file.  Puffer is never
// cleared, so a short or missing sprite file leaves the tail of the
// previous record in place, and every name still yields exactly one record.
#include "dateien.h"

#include "platform.h"

#include <stdint.h>

enum { SATZ = 400 };

static const char Landschaft[] = "D:\\DISK\\VELDOR\\landscp1.dat";

static int16_t Puffer[400];
static Stream *QDatei;
static Stream *ZDatei;
static bool Heil; // the landscape file opened and has lost nothing so far

bool OeffneLandschaft()
{
    ZDatei = stream_open(Landschaft, "wb");
    Heil = ZDatei != nullptr;
    if (!Heil)
        warn("cannot open landscape file ", Landschaft, why_failed());
    return Heil;
}

// Says so once, at the first write or close that loses data.
static void MeldeVerlust(bool ok)
{
    if (Heil && !ok) {
        Heil = false;
        warn("cannot write landscape file ", Landschaft, why_failed());
    }
}

void KopiereSatz(bool oeffnen)
{
    QDatei = oeffnen ? stream_open(Name, "rb") : nullptr;
    if (oeffnen && !QDatei)
        warn("cannot open sprite file ", Name, why_failed());
    stream_read(Puffer, SATZ, 1, QDatei);
    if (QDatei && stream_error(QDatei))
        warn("cannot read sprite file ", Name, why_failed());
    MeldeVerlust(stream_write(Puffer, SATZ, 1, ZDatei) == 1);
    stream_close(QDatei);
}

// A record that repeats another for want of its file, a name cut short or
// an input that ended early leaves a landscape file that looks whole: so
// any problem said fails the run, as a lost byte does.
int SchliesseLandschaft()
{
    int r = stream_close(ZDatei);
    MeldeVerlust(r == 0);
    return r == 0 && !warned() ? 0 : -1;
}
