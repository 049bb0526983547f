/*
 * Declares a dialog that needs no call after construction but show(), since it requests its own
 * picture and its slots handle the reply and the close click.
 */
#pragma once

#include "shell/chrome/DropShadowWidget.h"

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class TitleWidget;

// Shows the vendor's picture for downloading the phone app.
class AppBarcodeWidget : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit AppBarcodeWidget(QWidget *parent = nullptr);
    ~AppBarcodeWidget() override;

    QLabel *pictureLabel() const { return m_pictureLabel; }

public slots:
    void replyFinished(QNetworkReply *reply);
    void exitMainWindow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TitleWidget *m_titleWidget;
    QLabel *m_pictureLabel;
    // A child of the widget, so it is destroyed with it.
    QNetworkAccessManager *m_manager;
};
