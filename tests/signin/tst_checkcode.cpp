/*
 * Exercises the picture code in two steps: first the plain functions that draw and compare codes,
 * then the widget that shows one. The function tests pass in fixed seeds and fixed codes, so they
 * need neither clock nor screen. The widget tests read the drawn code back through code() and feed
 * it to verify(), since its value depends on the time the widget draws it.
 */
#include "signin/registration/CheckCode.h"
#include "signin/registration/CheckCodeWidget.h"
#include "tests/support/WidgetTestKit.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

class TestCheckCode : public QObject
{
    Q_OBJECT

    static QString swapCase(const QString &text)
    {
        // Digits have no case, so isUpper() is false for them and toUpper() hands them back
        // unchanged: "aB7z" becomes "Ab7Z".
        QString out;
        for (const QChar c : text)
            out += c.isUpper() ? c.toLower() : c.toUpper();
        return out;
    }

private slots:
    void alphabetInOrder()
    {
        const QStringList &letters = CheckCode::alphabet();
        QCOMPARE(letters.size(), 62);
        QCOMPARE(letters.join(QString()),
                 QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    }

    void sameSeedSameCode()
    {
        for (quint32 seed : {0u, 1700000000u, 1700000001u}) {
            // Two generators with equal seeds give equal sequences, so any difference between the
            // draws would have to come from state outside the generator.
            QRandomGenerator a(seed);
            QRandomGenerator b(seed);
            const QStringList first = CheckCode::draw(a);
            QCOMPARE(first.size(), 4);
            QCOMPARE(CheckCode::draw(b), first);
            for (const QString &c : first)
                QVERIFY(CheckCode::alphabet().contains(c));
        }
        // The seeds are one apart, as for two clicks in neighbouring seconds, and must still give
        // different codes.
        QRandomGenerator a(1700000000u);
        QRandomGenerator b(1700000001u);
        QVERIFY(CheckCode::draw(a) != CheckCode::draw(b));
    }

    void verify_data()
    {
        QTest::addColumn<QStringList>("code");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        const QStringList code{"a", "B", "7", "z"};
        QTest::newRow("as shown") << code << "aB7z" << true;
        QTest::newRow("all upper") << code << "AB7Z" << true;
        QTest::newRow("all lower") << code << "ab7z" << true;
        QTest::newRow("swapped") << code << "Ab7Z" << true;
        // The wrong character is a digit, so ignoring case cannot turn 8 into the expected 7.
        QTest::newRow("one wrong") << code << "aB8z" << false;
        QTest::newRow("too short") << code << "aB7" << false;
        QTest::newRow("too long") << code << "aB7zz" << false;
        QTest::newRow("empty") << code << "" << false;
    }

    void verify()
    {
        QFETCH(QStringList, code);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QCOMPARE(CheckCode::verify(typed, code), accepted);
    }

    void widgetAcceptsItsCodeInAnyCase()
    {
        CheckCodeWidget widget;
        QCOMPARE(widget.size(), QSize(80, 30));
        QCOMPARE(widget.toolTip(), QStringLiteral("看不清？点击更换"));
        QCOMPARE(widget.cursor().shape(), Qt::PointingHandCursor);
        const QString code = widget.code();
        QCOMPARE(code.size(), 4);
        QVERIFY(widget.verify(code));
        QVERIFY(widget.verify(swapCase(code)));
        QVERIFY(widget.verify(code.toUpper()));
        // Three correct characters out of four must not pass as a match.
        QVERIFY(!widget.verify(code.left(3)));
    }

    void clickDrawsANewCode()
    {
        CheckCodeWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QSignalSpy clicked(&widget, &CheckCodeWidget::onClick);
        const quint32 before = CheckCode::seedForNow();
        QVERIFY(WidgetTestKit::press(&widget));
        QCOMPARE(clicked.count(), 1);
        // The new code comes from the current second's seed.
        QRandomGenerator same(CheckCode::seedForNow());
        // If the second changed during the click, the widget may have drawn from either seed, so
        // the codes are compared only when the seed before the press still holds after it.
        if (CheckCode::seedForNow() == before)
            QCOMPARE(widget.code(), CheckCode::draw(same).join(QString()));
    }

    void paintsDarkCharactersOnWhite()
    {
        CheckCodeWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const QImage image = widget.grab().toImage();
        int dark = 0;
        int white = 0;
        // The outermost ring of pixels is left out, so a border cannot add to either count. At 80
        // by 30 pixels and a device pixel ratio of 1, 78 * 28 = 2184 pixels are looked at.
        for (int y = 1; y < image.height() - 1; ++y) {
            for (int x = 1; x < image.width() - 1; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Only pure white counts as background. Tinted pixels with a lightness of 160 or
                // more, such as soft glyph edges, go into neither count.
                if (c == Qt::white)
                    ++white;
                else if (c.lightness() < 160)
                    ++dark;
            }
        }
        QVERIFY2(white > 800, qPrintable(QString::number(white)));
        QVERIFY2(dark > 100, qPrintable(QString::number(dark)));
    }
};

QTEST_MAIN(TestCheckCode)
#include "tst_checkcode.moc"
