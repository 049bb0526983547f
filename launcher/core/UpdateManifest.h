#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The update manifest: a "filelist" root with one "file" element per installed file.
struct ManifestEntry
{
    QString name;
    QString dir;
    QString url;
    QString code; // MD5 of the file, 32 upper-case hexadecimal digits
    // Optional, signed with the rest: the SHA-256 of the file (64 hexadecimal
    // digits) and its length in bytes. Empty when the entry has none.
    QString sha256;
    QString size;
};

struct UpdateManifest
{
    enum Status
    {
        Ok,
        NotXml,
        WrongRoot
    };

    Status status = NotXml;
    QList<ManifestEntry> files; // every "file" element below the root, in document order

    // A missing attribute reads as an empty string; other nodes are ignored.
    static UpdateManifest parse(const QByteArray &xml);
};
