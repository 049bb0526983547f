/*
 * Shows a picture beside two stacked text labels and animates it by swapping numbered resource
 * images. The constructor displays the first frame and connects the timer but leaves it stopped;
 * start() sets it going, and each timeout calls updatePixmap().
 */
#include "LoadingWidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Must match the number of pictures in the resources, which are named from 1 up to this count.
const int FrameCount = 8;

QPixmap framePicture(int frame)
{
    return QPixmap(QStringLiteral(":/loginDialog/%1").arg(frame));
}
} // namespace

LoadingWidget::LoadingWidget(QWidget *parent)
    : QWidget(parent), m_pictureLabel(new QLabel(this)), m_textLabel(new QLabel(this)),
      m_subTextLabel(new QLabel(this)), m_timer(new QTimer(this))
{
    const QPixmap first = framePicture(m_frameNumber);
    m_pictureLabel->setPixmap(first);
    // The first frame fixes the label's size; later frames are scaled to it, so the layout does
    // not shift during the animation.
    m_pictureLabel->setFixedSize(first.size());
    m_pictureLabel->setScaledContents(true);

    auto *textLayout = new QVBoxLayout;
    textLayout->addWidget(m_textLabel);
    textLayout->addWidget(m_subTextLabel, 0, Qt::AlignHCenter);
    textLayout->setSpacing(15);
    textLayout->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_pictureLabel);
    layout->addLayout(textLayout);
    layout->addStretch();
    layout->setSpacing(20);
    layout->setContentsMargins(0, 0, 0, 30);

    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &LoadingWidget::updatePixmap);
}

LoadingWidget::~LoadingWidget()
{
    qDebug() << "LoadingWidget::~LoadingWidget()";
}

void LoadingWidget::start()
{
    m_timer->start();
}

void LoadingWidget::updatePixmap()
{
    // Steps through 1 to 8 and wraps: 3 % 8 + 1 is 4, and 8 % 8 + 1 is 1.
    m_frameNumber = m_frameNumber % FrameCount + 1;
    m_pictureLabel->setPixmap(framePicture(m_frameNumber));
}
