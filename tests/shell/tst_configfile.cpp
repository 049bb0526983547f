/*
 * Checks what the settings in config.ini read back as: the defaults without a file, the one value
 * that counts as remembered, the stored form of the password and the spelling of booleans. Most
 * tests write through one config object, sync it and let it go, then ask ConfigFile's readers
 * about a freshly opened one. Some also read or write the file directly, to pin down its text. The
 * file is found by relative name, so the tests share the working directory and rely on its being
 * cleaned before each.
 */
#include "shell/core/ConfigFile.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QtTest>

class TestConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::cleanWorkingDirectory(); }

    void missingFileDefaults()
    {
        auto config = ConfigFile::open();
        QVERIFY(!ConfigFile::isRemembered(*config));
        QVERIFY(!ConfigFile::autoLogin(*config));
        QVERIFY(!ConfigFile::topAlways(*config));
        // Sound is the exception: with nothing stored it is on, while the other switches are off.
        QVERIFY(ConfigFile::audioOn(*config));
        QCOMPARE(ConfigFile::rememberedPassword(*config), QString());
    }

    void rememberOnlyOne_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("2") << QByteArray("2") << false;
        QTest::newRow("0") << QByteArray("0") << false;
        // The word does not count here, though the automatic login and sound switches are stored
        // as words.
        QTest::newRow("true") << QByteArray("true") << false;
        QTest::newRow("text") << QByteArray("yes") << false;
    }
    void rememberOnlyOne()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, remembered);
        {
            // Written through QSettings: it caches files by size and time, so a
            // hand-written file of the same size in the same second would not be seen.
            auto writer = ConfigFile::open();
            writer->setValue(ConfigFile::kRemember, QString::fromLatin1(value));
            // Puts the value on disk before the config opened below reads it.
            writer->sync();
        }
        auto config = ConfigFile::open();
        QCOMPARE(ConfigFile::isRemembered(*config), remembered);
    }

    void passwordNeverInClear()
    {
        // The # and = change under percent-encoding, to Secret%23Pass%3D1, so the plain and the
        // encoded form are both looked for below.
        const QString password = QStringLiteral("Secret#Pass=1");
        {
            auto config = ConfigFile::open();
            config->setValue(ConfigFile::kRemember, 1);
            config->setValue(ConfigFile::kUsername, QStringLiteral("13800138000"));
            ConfigFile::setRememberedPassword(*config, password);
            config->sync();
        }
        QFile file(QStringLiteral("config.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        QVERIFY(raw.contains("remeber=1"));
        // The stored form starts with sb1; QSettings puts quotes round some values, so both
        // spellings pass.
        QVERIFY2(raw.contains("passwd=sb1") || raw.contains("passwd=\"sb1"), raw.constData());
        QVERIFY(!raw.contains(password.toUtf8()));
        QVERIFY(!raw.contains(QUrl::toPercentEncoding(password)));
        // The stored form must also turn back into the password, which a one-way hash could not
        // do.
        auto config = ConfigFile::open();
        QCOMPARE(ConfigFile::rememberedPassword(*config), password);
    }

    // A value without the sb1 prefix comes back unchanged, so a file holding a clear password
    // still works.
    void clearPasswordReadAsIs()
    {
        QFile file(QStringLiteral("config.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nremeber=1\npasswd=oldclear1\n");
        // Closing flushes the text to disk before the config is opened.
        file.close();
        auto config = ConfigFile::open();
        QCOMPARE(ConfigFile::rememberedPassword(*config), QStringLiteral("oldclear1"));
    }

    void booleansWrittenAsWords()
    {
        {
            auto config = ConfigFile::open();
            // Both switches are set against their defaults, so the readings at the end can only
            // come from the file.
            config->setValue(ConfigFile::kAutoLogin, true);
            config->setValue(ConfigFile::kAudioOn, false);
            config->sync();
        }
        QFile file(QStringLiteral("config.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        QVERIFY(raw.contains("autologin=true"));
        QVERIFY(raw.contains("audioon=false"));
        auto config = ConfigFile::open();
        QVERIFY(ConfigFile::autoLogin(*config));
        QVERIFY(!ConfigFile::audioOn(*config));
    }
};

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
