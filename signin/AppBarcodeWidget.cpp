/*
 * Downloads one picture as soon as the widget is built and shows it in a label that carries a
 * waiting text until then. The constructor connects the manager's finished signal before it sends
 * the single GET, and replyFinished swaps the text for the picture. The close button leads to
 * exitMainWindow, which destroys the widget together with its children, the manager among them.
 */
#include "signin/AppBarcodeWidget.h"

#include "shell/chrome/PictureReading.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/NetworkManager.h"
#include "signin/VendorProtocol.h"

#include <QDebug>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

AppBarcodeWidget::AppBarcodeWidget(QWidget *parent)
    : DropShadowWidget(parent), m_titleWidget(new TitleWidget(this)),
      m_pictureLabel(new QLabel(QStringLiteral("地址获取中,请稍后..."), this)),
      m_manager(new Net::Manager(Net::BodyKind::Picture, this))
{
    setFixedSize(300, 360);
    m_titleWidget->setButtonStyle(2);
    connect(m_titleWidget->closeButton(), &QPushButton::clicked, this,
            &AppBarcodeWidget::exitMainWindow);

    m_pictureLabel->setFixedSize(222, 278);
    m_pictureLabel->setScaledContents(true);
    m_pictureLabel->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("m_MainLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleWidget);
    layout->addWidget(m_pictureLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(2);
    layout->addStretch();

    connect(m_manager, &QNetworkAccessManager::finished, this, &AppBarcodeWidget::replyFinished);
    m_manager->get(Http::desktopRequest(VendorProtocol::appPictureUrl()));
}

AppBarcodeWidget::~AppBarcodeWidget()
{
    qDebug() << "AppBarcodeWidget::~AppBarcodeWidget()";
}

void AppBarcodeWidget::replyFinished(QNetworkReply *reply)
{
    const QByteArray data = reply->readAll();
    qDebug() << "AppBarcodeWidget picture bytes:" << data.size();
    const QPixmap picture = QPixmap::fromImage(PictureReading::decode(data));
    // A null picture clears the label, so that the waiting text does not stay once the request is
    // over.
    if (picture.isNull())
        m_pictureLabel->clear();
    else
        m_pictureLabel->setPixmap(picture);
    // Deferred, because this slot still runs inside the signal that delivered the reply.
    reply->deleteLater();
}

void AppBarcodeWidget::exitMainWindow()
{
    close();
    // Deferred as well: the click being handled comes from a button inside this widget.
    deleteLater();
}

void AppBarcodeWidget::paintEvent(QPaintEvent *event)
{
    // The base paints first, so the title strip lies on top.
    DropShadowWidget::paintEvent(event);
    QPainter painter(this);
    paintTitleStrip(painter, QColor(232, 86, 29));
}
