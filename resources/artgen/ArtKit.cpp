/*
 * Holds the drawing helpers that the picture groups share. A picture function takes a cleared
 * image from canvas, opens a QPainter on it, passes that painter to prepare and then draws its
 * shapes. Nothing is remembered between calls, so pictures can be drawn in whatever order.
 * drawLogoMark and drawText save and restore the painter, so the caller's pen, brush and font
 * survive them.
 */
#include "ArtKit.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace Art {

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this fill the places no shape covers would
    // show noise.
    image.fill(Qt::transparent);
    return image;
}

QFont cjkFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void prepare(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

void drawLogoMark(QPainter &painter, const QRectF &rect, bool onColour)
{
    painter.save();
    const qreal side = qMin(rect.width(), rect.height());
    // A rect that is not square gets the largest square that fits, centred: 40 x 20 at the origin
    // gives a 20 square starting at x 10.
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const qreal radius = side * 0.24;

    if (onColour) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
    } else {
        QLinearGradient fill(square.topLeft(), square.bottomRight());
        fill.setColorAt(0, OrangeLight);
        fill.setColorAt(1, Red);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
    }
    painter.drawRoundedRect(square, radius, radius);

    // The coin: a ring and a bold "1", the one-yuan share the platforms sell.
    const QColor coin = onColour ? Orange : QColor(Qt::white);
    const QRectF ring = square.adjusted(side * 0.18, side * 0.18, -side * 0.18, -side * 0.18);
    painter.setBrush(Qt::NoBrush);
    // The ring's width follows the mark, 4.8 at side 64, and stays at 1 below about side 13.
    painter.setPen(QPen(coin, qMax(1.0, side * 0.075)));
    painter.drawEllipse(ring);

    QFont digitFont(QStringLiteral("DejaVu Sans"));
    digitFont.setBold(true);
    digitFont.setPixelSize(qRound(side * 0.46));
    QPainterPath digit;
    digit.addText(0, 0, digitFont, QStringLiteral("1"));
    const QRectF bounds = digit.boundingRect();
    // addText puts the baseline at the origin, so the digit is centred by its real outline.
    digit.translate(ring.center() - bounds.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(coin);
    painter.drawPath(digit);

    // A small spark at the upper right: the lucky draw.
    if (side >= 24) {
        const QPointF c(square.right() - side * 0.2, square.top() + side * 0.2);
        const qreal r = side * 0.09;
        QPainterPath spark;
        spark.moveTo(c.x(), c.y() - r * 1.6);
        // Using the centre as control point bends each side inwards, which makes a four-pointed
        // star.
        spark.quadTo(c, QPointF(c.x() + r * 1.6, c.y()));
        spark.quadTo(c, QPointF(c.x(), c.y() + r * 1.6));
        spark.quadTo(c, QPointF(c.x() - r * 1.6, c.y()));
        spark.quadTo(c, QPointF(c.x(), c.y() - r * 1.6));
        painter.setBrush(onColour ? QColor(0xfe, 0xcd, 0x28) : QColor(255, 236, 170));
        painter.drawPath(spark);
    }
    painter.restore();
}

void drawText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
              const QColor &colour, int flags)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, flags, text);
    painter.restore();
}

} // namespace Art
