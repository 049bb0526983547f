#include "launcher/core/FileDigest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &byte : bytes)
        byte = char(generator.generate());
    return bytes;
}

QString reference(const QByteArray &content)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace

// The installation check hashes many files at once, side by side; every digest
// must be the plain MD5 of its file, whatever its size and however many files
// share the work.
class TestFileDigest : public QObject
{
    Q_OBJECT

private slots:
    void digestsMatchMd5_data()
    {
        QTest::addColumn<int>("copies"); // files of each size, each with other content
        QTest::newRow("one file of each size") << 1;
        QTest::newRow("many files, every thread busy") << 3;
    }

    void digestsMatchMd5()
    {
        QFETCH(int, copies);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Around the 56- and 64-byte edges of MD5's padding and the read blocks.
        const QList<int> sizes{0,    1,      55,     56,     57,          63,     64,
                               65,   119,    120,    127,    128,         129,    1000,
                               4096, 262143, 262144, 262145, 262144 + 56, 1048589};
        QStringList paths;
        QStringList expected;
        quint32 seed = 1;
        for (int copy = 0; copy < copies; ++copy) {
            for (int size : sizes) {
                const QByteArray content = randomBytes(size, seed++);
                const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(seed));
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                QCOMPARE(file.write(content), qint64(content.size()));
                file.close();
                paths << path;
                expected << reference(content);
            }
        }
        // Listed twice, missing, a folder: the same digest twice, empty, empty.
        paths << paths.first() << dir.filePath(QStringLiteral("missing")) << dir.path();
        expected << expected.first() << QString() << QString();

        const QVector<QString> digests = FileDigest::md5All(paths);
        QCOMPARE(QStringList(digests.toList()), expected);
        for (int i = 0; i < paths.size(); ++i)
            QCOMPARE(FileDigest::md5(paths.at(i)), expected.at(i));
        // A file on its own is hashed by one thread.
        const int largest = sizes.size() - 1;
        QCOMPARE(FileDigest::md5All({paths.at(largest)}), QVector<QString>{expected.at(largest)});
    }

    void emptyList() { QCOMPARE(FileDigest::md5All(QStringList()), QVector<QString>()); }
};

QTEST_GUILESS_MAIN(TestFileDigest)
#include "tst_filedigest.moc"
