// mira_screens writes one PNG per window, and Chinese text in them comes out as real glyphs.
#include "ResourceSheet.h"
#include "ScreenCatalog.h"
#include "ScreenFonts.h"

#include <QLabel>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Draws the text in a label that is never shown. The font, size and colours are fixed, so two
// results differ only through the text itself. Without adjustSize the label would keep a default
// size unrelated to its text.
QImage renderText(const QString &text)
{
    QLabel label(text);
    label.setStyleSheet(
        QStringLiteral("font: 75 12pt \"微软雅黑\"; background: white; color: black;"));
    label.adjustSize();
    return label.grab().toImage();
}

// Samples every second pixel both ways, so the count is a lower bound: a 40x40 picture gives at
// most 400 samples. A null image gives 0.
int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace

class TestScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writesEveryScreen_data();
    void writesEveryScreen();
    void chineseIsDrawnAsGlyphs();
    void resourceSheetShowsEveryPicture();

private:
    // Filled once by initTestCase and only read afterwards; the folder goes when the test object
    // does.
    QTemporaryDir m_outputDir;
};

// One run of the program serves all the tests, and a failure here keeps QtTest from running them.
// The fonts installed here are for this process, where renderText draws; the program runs in a
// process of its own.
void TestScreens::initTestCase()
{
    QVERIFY(m_outputDir.isValid());
    ScreenFonts::install();
    QProcess screens;
    screens.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    screens.start(QStringLiteral(MIRA_SCREENS_EXE), {m_outputDir.path()});
    QVERIFY(screens.waitForFinished(120000));
    QCOMPARE(screens.exitStatus(), QProcess::NormalExit);
    QCOMPARE(screens.exitCode(), 0);
}

// The rows come from the catalog built into this test and the files from the program's run, so a
// screen the program does not write fails under its own name.
void TestScreens::writesEveryScreen_data()
{
    QTest::addColumn<QString>("name");
    QVERIFY(!screenCatalog().empty());
    for (const Screen &screen : screenCatalog())
        QTest::newRow(qPrintable(screen.name)) << screen.name;
}

void TestScreens::writesEveryScreen()
{
    QFETCH(QString, name);
    const QString path = m_outputDir.filePath(name + QStringLiteral(".png"));
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QImage image(path);
    QVERIFY(!image.isNull());
    QVERIFY2(image.width() >= 40 && image.height() >= 40,
             qPrintable(QStringLiteral("%1x%2").arg(image.width()).arg(image.height())));
    // Something was drawn: more than a flat fill.
    QVERIFY2(distinctColours(image) > 8, qPrintable(QString::number(distinctColours(image))));
}

void TestScreens::chineseIsDrawnAsGlyphs()
{
    const QString title = QStringLiteral("系统提示");
    // The font the style sheet's family resolves to holds every character.
    QFont styleFont(QStringLiteral("微软雅黑"));
    // A raw font is one physical font, so the check below cannot pass on characters borrowed from
    // a fallback font.
    const QRawFont raw = QRawFont::fromFont(styleFont);
    QVERIFY(raw.isValid());
    for (const QChar c : title)
        QVERIFY2(raw.supportsCharacter(c),
                 qPrintable(QStringLiteral("%1 missing in %2").arg(c).arg(raw.familyName())));

    // Missing glyphs all look alike (the same box); real ones differ from each other and from
    // characters no font has.
    QSet<QByteArray> shapes;
    for (const QChar c : title) {
        // Four bytes a pixel leave no padding at the line ends, so the bytes compared are pixels
        // alone.
        const QImage glyph = renderText(c).convertToFormat(QImage::Format_ARGB32);
        shapes.insert(QByteArray(reinterpret_cast<const char *>(glyph.constBits()),
                                 int(glyph.sizeInBytes())));
    }
    // The title's four characters all differ, so four shapes are due; drawn as one and the same
    // box they would leave a single entry.
    QCOMPARE(shapes.size(), title.size());
    const QImage missing = renderText(QString(QChar(0xE000)));
    QVERIFY(renderText(QStringLiteral("系")) != missing);
}

void TestScreens::resourceSheetShowsEveryPicture()
{
    const QStringList paths = ResourceSheet::picturePaths();
    QVERIFY(paths.contains(QStringLiteral(":/ad/ad")));
    QVERIFY(paths.contains(QStringLiteral(":/loginDialog/8")));
    QVERIFY(!paths.contains(QStringLiteral(":/qss/my")));
    // A sheet that was not written loads as a null image of height 0 and fails the height check
    // too.
    const QImage sheet(m_outputDir.filePath(QStringLiteral("resources.png")));
    QVERIFY(sheet.height() > 600);
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
