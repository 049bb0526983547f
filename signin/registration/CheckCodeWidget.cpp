/*
 * Shows a code as tilted, coloured glyphs under noise dots and checks typed text against it.
 * newCode seeds the generator, draws the code and prepares one path for each character. paintEvent
 * goes on drawing numbers from the same generator, so a repaint changes the look but not the code.
 */
#include "CheckCodeWidget.h"

#include "signin/registration/CheckCode.h"

#include <QFont>
#include <QPainter>

namespace {

const int kNoiseDots = 120;
const int kMaxTilt = 10;     // degrees
const int kScaleSpread = 15; // percent

const QColor &paletteColour(int index)
{
    static const QColor palette[] = {Qt::darkRed,     Qt::darkGreen,  Qt::darkBlue, Qt::darkCyan,
                                     Qt::darkMagenta, Qt::darkYellow, Qt::darkGray};
    return palette[index % 7];
}

} // namespace

CheckCodeWidget::CheckCodeWidget(QWidget *parent) : QWidget(parent)
{
    setFixedSize(80, 30);
    setToolTip(QStringLiteral("看不清？点击更换"));
    setCursor(Qt::PointingHandCursor);
    newCode();
}

bool CheckCodeWidget::verify(const QString &text) const
{
    return CheckCode::verify(text, m_code);
}

void CheckCodeWidget::newCode()
{
    m_random.seed(CheckCode::seedForNow());
    m_code = CheckCode::draw(m_random);

    QFont font;
    font.setWeight(75);
    font.setPixelSize(30);
    m_glyphs.clear();
    for (const QString &character : qAsConst(m_code)) {
        QPainterPath glyph;
        glyph.addText(0, 0, font, character);
        // Centres the glyph on the origin, so that rotating and scaling act around its own middle.
        glyph.translate(-glyph.boundingRect().center());
        m_glyphs.append(glyph);
    }
    update();
}

void CheckCodeWidget::mouseReleaseEvent(QMouseEvent *)
{
    newCode();
    emit onClick();
}

int CheckCodeWidget::nextRandom()
{
    // Clearing the top bit keeps the int from being negative, so the remainders taken from it are
    // valid indexes and coordinates.
    return int(m_random.generate() & 0x7fffffff);
}

void CheckCodeWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);

    painter.save();
    // With four glyphs this starts at x 40 - 2 * 6 = 28 and y 15.
    painter.translate(width() / 2 - (m_glyphs.size() / 2) * 6, height() / 2);
    painter.setPen(Qt::NoPen);
    // Tilts, scales and steps add up from one character to the next.
    for (const QPainterPath &glyph : qAsConst(m_glyphs)) {
        // Gives 0 to 9 degrees; the next number picks the direction.
        const int angle = nextRandom() % kMaxTilt;
        painter.rotate(nextRandom() % 2 ? angle : -angle);
        // The remainder is 0 to 14, so the factor runs from 0.85 to 0.99 and a glyph only shrinks.
        const qreal scaleX = (nextRandom() % kScaleSpread - kScaleSpread + 100) / 100.0;
        const qreal scaleY = (nextRandom() % kScaleSpread - kScaleSpread + 100) / 100.0;
        painter.scale(scaleX, scaleY);
        painter.setBrush(paletteColour(nextRandom() % 7));
        painter.drawPath(glyph);
        painter.translate(10, 0);
    }
    // Drops the accumulated transform, so the frame and the dots use plain widget coordinates.
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::darkGreen);
    painter.drawRect(0, 0, 80, 30);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    for (int i = 0; i < kNoiseDots; ++i)
        painter.drawPoint(nextRandom() % 80, nextRandom() % 30);
}
