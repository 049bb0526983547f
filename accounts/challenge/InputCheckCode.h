#pragma once

#include "shell/chrome/DropShadowWidget.h"

#include <QByteArray>
#include <QPixmap>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TitleWidget;

// The verification-code dialog of a list item whose NetEase login is held up
// by a picture code: it shows the passport's picture and hands the typed code
// to its item. Closing only hides it.
class InputCheckCode : public DropShadowWidget
{
    Q_OBJECT

public:
    // The parent is the list item the challenge is for.
    explicit InputCheckCode(QWidget *parent = nullptr);
    ~InputCheckCode() override;

    // Loads the picture (format detected from the data) and shows it.
    void setImage(const QByteArray &bytes);
    // Shows the text in a new toast over the dialog.
    void showError(const QString &text);

    QPixmap picture() const { return m_picture; }
    QLabel *pictureLabel() const { return m_pictureLabel; }
    QLineEdit *codeEdit() const { return m_codeEdit; }
    QPushButton *submitButton() const { return m_submitButton; }
    TitleWidget *titleWidget() const { return m_titleWidget; }

public slots:
    void onSubmitButtonClick();
    void exitMainWindow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TitleWidget *m_titleWidget = nullptr;
    QLabel *m_pictureLabel = nullptr;
    QPixmap m_picture;
    QLineEdit *m_codeEdit = nullptr;
    QPushButton *m_submitButton = nullptr;
};
