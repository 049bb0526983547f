/*
 * Turns mouse events into a state and shows the picture that belongs to it. The handlers set
 * m_state and call update(); paintEvent then asks currentPicture() for the path. The mouse
 * handlers do not call the base class, so the release handler has to emit clicked() itself.
 */
#include "PushButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

PushButton::PushButton(QWidget *parent) : QPushButton(parent) {}

void PushButton::setPicName(const QString &picName, int style)
{
    m_picName = picName;
    m_style = style;
    // The size comes from the normal picture alone; if that cannot be loaded, the button shrinks
    // to 0x0.
    setFixedSize(QPixmap(picName + QLatin1Char('_') + QString::number(style)).size());
}

QString PushButton::currentPicture() const
{
    switch (m_state) {
    case Hover:
        return m_picName + QStringLiteral("_hover");
    case Pressed:
        return m_picName + QStringLiteral("_pressed");
    case Normal:
        break;
    }
    return m_picName + QLatin1Char('_') + QString::number(m_style);
}

void PushButton::enterEvent(QEvent *)
{
    m_state = Hover;
    update();
}

void PushButton::leaveEvent(QEvent *)
{
    m_state = Normal;
    update();
}

void PushButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressedByMouse = true;
    m_state = Pressed;
    update();
}

void PushButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Sliding off the button before letting go cancels the click; the pressed look stays until
    // the mouse leaves.
    if (!m_pressedByMouse || !rect().contains(event->pos()))
        return;
    m_pressedByMouse = false;
    m_state = Hover;
    update();
    emit clicked();
}

void PushButton::paintEvent(QPaintEvent *)
{
    const QPixmap picture(currentPicture());
    if (picture.isNull())
        return;
    QPainter painter(this);
    // Drawn into the whole rectangle, so a hover or pressed picture of another size is stretched
    // to fit.
    painter.drawPixmap(rect(), picture);
}
