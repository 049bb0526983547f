// Brand pictures: the icons, the login background, the main window header, the chart watermark
// and the avatar shown when a sub-account cannot sign in.
#include "ArtKit.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace Art {
namespace {

// Shared by the title strip, the login panel and the watermark. The tightest place is the title
// strip, where the text box starts at 32, is 118 wide and ends at the canvas edge, 150, so check a
// longer name there first.
const QString ProductName = QStringLiteral("Vantrel夺宝助手");

QImage appIcon(int side)
{
    QImage image = canvas(side, side);
    QPainter painter(&image);
    prepare(painter);
    // At side 64 the mark spans 0.5 to 63.5, which leaves half a pixel on each edge of the image
    // for the smoothed outline.
    drawLogoMark(painter, QRectF(0.5, 0.5, side - 1, side - 1), false);
    return image;
}

// The title strip picture: mark and product name in white, for orange and red strips.
QImage titleIcon()
{
    QImage image = canvas(150, 30);
    QPainter painter(&image);
    prepare(painter);
    // Side 20 is below the limit of 24 in drawLogoMark, so this mark has no spark. It ends at x
    // 26, six pixels before the name.
    drawLogoMark(painter, QRectF(6, 5, 20, 20), true);
    drawText(painter, QRectF(32, 0, 118, 30), ProductName, cjkFont(13, true), Qt::white,
             Qt::AlignLeft | Qt::AlignVCenter);
    return image;
}

// Soft translucent coins scattered over a coloured area.
void drawConfetti(QPainter &painter, const QVector<QPointF> &centres, qreal baseRadius)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    int index = 0;
    for (const QPointF &c : centres) {
        // Size and strength come from the index, not from chance, so each run draws the same
        // picture. With a base radius of 26 the radii cycle through 15.6, 22.1 and 28.6 while the
        // alpha alternates between 22 and 32.
        const qreal r = baseRadius * (0.6 + 0.25 * (index % 3));
        painter.setBrush(QColor(255, 255, 255, 22 + 10 * (index % 2)));
        painter.drawEllipse(c, r, r);
        ++index;
    }
    painter.restore();
}

