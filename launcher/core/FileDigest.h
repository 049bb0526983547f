#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// MD5 digests of installed and downloaded files, as the manifest writes them:
// 32 upper-case hexadecimal digits.
namespace FileDigest {

// The digest of the whole file; empty when there is no readable file.
QString md5(const QString &path);

// The SHA-256 of the whole file in the same form (64 digits); empty as above.
QString sha256(const QString &path);

// The digests of all `paths`, in the same order, hashed on every core. A path
// listed twice is read once.
QVector<QString> md5All(const QStringList &paths);

} // namespace FileDigest
