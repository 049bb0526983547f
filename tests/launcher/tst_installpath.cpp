/*
 * Feeds InstallPath::resolve pairs of folder and file name and checks that a pair either becomes a
 * path under the base folder or is refused with a reason. The tree on disk is built once, before
 * the rows run, because some rows go through a link and others name a folder that has to exist.
 * The table gives the wanted path relative to the base, and an empty string stands for a refusal,
 * so one test function can judge both outcomes.
 */
#include "launcher/core/InstallPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestInstallPath : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other test functions and skips them if a check here fails, so
    // the rows never meet a half-built tree.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("plugins/sub")));
        // The base lies one level below the temporary root, so ../x climbs out of the base and
        // still ends inside the temporary folder. It is absolute because the results are compared
        // as text with paths built on it.
        m_base = QDir(m_root.path()).absoluteFilePath(QStringLiteral("plugins"));
        // A link inside the installation that leads back to its top.
        QVERIFY(QFile::link(m_base, m_base + QStringLiteral("/sub/top")));
    }

    void cases_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // relative to base; empty = refused

        QTest::newRow("plain name")
            << QString() << QStringLiteral("a.dll") << QStringLiteral("a.dll");
        QTest::newRow("in a folder") << QStringLiteral("imageformats") << QStringLiteral("q.dll")
                                     << QStringLiteral("imageformats/q.dll");
        // The backslash has to count as a separator on Linux too, where it is an ordinary
        // character in a file name.
        QTest::newRow("folder with backslash")
            << QStringLiteral("a\\b") << QStringLiteral("c.dll") << QStringLiteral("a/b/c.dll");
        QTest::newRow("inner dots that stay inside")
            << QStringLiteral("a/./b") << QStringLiteral("c") << QStringLiteral("a/b/c");
        QTest::newRow("name ../x") << QString() << QStringLiteral("../x") << QString();
        QTest::newRow("dir ..") << QStringLiteral("..") << QStringLiteral("x") << QString();
        // One step down and two up: a/../.. ends in the parent of the base, so x would land beside
        // the base folder.
        QTest::newRow("dir a/../../x")
            << QStringLiteral("a/../..") << QStringLiteral("x") << QString();
        QTest::newRow("name a/../../x") << QString() << QStringLiteral("a/../../x") << QString();
        QTest::newRow("name a\\..\\..\\x")
            << QString() << QStringLiteral("a\\..\\..\\x") << QString();
        QTest::newRow("name /x") << QString() << QStringLiteral("/x") << QString();
        QTest::newRow("dir /tmp") << QStringLiteral("/tmp") << QStringLiteral("x") << QString();
        QTest::newRow("name C:\\x") << QString() << QStringLiteral("C:\\x") << QString();
        // A drive prefix is refused whatever the platform, although c: is a valid folder name on
        // Linux.
        QTest::newRow("dir c:") << QStringLiteral("c:") << QStringLiteral("x") << QString();
        QTest::newRow("name \\\\host\\x")
            << QString() << QStringLiteral("\\\\host\\x") << QString();
        QTest::newRow("dir \\\\host\\share")
            << QStringLiteral("\\\\host\\share") << QStringLiteral("x") << QString();
        QTest::newRow("empty name") << QStringLiteral("sub") << QString() << QString();
        QTest::newRow("name .") << QString() << QStringLiteral(".") << QString();
        // initTestCase created sub as a folder, so a file of that name could not be put in its
        // place.
        QTest::newRow("name that is a folder") << QString() << QStringLiteral("sub") << QString();
        QTest::newRow("dir and name that are a folder")
            << QStringLiteral("sub") << QStringLiteral("..") << QString();

        // The launcher's own files: the trusted key, the accepted timestamp and
        // everything under download/ (manifest, signature, staging, lock).
        QTest::newRow("trusted key") << QString() << QStringLiteral("update.pub") << QString();
        QTest::newRow("trusted key, other case")
            << QString() << QStringLiteral("Update.PUB") << QString();
        // Windows drops dots and spaces at the end of a file name, so there this name opens
        // update.pub itself.
        QTest::newRow("trusted key, trailing dot and space")
            << QString() << QStringLiteral("update.pub. ") << QString();
        // On NTFS the suffix ::$DATA names a file's main content, which makes this another
        // spelling of the same file.
        QTest::newRow("trusted key, data stream")
            << QString() << QStringLiteral("update.pub::$DATA") << QString();
        QTest::newRow("trusted key through a/..")
            << QStringLiteral("a/..") << QStringLiteral("update.pub") << QString();
        // sub/top links to the base, so this is the base's own update.pub; a comparison of the
        // text alone would see a harmless file in a sub folder.
        QTest::newRow("trusted key through a link")
            << QStringLiteral("sub/top") << QStringLiteral("update.pub") << QString();
        QTest::newRow("accepted timestamp")
            << QString() << QStringLiteral("update.timestamp") << QString();
        QTest::newRow("accepted timestamp in dir .")
            << QStringLiteral(".") << QStringLiteral("UPDATE.TIMESTAMP") << QString();
        QTest::newRow("lock") << QStringLiteral("download") << QStringLiteral("miraboot.lock")
                              << QString();
        QTest::newRow("lock as one name")
            << QString() << QStringLiteral("download\\miraboot.lock") << QString();
        QTest::newRow("lock through a link")
            << QStringLiteral("sub/top/download") << QStringLiteral("miraboot.lock") << QString();
        QTest::newRow("manifest copy")
            << QStringLiteral("Download") << QStringLiteral("update.xml") << QString();
        QTest::newRow("staging") << QStringLiteral("download/staging") << QStringLiteral("0.part")
                                 << QString();
        QTest::newRow("the download folder itself")
            << QString() << QStringLiteral("download") << QString();
        // Names that only look alike stay ordinary files.
        QTest::newRow("key name in a sub folder")
            << QStringLiteral("sub") << QStringLiteral("update.pub")
            << QStringLiteral("sub/update.pub");
        QTest::newRow("longer name")
            << QString() << QStringLiteral("update.pub.txt") << QStringLiteral("update.pub.txt");
        QTest::newRow("downloads folder")
            << QStringLiteral("downloads") << QStringLiteral("x") << QStringLiteral("downloads/x");
    }

    void cases()
    {
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QFETCH(QString, expected);

        const InstallPath::Resolved resolved = InstallPath::resolve(m_base, dir, name);
        // A refusal must also say why, and a row that is wrongly accepted prints the path it would
        // have led to.
        if (expected.isEmpty()) {
            QVERIFY2(!resolved.ok, qPrintable(resolved.path));
            QVERIFY(!resolved.reason.isEmpty());
        } else {
            QVERIFY2(resolved.ok, qPrintable(resolved.reason));
            QCOMPARE(resolved.path, m_base + QLatin1Char('/') + expected);
        }
    }

    // The launcher's own base has the doubled separators of the manifest's paths.
    void emptyDirNamesTheBaseFolder()
    {
        // The base ends in a separator here; joined as plain text the result would be plugins//x,
        // but a single one is expected.
        const InstallPath::Resolved resolved =
            InstallPath::resolve(m_base + QLatin1Char('/'), QString(), QStringLiteral("x"));
        QVERIFY(resolved.ok);
        QCOMPARE(resolved.path, m_base + QStringLiteral("/x"));
    }

private:
    // Member of the test object because QTemporaryDir deletes its folder when destroyed, and the
    // rows share one tree.
    QTemporaryDir m_root;
    QString m_base;
};

QTEST_GUILESS_MAIN(TestInstallPath)
#include "tst_installpath.moc"
