/*
 * Checks the size in a picture's header before any pixels are decoded, then reads the picture at
 * no more than the wanted size.
 */
#include "shell/chrome/PictureReading.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>

namespace PictureReading {

QImage decode(const QByteArray &bytes, const QSize &fit)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    // The size is also invalid when the reader does not know the format.
    if (!declared.isValid() || declared.width() > kMaxSide || declared.height() > kMaxSide) {
        qDebug().noquote() << QStringLiteral("picture refused: %1 bytes declaring %2x%3")
                                  .arg(bytes.size())
                                  .arg(declared.width())
                                  .arg(declared.height());
        return QImage();
    }
    // A 640x320 picture with a fit of 160x160 is read as 160x80. Smaller pictures are not
    // enlarged, and an invalid fit turns scaling off.
    if (fit.isValid() && (declared.width() > fit.width() || declared.height() > fit.height()))
        reader.setScaledSize(declared.scaled(fit, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace PictureReading
