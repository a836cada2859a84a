/*
 * Turns the presence of marker files into the global set of switches: LoadClientVariants settles
 * the folder, ReadClientVariants probes it once per marker into a fresh set, and that set replaces
 * ClientVariant as a whole.
 */
#include "clientvariants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <iterator>

TClientVariants ClientVariant;

namespace {

bool MarkerExists(const QDir &dir, const char *marker)
{
    // isFile() follows links, so a link counts exactly when its target is a file.
    return QFileInfo(dir.filePath(QString::fromLatin1(marker))).isFile();
}

} // namespace

TClientVariants ReadClientVariants(const QString &programDir)
{
    const QDir dir(programDir);
    TClientVariants v;
    // Paired by position with ClientVariantMarkers: fields[1], VKT, is set from "vkt.dat".
    bool *const fields[] = {&v.kelvara,
                            &v.VKT,
                            &v.qpt,
                            &v.WEXA,
                            &v.tuvq,
                            &v.vunt,
                            &v.maelor,
                            &v.orvik,
                            &v.selvin,
                            &v.rqm,
                            &v.Verpflegung,
                            &v.PersonenSumme,
                            &v.DatevZahlungskonto,
                            &v.DatevFestDebitor,
                            &v.LexwareLogis5014,
                            &v.NumKreise};
    // Catches a differing count only; two entries swapped in one list would compile and turn on
    // the wrong switch.
    static_assert(std::size(fields) == std::size(ClientVariantMarkers));
    for (std::size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = MarkerExists(dir, ClientVariantMarkers[i]);
    return v;
}

void LoadClientVariants(const QString &programDir)
{
    QString dir = programDir;
    if (dir.isEmpty() && QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    // With no folder given and no application object, every switch is off; an empty QDir would
    // look in the current directory.
    ClientVariant = dir.isEmpty() ? TClientVariants() : ReadClientVariants(dir);
}
