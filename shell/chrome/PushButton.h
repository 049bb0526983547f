#pragma once

#include <QPushButton>
#include <QString>

// A button drawn entirely from pictures: base name + "_1"/"_2" normally, "_hover" under the
// mouse and "_pressed" while held down. Its text is never drawn.
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    enum State
    {
        Normal = 0,
        Hover = 1,
        Pressed = 2
    };

    explicit PushButton(QWidget *parent = nullptr);

    // Keeps the picture base name and style and takes the size of the normal picture.
    void setPicName(const QString &picName, int style = 1);

    State state() const { return m_state; }
    QString picName() const { return m_picName; }
    int style() const { return m_style; }
    // The resource path of the picture shown in the current state.
    QString currentPicture() const;

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    State m_state = Normal;
    QString m_picName;
    bool m_pressedByMouse = false;
    int m_style = 1;
};
