// Pictures that dress ordinary widgets: picture buttons, tabs, progress tracks, rank medals and
// the eight frames of the loading spinner.
#include "ArtKit.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QtMath>

namespace Art {
namespace {

QImage addAccountButton()
{
    QImage image = canvas(80, 25);
    QPainter painter(&image);
    prepare(painter);
    const QColor green(92, 168, 8);
    QLinearGradient fill(0, 0, 0, 25);
    fill.setColorAt(0, QColor(255, 255, 255));
    fill.setColorAt(1, QColor(240, 248, 230));
    painter.setPen(QPen(green, 1));
    painter.setBrush(fill);
    // The half-pixel inset puts the one-pixel border exactly on the outermost pixels, so it stays
    // sharp and is not cut off at the image's edge.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 79, 24), 4, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    painter.drawEllipse(QPointF(14, 12.5), 6.5, 6.5);
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    // Both strokes reach 3.5 from the disc's centre, well within its radius of 6.5, and the disc
    // ends at x 20.5, before the label's box at 24.
    painter.drawLine(QPointF(10.5, 12.5), QPointF(17.5, 12.5));
    painter.drawLine(QPointF(14, 9), QPointF(14, 16));
    drawText(painter, QRectF(24, 0, 54, 25), QStringLiteral("添加小号"), cjkFont(12, true), green);
    return image;
}

QImage downAppButton()
{
    QImage image = canvas(69, 21);
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(QPen(QColor(0xf0, 0x9a, 0x78), 1));
    painter.setBrush(QColor(0xff, 0xf4, 0xee));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 68, 20), 3, 3);
    painter.setPen(QPen(Orange, 1.2));
    painter.setBrush(Qt::NoBrush);
    // The phone outline covers x 6.5 to 13.5, and the filled dot near its lower end is the home
    // button. The label's box starts at 16 to stay clear of it.
    painter.drawRoundedRect(QRectF(6.5, 4.5, 7, 12), 1.5, 1.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Orange);
    painter.drawEllipse(QPointF(10, 14.2), 0.9, 0.9);
    drawText(painter, QRectF(16, 0, 52, 21), QStringLiteral("手机APP"), cjkFont(11, true), Orange);
    return image;
}

// A round blue badge with a little white penguin.
QImage qqButton()
{
    QImage image = canvas(21, 21);
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1e, 0xa0, 0xe8));
    painter.drawEllipse(QRectF(0.5, 0.5, 20, 20));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(7, 3.5, 7, 7));
    painter.drawEllipse(QRectF(5.5, 8, 10, 10));
    // The eyes take the badge's own blue, so they look like holes in the white head. They and the
    // yellow beak and feet must follow the white shapes, which would otherwise cover them.
    painter.setBrush(QColor(0x1e, 0xa0, 0xe8));
    painter.drawEllipse(QPointF(9.2, 6.8), 0.9, 1.1);
    painter.drawEllipse(QPointF(11.8, 6.8), 0.9, 1.1);
    painter.setBrush(QColor(0xfe, 0xcd, 0x28));
    painter.drawEllipse(QRectF(9.3, 8.2, 2.4, 1.6));
    painter.drawEllipse(QRectF(6, 16.5, 4, 2));
    painter.drawEllipse(QRectF(11, 16.5, 4, 2));
    return image;
}

// A round green badge with two chat bubbles.
QImage weixinButton()
{
    QImage image = canvas(21, 21);
    QPainter painter(&image);
    prepare(painter);
    const QColor green(0x2a, 0xb7, 0x3a);
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    painter.drawEllipse(QRectF(0.5, 0.5, 20, 20));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(3.5, 5, 9, 7.5));
    // The second bubble keeps the white brush but gains a green outline. The two bubbles overlap
    // between x 8.5 and 12.5, and without the outline they would merge into one white blot.
    painter.setPen(QPen(green, 0.8));
    painter.drawEllipse(QRectF(8.5, 8.5, 8.5, 7));
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    painter.drawEllipse(QPointF(6.5, 8), 0.8, 0.8);
    painter.drawEllipse(QPointF(9.5, 8), 0.8, 0.8);
    painter.drawEllipse(QPointF(11.3, 11.8), 0.7, 0.7);
    painter.drawEllipse(QPointF(14.2, 11.8), 0.7, 0.7);
    return image;
}

