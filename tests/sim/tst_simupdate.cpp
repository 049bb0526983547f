// Mirasim's update server: a manifest of the update folder, its minisign signature
// (prehashed "ED" form), the listed files, and republishing.
#include "SimInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>

#include <sodium.h>

namespace {

// value(1) gives an empty array when there is no second line, where operator[] would be out of
// range. The key check in verifyMinisign then refuses the empty key.
QByteArray secondLine(const QByteArray &text)
{
    return text.split('\n').value(1).trimmed();
}

// Checks a .minisig the way a launcher does: key id, the BLAKE2b-512 prehash signature,
// and the global signature over signature + trusted comment.
bool verifyMinisign(const QByteArray &publicKeyFile, const QByteArray &content,
                    const QByteArray &minisig, QByteArray *trustedComment)
{
    const QByteArray key = QByteArray::fromBase64(secondLine(publicKeyFile));
    const QList<QByteArray> lines = minisig.split('\n');
    if (key.size() != 42 || !key.startsWith("Ed") || lines.size() < 4)
        return false;
    const QByteArray sig = QByteArray::fromBase64(lines[1].trimmed());
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature. "ED" marks the
    // prehashed form, whereas the key itself carries "Ed"; the ids must match.
    if (sig.size() != 74 || !sig.startsWith("ED") || sig.mid(2, 8) != key.mid(2, 8))
        return false;
    // The comment is handed out before the signatures are checked, so a caller may rely on it only
    // when the function returns true.
    const QByteArray prefix = "trusted comment: ";
    if (!lines[2].startsWith(prefix))
        return false;
    *trustedComment = lines[2].mid(prefix.size());
    // 64 bytes of output without a key make this plain BLAKE2b-512. The signature covers this
    // hash, not the content itself.
    unsigned char hash[64];
    crypto_generichash(hash, sizeof hash,
                       reinterpret_cast<const unsigned char *>(content.constData()),
                       size_t(content.size()), nullptr, 0);
    const auto *pk = reinterpret_cast<const unsigned char *>(key.constData() + 10);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData() + 10),
                                    hash, sizeof hash, pk) != 0)
        return false;
    const QByteArray global = QByteArray::fromBase64(lines[3].trimmed());
    // The global signature covers the bare 64 signature bytes, without the 10 bytes of algorithm
    // and key id, followed by the comment text without its prefix. It ties the timestamp to this
    // signature.
    const QByteArray signedText = sig.mid(10) + *trustedComment;
    // The size has to be tested first, since libsodium reads 64 bytes without knowing the length
    // of the array.
    return global.size() == 64 &&
           crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(global.constData()),
               reinterpret_cast<const unsigned char *>(signedText.constData()),
               size_t(signedText.size()), pk) == 0;
}

// Reads the number between "timestamp:" (10 characters) and the next tab, so
// "timestamp:1700000000\tfile:x" gives 1700000000. Without the field the result is -1, and with
// text that is no number it is 0.
qint64 timestampOf(const QByteArray &trustedComment)
{
    const int at = trustedComment.indexOf("timestamp:");
    return at < 0 ? -1 : trustedComment.mid(at + 10).split('\t').first().toLongLong();
}

} // namespace

// Plays the part of a launcher against the update server of one Mirasim: fetch the manifest,
// verify its signature with the public key read in initTestCase, then compare the files with their
// entries. The tests share the data folder and run in the order declared. The republish test adds
// a plugins folder, which the later path test asks for.
class TestSimUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void manifestIsSignedAndFilesMatch();
    void minisignToolAgrees();
    void republishListsNewFiles();
    void pathsStayInTheUpdateFolder_data();
    void pathsStayInTheUpdateFolder();

private:
    // The attributes stay strings as they stand in the XML, so comparing them also checks their
    // form, such as the case of the hex digits.
    struct Listed
    {
        QString name, dir, url, code, sha256, size;
    };
    QList<Listed> manifest(QByteArray *xml = nullptr, QByteArray *sig = nullptr);

    SimInstance m_sim;
    QByteArray m_publicKey;
};

