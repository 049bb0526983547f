// Title bar buttons and small system glyphs. Style 1 buttons sit on light strips (dark glyph),
// style 2 on the orange and red strips (white glyph); hover and pressed serve both styles.
#include "ArtKit.h"

#include <QPainterPath>
#include <QtMath>

namespace Art {
namespace {

// Common to the title buttons in all looks, so the picture can be swapped on hover or press
// without a jump. The centre falls at (13.5, 11).
const QSize ButtonSize(27, 22);

enum class Glyph
{
    Minimise,
    Close,
    Setting
};
// Light and OnColour are the resting looks and differ just in the glyph's colour. Hover and
// Pressed put a filled face behind a white glyph.
enum class Look
{
    Light,
    OnColour,
    Hover,
    Pressed
};

void drawGlyph(QPainter &painter, Glyph glyph, const QPointF &c, const QColor &colour)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (glyph) {
    case Glyph::Minimise:
        painter.drawLine(QPointF(c.x() - 5, c.y() + 3.5), QPointF(c.x() + 5, c.y() + 3.5));
        break;
    case Glyph::Close:
        painter.drawLine(QPointF(c.x() - 4.5, c.y() - 4.5), QPointF(c.x() + 4.5, c.y() + 4.5));
        painter.drawLine(QPointF(c.x() + 4.5, c.y() - 4.5), QPointF(c.x() - 4.5, c.y() + 4.5));
        break;
    case Glyph::Setting: {
        // A gear of eight teeth with a round hole.
        QPainterPath gear;
        // Sixteen steps of 22.5 degrees alternate between tooth tips at radius 7.0 and gaps at
        // 5.2. Each step adds a short edge 0.17 radians to either side of its angle, about 19.5
        // degrees in all, and the 3 degrees left over become the steep flank to the next step.
        const int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            const qreal angle = M_PI * i / teeth;
            const qreal outer = (i % 2 == 0) ? 7.0 : 5.2;
            const QPointF p1(c.x() + outer * qCos(angle - 0.17),
                             c.y() + outer * qSin(angle - 0.17));
            const QPointF p2(c.x() + outer * qCos(angle + 0.17),
                             c.y() + outer * qSin(angle + 0.17));
            if (i == 0)
                gear.moveTo(p1);
            else
                gear.lineTo(p1);
            gear.lineTo(p2);
        }
        gear.closeSubpath();
        gear.addEllipse(c, 2.4, 2.4);
        // Points in the small circle lie inside two outlines, and the odd-even rule leaves them
        // unpainted, which makes the hole.
        gear.setFillRule(Qt::OddEvenFill);
        // The gear is filled, not stroked. The pen set above would add 0.8 around it and narrow
        // the hole from radius 2.4 to 1.6.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPath(gear);
        break;
    }
    }
    painter.restore();
}

QImage titleButton(Glyph glyph, Look look)
{
    QImage image = canvas(ButtonSize.width(), ButtonSize.height());
    QPainter painter(&image);
    prepare(painter);
    const QRectF face(0.5, 0.5, ButtonSize.width() - 1, ButtonSize.height() - 1);
    // White suits OnColour and also the filled faces of Hover and Pressed, so Light alone replaces
    // it.
    QColor glyphColour = Qt::white;
    painter.setPen(Qt::NoPen);
    switch (look) {
    case Look::Light:
        glyphColour = Muted;
        break;
    case Look::OnColour:
        break;
    case Look::Hover:
        // The face is Ink's colour at alpha 150, dark enough for a white glyph on light and
        // coloured strips alike. Close turns red instead.
        painter.setBrush(glyph == Glyph::Close ? Red : QColor(50, 76, 95, 150));
        painter.drawRoundedRect(face, 3, 3);
        break;
    case Look::Pressed:
        painter.setBrush(glyph == Glyph::Close ? QColor(0xb8, 0x1a, 0x39)
                                               : QColor(30, 46, 58, 200));
        painter.drawRoundedRect(face, 3, 3);
        break;
    }
    // A pressed glyph sits half a pixel lower, at y 11.5 instead of 11, as if pushed in.
    const QPointF centre(ButtonSize.width() / 2.0,
                         ButtonSize.height() / 2.0 + (look == Look::Pressed ? 0.5 : 0));
    drawGlyph(painter, glyph, centre, glyphColour);
    return image;
}

