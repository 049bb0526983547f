#pragma once

#include "signin/registration/PhoneFormWindow.h"

// Registration of a new vendor account, and the user centre of the main
// window in modify mode.
class RegAndModifyWindow : public PhoneFormWindow
{
    Q_OBJECT

public:
    explicit RegAndModifyWindow(QWidget *parent = nullptr);
    ~RegAndModifyWindow() override;

    // Modify mode renames the submit button "修改"; the main window fills the
    // nickname and QQ afterwards.
    void setModifyMode(bool modify);
    bool isModifyMode() const { return m_modifyMode; }
    void setNickname(const QString &nickname);
    void setQQ(const QString &qq);

    QLineEdit *nicknameEdit() const { return m_nicknameEdit; }
    QLineEdit *qqEdit() const { return m_qqEdit; }

    static const char kModifyNotOffered[];

protected:
    void submit() override;

private:
    QLineEdit *m_nicknameEdit;
    QLineEdit *m_qqEdit;
    bool m_modifyMode = false;
};