void TestSimUpdate::initTestCase()
{
    // libsodium has to be initialised before its other functions are used. It returns 0 the first
    // time, 1 if that was already done and -1 on failure.
    QVERIFY(sodium_init() >= 0);
    QVERIFY2(m_sim.start(41), qPrintable(m_sim.error()));
    QFile key(m_sim.dataDir() + "/update.pub");
    QVERIFY(key.open(QIODevice::ReadOnly));
    m_publicKey = key.readAll();
    QVERIFY(m_publicKey.startsWith("untrusted comment: "));
    // The signing key must not be readable by the group or by others.
    QVERIFY((QFile(m_sim.dataDir() + "/update.key").permissions() &
             (QFileDevice::ReadGroup | QFileDevice::ReadOther)) == 0);
}

// Hands out the raw bytes of both downloads along with the parsed entries, because the signature
// covers the exact bytes and not the parsed XML. The two outputs are filled before the checks,
// even when the list comes back empty because of a bad status, broken XML or a wrong root element.
QList<TestSimUpdate::Listed> TestSimUpdate::manifest(QByteArray *xml, QByteArray *sig)
{
    const HttpReply body = httpGet(m_sim.role("VendorUpdateHost") + "/update.xml");
    const HttpReply signature = httpGet(m_sim.role("VendorUpdateHost") + "/update.xml.minisig");
    if (xml)
        *xml = body.body;
    if (sig)
        *sig = signature.body;
    QDomDocument doc;
    QList<Listed> files;
    if (body.status != 200 || !doc.setContent(body.body) ||
        doc.documentElement().tagName() != "filelist")
        return files;
    const QDomNodeList nodes = doc.documentElement().elementsByTagName("file");
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement e = nodes.at(i).toElement();
        // The values are assigned by position, so their order must follow the members of Listed.
        files.append({e.attribute("name"), e.attribute("dir"), e.attribute("url"),
                      e.attribute("code"), e.attribute("sha256"), e.attribute("size")});
    }
    return files;
}

