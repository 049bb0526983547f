#include "ToastWidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

ToastWidget::ToastWidget(QWidget *parent)
    : QWidget(parent), m_label(new QLabel(this)), m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    m_label->setStyleSheet(QStringLiteral("font:75 12pt '微软雅黑';color:white"));

    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &ToastWidget::updateUI);
}

ToastWidget::~ToastWidget()
{
    qDebug() << "ToastWidget::~ToastWidget()";
}

void ToastWidget::showMessage(const QString &text, Qt::TextFormat format)
{
    m_label->setTextFormat(format);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    m_label->setText(text);
    adjustSize();
    show();
    m_timer->start();
    deleteOldFadedSiblings();
}

void ToastWidget::deleteOldFadedSiblings()
{
    if (!parentWidget())
        return;
    // Children come in the order they were made: walk from the newest.
    const QList<ToastWidget *> toasts =
        parentWidget()->findChildren<ToastWidget *>(QString(), Qt::FindDirectChildrenOnly);
    int kept = 0;
    for (auto it = toasts.crbegin(); it != toasts.crend(); ++it) {
        ToastWidget *toast = *it;
        // A fading toast, or a busy panel, is not done yet.
        if (toast == this || toast->m_timer->isActive() || toast->m_backgroundAlpha > 0)
            continue;
        if (++kept > kKeptFaded)
            toast->deleteLater();
    }
}

void ToastWidget::setPanelText(const QString &text)
{
    m_label->setTextFormat(Qt::PlainText);
    m_backgroundAlpha = 220;
    m_label->setText(text);
    m_label->setFixedSize(200, 160);
    m_label->setAlignment(Qt::AlignCenter);
}

void ToastWidget::updateUI()
{
    m_backgroundAlpha -= 7;
    repaint();
    if (m_backgroundAlpha <= 0) {
        // A closed toast is never shown again, so its clock can stop, and its window and
        // pixels go; the object stays with its owner, whose tests read what it said.
        m_timer->stop();
        close();
        destroy();
    }
}

void ToastWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qMax(0, m_backgroundAlpha)));
    painter.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), 5, 5);
}
