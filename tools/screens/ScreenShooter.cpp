#include "ScreenShooter.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QWidget>

#include <memory>

namespace ScreenShooter {

bool applyStyleSheet()
{
    QFile file(QStringLiteral(":/qss/my"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

QString shoot(const Screen &screen, const QDir &outputDir, QString *error)
{
    std::unique_ptr<QWidget> widget(screen.build());
    if (!widget) {
        *error = QStringLiteral("no widget");
        return QString();
    }
    if (!widget->isVisible())
        widget->show();
    // Let layouts, style sheets and pending paints settle before grabbing.
    QApplication::processEvents();
    QApplication::processEvents();
    const QPixmap shot = widget->grab();
    const QString path = outputDir.filePath(screen.name + QStringLiteral(".png"));
    if (shot.isNull() || !shot.save(path, "PNG")) {
        *error = QStringLiteral("cannot write ") + path;
        return QString();
    }
    return path;
}

} // namespace ScreenShooter