// The message box picture: an orange disc with an exclamation mark.
QImage attention()
{
    QImage image = canvas(45, 45);
    QPainter painter(&image);
    prepare(painter);
    QLinearGradient fill(0, 0, 0, 45);
    fill.setColorAt(0, QColor(0xff, 0x8a, 0x4c));
    fill.setColorAt(1, Orange);
    painter.setPen(Qt::NoPen);
    // A faint halo painted before the disc. It shows 3.5 pixels below the disc but not above it,
    // so it reads as a soft shadow.
    painter.setBrush(QColor(232, 86, 29, 40));
    painter.drawEllipse(QRectF(1, 2, 43, 43));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(2.5, 1.5, 40, 40));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(20, 9, 5, 19), 2.5, 2.5);
    painter.drawEllipse(QPointF(22.5, 33), 3, 3);
    return image;
}

// The menu icon of "delete": a red waste bin.
QImage deleteIcon()
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(QPen(Red, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
    painter.drawLine(QPointF(6, 4), QPointF(6.5, 2));
    painter.drawLine(QPointF(6.5, 2), QPointF(9.5, 2));
    painter.drawLine(QPointF(9.5, 2), QPointF(10, 4));
    QPainterPath bin;
    // The path stays open at the top, so no line is drawn across the rim, and a gap of 1.5 pixels
    // remains below the lid at y 4.
    bin.moveTo(4, 5.5);
    bin.lineTo(4.8, 14);
    bin.lineTo(11.2, 14);
    bin.lineTo(12, 5.5);
    painter.drawPath(bin);
    painter.drawLine(QPointF(6.8, 7), QPointF(7, 12));
    painter.drawLine(QPointF(9.2, 7), QPointF(9, 12));
    return image;
}

QImage arrowDown()
{
    QImage image = canvas(12, 8);
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(QPen(Muted, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The path is left open so that just the two arms are stroked. With half the pen width, 0.8,
    // the tip at y 6 ends at 6.8, inside the 8 pixel height.
    QPainterPath chevron;
    chevron.moveTo(2, 2);
    chevron.lineTo(6, 6);
    chevron.lineTo(10, 2);
    painter.drawPath(chevron);
    return image;
}

} // namespace

// Builds fourteen entries: four each for min and close, three for setting, and three single
// glyphs. The names are put together here, for example systembutton/min_hover, so a new suffix or
// button changes the resource paths.
std::vector<Picture> systemButtonPictures()
{
    std::vector<Picture> pictures;
    const struct
    {
        const char *name;
        Glyph glyph;
    } buttons[] = {{"min", Glyph::Minimise}, {"close", Glyph::Close}, {"setting", Glyph::Setting}};
    for (const auto &button : buttons) {
        const QString base = QStringLiteral("systembutton/") + QLatin1String(button.name);
        // The lambdas below run after this loop has ended, so they copy the glyph and the look.
        // Capturing by reference would leave them with dangling references.
        const Glyph glyph = button.glyph;
        // The settings button only appears on the main window's orange header.
        const Look firstStyle = glyph == Glyph::Setting ? Look::OnColour : Look::Light;
        pictures.push_back(
            {base + QStringLiteral("_1"), [=] { return titleButton(glyph, firstStyle); }});
        // The settings button's _1 picture already has the OnColour look, so a _2 picture would be
        // a duplicate.
        if (glyph != Glyph::Setting)
            pictures.push_back(
                {base + QStringLiteral("_2"), [=] { return titleButton(glyph, Look::OnColour); }});
        pictures.push_back(
            {base + QStringLiteral("_hover"), [=] { return titleButton(glyph, Look::Hover); }});
        pictures.push_back(
            {base + QStringLiteral("_pressed"), [=] { return titleButton(glyph, Look::Pressed); }});
    }
    pictures.push_back({QStringLiteral("systembutton/attention"), attention});
    pictures.push_back({QStringLiteral("systembutton/delete"), deleteIcon});
    pictures.push_back({QStringLiteral("systembutton/arrow_down"), arrowDown});
    return pictures;
}

} // namespace Art
