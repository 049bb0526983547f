/*
 * Checks the parsing of public keys, the verification of signature files and the reading of the
 * time from a trusted comment. Most signatures are made in the test with fresh keys; the table
 * starts from one good signature and spoils one input per refused row, so that a wrong acceptance
 * points to the check that let it through. The last test repeats the way from key file to
 * timestamp with files written by the minisign tool, if that is installed.
 */
#include "MinisignTestKeys.h"
#include "launcher/core/MinisignVerifier.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The closing newline belongs to the signed bytes; a signature covers the file exactly as it is
// served.
const QByteArray kManifest = "<filelist><file name=\"a.dll\" dir=\"\" url=\"http://x/a.dll\" "
                             "code=\"0CC175B9C0F1B6A831C399E269772661\"/></filelist>\n";
// The bare text, without the "trusted comment: " that precedes it in the signature file. Both sign
// and the verifier's result use this form.
const QByteArray kComment = "timestamp:1700000000\tfile:update.xml\thashed";

// Lines count from 0 and the index must exist. A closing newline survives, because split leaves an
// empty last element that join turns back into it.
QByteArray replaceLine(const QByteArray &text, int index, const QByteArray &line)
{
    QList<QByteArray> lines = text.split('\n');
    lines[index] = line;
    return lines.join('\n');
}

// The signature of another key, relabelled with the trusted key's id.
QByteArray withKeyId(const QByteArray &signatureFile, const QByteArray &keyId)
{
    const QList<QByteArray> lines = signatureFile.split('\n');
    QByteArray block = QByteArray::fromBase64(lines.at(1));
    block.replace(2, 8, keyId);
    return replaceLine(signatureFile, 1, block.toBase64());
}

} // namespace

class TestMinisignVerifier : public QObject
{
    Q_OBJECT

private slots:
    void signatureCases_data()
    {
        const MinisignTestKey key = MinisignTestKey::generate();
        const MinisignTestKey otherKey = MinisignTestKey::generate();
        const QByteArray good = key.sign(kManifest, kComment);
        const QByteArray goodLines1 = good.split('\n').at(1);
        const QByteArray goodLines3 = good.split('\n').at(3);
        QByteArray flipped = kManifest;
        // Byte 10 is the "<" that opens the file element; flipping its lowest bit turns 0x3C into
        // 0x3D, "=". The length stays the same.
        flipped[10] = flipped.at(10) ^ 0x01;

        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("publicKey");
        QTest::addColumn<bool>("accepted");

        const QByteArray pub = key.publicKeyFile();
        QTest::newRow("valid") << kManifest << good << pub << true;
        // replace works in place, so it gets a copy and good stays usable for the rows below.
        QTest::newRow("valid, CR LF lines")
            << kManifest << QByteArray(good).replace("\n", "\r\n") << pub << true;
        QTest::newRow("one byte of the manifest changed") << flipped << good << pub << false;
        QTest::newRow("manifest with a byte appended") << kManifest + ' ' << good << pub << false;
        QTest::newRow("wrong key") << kManifest << good << otherKey.publicKeyFile() << false;
        QTest::newRow("other key, key id forged")
            << kManifest << withKeyId(otherKey.sign(kManifest, kComment), key.keyId) << pub
            << false;
        // The signature comes from the right key over the right manifest; the old form alone is
        // the reason to refuse it.
        QTest::newRow("legacy Ed form")
            << kManifest << key.sign(kManifest, kComment, true) << pub << false;
        QTest::newRow("edited trusted comment")
            << kManifest
            << replaceLine(good, 2, "trusted comment: timestamp:1900000000\tfile:update.xml") << pub
            << false;
        // The cut removes one whole base64 group, so the line still decodes, but to 72 bytes
        // instead of 74. The length has to be checked.
        QTest::newRow("signature line truncated")
            << kManifest << replaceLine(good, 1, goodLines1.left(goodLines1.size() - 4)) << pub
            << false;
        // QByteArray::fromBase64 skips characters outside the alphabet by default, so a bad one
        // has to be noticed explicitly.
        QTest::newRow("signature line bad base64")
            << kManifest << replaceLine(good, 1, "!" + goodLines1.mid(1)) << pub << false;
        QTest::newRow("global signature truncated")
            << kManifest << replaceLine(good, 3, goodLines3.left(40)) << pub << false;
        QTest::newRow("global signature bad base64")
            << kManifest << replaceLine(good, 3, goodLines3.left(20) + "*" + goodLines3.mid(21))
            << pub << false;
        // What remains is the complete signature of the manifest; it must not be enough without
        // the signed comment.
        QTest::newRow("file cut after two lines")
            << kManifest << good.split('\n').mid(0, 2).join('\n') << pub << false;
        QTest::newRow("missing (empty) file") << kManifest << QByteArray() << pub << false;
        QTest::newRow("no public key") << kManifest << good << QByteArray() << false;
    }

