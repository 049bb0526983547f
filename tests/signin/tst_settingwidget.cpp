#include "desk/settings/SettingWidget.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QPointer>
#include <QSettings>
#include <QtTest>

class TestSettingWidget : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::cleanWorkingDirectory(); }

    // Without a file the sound box starts ticked and the other two do not, so a missing key must
    // not simply be read as false.
    void missingFileShowsDefaults()
    {
        QVERIFY(!QFile::exists(QStringLiteral("config.ini")));
        SettingWidget dialog;
        QCOMPARE(dialog.autoLoginBox()->text(), QStringLiteral("自动登录"));
        QCOMPARE(dialog.topAlwaysBox()->text(), QStringLiteral("走势图窗口总在最前"));
        QCOMPARE(dialog.audioOnBox()->text(), QStringLiteral("启用中奖提示音效"));
        QVERIFY(!dialog.autoLoginBox()->isChecked());
        QVERIFY(!dialog.topAlwaysBox()->isChecked());
        QVERIFY(dialog.audioOnBox()->isChecked());
        QCOMPARE(dialog.size(), QSize(335, 200));
        QVERIFY(dialog.findChild<QFormLayout *>(QStringLiteral("m_FormLayout")));
        // Building the dialog writes nothing.
        QVERIFY(!QFile::exists(QStringLiteral("config.ini")));
    }

    void loadsStoredChoices_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<bool>("topAlways");
        QTest::addColumn<bool>("audioOn");
        QTest::newRow("all on") << true << true << true;
        // The stored false for audioon has to override its default of true.
        QTest::newRow("all off") << false << false << false;
        QTest::newRow("mixed") << true << false << false;
    }

    void loadsStoredChoices()
    {
        QFETCH(bool, autoLogin);
        QFETCH(bool, topAlways);
        QFETCH(bool, audioOn);
        {
            // The inner block matters: the destructor of QSettings writes pending changes to disk,
            // so the file is complete before the dialog reads it.
            QSettings config(QStringLiteral("config.ini"), QSettings::IniFormat);
            config.setValue(QStringLiteral("autologin"), autoLogin);
            // The key is spelled with a double l in the file; closingWritesAllThreeKeys expects
            // the same spelling.
            config.setValue(QStringLiteral("topallways"), topAlways);
            config.setValue(QStringLiteral("audioon"), audioOn);
        }
        SettingWidget dialog;
        QCOMPARE(dialog.autoLoginBox()->isChecked(), autoLogin);
        QCOMPARE(dialog.topAlwaysBox()->isChecked(), topAlways);
        QCOMPARE(dialog.audioOnBox()->isChecked(), audioOn);
    }

    void closingWritesAllThreeKeys_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<bool>("topAlways");
        QTest::addColumn<bool>("audioOn");
        QTest::addColumn<QByteArrayList>("expectedLines");
        // Closing writes all three keys even if the user changed nothing.
        QTest::newRow("defaults kept")
            << false << false << true
            << QByteArrayList{"autologin=false", "topallways=false", "audioon=true"};
        QTest::newRow("all changed")
            << true << true << false
            << QByteArrayList{"autologin=true", "topallways=true", "audioon=false"};
    }

    void closingWritesAllThreeKeys()
    {
        QFETCH(bool, autoLogin);
        QFETCH(bool, topAlways);
        QFETCH(bool, audioOn);
        QFETCH(QByteArrayList, expectedLines);
        QPointer<SettingWidget> dialog = new SettingWidget;
        dialog->show();
        dialog->autoLoginBox()->setChecked(autoLogin);
        dialog->topAlwaysBox()->setChecked(topAlways);
        dialog->audioOnBox()->setChecked(audioOn);
        // Ticking a box stores nothing by itself.
        QVERIFY(!QFile::exists(QStringLiteral("config.ini")));

        QVERIFY(WidgetTestKit::press(dialog->titleWidget()->closeButton()));
        // The press through the window runs the events it causes, the deletion too.
        QVERIFY(dialog.isNull() || !dialog->isVisible());
        // Closing schedules the deletion of the dialog.
        QTRY_VERIFY(dialog.isNull());

        QFile file(QStringLiteral("config.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QByteArrayList lines = file.readAll().split('\n');
        for (const QByteArray &line : expectedLines)
            QVERIFY2(lines.contains(line), line.constData());

        SettingWidget reopened;
        QCOMPARE(reopened.autoLoginBox()->isChecked(), autoLogin);
        QCOMPARE(reopened.topAlwaysBox()->isChecked(), topAlways);
        QCOMPARE(reopened.audioOnBox()->isChecked(), audioOn);
    }

    // Closing must update the dialog's own keys in place and keep entries that other parts of the
    // program store in the same file.
    void otherKeysSurvive()
    {
        {
            QSettings config(QStringLiteral("config.ini"), QSettings::IniFormat);
            config.setValue(QStringLiteral("remeber"), 1);
            config.setValue(QStringLiteral("username"), QStringLiteral("13800000000"));
        }
        auto *dialog = new SettingWidget;
        // Takes the closing path directly, without showing the dialog. The pointer is not used
        // after this call, because closing leads to deletion.
        dialog->exitMainWindow();
        QSettings config(QStringLiteral("config.ini"), QSettings::IniFormat);
        QCOMPARE(config.value(QStringLiteral("remeber")).toInt(), 1);
        QCOMPARE(config.value(QStringLiteral("username")).toString(),
                 QStringLiteral("13800000000"));
        // Proves that the dialog did write to the file; otherwise the two keys above would have
        // survived trivially.
        QCOMPARE(config.value(QStringLiteral("audioon")).toString(), QStringLiteral("true"));
    }
};

QTEST_MAIN(TestSettingWidget)
#include "tst_settingwidget.moc"
