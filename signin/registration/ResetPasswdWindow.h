#pragma once

#include "signin/registration/PhoneFormWindow.h"

// Sets a new password for an existing vendor account, proven by an SMS code.
class ResetPasswdWindow : public PhoneFormWindow
{
    Q_OBJECT

public:
    explicit ResetPasswdWindow(QWidget *parent = nullptr);
    ~ResetPasswdWindow() override;

protected:
    void submit() override;
};