// Draws the frame of one input field with a padlock or a person at its left. The glyph is centred
// 18 pixels in and the divider stands at 33.5, so the field widget has to start to the right of
// that.
void drawFieldWell(QPainter &painter, const QRectF &rect, bool lockGlyph)
{
    painter.save();
    painter.setPen(QPen(QColor(0xd4, 0xd7, 0xda), 1));
    painter.setBrush(QColor(0xfb, 0xfb, 0xfb));
    painter.drawRoundedRect(rect, 4, 4);

    const QPointF c(rect.left() + 18, rect.center().y());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Muted, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (lockGlyph) {
        painter.drawRoundedRect(QRectF(c.x() - 6, c.y() - 2, 12, 9), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(c.x() - 3.5, c.y() - 2);
        shackle.lineTo(c.x() - 3.5, c.y() - 5);
        // The arc starts at 180 degrees, the left end where the line before it stopped, and the
        // negative sweep takes it clockwise over the top to the right leg. A positive sweep would
        // hang the shackle downwards.
        shackle.arcTo(QRectF(c.x() - 3.5, c.y() - 8.5, 7, 7), 180, -180);
        shackle.lineTo(c.x() + 3.5, c.y() - 2);
        painter.drawPath(shackle);
    } else {
        painter.drawEllipse(QPointF(c.x(), c.y() - 4), 3.5, 3.5);
        QPainterPath shoulders;
        shoulders.moveTo(c.x() - 7, c.y() + 8);
        shoulders.cubicTo(c.x() - 7, c.y() + 1, c.x() + 7, c.y() + 1, c.x() + 7, c.y() + 8);
        painter.drawPath(shoulders);
    }
    painter.setPen(QPen(QColor(0xe2, 0xe4, 0xe6), 1));
    painter.drawLine(QPointF(rect.left() + 33.5, rect.top() + 7),
                     QPointF(rect.left() + 33.5, rect.bottom() - 7));
    painter.restore();
}

// The login window background, 520 x 260: a brand panel on the left, the form on the right.
// The form widgets sit on top at fixed places, so the wells here frame them exactly.
QImage loginBackground()
{
    QImage image = canvas(520, 260);
    QPainter painter(&image);
    prepare(painter);

    // The gradient ends at y 130, half the height, where it reaches the flat grey of the lower
    // half, so no seam shows between them.
    QLinearGradient formFill(0, 0, 0, 130);
    formFill.setColorAt(0, QColor(248, 248, 248));
    formFill.setColorAt(1, QColor(237, 237, 237));
    painter.fillRect(QRect(0, 0, 520, 260), formFill);
    painter.fillRect(QRect(0, 130, 520, 130), QColor(237, 237, 237));

    const QRectF brand(0, 0, 228, 260);
    QLinearGradient brandFill(brand.topLeft(), brand.bottomRight());
    brandFill.setColorAt(0, OrangeLight);
    brandFill.setColorAt(0.55, Orange);
    brandFill.setColorAt(1, Red);
    painter.fillRect(brand, brandFill);
    painter.save();
    // The clip keeps the coins off the form. The third one, at x 210 with radius 28.6, would
    // otherwise reach x 238.6, past the panel's edge at 228.
    painter.setClipRect(brand);
    drawConfetti(painter, {{20, 220}, {190, 40}, {210, 200}, {60, 30}, {150, 240}, {120, 110}}, 26);
    QRadialGradient glow(QPointF(114, 92), 90);
    glow.setColorAt(0, QColor(255, 255, 255, 70));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(glow);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(114, 92), 90, 90);
    painter.restore();

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 20, 20, 50));
    // This is the shadow of the mark, 2 pixels right of it and 3 below, so it must be painted
    // before the mark covers it.
    painter.drawRoundedRect(QRectF(83, 57, 64, 64), 16, 16);
    painter.restore();
    drawLogoMark(painter, QRectF(81, 54, 64, 64), true);
    drawText(painter, QRectF(0, 128, 228, 30), ProductName, cjkFont(20, true), Qt::white);
    drawText(painter, QRectF(0, 160, 228, 20), QStringLiteral("一元夺宝 · 好运常伴"), cjkFont(13),
             QColor(255, 240, 232));
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
    // A line one pixel wide centred on 193.5 fills pixel row 193 exactly. At a whole number the
    // smoothing would spread it over two paler rows.
    painter.drawLine(QPointF(64, 193.5), QPointF(164, 193.5));
    drawText(painter, QRectF(0, 200, 228, 18), QStringLiteral("网易一元夺宝  ·  一元云购"),
             cjkFont(11), QColor(255, 228, 214));

    drawText(painter, QRectF(244, 4, 160, 30), QStringLiteral("用户登录"), cjkFont(15, true), Ink,
             Qt::AlignLeft | Qt::AlignVCenter);
    painter.fillRect(QRectF(245, 33, 24, 2), Orange);

    // Wells around the account field (299, 43, 160, 28) and the password field (299, 98, 160, 28).
    drawFieldWell(painter, QRectF(262.5, 39.5, 201, 35), false);
    // The left edge 262.5 leaves 36.5 pixels for the glyph and divider before the field at 299.
    // The bottom edge 129.5 lies 3.5 below the field's end at 126. If a field moves in the login
    // window, its well has to move by the same amount.
    drawFieldWell(painter, QRectF(262.5, 94.5, 201, 35), true);

    painter.setPen(QPen(QColor(0xd9, 0xd9, 0xd9), 1));
    painter.drawLine(QPointF(244, 216.5), QPointF(508, 216.5));
    return image;
}

