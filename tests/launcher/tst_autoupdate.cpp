/*
 * Checks a whole update: a test fills a temporary installation, sets up what the loopback server
 * answers, lets AutoUpdate run there, and compares the signals, the requests and the files left on
 * disk. runUpdate() turns signals into short text events, so that list() can spell an expected run
 * in one line. Slots ending in _data supply the rows for the slot named before the suffix. Where a
 * test replaces the route of the manifest or its signature, it does so after publish(), which sets
 * both routes itself. The current folder and the disk steps belong to the whole process, so tests
 * put them back.
 */
#include "UpdateFixture.h"
#include "launcher/core/AutoUpdate.h"
#include "launcher/core/FileReplacement.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QtTest>

#include <memory>

namespace {

// The length is given because the content holds a zero byte: 11 characters of text and the four
// bytes 00, 01, 02 and ff make 15. Read as a C string it would end after "version", and damage to
// the tail would not show in a comparison.
const QByteArray kOld = QByteArray("old version\0\x01\x02\xff", 15);
const QByteArray kNew = "the new version of the file\r\n";
// Well below the 10 seconds runUpdate() waits, so one silent request is given up before "timeout"
// would be recorded.
constexpr int kShortStallLimitMs = 1500;

// The elements are pasted in as they are, which lets a row add raw XML of its own. The "@" in them
// must be replaced before the result is signed.
QByteArray manifestOf(const QByteArray &files)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<filelist>\n" + files + "</filelist>\n";
}

// Runs one AutoUpdate in the installation folder and records its signals in order.
QStringList runUpdate(UpdateFixture &fixture, int settleMs = 40, int stallLimitMs = 0)
{
    // The update works on the current folder, which the whole process shares, so it is switched
    // for the run and put back afterwards.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(fixture.install());
    QStringList events;
    bool ended = false;
    {
        // The object lives only inside this block. It is gone before the current folder changes
        // back, and before the events, which its handlers hold by reference, are returned.
        AutoUpdate update;
        // Zero keeps the limit AutoUpdate sets for itself.
        if (stallLimitMs > 0)
            update.setStallLimit(stallLimitMs);
        QObject::connect(&update, &AutoUpdate::startDownloadSignal,
                         [&](int total) { events << QStringLiteral("start:%1").arg(total); });
        // The index is the entry's place in the manifest, counted from 0 with skipped entries
        // included. If the first of two entries is current and the second is c.txt, the run gives
        // "start:2" and then "file:1:c.txt". The event tells that a file is being fetched, not
        // that it was installed: failed downloads have it too.
        QObject::connect(&update, &AutoUpdate::currentDownLoadFileSignal,
                         [&](int idx, const QString &name) {
                             events << QStringLiteral("file:%1:%2").arg(idx).arg(name);
                         });
        QObject::connect(&update, &AutoUpdate::downloadComplete, [&] {
            events << QStringLiteral("complete");
            ended = true;
        });
        QObject::connect(&update, &AutoUpdate::downloadXmlError, [&] {
            events << QStringLiteral("xmlerror");
            ended = true;
        });
        update.StartUpdate(fixture.server().baseUrl() + QStringLiteral("/update.xml"));
        // Either closing signal ends the wait. If none comes, "timeout" joins the events, so the
        // caller's comparison fails and shows how far the update got.
        if (!TestSupport::waitFor([&] { return ended; }, 10000))
            events << QStringLiteral("timeout");
        // Downloads still running would report after the end; none may.
        TestSupport::waitFor([] { return false; }, settleMs);
    }
    QDir::setCurrent(previous);
    return events;
}

// Puts recorders in place of the disk steps of every replacement: each step is
// noted, relative to the installation, and then done for real, unless it is the
// step told to fail for a staged download.
class DiskStepRecorder
{
public:
    // Installs the recording steps at once and for the whole process, so the recorder must exist
    // before the update starts and outlive it. The failing step is named "sync", "move" or
    // "syncdir"; an empty name lets them all succeed.
    DiskStepRecorder(const QString &install, const QString &failing)
    {
        const FileReplacement::DiskSteps system = FileReplacement::systemDiskSteps();
        // Links in the temporary folder's path are resolved, so that a resolved path below it
        // becomes "bin/a.dll" and not a chain of "../".
        const QDir top(QDir(install).canonicalPath());
        auto relative = [top](const QString &path) {
            const QString inside = top.relativeFilePath(path);
            return inside.isEmpty() ? QStringLiteral(".") : inside;
        };
        // Only paths ending in ".part" fail, which are the staged downloads. The accepted
        // timestamp is replaced through "update.timestamp.new" with the same steps, and failing
        // there as well would disturb the update before the download under test.
        auto fails = [failing](const QString &step, const QString &path) {
            return step == failing && path.endsWith(QLatin1String(".part"));
        };
        // The step functions are copied into FileReplacement, so they share the list by pointer
        // instead of referring to this object.
        const std::shared_ptr<QStringList> noted = m_steps;
        FileReplacement::DiskSteps steps;
        // Each step is noted before it is tried, so a failing step still appears in the list. The
        // real step is then skipped: a failed "move" leaves both files where they were.
        steps.syncFile = [=](const QString &file) {
            // The size shows whether the whole download was there when it was synced.
            *noted << QStringLiteral("sync %1 (%2 bytes)")
                          .arg(relative(file))
                          .arg(QFileInfo(file).size());
            return !fails(QStringLiteral("sync"), file) && system.syncFile(file);
        };
        steps.moveIntoPlace = [=](const QString &from, const QString &to) {
            *noted << QStringLiteral("move %1 -> %2").arg(relative(from), relative(to));
            return !fails(QStringLiteral("move"), from) && system.moveIntoPlace(from, to);
        };
        // A folder has no ".part" ending to go by, so "syncdir" fails for every folder, the
        // installation folder of the timestamp included.
        steps.syncFolder = [=](const QString &folder) {
            *noted << QStringLiteral("syncdir %1").arg(relative(folder));
            return failing != QLatin1String("syncdir") && system.syncFolder(folder);
        };
        // The steps that were in force come back from the call and are kept for the destructor.
        m_previous = FileReplacement::setDiskSteps(steps);
    }
    ~DiskStepRecorder() { FileReplacement::setDiskSteps(m_previous); }