void TestSimUpdate::manifestIsSignedAndFilesMatch()
{
    QByteArray xml, sig, comment;
    const QList<Listed> files = manifest(&xml, &sig);
    QVERIFY(!files.isEmpty());
    QVERIFY(verifyMinisign(m_publicKey, xml, sig, &comment));
    QVERIFY(timestampOf(comment) > 1600000000);
    QByteArray changed = xml;
    // Flips the lowest bit of the middle byte, the smallest possible change, and the old signature
    // must then fail.
    changed[changed.size() / 2] = changed[changed.size() / 2] ^ 1;
    QVERIFY(!verifyMinisign(m_publicKey, changed, sig, &comment));
    for (const Listed &f : files) {
        // exactMatch() covers the whole string, so a longer or lower-case digest is refused.
        QVERIFY(QRegExp("[0-9A-F]{32}").exactMatch(f.code));
        QVERIFY(f.url.startsWith(m_sim.role("VendorUpdateHost") + "/files/"));
        const HttpReply file = httpGet(f.url);
        QCOMPARE(file.status, 200);
        QCOMPARE(
            QString::fromLatin1(
                QCryptographicHash::hash(file.body, QCryptographicHash::Md5).toHex().toUpper()),
            f.code);
        // The stronger digest and the length are signed with the rest.
        QCOMPARE(f.sha256,
                 QString::fromLatin1(
                     QCryptographicHash::hash(file.body, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(f.size, QString::number(file.body.size()));
    }
}

void TestSimUpdate::minisignToolAgrees()
{
    // Lets the real tool judge the signature, so that a misreading shared by the server and
    // verifyMinisign can't go unnoticed. Without the tool the test is skipped, not failed.
    const QString tool = QStandardPaths::findExecutable("minisign");
    if (tool.isEmpty())
        QSKIP("minisign is not installed");
    QByteArray xml, sig;
    manifest(&xml, &sig);
    QTemporaryDir dir;
    // minisign looks for the signature beside the file, under the same name plus ".minisig", so
    // the second name must follow the first.
    QFile x(dir.filePath("update.xml")), s(dir.filePath("update.xml.minisig"));
    QVERIFY(x.open(QIODevice::WriteOnly) && x.write(xml) == xml.size());
    QVERIFY(s.open(QIODevice::WriteOnly) && s.write(sig) == sig.size());
    // Closing writes out the buffered data before the other process reads the files.
    x.close();
    s.close();
    QProcess run;
    run.start(tool, {"-V", "-p", m_sim.dataDir() + "/update.pub", "-m", x.fileName()});
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitCode(), 0);
}

void TestSimUpdate::republishListsNewFiles()
{
    QByteArray xml, sig, comment;
    manifest(&xml, &sig);
    QVERIFY(verifyMinisign(m_publicKey, xml, sig, &comment));
    const qint64 before = timestampOf(comment);

    const QString files = m_sim.dataDir() + "/update/files";
    QVERIFY(QDir().mkpath(files + "/plugins"));
    QFile added(files + "/plugins/新插件.dll");
    QVERIFY(added.open(QIODevice::WriteOnly));
    const QByteArray content = QByteArray(70000, 'z') + "end";
    added.write(content);
    added.close();
    // The new file is listed after an explicit publish. The expected count of 2 includes it.
    const QJsonObject reply = postJson(m_sim.admin() + "/admin/update/publish", "");
    QCOMPARE(reply.value("status").toInt(-9), 0);
    QCOMPARE(reply.value("files").toInt(), 2);

    const QList<Listed> listed = manifest(&xml, &sig);
    QVERIFY(verifyMinisign(m_publicKey, xml, sig, &comment));
    // Must be strictly later, so that two publications can be told apart by their age.
    QVERIFY(timestampOf(comment) > before);
    // Timestamps are simulated seconds: a day on the admin clock shows in the next one
    // (the earlier publications of this run may have pushed them a few seconds ahead).
    const qint64 republished = timestampOf(comment);
    QVERIFY(m_sim.advanceClock(86400));
    // Read before publishing, so it is a lower bound for the new timestamp. It is in milliseconds,
    // hence the division and the floor: 5999 ms is second 5.
    const double simNow = getJson(m_sim.admin() + "/admin/status").value("simTimeMs").toDouble();
    const double later =
        postJson(m_sim.admin() + "/admin/update/publish", "").value("timestamp").toDouble();
    QVERIFY(later >= std::floor(simNow / 1000));
    // The clock moved by 86400 seconds, but the earlier timestamp may have been ahead of it, so
    // 400 seconds of slack are allowed.
    QVERIFY(later - double(republished) > 86000);
    bool found = false;
    // These entries were read before the second publish; the file hasn't changed since, so its URL
    // must still deliver it.
    for (const Listed &f : listed) {
        if (f.name != QStringLiteral("新插件.dll"))
            continue;
        found = true;
        QCOMPARE(f.dir, QStringLiteral("plugins"));
        QCOMPARE(f.code,
                 QString::fromLatin1(
                     QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper()));
        QCOMPARE(httpGet(f.url).body, content);
    }
    QVERIFY(found);
    // The files on disk are the ones served.
    QFile onDisk(m_sim.dataDir() + "/update/update.xml");
    // The second publish came after xml was fetched. Equality therefore also requires that
    // publishing unchanged files gives the same manifest bytes, with the new time in the signature
    // alone.
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    QCOMPARE(onDisk.readAll(), xml);
}

void TestSimUpdate::pathsStayInTheUpdateFolder_data()
{
    QTest::addColumn<QString>("path");
    // Two levels above update/files is the data folder, where the signing key lies. The next two
    // rows aim at the same file in encoded forms that a check before decoding would miss.
    QTest::newRow("dot dot") << "/files/../../update.key";
    QTest::newRow("encoded dot dot") << "/files/%2e%2e/%2e%2e/update.key";
    QTest::newRow("encoded slash") << "/files/..%2f..%2fupdate.key";
    QTest::newRow("absolute") << "/files//etc/passwd";
    // republishListsNewFiles created this folder earlier in the run; a folder must give 404 like a
    // missing file, not a listing.
    QTest::newRow("a folder") << "/files/plugins";
    QTest::newRow("missing") << "/files/nothing.bin";
}

void TestSimUpdate::pathsStayInTheUpdateFolder()
{
    QFETCH(QString, path);
    const HttpReply reply = httpGet(m_sim.role("VendorUpdateHost") + path);
    QCOMPARE(reply.status, 404);
    // Minisign key files begin with this text, so finding it would mean that the key had leaked,
    // whatever the status says.
    QVERIFY(!reply.body.contains("untrusted comment"));
}

QTEST_GUILESS_MAIN(TestSimUpdate)
#include "tst_simupdate.moc"