// The main window header, 280 wide: title, user row, counts and notice line sit on it.
QImage mainFrame()
{
    const int width = 280;
    // The height is the top of the notice band, 146, plus its 26 pixels, so a change to one of the
    // three numbers needs another to follow.
    const int height = 172;
    QImage image = canvas(width, height);
    QPainter painter(&image);
    prepare(painter);

    QLinearGradient fill(0, 0, width, height);
    fill.setColorAt(0, OrangeLight);
    fill.setColorAt(0.6, Orange);
    fill.setColorAt(1, Red);
    painter.fillRect(image.rect(), fill);
    painter.save();
    painter.setClipRect(image.rect());
    drawConfetti(painter, {{250, 60}, {215, 110}, {268, 130}, {180, 40}}, 30);
    painter.restore();

    // The notice line: a darker band with a loudspeaker at its left.
    const QRectF band(0, 146, width, 26);
    painter.fillRect(band, QColor(120, 16, 16, 45));
    painter.fillRect(QRectF(0, 146, width, 1), QColor(255, 255, 255, 40));
    const QPointF s(10, band.center().y());
    QPainterPath speaker;
    speaker.moveTo(s.x(), s.y() - 3);
    speaker.lineTo(s.x() + 3, s.y() - 3);
    speaker.lineTo(s.x() + 7, s.y() - 6.5);
    speaker.lineTo(s.x() + 7, s.y() + 6.5);
    speaker.lineTo(s.x() + 3, s.y() + 3);
    speaker.lineTo(s.x(), s.y() + 3);
    speaker.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(speaker);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, hence the factor 16. Starting at -50 and spanning
    // 100 centres the wave on the three o'clock direction, away from the speaker.
    painter.drawArc(QRectF(s.x() + 4, s.y() - 5, 10, 10), -50 * 16, 100 * 16);
    painter.drawArc(QRectF(s.x() + 3, s.y() - 8, 16, 16), -50 * 16, 100 * 16);
    return image;
}

// A tile of faint diagonal brand names behind the trend chart.
QImage watermark()
{
    // Starts from an opaque near-white instead of canvas(), so the tile hides what lies behind it
    // and the very faint text, alpha 16 and 18 of 255, blends into a known colour.
    QImage image(320, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    prepare(painter);
    // Moving the origin to the tile's centre must come before the rotation, so that the text turns
    // about the middle. That is why the text boxes below run from -150 to 150. The negative angle
    // makes the text rise to the right.
    painter.translate(160, 100);
    painter.rotate(-18);
    drawText(painter, QRectF(-150, -40, 300, 40), ProductName, cjkFont(26, true),
             QColor(50, 76, 95, 16));
    drawText(painter, QRectF(-150, 2, 300, 24), QStringLiteral("一元夺宝走势"), cjkFont(16),
             QColor(232, 86, 29, 18));
    return image;
}

// The avatar of a sub-account that could not sign in: a grey person with a red badge.
QImage errorAvatar()
{
    QImage image = canvas(80, 80);
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xee, 0xef, 0xf1));
    painter.drawEllipse(QRectF(2, 2, 76, 76));
    painter.save();
    QPainterPath clip;
    clip.addEllipse(QRectF(2, 2, 76, 76));
    // The shoulders' ellipse runs down to y 96, beyond the disc's lower edge at 78, and the clip
    // trims it to the disc. The clip has to be gone before the badge is drawn, because the badge
    // reaches outside the disc.
    painter.setClipPath(clip);
    painter.setBrush(QColor(0xc3, 0xc9, 0xcf));
    painter.drawEllipse(QPointF(40, 31), 14, 14);
    painter.drawEllipse(QRectF(14, 50, 52, 46));
    painter.restore();

    const QPointF badge(60, 60);
    painter.setBrush(Qt::white);
    // The white disc is 3 pixels larger in radius than the red one, which leaves a ring that parts
    // the badge from the grey figure.
    painter.drawEllipse(badge, 17, 17);
    painter.setBrush(Red);
    painter.drawEllipse(badge, 14, 14);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(badge.x() - 2.2, badge.y() - 9, 4.4, 11), 2, 2);
    painter.drawEllipse(QPointF(badge.x(), badge.y() + 6.5), 2.4, 2.4);
    return image;
}

} // namespace

// Nothing is drawn here: each entry carries a function that paints its picture when draw is
// called. Functions without parameters go in directly, while appIcon needs a lambda to fix its
// side.
std::vector<Picture> brandPictures()
{
    return {
        {QStringLiteral("icon/icon"), titleIcon},
        {QStringLiteral("icon/ico"), [] { return appIcon(64); }},
        {QStringLiteral("icon/mainicon"), [] { return appIcon(32); }},
        {QStringLiteral("ad/ad"), loginBackground},
        {QStringLiteral("ad/mainframe"), mainFrame},
        {QStringLiteral("ad/watermark"), watermark},
        {QStringLiteral("ad/error"), errorAvatar},
    };
}

} // namespace Art
