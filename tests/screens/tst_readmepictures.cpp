// The pictures README.md shows: each one it names is in the tree as a readable PNG of a
// window's size, and the screens programs still render a window of that name and about that
// size (not the same pixels: fonts differ from one machine to the next).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kSource = QStringLiteral(MIRA_SOURCE_DIR);
const QString kPictureFolder = QStringLiteral("docs/pictures");

// The paths of every picture the README embeds, in order, without repeats.
QStringList readmePictures(QString *error)
{
    QFile readme(kSource + QStringLiteral("/README.md"));
    if (!readme.open(QIODevice::ReadOnly)) {
        *error = readme.errorString();
        return {};
    }
    const QString text = QString::fromUtf8(readme.readAll());
    static const QRegularExpression image(QStringLiteral("!\\[[^\\]]*\\]\\(([^)\\s]+)\\)"));
    QStringList paths;
    for (auto it = image.globalMatch(text); it.hasNext();) {
        const QString path = it.next().captured(1);
        if (!paths.contains(path))
            paths << path;
    }
    return paths;
}

bool runScreens(const char *program, const QStringList &arguments)
{
    QProcess screens;
    screens.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    screens.setStandardOutputFile(QProcess::nullDevice());
    screens.start(QString::fromLocal8Bit(program), arguments);
    return screens.waitForFinished(120000) && screens.exitStatus() == QProcess::NormalExit &&
           screens.exitCode() == 0;
}

// Within a quarter of the other's extent: the same window laid out with other fonts.
bool closeTo(int size, int reference)
{
    return qAbs(size - reference) * 4 <= reference;
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

class TestReadmePictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureIsAWindowTheScreensRender_data();
    void pictureIsAWindowTheScreensRender();
    void everyPictureInTheFolderIsShown();

private:
    QStringList m_pictures;
    QTemporaryDir m_rendered;
};

void TestReadmePictures::initTestCase()
{
    QString error;
    m_pictures = readmePictures(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The README shows the windows a newcomer meets, not one picture for form's sake.
    QVERIFY2(m_pictures.size() >= 6, qPrintable(m_pictures.join(QLatin1Char(' '))));

    QVERIFY(m_rendered.isValid());
    QStringList names;
    for (const QString &path : m_pictures)
        names << QFileInfo(path).completeBaseName();
    QVERIFY(runScreens(MIRA_SCREENS_EXE, QStringList{m_rendered.path()} + names));
    QVERIFY(runScreens(MIRABOOT_SCREENS_EXE, {m_rendered.path()}));
}

void TestReadmePictures::pictureIsAWindowTheScreensRender_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &path : m_pictures)
        QTest::newRow(qPrintable(path)) << path;
}

void TestReadmePictures::pictureIsAWindowTheScreensRender()
{
    QFETCH(QString, path);
    // Kept in the tree, beside the README, where a web view of it finds it.
    QVERIFY2(path.startsWith(kPictureFolder + QLatin1Char('/')) && path.endsWith(".png") &&
                 !path.contains(QStringLiteral("..")),
             qPrintable(path));
    const QString file = kSource + QLatin1Char('/') + path;
    QVERIFY2(QFile::exists(file), qPrintable(file + QStringLiteral(" is missing")));
    QVERIFY2(QFileInfo(file).size() < 1024 * 1024,
             qPrintable(QString::number(QFileInfo(file).size())));

    QImageReader reader(file);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage picture = reader.read();
    QVERIFY2(!picture.isNull(), qPrintable(reader.errorString()));
    QVERIFY2(picture.width() >= 200 && picture.height() >= 100 && picture.width() <= 1600 &&
                 picture.height() <= 1200,
             qPrintable(sizeText(picture.size())));

    const QString name = QFileInfo(path).completeBaseName();
    const QImage rendered(m_rendered.filePath(name + QStringLiteral(".png")));
    QVERIFY2(!rendered.isNull(), qPrintable(name + QStringLiteral(": no screen renders it")));
    QVERIFY2(closeTo(picture.width(), rendered.width()) &&
                 closeTo(picture.height(), rendered.height()),
             qPrintable(QStringLiteral("%1: %2 in the tree, %3 rendered")
                            .arg(name, sizeText(picture.size()), sizeText(rendered.size()))));
}

void TestReadmePictures::everyPictureInTheFolderIsShown()
{
    // A picture left behind when the README stopped showing it would go stale unnoticed.
    const QStringList files =
        QDir(kSource + QLatin1Char('/') + kPictureFolder).entryList(QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    for (const QString &file : files)
        QVERIFY2(m_pictures.contains(kPictureFolder + QLatin1Char('/') + file),
                 qPrintable(file + QStringLiteral(" is not shown in README.md")));
}

QTEST_MAIN(TestReadmePictures)
#include "tst_readmepictures.moc"