// Both states have the same 140 x 41 size, so selecting a tab does not shift its neighbours. The
// selected one has a tint growing towards a bar on the bottom three rows, the other a grey base
// line and a divider.
QImage tab(bool selected)
{
    QImage image = canvas(140, 41);
    QPainter painter(&image);
    prepare(painter);
    if (selected) {
        QLinearGradient tint(0, 0, 0, 41);
        tint.setColorAt(0, QColor(232, 86, 29, 0));
        tint.setColorAt(1, QColor(232, 86, 29, 28));
        painter.fillRect(QRectF(0, 0, 140, 41), tint);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe6, 0x4b, 0x1a));
        painter.drawRoundedRect(QRectF(20, 38, 100, 3), 1.5, 1.5);
    } else {
        painter.fillRect(QRectF(0, 40, 140, 1), QColor(0xdc, 0xdc, 0xdc));
        // The divider fills the last pixel column, and its 17 rows from y 12 leave 12 free above
        // and below.
        painter.fillRect(QRectF(139, 12, 1, 17), QColor(0xdc, 0xdc, 0xdc));
    }
    return image;
}

// A vertical progress track split into the five position zones.
QImage progressTrack(int width, int height, const QColor &accent)
{
    QImage image = canvas(width, height);
    QPainter painter(&image);
    prepare(painter);
    const QRectF body(0.5, 0.5, width - 1, height - 1);
    QLinearGradient fill(0, 0, width, 0);
    // The accent's channels are taken apart to give it a new alpha. The edges get 26 and the
    // middle 12, so the track looks like a hollow tube.
    fill.setColorAt(0, QColor(accent.red(), accent.green(), accent.blue(), 26));
    fill.setColorAt(0.5, QColor(accent.red(), accent.green(), accent.blue(), 12));
    fill.setColorAt(1, QColor(accent.red(), accent.green(), accent.blue(), 26));
    painter.setPen(QPen(QColor(accent.red(), accent.green(), accent.blue(), 110), 1));
    painter.setBrush(fill);
    // The corner radius is half a pixel less than half the body's width, 7 for a body of 15, so
    // the ends are almost half circles.
    painter.drawRoundedRect(body, width / 2.0 - 1, width / 2.0 - 1);
    painter.setPen(QPen(QColor(accent.red(), accent.green(), accent.blue(), 140), 1));
    for (int zone = 1; zone < 5; ++zone) {
        // Rounding first and then adding 0.5 keeps each divider on a single pixel row. For height
        // 396, zone 1 gives 79.2, then 79, then 79.5, and zone 3 gives 237.6, then 238, then
        // 238.5.
        const qreal y = qRound(height * zone / 5.0) + 0.5;
        painter.drawLine(QPointF(3, y), QPointF(width - 3, y));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(accent.red(), accent.green(), accent.blue(), 170));
    // One dot marks the middle of each zone. At height 396 the first lies at y 39.6 and the last
    // at 356.4.
    for (int zone = 0; zone < 5; ++zone)
        painter.drawEllipse(QPointF(width / 2.0, height * (zone + 0.5) / 5.0), 1.6, 1.6);
    return image;
}

