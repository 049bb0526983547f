#pragma once

#include "shell/chrome/DropShadowWidget.h"

class QCheckBox;
class TitleWidget;

// The settings dialog: three check boxes over three keys of "config.ini". The
// choices are stored only when the dialog is closed through its title bar.
class SettingWidget : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit SettingWidget(QWidget *parent = nullptr);
    ~SettingWidget() override;

    QCheckBox *autoLoginBox() const { return m_autoLoginBox; }
    QCheckBox *topAlwaysBox() const { return m_topAlwaysBox; }
    QCheckBox *audioOnBox() const { return m_audioOnBox; }
    TitleWidget *titleWidget() const { return m_titleWidget; }

public slots:
    void exitMainWindow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TitleWidget *m_titleWidget;
    QCheckBox *m_autoLoginBox;
    QCheckBox *m_topAlwaysBox;
    QCheckBox *m_audioOnBox;
};
