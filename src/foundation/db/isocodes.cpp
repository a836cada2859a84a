/*
 * Builds lists of countries, subdivisions and currencies from the iso-codes JSON files, with
 * German names from the matching gettext catalogues. The three public functions take one path:
 * read the entries, load the catalogue, then walk the entries in file order and drop those without
 * a code or name. The JSON name is the key into the catalogue, so a missing catalogue or message
 * leaves that name standing. Nothing is cached: a call reads its files anew, and a failure shows
 * only as an empty list.
 */
#include "foundation/db/isocodes.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace {

const QString kDefaultRoot = QStringLiteral("/usr/share");

// The messages of a GNU gettext catalogue (.mo): original text to translation.
QHash<QString, QString> ReadCatalogue(const QString &file)
{
    QHash<QString, QString> out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray data = f.readAll();
    // The header is seven 32-bit words, 28 bytes; a shorter file could not even be asked for its
    // magic number.
    if (data.size() < 28)
        return out;
    const auto *raw = reinterpret_cast<const uchar *>(data.constData());
    const quint32 magic = qFromLittleEndian<quint32>(raw);
    // A catalogue may be written in either byte order; the order in which the magic number reads
    // right holds for every later word.
    const bool little = magic == 0x950412deU;
    if (!little && qFromBigEndian<quint32>(raw) != 0x950412deU)
        return out;
    // A position outside the file reads as 0, so a cut-off table yields empty texts, which the
    // loop below skips.
    auto word = [&](qsizetype at) -> quint32 {
        if (at < 0 || at + 4 > data.size())
            return 0;
        return little ? qFromLittleEndian<quint32>(raw + at) : qFromBigEndian<quint32>(raw + at);
    };
    // A table entry takes 8 bytes, length before offset: entry 2 of a table at 28 has its length
    // at 44 and its offset at 48. The end is summed in 64 bits, since two large 32-bit values
    // would wrap and pass the check.
    auto text = [&](quint32 table, quint32 i) -> QString {
        const quint32 length = word(table + 8 * i), offset = word(table + 8 * i + 4);
        if (qint64(offset) + length > data.size())
            return {};
        return QString::fromUtf8(data.constData() + offset, length);
    };
    const quint32 count = word(8), originals = word(12), translations = word(16);
    for (quint32 i = 0; i < count; ++i) {
        const QString original = text(originals, i);
        const QString translation = text(translations, i);
        // The empty original belongs to the catalogue's own header, which is no message.
        if (!original.isEmpty() && !translation.isEmpty())
            out.insert(original, translation);
    }
    return out;
}

// The entries of one of the package's JSON files, listed under the standard's number.
QJsonArray ReadEntries(const QString &root, const QString &standard)
{
    QFile json(root + QStringLiteral("/iso-codes/json/iso_%1.json").arg(standard));
    if (!json.open(QIODevice::ReadOnly))
        return {};
    // Broken JSON gives a null document, and the chain then ends in an empty array, the same as a
    // missing file.
    return QJsonDocument::fromJson(json.readAll()).object().value(standard).toArray();
}

QHash<QString, QString> GermanNames(const QString &root, const QString &standard)
{
    return ReadCatalogue(root + QStringLiteral("/locale/de/LC_MESSAGES/iso_%1.mo").arg(standard));
}

} // namespace

QList<TIsoCountry> IsoCodes::Countries(const QString &dataRoot)
{
    const QString root = dataRoot.isEmpty() ? kDefaultRoot : dataRoot;
    const QString standard = QStringLiteral("3166-1");
    const QJsonArray list = ReadEntries(root, standard);
    if (list.isEmpty())
        return {};
    const QHash<QString, QString> german = GermanNames(root, standard);
    QList<TIsoCountry> out;
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        TIsoCountry c;
        c.Alpha2 = o.value(u"alpha_2").toString();
        c.Alpha3 = o.value(u"alpha_3").toString();
        // The everyday name where there is one ("Bolivien", not the state's full title).
        const QString english = o.value(u"common_name").toString(o.value(u"name").toString());
        c.Name = german.value(english, english);
        if (!c.Alpha2.isEmpty() && !c.Name.isEmpty())
            out << c;
    }
    return out;
}

QList<TIsoSubdivision> IsoCodes::Subdivisions(const QStringList &countries, const QString &dataRoot)
{
    const QString root = dataRoot.isEmpty() ? kDefaultRoot : dataRoot;
    const QString standard = QStringLiteral("3166-2");
    const QJsonArray list = ReadEntries(root, standard);
    // No countries asked for means no subdivisions, not those of every country.
    if (list.isEmpty() || countries.isEmpty())
        return {};
    const QHash<QString, QString> german = GermanNames(root, standard);
    QList<TIsoSubdivision> out;
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        // Lower levels name the subdivision they belong to.
        if (o.contains(u"parent"))
            continue;
        const QString code = o.value(u"code").toString();
        const qsizetype dash = code.indexOf(u'-');
        // "DE-BY" has its dash at 2 and splits into "DE" and "BY"; a code without a dash (-1) or
        // with nothing before it (0) is passed over.
        if (dash <= 0 || !countries.contains(code.left(dash), Qt::CaseInsensitive))
            continue;
        TIsoSubdivision s;
        s.Country = code.left(dash).toUpper();
        s.Code = code.mid(dash + 1).toUpper();
        const QString name = o.value(u"name").toString();
        s.Name = german.value(name, name);
        if (!s.Code.isEmpty() && !s.Name.isEmpty())
            out << s;
    }
    return out;
}

QList<TIsoCurrency> IsoCodes::Currencies(const QString &dataRoot)
{
    const QString root = dataRoot.isEmpty() ? kDefaultRoot : dataRoot;
    const QString standard = QStringLiteral("4217");
    const QJsonArray list = ReadEntries(root, standard);
    if (list.isEmpty())
        return {};
    const QHash<QString, QString> german = GermanNames(root, standard);
    QList<TIsoCurrency> out;
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        TIsoCurrency c;
        c.Code = o.value(u"alpha_3").toString().toUpper();
        const QString english = o.value(u"name").toString();
        c.Name = german.value(english, english);
        if (!c.Code.isEmpty() && !c.Name.isEmpty())
            out << c;
    }
    return out;
}
