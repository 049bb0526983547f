/*
 * Paints a frameless window's body and shadow by hand and moves the window with the mouse. A press
 * stores the distance from the window's corner to the cursor, moves keep that distance while
 * m_dragging is set, and a release ends the drag. The painting helpers save and restore the
 * painter, so a derived paintEvent can go on with its own settings.
 */
#include "DropShadowWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

DropShadowWidget::DropShadowWidget(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

int DropShadowWidget::shadowAlpha(int outline)
{
    // Gives 108, 58, 37, 21 and 8 for outlines 0 to 4; from 5 on the result would be negative.
    return int(108 - 50 * qSqrt(outline));
}

void DropShadowWidget::mousePressEvent(QMouseEvent *event)
{
    m_moveOffset = event->globalPos() - pos();
    if (event->button() == Qt::LeftButton)
        m_dragging = true;
}

void DropShadowWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPos() - m_moveOffset);
}

void DropShadowWidget::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

void DropShadowWidget::keyPressEvent(QKeyEvent *event)
{
    // Esc must not close a chrome window and Enter must not press a default button.
    event->ignore();
}

void DropShadowWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintShadow(painter);
}

void DropShadowWidget::paintShadow(QPainter &painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath body;
    body.setFillRule(Qt::WindingFill);
    body.addRect(5, 5, width() - 10, height() - 10);
    painter.fillPath(body, QBrush(Qt::white));

    QColor colour(0, 0, 0);
    for (int i = 0; i < 5; ++i) {
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        // Each outline grows by one pixel per side: in a window 200 wide, outline 0 starts at 5
        // and is 190 wide, outline 4 starts at 1 and is 198 wide.
        outline.addRect(5 - i, 5 - i, width() - 10 + 2 * i, height() - 10 + 2 * i);
        colour.setAlpha(shadowAlpha(i));
        painter.setPen(colour);
        painter.drawPath(outline);
    }
    painter.restore();
}

void DropShadowWidget::paintTitleStrip(QPainter &painter, const QColor &colour)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Starts at 6 so that the innermost outline at 5 stays visible.
    painter.drawRect(6, 6, width() - 12, 30);
    painter.drawPixmap(6, 6, QPixmap(QStringLiteral(":/icon/icon")));
    painter.restore();
}
