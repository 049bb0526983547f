/*
 * Turns the manifest's XML into a list of entries, copying attributes as plain text; digests,
 * sizes and paths are not checked here. On failure the list stays empty and status gives the
 * reason.
 */
#include "launcher/core/UpdateManifest.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>

UpdateManifest UpdateManifest::parse(const QByteArray &xml)
{
    UpdateManifest manifest;
    QDomDocument document;
    if (!document.setContent(xml)) {
        manifest.status = NotXml;
        return manifest;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("filelist")) {
        manifest.status = WrongRoot;
        return manifest;
    }
    const QDomNodeList nodes = root.elementsByTagName(QStringLiteral("file"));
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement element = nodes.at(i).toElement();
        // The values are matched to ManifestEntry by position, and all are strings, so a changed
        // field order there would still compile but mix them up.
        manifest.files.append(
            {element.attribute(QStringLiteral("name")), element.attribute(QStringLiteral("dir")),
             element.attribute(QStringLiteral("url")), element.attribute(QStringLiteral("code")),
             element.attribute(QStringLiteral("sha256")),
             element.attribute(QStringLiteral("size"))});
    }
    manifest.status = Ok;
    return manifest;
}
