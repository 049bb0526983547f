/*
 * Builds two sub-account windows filled in with sample input, so that a picture of them needs
 * neither a user nor a server. Each public function allocates a new widget, fills it through its
 * own setters and edit fields, and hands it to the caller, who deletes it. The picture code is
 * painted in memory and reaches the dialog as PNG bytes.
 */
#include "AccountScreens.h"

#include "ScreenShooter.h"

#include "accounts/add/AddAccountWindow.h"
#include "accounts/challenge/InputCheckCode.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>

namespace AccountScreens {
namespace {

// A picture code drawn here, in the passport's 160 x 50 size: four letters on noise lines.
QByteArray samplePictureCode()
{
    QImage image(160, 50, QImage::Format_RGB32);
    image.fill(QColor(236, 242, 250));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(150, 170, 200), 2));
    // The lines cross: their left ends go down from 3 to 43 while their right ends go up from 50
    // to 15.
    for (int i = 0; i < 6; ++i)
        painter.drawLine(0, 8 * i + 3, 160, 50 - 7 * i);
    QFont font = painter.font();
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    const QString letters = QStringLiteral("K7pX2");
    for (int i = 0; i < letters.size(); ++i) {
        painter.setPen(QColor::fromHsv(40 * i + 10, 200, 150));
        // Letters stand 27 pixels apart, at x = 16, 43, 70 and so on, with baselines alternating
        // between 36 and 42.
        painter.drawText(16 + 27 * i, 36 + (i % 2) * 6, letters.mid(i, 1));
    }
    // Painting has to end before the image is encoded.
    painter.end();
    return ScreenShooter::pngBytes(image);
}

} // namespace

QWidget *addAccountWindow()
{
    auto *window = new AddAccountWindow;
    window->setPlatform(1);
    window->accountEdit()->setText(QStringLiteral("duobao_user@163.com"));
    window->passwordEdit()->setText(QStringLiteral("sample-password"));
    return window;
}

QWidget *inputCheckCode()
{
    auto *dialog = new InputCheckCode;
    dialog->setImage(samplePictureCode());
    dialog->codeEdit()->setText(QStringLiteral("K7pX2"));
    return dialog;
}

} // namespace AccountScreens