    void signatureCases()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, publicKey);
        QFETCH(bool, accepted);

        // An empty key file is parsed like the others, and the unusable key goes on to verify,
        // which has to refuse it with an error.
        const MinisignVerifier::PublicKey key = MinisignVerifier::parsePublicKey(publicKey);
        const MinisignVerifier::Result result = MinisignVerifier::verify(message, signature, key);
        QVERIFY2(result.ok == accepted, qPrintable(result.error));
        // Holds for the CR LF row too, so no carriage return may be left at the end of the
        // comment.
        if (accepted)
            QCOMPARE(result.trustedComment, kComment);
        else
            QVERIFY(!result.error.isEmpty());
    }

    // The table accepts any error text; here it must name the old form, so that whoever reads it
    // knows the signature has to be made again in the other form.
    void legacyFormNamedInError()
    {
        const MinisignTestKey key = MinisignTestKey::generate();
        const MinisignVerifier::Result result =
            MinisignVerifier::verify(kManifest, key.sign(kManifest, kComment, true),
                                     MinisignVerifier::parsePublicKey(key.publicKeyFile()));
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QLatin1String("legacy")), qPrintable(result.error));
    }

    void timestamps_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<qint64>("timestamp");
        QTest::newRow("minisign default")
            << QByteArray("timestamp:1797408636\tfile:update.xml\thashed") << qint64(1797408636);
        QTest::newRow("given with -t") << QByteArray("timestamp:123") << qint64(123);
        // The fields are separated by tabs and the timestamp may stand in any of them.
        QTest::newRow("not first") << QByteArray("file:x\ttimestamp:42") << qint64(42);
        QTest::newRow("none") << QByteArray("file:update.xml") << qint64(-1);
        QTest::newRow("not a number") << QByteArray("timestamp:soon") << qint64(-1);
        // -1 is the answer for "no usable time", so a negative number must not come through as
        // itself.
        QTest::newRow("negative") << QByteArray("timestamp:-5") << qint64(-1);
        // The word has to begin a field; a plain search for "timestamp:" would find 5 here.
        QTest::newRow("inside another word") << QByteArray("mytimestamp:5") << qint64(-1);
    }

    void timestamps()
    {
        QFETCH(QByteArray, comment);
        QFETCH(qint64, timestamp);
        QCOMPARE(MinisignVerifier::trustedTimestamp(comment), timestamp);
    }

    // The form the update server's tooling writes must be the form we accept.
    void signatureOfTheMinisignToolVerifies()
    {
        const QString minisign = QStandardPaths::findExecutable(QStringLiteral("minisign"));
        if (minisign.isEmpty())
            QSKIP("minisign is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pub = dir.filePath(QStringLiteral("update.pub"));
        const QString sec = dir.filePath(QStringLiteral("update.key"));
        const QString manifest = dir.filePath(QStringLiteral("update.xml"));
        QFile file(manifest);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kManifest);
        file.close();

        QProcess tool;
        // Error output is merged in, so that readAll shows the tool's complaint when a check
        // fails.
        tool.setProcessChannelMode(QProcess::MergedChannels);
        // -W creates the secret key without a password; otherwise the tool would ask for one.
        tool.start(minisign, {QStringLiteral("-G"), QStringLiteral("-p"), pub, QStringLiteral("-s"),
                              sec, QStringLiteral("-W")});
        QVERIFY(tool.waitForFinished(20000));
        QVERIFY2(tool.exitCode() == 0, tool.readAll().constData());
        tool.start(minisign,
                   {QStringLiteral("-S"), QStringLiteral("-s"), sec, QStringLiteral("-m"), manifest,
                    QStringLiteral("-t"), QStringLiteral("timestamp:1700000123")});
        // With its input closed, the tool gets end of file if it asks something, instead of
        // waiting until the timeout.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(20000));
        QVERIFY2(tool.exitCode() == 0, tool.readAll().constData());
        // Without -t minisign writes its own "timestamp:N\tfile:...\thashed" comment.
        tool.start(minisign,
                   {QStringLiteral("-S"), QStringLiteral("-s"), sec, QStringLiteral("-m"), manifest,
                    QStringLiteral("-x"), manifest + QStringLiteral(".default")});
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(20000));
        QVERIFY2(tool.exitCode() == 0, tool.readAll().constData());

        // An unreadable file gives empty bytes, which then fail at the key or signature checks
        // below.
        auto read = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const MinisignVerifier::PublicKey key = MinisignVerifier::parsePublicKey(read(pub));
        QVERIFY(key.isValid());

        const MinisignVerifier::Result given =
            MinisignVerifier::verify(kManifest, read(manifest + QStringLiteral(".minisig")), key);
        QVERIFY2(given.ok, qPrintable(given.error));
        QCOMPARE(MinisignVerifier::trustedTimestamp(given.trustedComment), qint64(1700000123));

        const MinisignVerifier::Result standard =
            MinisignVerifier::verify(kManifest, read(manifest + QStringLiteral(".default")), key);
        QVERIFY2(standard.ok, qPrintable(standard.error));
        // The tool puts in the current time, so only a lower bound can be tested.
        QVERIFY(MinisignVerifier::trustedTimestamp(standard.trustedComment) > 1600000000);

        // Both the name and the address change to b.dll while the length stays; the signature file
        // is the one accepted above.
        QByteArray changed = kManifest;
        changed.replace("a.dll", "b.dll");
        QVERIFY(!MinisignVerifier::verify(changed, read(manifest + QStringLiteral(".minisig")), key)
                     .ok);
    }
};

QTEST_GUILESS_MAIN(TestMinisignVerifier)
#include "tst_minisignverifier.moc"
