/*
 * Declares a timer-driven picture widget: start() begins the ticks, and each one advances the
 * frame number and the picture together.
 */
#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// The eight-frame spinner shown while the sub-accounts load.
class LoadingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingWidget(QWidget *parent = nullptr);
    ~LoadingWidget() override;

    void start();

    int frameNumber() const { return m_frameNumber; }
    QLabel *pictureLabel() const { return m_pictureLabel; }
    QTimer *frameTimer() const { return m_timer; }

public slots:
    void updatePixmap();

private:
    // Starts at 1, because frame pictures are numbered from 1 and the constructor loads this one.
    int m_frameNumber = 1;
    QLabel *m_pictureLabel;
    QLabel *m_textLabel;
    QLabel *m_subTextLabel;
    QTimer *m_timer;
};
