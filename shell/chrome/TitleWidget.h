#pragma once

#include <QWidget>

class PushButton;
class QHBoxLayout;
class QLabel;

// The title bar of a chrome window: an icon spot and the settings, minimise and close buttons.
// It paints nothing itself; the owning window's painting shows through.
class TitleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TitleWidget(QWidget *parent = nullptr);
    ~TitleWidget() override;

    // 1 for light strips, 2 for the coloured ones; reloads the minimise and close pictures.
    void setButtonStyle(int style);
    int buttonStyle() const { return m_buttonStyle; }
    // The settings button is hidden until the owner asks for it.
    void showSettingButton(bool show);

    PushButton *minButton() const { return m_minButton; }
    PushButton *closeButton() const { return m_closeButton; }
    PushButton *settingButton() const { return m_settingButton; }

private:
    QLabel *m_iconLabel;
    PushButton *m_minButton;
    PushButton *m_closeButton;
    PushButton *m_settingButton;
    QHBoxLayout *m_layout;
    int m_buttonStyle = 1;
};
