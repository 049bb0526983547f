#pragma once

#include <QDialog>
#include <QPoint>

class QPainter;

// The base of every window and dialog: frameless, translucent, framed by a soft shadow, and
// dragged by any free spot with the left button.
class DropShadowWidget : public QDialog
{
    Q_OBJECT

public:
    explicit DropShadowWidget(QWidget *parent = nullptr);

    // Alpha of the shadow outline i (0 innermost, 4 outermost).
    static int shadowAlpha(int outline);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // The white body and its five shadow outlines; derived windows call it first in paintEvent.
    void paintShadow(QPainter &painter);
    // The title strip most dialogs share: a band across the top and the product icon on it.
    void paintTitleStrip(QPainter &painter, const QColor &colour);

private:
    QPoint m_moveOffset;
    bool m_dragging = false;
};
