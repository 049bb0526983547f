// The scanner's captures against QRegExp's own, page by page.
#include "shell/core/ReplyDecoding.h"
#include "trend/PageScanner.h"

#include <QtTest>

class TestPageScanner : public QObject
{
    Q_OBJECT

private slots:
    void sameCaptureAsQRegExp_data();
    void sameCaptureAsQRegExp();
    void otherShapesFallBack();
    void severalPatternsInOneWalk_data();
    void severalPatternsInOneWalk();
};

void TestPageScanner::sameCaptureAsQRegExp_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");

    const QString period = QStringLiteral(".+period\\s:\\s(.+),");
    const QString name = QStringLiteral(".+gname\\s*:\\s*'(.+)',");
    const QString total =
        QStringLiteral(".+<div\\s*class=\"m-detail-main-one-price\">总需人次(.+)</div>");
    const QString times = QStringLiteral(".+totalTimes\\s*:\\s*(.+),");
    const QString balance = QStringLiteral(".+<li>余额 <span class=\"orange\">￥(.+)</span>");

    QTest::newRow("one match") << period << QStringLiteral("x period : 12, y") << "12";
    QTest::newRow("no match") << period << QStringLiteral("nothing here") << "";
    QTest::newRow("prefix at the very start") << period << QStringLiteral("period : 1, y") << "";
    QTest::newRow("second at start skipped")
        << period << QStringLiteral("period : 1, period : 2, y") << "2";
    QTest::newRow("first of many") << period << QStringLiteral("xperiod : 1, period : 2, y") << "1";
    QTest::newRow("nested prefix")
        << period << QStringLiteral("x period : period : 5, y") << "period : 5";
    QTest::newRow("empty capture runs on")
        << period << QStringLiteral("x period : , period : 2, y") << ", period : 2";
    QTest::newRow("newline as blank") << period << QStringLiteral("x period :\n12, y") << "12";
    QTest::newRow("no suffix") << period << QStringLiteral("x period : 12") << "";
    QTest::newRow("blank run kept in capture")
        << times << QStringLiteral("x totalTimes :  5 , y") << "  5 ";
    QTest::newRow("no blanks") << times << QStringLiteral("x totalTimes:5,") << "5";
    QTest::newRow("blanks before colon")
        << times << QStringLiteral("x totalTimes \n:\n\n 5 , y") << "\n\n 5 ";
    QTest::newRow("quoted") << name << QStringLiteral("x gname : 'a','b', y") << "a";
    QTest::newRow("empty quoted") << name << QStringLiteral("x gname : '','b', y") << "','b";
    QTest::newRow("broken then good") << name << QStringLiteral("x gname :gname : 'q', y") << "q";
    QTest::newRow("div block")
        << total
        << QStringLiteral("a<div  class=\"m-detail-main-one-price\">总需人次 100 </div></div>")
        << " 100 ";
    QTest::newRow("div at start") << total
                                  << QStringLiteral(
                                         "<div class=\"m-detail-main-one-price\">总需人次 "
                                         "100 </div></div>")
                                  << "";
    QTest::newRow("balance") << balance
                             << QStringLiteral("<ul><li>余额 <span class=\"orange\">￥356.50</span>"
                                               "</li></ul>")
                             << "356.50";

    // A big page with the match near the end, and one with many matches.
    QString big = QStringLiteral("<html>") + QString(150000, QLatin1Char('x'));
    big += QStringLiteral("<script> period : 301234567, gname : '手机', totalTimes : 8888, "
                          "</script></html>");
    QTest::newRow("big page") << period << big << "301234567";
    QString many;
    for (int i = 0; i < 500; ++i)
        many += QStringLiteral("<p>period : %1, gname : 'g%1',</p>\n").arg(i);
    QTest::newRow("many matches") << period << many << "0";
    QTest::newRow("many names") << name << many << "g0";
}

void TestPageScanner::sameCaptureAsQRegExp()
{
    QFETCH(QString, pattern);
    QFETCH(QString, page);
    QFETCH(QString, expected);
    const PageScanner scanner(pattern);
    QVERIFY(scanner.isFast());
    QCOMPARE(Reply::scrapeExact(page, pattern), expected);
    QCOMPARE(scanner.capture(page), expected);
}

void TestPageScanner::otherShapesFallBack()
{
    const QString pattern = QStringLiteral(".*\\((.*)\\)");
    const PageScanner scanner(pattern);
    QVERIFY(!scanner.isFast());
    QCOMPARE(scanner.capture(QStringLiteral("cb({\"m\":\"(x)\"})")), QStringLiteral("{\"m\":\"(x"));
}

