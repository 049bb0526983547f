// Draws every picture of the program's resources, writes the resource collection that lists them
// with the style sheet, and writes the win sound.
//
// usage: mira_artgen <picture folder> <qrc file> <style sheet file> <wav file>
#include "ArtKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// QSaveFile writes to a temporary file and puts it in place only in commit(), so a failed run
// leaves an earlier file whole. A failed write() makes commit() return false, which is why its own
// result is not checked.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

// pictureDir is absolute, so the collection can lie in another folder than the pictures. The alias
// drops the suffix: "icon/icon" points to icon/icon.png and is loaded in the program as
// ":/icon/icon".
QByteArray resourceCollection(const QDir &pictureDir, const QStringList &aliases,
                              const QString &styleSheet)
{
    QByteArray qrc;
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const QString &alias : aliases)
        out << "  <file alias=\"" << alias << "\">" << pictureDir.filePath(alias + ".png")
            << "</file>\n";
    out << "  <file alias=\"qss/my\">" << QFileInfo(styleSheet).absoluteFilePath() << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    // The stream buffers its text, so without the flush the returned array could lack its end.
    out.flush();
    return qrc;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts as the first argument, so four given ones make five.
    if (args.size() != 5) {
        std::fprintf(stderr,
                     "usage: mira_artgen <picture folder> <qrc file> <style sheet> <wav file>\n");
        return 2;
    }
    const QDir pictureDir(QFileInfo(args.at(1)).absoluteFilePath());

    std::vector<Art::Picture> pictures = Art::brandPictures();
    for (auto group : {Art::systemButtonPictures(), Art::widgetPictures()})
        pictures.insert(pictures.end(), group.begin(), group.end());

    QStringList aliases;
    for (const Art::Picture &picture : pictures) {
        const QString path = pictureDir.filePath(picture.alias + QStringLiteral(".png"));
        // An alias may contain folders, which save() would not create.
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QImage image = picture.draw();
        if (image.isNull() || !image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        aliases << picture.alias;
    }

    // Written after the pictures, so a collection from this run lists none that failed to save.
    if (!writeFile(args.at(2), resourceCollection(pictureDir, aliases, args.at(3)))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(2)));
        return 1;
    }
    QDir().mkpath(QFileInfo(args.at(4)).absolutePath());
    if (!writeFile(args.at(4), Art::chimeWav())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(4)));
        return 1;
    }
    return 0;
}
