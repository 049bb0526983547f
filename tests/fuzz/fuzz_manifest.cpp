// The update manifest: whatever the server sends, the reader answers a status
// and, for a "filelist", its "file" entries; written out again as XML, the
// entries read back unchanged.
#include "FuzzSupport.h"
#include "launcher/core/UpdateManifest.h"

#include <QXmlStreamWriter>

FUZZ_STARTS_QT

namespace {

QByteArray written(const QList<ManifestEntry> &files)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("filelist"));
    for (const ManifestEntry &file : files) {
        writer.writeStartElement(QStringLiteral("file"));
        writer.writeAttribute(QStringLiteral("name"), file.name);
        writer.writeAttribute(QStringLiteral("dir"), file.dir);
        writer.writeAttribute(QStringLiteral("url"), file.url);
        writer.writeAttribute(QStringLiteral("code"), file.code);
        writer.writeAttribute(QStringLiteral("sha256"), file.sha256);
        writer.writeAttribute(QStringLiteral("size"), file.size);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

// XML 1.0 has no way to write the other control characters (the reader takes
// them from character references all the same), so such values cannot round-trip.
bool writable(const QString &value)
{
    for (const QChar c : value) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

bool writable(const ManifestEntry &file)
{
    return writable(file.name) && writable(file.dir) && writable(file.url) && writable(file.code) &&
           writable(file.sha256) && writable(file.size);
}

bool same(const ManifestEntry &a, const ManifestEntry &b)
{
    return a.name == b.name && a.dir == b.dir && a.url == b.url && a.code == b.code &&
           a.sha256 == b.sha256 && a.size == b.size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const UpdateManifest manifest = UpdateManifest::parse(Fuzz::bytes(data, size));
    if (manifest.status != UpdateManifest::Ok) {
        FUZZ_CHECK(manifest.files.isEmpty());
        return 0;
    }
    for (const ManifestEntry &file : manifest.files)
        if (!writable(file))
            return 0;
    const UpdateManifest again = UpdateManifest::parse(written(manifest.files));
    FUZZ_CHECK(again.status == UpdateManifest::Ok);
    FUZZ_CHECK(again.files.size() == manifest.files.size());
    for (int i = 0; i < manifest.files.size(); ++i)
        FUZZ_CHECK(same(again.files.at(i), manifest.files.at(i)));
    return 0;
}