void TestPageScanner::severalPatternsInOneWalk_data()
{
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("expectFound"); // captures that are not empty

    const QStringList watch = {
        QStringLiteral(".+period\\s:\\s(.+),"),
        QStringLiteral(".+gname\\s*:\\s*'(.+)',"),
        QStringLiteral(".+<div\\s*class=\"m-detail-main-one-price\">总需人次(.+)</div>"),
        QStringLiteral(".+<div\\s*class=\"m-detail-main-one-remain\">剩余人次(.+)</div>"),
        QStringLiteral(".+totalTimes\\s*:\\s*(.+),"),
    };
    // Filler long enough that the anchors lie in the walk's blocks, not only its last places.
    QString filler;
    for (int i = 0; i < 40; ++i)
        filler += QStringLiteral("<div class=\"m-list-item\"><span class=\"price\">%1 人次</span>"
                                 "peri od gnam totalTime</div>\n")
                      .arg(i);
    const QString values =
        QStringLiteral("<div class=\"m-detail-main-one-price\">总需人次 5999</div>"
                       "<div class=\"m-detail-main-one-remain\">剩余人次 12</div><script>"
                       "period : 301, gname : '手机', totalTimes : 5999, </script>");

    QTest::newRow("values after filler") << watch << filler + values << 5;
    // At each place of the walk's blocks of sixteen.
    for (int shift = 1; shift <= 16; ++shift)
        QTest::newRow(qPrintable(QStringLiteral("values before filler, at %1").arg(shift)))
            << watch << QString(shift, QLatin1Char('x')) + values + filler << 5;
    QTest::newRow("values around filler")
        << watch << QStringLiteral("x period : 1, ") + filler + values + filler << 5;
    QTest::newRow("values in the last places") << watch << filler + values.right(70) << 3;
    QTest::newRow("nothing matches") << watch << filler << 0;
    QTest::newRow("empty page") << watch << QString() << 0;
    QTest::newRow("values at the very start") << watch << values + filler << 4;
    // An anchor whose rest does not fit comes before the one that does.
    QTest::newRow("broken then good")
        << watch
        << filler + QStringLiteral("period :1, gname :: 'x', totalTimes ;") + filler + values << 5;
    // Anchors without the rest of their prefix, at every place of a block.
    QString shifted;
    for (int i = 0; i < 20; ++i)
        shifted += QString(i, QLatin1Char('.')) + QStringLiteral("period:%1,").arg(i);
    QTest::newRow("shifted near misses") << watch << filler + shifted + values << 5;
    QTest::newRow("same anchor twice")
        << QStringList{QStringLiteral(".+period\\s:\\s(.+),"),
                       QStringLiteral(".+period\\s*:\\s*(.+),")}
        << filler + QStringLiteral("period:7, period : 8,") + filler << 2;
    QTest::newRow("with a pattern of another shape")
        << QStringList{QStringLiteral(".+gname\\s*:\\s*'(.+)',"), QStringLiteral(".*\\((.*)\\)"),
                       QStringLiteral(".+totalTimes\\s*:\\s*(.+),")}
        << filler + QStringLiteral("(a) gname:'b', totalTimes:3,") + filler << 3;
    QTest::newRow("anchors of wide characters")
        << QStringList{QStringLiteral(".+<li>余额 <span class=\"orange\">￥(.+)</span>"),
                       QStringLiteral(".+<li>可用福分 <span class=\"orange\">(.+)</span></li>")}
        << filler +
               QStringLiteral("<ul><li>余额 <span class=\"orange\">￥356.50</span></li>"
                              "<li>可用福分 <span class=\"orange\">88</span></li></ul>") +
               filler
        << 2;
}

void TestPageScanner::severalPatternsInOneWalk()
{
    QFETCH(QStringList, patterns);
    QFETCH(QString, page);
    QFETCH(int, expectFound);
    const PageScanner scanner(patterns);
    const QStringList captures = scanner.captures(page);
    QCOMPARE(captures.size(), patterns.size());
    int found = 0;
    for (int i = 0; i < patterns.size(); ++i) {
        found += captures.at(i).isEmpty() ? 0 : 1;
        QCOMPARE(captures.at(i), Reply::scrapeExact(page, patterns.at(i)));
        QCOMPARE(captures.at(i), PageScanner(patterns.at(i)).capture(page));
    }
    QCOMPARE(found, expectFound);
}

QTEST_GUILESS_MAIN(TestPageScanner)
#include "tst_pagescanner.moc"