    QStringList steps() const { return *m_steps; }

private:
    std::shared_ptr<QStringList> m_steps = std::make_shared<QStringList>();
    FileReplacement::DiskSteps m_previous;
};

// Nothing is left half way in the staging folder.
bool stagingIsEmpty(const UpdateFixture &fixture)
{
    // A folder that does not exist lists no files and counts as empty, so this also holds for
    // updates that end before they stage anything.
    return QDir(fixture.install() + QStringLiteral("/download/staging"))
        .entryList(QDir::Files)
        .isEmpty();
}

// Splits at spaces, so "start:1 complete" becomes two events. A file name with a space in it could
// not be written this way.
QStringList list(const char *joined)
{
    return QString::fromUtf8(joined).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Each test function builds its own fixture, so no files, routes or accepted timestamp pass from
// one row to the next.
class TestAutoUpdate : public QObject
{
    Q_OBJECT

private slots:
    // The expected events carry two numbers: "start" counts all file elements, fetched or not, and
    // "file" gives the position of one that is fetched. The local content is written only if the
    // row names a local file.
    void manifestCases_data()
    {
        QTest::addColumn<QString>("localName"); // holds `localContent` before the run, if set
        QTest::addColumn<QByteArray>("localContent");
        QTest::addColumn<QByteArray>("files"); // file elements, built per row below
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("checkName"); // must hold `checkContent` afterwards
        QTest::addColumn<QByteArray>("checkContent");

        auto el = [](const char *name, const char *dir, const char *url, const QString &code) {
            return UpdateFixture::fileElement(QString::fromUtf8(name), QString::fromUtf8(dir),
                                              QString::fromUtf8(url), code);
        };
        const QString newCode = UpdateFixture::md5(kNew);
        const QString oldCode = UpdateFixture::md5(kOld);

        QTest::newRow("no file elements")
            << QString() << kOld << QByteArray() << list("start:0 complete") << QStringList()
            << QString() << QByteArray();
        QTest::newRow("changed file")
            << "a.txt" << kOld << el("a.txt", "", "@/f/a", newCode)
            << list("start:1 file:0:a.txt complete") << list("/f/a") << "a.txt" << kNew;
        QTest::newRow("missing file")
            << QString() << kOld << el("a.txt", "", "@/f/a", newCode)
            << list("start:1 file:0:a.txt complete") << list("/f/a") << "a.txt" << kNew;
        // The local digest is in upper case and the comparison minds the case, so a lower-case
        // code never looks current. The download is still fine with it. The second entry raises
        // the count to 2 but is not fetched, having neither a code nor a local file.
        QTest::newRow("lower-case code is fetched though current")
            << "a.txt" << kNew
            << el("a.txt", "", "@/f/a", newCode.toLower()) + el("b.txt", "", "@/f/b", "")
            << list("start:2 file:0:a.txt complete") << list("/f/a") << "a.txt" << kNew;
        // The digest of a missing file is the empty string, which equals the empty code, so the
        // entry counts as current.
        QTest::newRow("empty code and no local file")
            << QString() << kOld << el("b.txt", "", "@/f/b", "") << list("start:1 complete")
            << QStringList() << QString() << QByteArray();
        // Here the local digest is not empty and differs from the code, so the file is fetched. No
        // download can have an empty digest, so the result is dropped and the old content stays.
        QTest::newRow("empty code and a local file: fetched, kept")
            << "a.txt" << kOld << el("a.txt", "", "@/f/a", "")
            << list("start:1 file:0:a.txt complete") << list("/f/a") << "a.txt" << kOld;
        QTest::newRow("all equal")
            << "a.txt" << kOld
            << el("a.txt", "", "@/f/a", oldCode) + el("a.txt", "", "@/f/a", oldCode)
            << list("start:2 complete") << QStringList() << "a.txt" << kOld;
        // Entries are not merged by name: both are compared with the old a.txt before either is
        // replaced, and each is fetched from its own address.
        QTest::newRow("duplicates")
            << "a.txt" << kOld
            << el("a.txt", "", "@/f/a", newCode) + el("a.txt", "", "@/f/a2", newCode)
            << list("start:2 file:0:a.txt file:1:a.txt complete") << list("/f/a /f/a2") << "a.txt"
            << kNew;
        // Written by hand, because fileElement() always adds a dir attribute, even an empty one.
        QTest::newRow("no dir attribute names the base folder")
            << "a.txt" << kOld
            << QByteArray("<file name=\"a.txt\" url=\"@/f/a\" code=\"") + newCode.toUtf8() + "\"/>"
            << list("start:1 file:0:a.txt complete") << list("/f/a") << "a.txt" << kNew;
        QTest::newRow("new sub folder")
            << QString() << kOld << el("q.dll", "plugins/img", "@/f/a", newCode)
            << list("start:1 file:0:q.dll complete") << list("/f/a") << "plugins/img/q.dll" << kNew;
        // File elements count at any depth, other elements do not. The first entry is current, so
        // the only download has index 1.
        QTest::newRow("nested and mixed")
            << "a.txt" << kOld
            << "<group>" + el("a.txt", "", "@/f/a", oldCode) + "</group><other/>" +
                   el("c.txt", "x", "@/f/a", newCode)
            << list("start:2 file:1:c.txt complete") << list("/f/a") << "x/c.txt" << kNew;
    }

    void manifestCases()
    {
        QFETCH(QString, localName);
        QFETCH(QByteArray, localContent);
        QFETCH(QByteArray, files);
        QFETCH(QStringList, events);
        QFETCH(QStringList, requests);
        QFETCH(QString, checkName);
        QFETCH(QByteArray, checkContent);

        UpdateFixture fixture;
        QVERIFY(fixture.isValid());
        if (!localName.isEmpty())
            fixture.writeFile(localName, localContent);
        fixture.publish(manifestOf(fixture.withBase(files)));
        fixture.serve("/f/a", kNew);
        fixture.serve("/f/a2", kNew);
        // Served although no row expects it: a wrong fetch of b.txt would then succeed and be
        // caught by the checks on requests and files.
        fixture.serve("/f/b", kNew);

        QCOMPARE(runUpdate(fixture), events);
        QCOMPARE(fixture.fileRequests(), requests);
        // Rows without a name have no file to compare; their events and requests say it all.
        if (!checkName.isEmpty())
            QCOMPARE(fixture.readFile(checkName), checkContent);
        // b.txt appears only in entries with an empty code and no local file, so it must never be
        // created.
        QVERIFY(!fixture.exists(QStringLiteral("b.txt")));
        QVERIFY(stagingIsEmpty(fixture));
    }

    // The signed manifest may name a file's SHA-256 and length beside its MD5: a
    // download must match those too (MD5 alone lets a crafted collision through), and
    // it is cut at the length. Malformed values make the entry unusable.
    void optionalAttributes_data()
    {
        QTest::addColumn<QByteArray>("attributes"); // added to the a.txt entry
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QByteArray>("installed"); // a.txt afterwards
        const QByteArray sha256 =
            QCryptographicHash::hash(kNew, QCryptographicHash::Sha256).toHex();
        const QByteArray otherSha256 =
            QCryptographicHash::hash(kOld, QCryptographicHash::Sha256).toHex();
        const QByteArray size = QByteArray::number(kNew.size());
        // A rejected download gives the same events as an accepted one. Only the content of a.txt
        // afterwards tells them apart.
        const QStringList fetched = list("start:1 file:0:a.txt complete");
        QTest::newRow("matching sha256")
            << "sha256=\"" + sha256 + "\"" << fetched << list("/f/a") << kNew;
        QTest::newRow("sha256 in upper case")
            << "sha256=\"" + sha256.toUpper() + "\"" << fetched << list("/f/a") << kNew;
        // The MD5 in the entry is right, so the old file can only have been kept because of the
        // SHA-256.
        QTest::newRow("matching MD5, wrong sha256")
            << "sha256=\"" + otherSha256 + "\"" << fetched << list("/f/a") << kOld;
        // One digit short of the 64 a SHA-256 has. The entry still counts in "start:1", but
        // nothing is requested for it.
        QTest::newRow("sha256 too short") << "sha256=\"" + sha256.left(63) + "\""
                                          << list("start:1 complete") << QStringList() << kOld;
        // The length is right this time, 63 digits and a "g", so it is the character that makes
        // the value unusable.
        QTest::newRow("sha256 not hexadecimal")
            << "sha256=\"" + sha256.left(63) + "g\"" << list("start:1 complete") << QStringList()
            << kOld;
        QTest::newRow("matching size and sha256")
            << "size=\"" + size + "\" sha256=\"" + sha256 + "\"" << fetched << list("/f/a") << kNew;
        // The new content has 29 bytes and the entry allows 28. What is left after the cut no
        // longer has the expected MD5, so the old file stays.
        QTest::newRow("size one byte short: cut")
            << "size=\"" + QByteArray::number(kNew.size() - 1) + "\"" << fetched << list("/f/a")
            << kOld;
        QTest::newRow("size not a number")
            << QByteArray("size=\"12k\"") << list("start:1 complete") << QStringList() << kOld;
        QTest::newRow("negative size")
            << QByteArray("size=\"-1\"") << list("start:1 complete") << QStringList() << kOld;
    }

    void optionalAttributes()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(QStringList, events);
        QFETCH(QStringList, requests);
        QFETCH(QByteArray, installed);

        UpdateFixture fixture;
        fixture.writeFile(QStringLiteral("a.txt"), kOld);
        fixture.serve("/f/a", kNew);
        QByteArray entry = UpdateFixture::fileElement(
            QStringLiteral("a.txt"), QString(), QStringLiteral("@/f/a"), UpdateFixture::md5(kNew));
        // The entry holds a single "/>", so this puts the attributes at the end of the element. It
        // has to happen before publish(), or the signature would not cover them.
        entry.replace("/>", " " + attributes + "/>");
        fixture.publish(manifestOf(fixture.withBase(entry)));

        QCOMPARE(runUpdate(fixture), events);
        QCOMPARE(fixture.fileRequests(), requests);
        QCOMPARE(fixture.readFile(QStringLiteral("a.txt")), installed);
        QVERIFY(stagingIsEmpty(fixture));
    }

    // However slowly the server sends, the update ends at its deadline: the running
    // downloads are dropped with what they wrote, nothing is replaced, and the end is
    // reported once.
    void deadlineEndsTheUpdate()
    {
        UpdateFixture fixture;
        fixture.writeFile(QStringLiteral("a.txt"), kOld);
        ScriptedReply slow = ScriptedReply::ok(kNew, "application/octet-stream");
        // The server takes the request and never answers, so only the deadline can end this
        // download.
        slow.hang = true;
        fixture.server().route("GET", "/f/a", slow);
        fixture.publish(manifestOf(fixture.withBase(
            UpdateFixture::fileElement(QStringLiteral("a.txt"), QString(), QStringLiteral("@/f/a"),
                                       UpdateFixture::md5(kNew)))));

        // Done by hand instead of through runUpdate(), which has no parameter for the deadline.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(fixture.install());
        QStringList events;
        {
            AutoUpdate update;
            // Set before the start. The 800 ms are far from the 5 seconds allowed below, which
            // leaves room for a slow machine but not for an update that ignores the deadline.
            update.setDeadline(800);
            QObject::connect(&update, &AutoUpdate::downloadComplete,
                             [&] { events << QStringLiteral("complete"); });
            QObject::connect(&update, &AutoUpdate::downloadXmlError,
                             [&] { events << QStringLiteral("xmlerror"); });
            QElapsedTimer timer;
            timer.start();
            update.StartUpdate(fixture.server().baseUrl() + QStringLiteral("/update.xml"));
            QVERIFY(TestSupport::waitFor([&] { return !events.isEmpty(); }, 10000));
            QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
            // Nothing more is reported once the update has ended.
            TestSupport::waitFor([] { return false; }, 300);
        }
        QDir::setCurrent(previous);
        // The manifest itself was good, yet an update that runs out of time ends with the error
        // signal and not with "complete". The exact comparison also catches a second report.
        QCOMPARE(events, list("xmlerror"));
        QCOMPARE(fixture.readFile(QStringLiteral("a.txt")), kOld);
        QVERIFY(stagingIsEmpty(fixture));
    }

    // A manifest counts only with a valid signature of the installed key; otherwise
    // nothing is downloaded and the installed a.txt stays as it is.
    void signatureCases_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("accepted");
        // This mode has no branch in signatureCases(), so the signature made there at the start is
        // used unchanged.
        QTest::newRow("valid") << "valid" << true;
        // Only an older timestamp is refused. An equal one has to pass, or an installation could
        // not check the same manifest twice.
        QTest::newRow("same timestamp as last accepted") << "same timestamp" << true;
        QTest::newRow("one byte changed in the manifest") << "byte changed" << false;
        QTest::newRow("wrong key") << "wrong key" << false;
        QTest::newRow("legacy Ed form") << "legacy" << false;
        QTest::newRow("edited trusted comment") << "edited comment" << false;
        QTest::newRow("truncated base64") << "truncated" << false;
        QTest::newRow("bad base64") << "bad base64" << false;
        QTest::newRow("missing signature file") << "missing" << false;
        QTest::newRow("older timestamp (rollback)") << "rollback" << false;
        QTest::newRow("no timestamp in the trusted comment") << "no timestamp" << false;
        QTest::newRow("no trusted key installed") << "no key" << false;
        QTest::newRow("signature made for another file") << "other file" << false;
    }

    void signatureCases()
    {
        QFETCH(QString, mode);
        QFETCH(bool, accepted);

        UpdateFixture fixture;
        fixture.writeFile(QStringLiteral("a.txt"), kOld);
        // The last accepted timestamp, against which the rows are set: 1700000500 is newer,
        // 1700000000 equal and 1699999999 one second too old.
        fixture.writeFile(QStringLiteral("update.timestamp"), "1700000000\n");
        fixture.serve("/f/a", kNew);
        const QByteArray manifest = manifestOf(fixture.withBase(
            UpdateFixture::fileElement(QStringLiteral("a.txt"), QString(), QStringLiteral("@/f/a"),
                                       UpdateFixture::md5(kNew))));
        const MinisignTestKey &key = fixture.key();
        const QByteArray comment = "timestamp:1700000500\tfile:update.xml\thashed";
        QByteArray signature = key.sign(manifest, comment);
        QByteArray served = manifest;
        // The signature text ends in a newline, so the split gives its four lines and an empty
        // fifth part, and joining them restores the text exactly. Index 1 is the signature, 2 the
        // trusted comment and 3 the signature over both.
        QList<QByteArray> lines = signature.split('\n');

        if (mode == QLatin1String("same timestamp")) {
            signature = key.sign(manifest, "timestamp:1700000000");
        } else if (mode == QLatin1String("byte changed")) {
            // The signature stays that of the unchanged manifest, since only the served copy is
            // edited.
            served.replace("a.txt", "a.txu");
        } else if (mode == QLatin1String("wrong key")) {
            signature = MinisignTestKey::generate().sign(manifest, comment);
        } else if (mode == QLatin1String("legacy")) {
            signature = key.sign(manifest, comment, true);
        } else if (mode == QLatin1String("edited comment")) {
            // The new timestamp would be acceptable, so it is the last line, which signs the old
            // comment, that must give the edit away.
            lines[2] = "trusted comment: timestamp:1800000000\tfile:update.xml\thashed";
            signature = lines.join('\n');
        } else if (mode == QLatin1String("truncated")) {
            // The line has 100 base64 characters for 74 bytes. Without the last 8 it is still
            // well-formed base64, but holds only 69 bytes, too few for a signature.
            lines[1].chop(8);
            signature = lines.join('\n');
        } else if (mode == QLatin1String("bad base64")) {
            // "#" is not in the base64 alphabet. The damage is in the last line, so the manifest's
            // own signature is still whole.
            lines[3][5] = '#';
            signature = lines.join('\n');
        } else if (mode == QLatin1String("missing")) {
            // A null array makes publishRaw() answer the request for the signature with 404.
            signature = QByteArray();
        } else if (mode == QLatin1String("rollback")) {
            signature = key.sign(manifest, "timestamp:1699999999\tfile:update.xml\thashed");
        } else if (mode == QLatin1String("no timestamp")) {
            signature = key.sign(manifest, "file:update.xml");
        } else if (mode == QLatin1String("other file")) {
            // Key, signatures and timestamp are all good here; only the file named in the comment
            // is not update.xml.
            signature = key.sign(manifest, "timestamp:1700000500\tfile:update.xml.old\thashed");
        } else if (mode == QLatin1String("no key")) {
            QVERIFY(QFile::remove(fixture.install() + QStringLiteral("/update.pub")));
        }
        fixture.publishRaw(served, signature);

        const QStringList events = runUpdate(fixture);
        if (accepted) {
            QCOMPARE(events, list("start:1 file:0:a.txt complete"));
            QCOMPARE(fixture.readFile(QStringLiteral("a.txt")), kNew);
        } else {
            QCOMPARE(events, list("xmlerror"));
            QCOMPARE(fixture.readFile(QStringLiteral("a.txt")), kOld);
            // Nothing may be requested besides the manifest and its signature, and the recorded
            // timestamp must not move, or a refused manifest could block a later good one.
            QCOMPARE(fixture.fileRequests(), QStringList());
            QCOMPARE(fixture.readFile(QStringLiteral("update.timestamp")),
                     QByteArray("1700000000\n"));
        }
    }

    void acceptedTimestampIsRecorded()
    {
        UpdateFixture fixture;
        fixture.publish(manifestOf(QByteArray()), 1700000777);
        QCOMPARE(runUpdate(fixture), list("start:0 complete"));
        QCOMPARE(fixture.readFile(QStringLiteral("update.timestamp")).trimmed(),
                 QByteArray("1700000777"));
        // The same manifest accepted again leaves the record as it is, unwritten.
        const QString recorded = fixture.install() + QStringLiteral("/update.timestamp");
        // Whole seconds a day back: a rewrite would set the current time, which cannot be mistaken
        // for this one.
        const qint64 dayAgo = QDateTime::currentSecsSinceEpoch() - 86400;
        {
            // The file must be open for its time to be set, and this mode does not clear its
            // content. The block closes it before the next update reads it.
            QFile file(recorded);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(dayAgo),
                                     QFileDevice::FileModificationTime));
        }
        QCOMPARE(runUpdate(fixture), list("start:0 complete"));
        QCOMPARE(QFileInfo(recorded).lastModified().toSecsSinceEpoch(), dayAgo);
        // The same server now replaying an older, validly signed manifest is refused.
        fixture.publish(manifestOf(QByteArray()), 1700000776);
        // One second older than the recorded 1700000777 is enough to be refused, even though the
        // signature is valid.
        QCOMPARE(runUpdate(fixture), list("xmlerror"));
    }

    void unusableManifest_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<int>("status");
        QTest::newRow("not XML") << QByteArray("<filelist><file name=") << 200;
        QTest::newRow("other root") << QByteArray("<files><file name=\"a\"/></files>") << 200;
        QTest::newRow("empty") << QByteArray() << 200;
        QTest::newRow("HTTP 404") << QByteArray("<filelist/>") << 404;
        QTest::newRow("HTTP 500") << QByteArray("<filelist/>") << 500;
    }

    void unusableManifest()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(int, status);
        UpdateFixture fixture;
        // The manifest is properly signed in every row, so it is the content or the HTTP status
        // that is refused and not the signature.
        fixture.publish(manifest);
        // Replaces only the manifest's route. The body is still a usable manifest, so an update
        // that ignored the status would end with "complete".
        if (status != 200)
            fixture.server().route("GET", "/update.xml",
                                   ScriptedReply::withStatus(status, manifest));
        QCOMPARE(runUpdate(fixture), list("xmlerror"));
    }

    void unreachableServer()
    {
        UpdateFixture fixture;
        fixture.server().route("GET", "/update.xml", [](const RecordedRequest &) {
            ScriptedReply reply;
            reply.dropConnection = true;
            return reply;
        });
        QCOMPARE(runUpdate(fixture), list("xmlerror"));
    }

    // Entries that would write outside the installation count as handled; nothing
    // is fetched or written for them.
    void pathCases_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::newRow("../x") << QString() << QStringLiteral("../x");
        QTest::newRow("dir ..") << QStringLiteral("..") << QStringLiteral("x");
        QTest::newRow("a/../../x") << QString() << QStringLiteral("a/../../x");
        QTest::newRow("dir a/../..") << QStringLiteral("a/../..") << QStringLiteral("x");
        QTest::newRow("/x") << QString() << QStringLiteral("/x");
        // The temporary folder is not known yet when the rows are made, so pathCases() puts its
        // path in place of the word.
        QTest::newRow("dir absolute") << QStringLiteral("ROOT") << QStringLiteral("x");
        QTest::newRow("C:\\x") << QString() << QStringLiteral("C:\\x");
        QTest::newRow("\\\\host\\x") << QString() << QStringLiteral("\\\\host\\x");
        QTest::newRow("..\\x") << QString() << QStringLiteral("..\\x");
        // pathCases() creates the folder by writing plugins/keep.dll into it.
        QTest::newRow("a name that is a folder") << QString() << QStringLiteral("plugins");
        QTest::newRow("empty name") << QStringLiteral("plugins") << QString();
        QTest::newRow("trusted key") << QString() << QStringLiteral("update.pub");
        QTest::newRow("accepted timestamp") << QString() << QStringLiteral("update.timestamp");
        // Differs from the row above in case and in naming the base folder as ".", so a plain
        // comparison of the text would let it through.
        QTest::newRow("accepted timestamp, other case")
            << QStringLiteral(".") << QStringLiteral("Update.Timestamp");
        QTest::newRow("lock") << QStringLiteral("download") << QStringLiteral("miraboot.lock");
        QTest::newRow("manifest copy")
            << QStringLiteral("download") << QStringLiteral("update.xml");
    }

    void pathCases()
    {
        QFETCH(QString, dir);
        QFETCH(QString, name);
        UpdateFixture fixture;
        dir.replace(QStringLiteral("ROOT"), fixture.root());
        fixture.writeFile(QStringLiteral("plugins/keep.dll"), kOld);
        fixture.serve("/evil", kNew);
        fixture.serve("/f/a", kNew);
        // The refused entry comes first and a harmless one follows, which shows that a refusal
        // does not end the update.
        const QByteArray files =
            UpdateFixture::fileElement(name, dir, QStringLiteral("@/evil"),
                                       UpdateFixture::md5(kNew)) +
            UpdateFixture::fileElement(QStringLiteral("a.txt"), QString(), QStringLiteral("@/f/a"),
                                       UpdateFixture::md5(kNew));
        fixture.publish(manifestOf(fixture.withBase(files)));
        // Taken before the run and from the root down, so a file written beside the installation
        // is noticed too.
        const QStringList before = fixture.allFiles();

        // Both entries are counted, but the refused one at index 0 gives no event of its own.
        QCOMPARE(runUpdate(fixture), list("start:2 file:1:a.txt complete"));
        QCOMPARE(fixture.fileRequests(), list("/f/a"));
        QCOMPARE(fixture.readFile(QStringLiteral("a.txt")), kNew);
        QCOMPARE(fixture.readFile(QStringLiteral("update.pub")), fixture.key().publicKeyFile());
        // The accepted value is publish()'s default, so the entry's content did not end up in this
        // file.
        QCOMPARE(fixture.readFile(QStringLiteral("update.timestamp")), QByteArray("1700000000\n"));
        QVERIFY(QFileInfo(fixture.install() + QStringLiteral("/plugins")).isDir());
        QCOMPARE(fixture.readFile(QStringLiteral("plugins/keep.dll")), kOld);
        // Besides a.txt only the launcher's own files under download/ and its timestamp appeared.
        QStringList added;
        for (const QString &file : fixture.allFiles()) {
            if (!before.contains(file) && !file.startsWith(QLatin1String("install/download/")))
                added << file;
        }
        // The list keeps the sorted order of allFiles(), so it can be compared directly.
        QCOMPARE(added, list("install/a.txt install/update.timestamp"));
    }

    // A download that fails in any way, or brings other bytes than the manifest's
    // digest, leaves the installed file exactly as it was; the other files go on.
    // A server that accepts and then never answers is given up after the stall
    // limit like any other failure, and the update still ends (so the main program
    // starts); when that is the manifest or its signature nothing is replaced.
    void failedDownloadKeepsOldFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The number of body bytes to send; -1 sends them all.
        QTest::addColumn<int>("truncateTo");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QByteArray>("silentPath"); // accepted and never answered
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QByteArray>("otherFile"); // b.txt afterwards
        const QStringList both = list("start:2 file:0:a.dll file:1:b.txt complete");
        QTest::newRow("HTTP 404") << 404 << QByteArray("not here") << -1 << false << QByteArray()
                                  << both << kNew;
        QTest::newRow("HTTP 500") << 500 << kNew << -1 << false << QByteArray() << both << kNew;
        QTest::newRow("connection dropped")
            << 200 << kNew << -1 << true << QByteArray() << both << kNew;
        QTest::newRow("body cut short")
            << 200 << kNew << 5 << false << QByteArray() << both << kNew;
        // Status and transfer are fine here, so the digest alone has to reject the content.
        QTest::newRow("MD5 mismatch")
            << 200 << QByteArray("tampered content") << -1 << false << QByteArray() << both << kNew;
        QTest::newRow("empty body")
            << 200 << QByteArray() << -1 << false << QByteArray() << both << kNew;
        QTest::newRow("file never answered")
            << 200 << kNew << -1 << false << QByteArray("/f/a") << both << kNew;
        // Without a manifest no file is requested, so b.txt stays old as well, unlike in the rows
        // above.
        QTest::newRow("manifest never answered")
            << 200 << kNew << -1 << false << QByteArray("/update.xml") << list("xmlerror") << kOld;
        QTest::newRow("signature never answered")
            << 200 << kNew << -1 << false << QByteArray("/update.xml.minisig") << list("xmlerror")
            << kOld;
    }

    void failedDownloadKeepsOldFile()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, truncateTo);
        QFETCH(bool, drop);
        QFETCH(QByteArray, silentPath);
        QFETCH(QStringList, events);
        QFETCH(QByteArray, otherFile);

        UpdateFixture fixture;
        fixture.writeFile(QStringLiteral("bin/a.dll"), kOld);
        fixture.writeFile(QStringLiteral("b.txt"), kOld);
        ScriptedReply reply = ScriptedReply::withStatus(status, body);
        reply.truncateTo = truncateTo;
        reply.dropConnection = drop;
        fixture.server().route("GET", "/f/a", reply);
        fixture.serve("/f/b", kNew);
        const QString code = UpdateFixture::md5(kNew);
        fixture.publish(manifestOf(fixture.withBase(
            UpdateFixture::fileElement(QStringLiteral("a.dll"), QStringLiteral("bin"),
                                       QStringLiteral("@/f/a"), code) +
            UpdateFixture::fileElement(QStringLiteral("b.txt"), QString(), QStringLiteral("@/f/b"),
                                       code))));
        // Only where a server stays silent is the stall limit shortened: long enough
        // that an answering loopback server on a busy machine is never cut off.
        int stallLimitMs = 0;
        if (!silentPath.isEmpty()) {
            // This has to follow publish() and the route for /f/a above, since it takes the place
            // of one of them.
            ScriptedReply silent;
            silent.hang = true;
            fixture.server().route("GET", silentPath, silent);
            stallLimitMs = kShortStallLimitMs;
        }

        // The longer settling time gives a second closing signal, or a late file event, the chance
        // to show up.
        QCOMPARE(runUpdate(fixture, 300, stallLimitMs), events);
        QCOMPARE(fixture.readFile(QStringLiteral("bin/a.dll")), kOld);
        QCOMPARE(fixture.readFile(QStringLiteral("b.txt")), otherFile);
        QVERIFY(stagingIsEmpty(fixture));
    }

    // The new content reaches the disk before the rename and the folder after it,
    // for downloaded files and for the accepted timestamp alike. A staged file
    // that cannot be synced or moved leaves the old one.
    void replacementIsDurable_data()
    {
        // The names are those DiskStepRecorder compares with.
        QTest::addColumn<QString>("failing"); // the step that fails for the download
        QTest::addColumn<QStringList>("downloadSteps");
        QTest::addColumn<QByteArray>("installed");
        // The size is part of the expected text: 29 bytes show that the whole download had been
        // written before the sync, not just a part of it.
        const QString synced =
            QStringLiteral("sync download/staging/0.part (%1 bytes)").arg(kNew.size());
        const QString moved = QStringLiteral("move download/staging/0.part -> bin/a.dll");
        const QString folder = QStringLiteral("syncdir bin");
        QTest::newRow("all steps succeed")
            << QString() << QStringList{synced, moved, folder} << kNew;
        // The list ends at the step that failed: without a sync there must be no move, and without
        // a move no sync of the folder.
        QTest::newRow("sync fails") << "sync" << QStringList{synced} << kOld;
        QTest::newRow("move fails") << "move" << QStringList{synced, moved} << kOld;
        // The rename has already happened at this point, so there is no old file left to keep. The
        // timestamp's folder sync fails in this row too, and the update still goes on.
        QTest::newRow("folder sync fails: the new file stays")
            << "syncdir" << QStringList{synced, moved, folder} << kNew;
    }

    void replacementIsDurable()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, downloadSteps);
        QFETCH(QByteArray, installed);

        UpdateFixture fixture;
        fixture.writeFile(QStringLiteral("bin/a.dll"), kOld);
        fixture.serve("/f/a", kNew);
        fixture.publish(manifestOf(fixture.withBase(
            UpdateFixture::fileElement(QStringLiteral("a.dll"), QStringLiteral("bin"),
                                       QStringLiteral("@/f/a"), UpdateFixture::md5(kNew)))));
        // Made after the fixture has written its files and before the update. It is destroyed
        // first, which restores the real steps.
        const DiskStepRecorder recorder(fixture.install(), failing);

        QCOMPARE(runUpdate(fixture), list("start:1 file:0:a.dll complete"));
        const QStringList timestampSteps{
            QStringLiteral("sync update.timestamp.new (11 bytes)"),
            QStringLiteral("move update.timestamp.new -> update.timestamp"),
            QStringLiteral("syncdir .")};
        // The timestamp comes first: it is recorded once the manifest is accepted, before any
        // download is put in place. Its 11 bytes are ten digits and a newline.
        QCOMPARE(recorder.steps(), timestampSteps + downloadSteps);
        QCOMPARE(fixture.readFile(QStringLiteral("bin/a.dll")), installed);
        QCOMPARE(fixture.readFile(QStringLiteral("update.timestamp")), QByteArray("1700000000\n"));
        // A staged file is removed after a failed step as well, not only when it was moved away.
        QVERIFY(stagingIsEmpty(fixture));
        QVERIFY(!fixture.exists(QStringLiteral("update.timestamp.new")));
    }

    void replacedFileKeepsItsPermissions()
    {
        UpdateFixture fixture;
        fixture.writeFile(QStringLiteral("Miradesk"), kOld);
        const QString path = fixture.install() + QStringLiteral("/Miradesk");
        const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                                              QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup;
        // writeFile() leaves a file without execute rights, so they are added here. Losing them in
        // the replacement would leave a program that cannot be started.
        QVERIFY(QFile::setPermissions(path, executable));
        fixture.serve("/f/m", kNew);
        fixture.publish(manifestOf(fixture.withBase(
            UpdateFixture::fileElement(QStringLiteral("Miradesk"), QString(),
                                       QStringLiteral("@/f/m"), UpdateFixture::md5(kNew)))));
        QCOMPARE(runUpdate(fixture), list("start:1 file:0:Miradesk complete"));
        QCOMPARE(fixture.readFile(QStringLiteral("Miradesk")), kNew);
        // The mask checks that none of these rights was lost; additional ones would not fail the
        // test.
        QCOMPARE(QFile::permissions(path) & executable, executable);
    }

    // While another launcher holds the lock this one updates nothing and lets the
    // main program start as installed.
    void secondLauncherDoesNotUpdate()
    {
        UpdateFixture fixture;
        fixture.writeFile(QStringLiteral("a.txt"), kOld);
        fixture.serve("/f/a", kNew);
        fixture.publish(manifestOf(fixture.withBase(
            UpdateFixture::fileElement(QStringLiteral("a.txt"), QString(), QStringLiteral("@/f/a"),
                                       UpdateFixture::md5(kNew)))));
        // The lock file needs an existing folder, and no update has run yet that could have made
        // it.
        QVERIFY(QDir().mkpath(fixture.install() + QStringLiteral("/download")));
        {
            QLockFile other(fixture.install() + QStringLiteral("/download/miraboot.lock"));
            // Zero means not to wait: the lock must be free at once. It is released at the end of
            // the block.
            QVERIFY(other.tryLock(0));
            QCOMPARE(runUpdate(fixture), list("xmlerror"));
            // Not even the manifest was requested, so the lock is checked before anything goes
            // over the network.
            QCOMPARE(fixture.server().requestCount(), 0);
            QCOMPARE(fixture.readFile(QStringLiteral("a.txt")), kOld);
        }
        // Once the other launcher is gone the update runs.
        QCOMPARE(runUpdate(fixture), list("start:1 file:0:a.txt complete"));
        QCOMPARE(fixture.readFile(QStringLiteral("a.txt")), kNew);
    }

    void md5IsUpperCaseHexOrEmpty()
    {
        UpdateFixture fixture;
        fixture.writeFile(QStringLiteral("abc"), "abc");
        QCOMPARE(AutoUpdate::GetFileMd5(fixture.install() + QStringLiteral("/abc")),
                 QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
        // A missing file and a folder both give an empty string and no error. manifestCases()
        // relies on the former for entries with an empty code.
        QCOMPARE(AutoUpdate::GetFileMd5(fixture.install() + QStringLiteral("/none")), QString());
        QCOMPARE(AutoUpdate::GetFileMd5(fixture.install()), QString());
    }
};

// The update needs an event loop for its network replies and timers but no window, so a core
// application is enough. The include after it brings in the code moc generates for a Q_OBJECT
// class declared in a source file.
QTEST_GUILESS_MAIN(TestAutoUpdate)
#include "tst_autoupdate.moc"
