/*
 * Fetches the notice list and rotates through it in a one-line label. The constructor starts both
 * the request and the timer; replyFinished stores the list, and each tick of switchNotice moves
 * m_index on. Both display through showNoticeAt, which sets the title and the link that a click
 * opens, so the link matches the notice on show.
 */
#include "NoticeWidget.h"

#include "desk/notice/NoticeFeed.h"
#include "shell/chrome/ExternalLink.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/NetworkManager.h"
#include "shell/core/ReplyDecoding.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVBoxLayout>

NoticeWidget::NoticeWidget(QWidget *parent)
    : QWidget(parent), m_textLabel(new QLabel(this)), m_switchTimer(new QTimer(this)),
      m_manager(new Net::Manager(Net::BodyKind::Json, this))
{
    setToolTip(QStringLiteral("点击查看公告详情"));
    m_textLabel->setStyleSheet(QStringLiteral("color:white"));
    m_textLabel->setFixedHeight(20);
    m_textLabel->setTextFormat(Qt::PlainText); // the vendor's notice titles

    auto *rowLayout = new QHBoxLayout;
    rowLayout->addWidget(m_textLabel);
    rowLayout->addStretch();
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->addLayout(rowLayout);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    connect(m_manager, &QNetworkAccessManager::finished, this, &NoticeWidget::replyFinished);
    m_switchTimer->setInterval(kSwitchIntervalMs);
    connect(m_switchTimer, &QTimer::timeout, this, &NoticeWidget::switchNotice);

    loadNotice();
    m_switchTimer->start();
}

NoticeWidget::~NoticeWidget()
{
    qDebug() << "NoticeWidget::~NoticeWidget()";
}

void NoticeWidget::loadNotice()
{
    // The notice feed gets no header beyond the network stack's own.
    m_manager->get(QNetworkRequest(Http::toUrl(NoticeFeed::url())));
}

void NoticeWidget::replyFinished(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    qDebug() << "NoticeWidget::replyFinished" << Reply::forLog(body);
    // A reply from another address, or one without a list, leaves the notices already held
    // untouched.
    if (reply->url().toString().startsWith(NoticeFeed::url())) {
        bool ok = false;
        const QJsonArray notices = NoticeFeed::readList(body, &ok);
        if (ok) {
            m_notices = notices;
            qDebug() << "notices"
                     << Reply::forLog(QJsonDocument(m_notices).toJson(QJsonDocument::Compact));
            // m_index is not reset here, so a repeated load continues at the current position
            // instead of jumping to the first notice.
            if (!m_notices.isEmpty())
                showNoticeAt(m_index);
        }
    }
    reply->deleteLater();
}

void NoticeWidget::switchNotice()
{
    // The timer may tick before the reply arrives, or after a failed one; there is nothing to
    // rotate then.
    if (m_notices.isEmpty())
        return;
    m_index = NoticeFeed::nextIndex(m_index, m_notices.size());
    showNoticeAt(m_index);
    const NoticeFeed::Notice notice = NoticeFeed::noticeAt(m_notices, m_index);
    // Titles identify notices, so two system notices with the same title are announced once.
    // Announcing happens only on a tick: a single system notice is shown on arrival, then
    // announced at the first tick, when index 0 wraps back to 0.
    if (notice.type == NoticeFeed::kSystemNoticeType && !m_announced.contains(notice.title)) {
        m_announced.append(notice.title);
        emit showSystemNotice(notice.title);
    }
}

void NoticeWidget::mouseReleaseEvent(QMouseEvent *)
{
    if (NoticeFeed::isOpenableLink(m_link))
        ExternalLink::open(Http::toUrl(m_link), Party::Vendor);
}

void NoticeWidget::showNoticeAt(int index)
{
    const NoticeFeed::Notice notice = NoticeFeed::noticeAt(m_notices, index);
    m_title = notice.title;
    m_link = notice.link;
    showTitle();
}

void NoticeWidget::showTitle()
{
    // A title longer than the row ends in "…": the row never widens the main window past
    // its frame.
    m_textLabel->setText(
        m_textLabel->fontMetrics().elidedText(m_title, Qt::ElideRight, contentsRect().width()));
}

void NoticeWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_title keeps the full text while the label holds the shortened one, so widening the row
    // brings the cut part back.
    if (!m_title.isEmpty())
        showTitle();
}
