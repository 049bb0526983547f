#include "accounts/challenge/InputCheckCode.h"
#include "shell/chrome/PictureReading.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QtTest>

// A picture from a server is decoded only when the size it declares is one a
// picture of ours can have; a large one is scaled while it is read.
class TestPictureReading : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("fit");
        QTest::addColumn<QSize>("expected"); // invalid: refused
        const QSize any(PictureReading::kMaxSide, PictureReading::kMaxSide);
        QTest::newRow("small") << TestSupport::pngBytes(Qt::red, QSize(20, 30)) << any
                               << QSize(20, 30);
        QTest::newRow("avatar scaled on read")
            << TestSupport::pngBytes(Qt::red, QSize(800, 400)) << QSize(160, 160) << QSize(160, 80);
        QTest::newRow("at the limit") << TestSupport::pngDeclaring(any, true) << any << any;
        QTest::newRow("header declaring 20000x20000")
            << TestSupport::pngDeclaring(QSize(20000, 20000), false) << any << QSize();
        QTest::newRow("whole picture of 20000x20000")
            << TestSupport::pngDeclaring(QSize(20000, 20000), true) << any << QSize();
        QTest::newRow("too wide") << TestSupport::pngDeclaring(QSize(1025, 8), true) << any
                                  << QSize();
        QTest::newRow("too tall") << TestSupport::pngDeclaring(QSize(8, 4000), true) << any
                                  << QSize();
        QTest::newRow("not a picture") << QByteArray("<html>gone</html>") << any << QSize();
        QTest::newRow("empty") << QByteArray() << any << QSize();
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, fit);
        QFETCH(QSize, expected);
        QElapsedTimer clock;
        clock.start();
        const QImage image = PictureReading::decode(bytes, fit);
        QCOMPARE(image.isNull(), !expected.isValid());
        if (expected.isValid())
            QCOMPARE(image.size(), expected);
        // Refusing takes no decoding: far below the seconds a huge picture takes.
        if (!expected.isValid())
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // The picture code dialog shows a huge picture code as none at all.
    void pictureCodeDeclaringHugeSizeIsNotShown()
    {
        InputCheckCode dialog;
        dialog.setImage(TestSupport::pngDeclaring(QSize(20000, 20000), true));
        const QPixmap *shown = dialog.pictureLabel()->pixmap();
        QVERIFY(!shown || shown->isNull());
        dialog.setImage(TestSupport::pngBytes(Qt::blue, QSize(160, 50)));
        shown = dialog.pictureLabel()->pixmap();
        QVERIFY(shown);
        QCOMPARE(shown->size(), QSize(160, 50));
    }
};

QTEST_MAIN(TestPictureReading)
#include "tst_picturereading.moc"