// The rank must be 1, 2 or 3, because rank - 1 indexes both colour tables. Another rank needs a
// new entry in each of them as well as a longer loop in widgetPictures.
QImage medal(int rank)
{
    const QColor ribbons[] = {QColor(0xe9, 0x27, 0x4c), QColor(0x2f, 0x6f, 0xd6),
                              QColor(141, 75, 187)};
    const QColor faces[][2] = {{QColor(0xff, 0xdf, 0x5e), QColor(0xe8, 0xa3, 0x0c)},
                               {QColor(0xf1, 0xf4, 0xf7), QColor(0x9c, 0xa8, 0xb4)},
                               {QColor(0xf3, 0xbf, 0x8c), QColor(0xb8, 0x6b, 0x2e)}};
    QImage image = canvas(25, 25);
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ribbons[rank - 1]);
    // Two strips mirrored about x 12.5 form the ribbon. It is painted before the disc, which
    // starts at y 7.5 and so hides the strips' lower ends between 9 and 11.
    QPainterPath ribbon;
    ribbon.moveTo(6, 0);
    ribbon.lineTo(10.5, 0);
    ribbon.lineTo(13.5, 9);
    ribbon.lineTo(11.5, 11);
    ribbon.closeSubpath();
    ribbon.moveTo(19, 0);
    ribbon.lineTo(14.5, 0);
    ribbon.lineTo(11.5, 9);
    ribbon.lineTo(13.5, 11);
    ribbon.closeSubpath();
    painter.drawPath(ribbon);
    QLinearGradient face(0, 8, 0, 25);
    face.setColorAt(0, faces[rank - 1][0]);
    face.setColorAt(1, faces[rank - 1][1]);
    // The rim is the face's lower colour made darker, on a circle 1.2 larger in radius than the
    // face, so it stays visible as a thin edge.
    painter.setBrush(faces[rank - 1][1].darker(115));
    painter.drawEllipse(QPointF(12.5, 16), 8.5, 8.5);
    painter.setBrush(face);
    painter.drawEllipse(QPointF(12.5, 16), 7.3, 7.3);
    QFont digitFont(QStringLiteral("DejaVu Sans"));
    digitFont.setBold(true);
    digitFont.setPixelSize(10);
    // The box is centred on (12.5, 16), the middle of the disc, so moving the disc means moving
    // the box too.
    drawText(painter, QRectF(4, 8, 17, 16), QString::number(rank), digitFont,
             faces[rank - 1][1].darker(150));
    return image;
}

// One frame of the spinner: eight dots, the lit one at position frame - 1, a fading tail behind it.
QImage spinnerFrame(int frame)
{
    const int side = 40;
    QImage image = canvas(side, side);
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(Qt::NoPen);
    const QPointF centre(side / 2.0, side / 2.0);
    for (int dot = 0; dot < 8; ++dot) {
        // Age counts how many steps ago a dot was lit. In frame 3 dot 2 has age 0, dot 1 age 1 and
        // dot 3 age 7. Adding 8 keeps the value from going negative, since % keeps the sign: frame
        // 1 with dot 7 gives -7 + 8 = 1.
        const int age = (frame - 1 - dot + 8) % 8; // 0 for the lit dot
        // Starting at minus a quarter turn puts dot 0 at the top. As y grows downwards, the steps
        // of 45 degrees run clockwise.
        const qreal angle = -M_PI / 2 + dot * M_PI / 4;
        const QPointF p(centre.x() + 14 * qCos(angle), centre.y() + 14 * qSin(angle));
        // The radius shrinks from 4.2 to 1.96 at age 7, so the tail thins as it fades.
        const qreal radius = 4.2 - age * 0.32;
        QColor colour = age == 0 ? Red : Orange;
        // The alpha drops by 34 a step. Age 6 still has 51, but age 7 would have 17 and is held at
        // 40, so the whole ring stays visible.
        colour.setAlpha(qMax(40, 255 - age * 34));
        painter.setBrush(colour);
        painter.drawEllipse(p, radius, radius);
    }
    return image;
}

} // namespace

// Returns nineteen entries: eight fixed ones, three medals and eight spinner frames. As in the
// other groups, painting waits until draw is called.
std::vector<Picture> widgetPictures()
{
    std::vector<Picture> pictures = {
        {QStringLiteral("buttons/addaccount"), addAccountButton},
        {QStringLiteral("buttons/downapp"), downAppButton},
        {QStringLiteral("buttons/qq"), qqButton},
        {QStringLiteral("buttons/weixin"), weixinButton},
        {QStringLiteral("tabwidget/tab_normal"), [] { return tab(false); }},
        {QStringLiteral("tabwidget/tab_selected"), [] { return tab(true); }},
        {QStringLiteral("ad/progressbarbg_db"), [] { return progressTrack(16, 396, Red); }},
        {QStringLiteral("ad/progressbg"), [] { return progressTrack(15, 397, Orange); }},
    };
    // The lambda copies rank because the loop variable is gone by the time it runs. The copy also
    // ties each path to its own medal.
    for (int rank = 1; rank <= 3; ++rank)
        pictures.push_back({QStringLiteral("ad/rank%1").arg(rank), [rank] { return medal(rank); }});
    // Frames count from 1 and the lit dot moves one place clockwise per frame, so frame 8 leads
    // back to frame 1 without a jump.
    for (int frame = 1; frame <= 8; ++frame)
        pictures.push_back(
            {QStringLiteral("loginDialog/%1").arg(frame), [frame] { return spinnerFrame(frame); }});
    return pictures;
}

} // namespace Art
