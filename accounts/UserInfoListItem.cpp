/*
 * Shows one account as a row and keeps it in step with an AccountSession, whose signals are wired
 * to the display methods in the constructor. A row is filled either by setUserInfo, which starts a
 * login, or by showUserInfo, which displays a record as given; profile, avatar and failure signals
 * then overwrite the labels. The account data stays in the session and is read back through
 * subAccount(). The picture-code challenge uses the session's check manager and store: a click
 * opens it, submitCheckCode answers it, and its reply can set off a new login.
 */
#include "accounts/UserInfoListItem.h"

#include "accounts/Platform.h"
#include "accounts/challenge/ChallengeFlow.h"
#include "accounts/challenge/ChallengeProtocol.h"
#include "shell/chrome/PictureReading.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkReply>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

const QString kErrorPicture = QStringLiteral(":/ad/error");

} // namespace

UserInfoListItem::UserInfoListItem(QWidget *parent) : QWidget(parent)
{
    // The labels have to exist before the session is connected, since the display slots write to
    // them without a null check.
    buildWidgets();
    m_session = new AccountSession(60000, {}, this);
    connect(m_session, &AccountSession::profileRead, this, &UserInfoListItem::showProfile);
    connect(m_session, &AccountSession::avatarLoaded, this, &UserInfoListItem::showAvatar);
    connect(m_session, &AccountSession::signInFailed, this, &UserInfoListItem::showFailure);
    connect(m_session, &AccountSession::checkReplyFinished, this,
            &UserInfoListItem::replyCheckFinished);
    // The session's signal does not name the row, so the lambda adds it along with the account and
    // type held at that moment.
    connect(m_session, &AccountSession::deleted, this,
            [this]() { emit deleteAccount(subAccount().account, subAccount().type, this); });
}

UserInfoListItem::~UserInfoListItem()
{
    qDebug() << "UserInfoListItem::~UserInfoListItem()";
    delete m_session; // before the widgets, so no late signal reaches a half-gone row
}

void UserInfoListItem::buildWidgets()
{
    m_avatarLabel = new QLabel(this);
    m_avatarLabel->setFixedSize(40, 40);
    // Fits whatever picture is set into the fixed 40 by 40 pixels, the error picture included.
    m_avatarLabel->setScaledContents(true);
    m_avatarLabel->setAccessibleName(QStringLiteral("头像"));
    m_nameLabel = new QLabel(this);
    m_statusLabel = new QLabel(this);
    // Nicknames and messages come from the platforms.
    m_nameLabel->setTextFormat(Qt::PlainText);
    // QLabel's default format detects markup in a text and renders it; plain text shows such
    // characters literally.
    m_statusLabel->setTextFormat(Qt::PlainText);

    // Centred in the row, each line as tall as its font needs.
    auto *textLayout = new QVBoxLayout;
    textLayout->setContentsMargins(6, 0, 6, 0);
    textLayout->setSpacing(2);
    textLayout->addStretch();
    textLayout->addWidget(m_nameLabel);
    textLayout->addWidget(m_statusLabel);
    textLayout->addStretch();

    auto *mainLayout = new QHBoxLayout(this);
    mainLayout->addWidget(m_avatarLabel, 0, Qt::AlignVCenter);
    mainLayout->addLayout(textLayout);
}

void UserInfoListItem::paintEvent(QPaintEvent *)
{
    // Lets style-sheet rules for the item paint its background.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void UserInfoListItem::setUserInfo(const SubAccount &record)
{
    setObjectName(record.nickname);
    m_session->start(record);
    // Comes after start, because the accessible name falls back to the session's account while the
    // name label is still empty.
    tellReaders(QStringLiteral("正在登录"));
}

void UserInfoListItem::tellReaders(const QString &state)
{
    // A screen reader reads the row as one thing: who it is and how its login stands.
    const QString shown = m_nameLabel->text();
    setAccessibleName(shown.isEmpty() ? subAccount().account : shown);
    setAccessibleDescription(state);
}

void UserInfoListItem::showUserInfo(const SubAccount &record, const QPixmap &picture)
{
    m_session->adopt(record);
    m_nameLabel->setText(record.nickname);
    const std::optional<Platform> platform = record.platform();
    // An unknown type gives an empty optional; the && then stops before it is dereferenced and the
    // row shows the login name.
    const bool showsUid = platform && platformInfo(*platform).listShowsUid;
    m_statusLabel->setText(showsUid ? QString::number(record.uid) : record.account);
    // A null picture, the default argument, leaves the current avatar in place.
    if (!picture.isNull()) {
        m_avatar = picture;
        m_avatarLabel->setPixmap(m_avatar);
    }
    tellReaders(QString());
}

void UserInfoListItem::requestDeletion(const QString &token)
{
    m_session->requestDeletion(token);
}

void UserInfoListItem::replyCheckFinished(QNetworkReply *reply)
{
    // Deletion waits until control is back in the event loop, so the reply stays valid for
    // handleReply below.
    reply->deleteLater();
    // The picture id and follow-up URL are kept in the row because a challenge spans several
    // replies. A result other than LoginAgain starts no login here.
    if (ChallengeFlow::handleReply(reply, m_session->checkManager(), m_session->store(),
                                   m_challengeId, m_gotoUrl) == ChallengeFlow::Next::LoginAgain)
        m_session->platformLogin();
}

void UserInfoListItem::submitCheckCode(const QString &code)
{
    ChallengeFlow::submit(m_session->checkManager(), code, m_challengeId);
}

void UserInfoListItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release over the item counts, not the end of a press that left it.
    if (rect().contains(event->pos()) &&
        ChallengeProtocol::opensChallenge(subAccount(), event->button()))
        ChallengeFlow::open(this, m_session->checkManager(), m_session->store());
    // The base handler ignores the event, which lets it travel on to the parent widget.
    QWidget::mouseReleaseEvent(event);
}

void UserInfoListItem::showProfile(const QString &nickname, const QString &detail)
{
    m_nameLabel->setText(nickname);
    m_statusLabel->setText(detail);
    // Has to follow the label update, since tellReaders takes the accessible name from the name
    // label.
    tellReaders(QStringLiteral("已登录"));
}

void UserInfoListItem::showAvatar(const QByteArray &picture)
{
    // Avatars are 160 px; the label shows them at 40.
    m_avatar = QPixmap::fromImage(PictureReading::decode(picture, QSize(160, 160)));
    m_avatarLabel->setPixmap(m_avatar);
    emit dataLoadComplete();
}

void UserInfoListItem::showFailure(AccountSession::Failure failure, const QString &message)
{
    QString styleSheet = QStringLiteral("color:red");
    // Wrapping and a fixed height of 50 pixels give a passport message room for more than one
    // line; other failures leave the label's layout alone.
    if (failure == AccountSession::Failure::Passport) {
        m_statusLabel->setWordWrap(true);
        m_statusLabel->setFixedHeight(50);
        styleSheet = QStringLiteral("color:red; ");
    }
    m_nameLabel->setText(subAccount().account);
    m_statusLabel->setText(message);
    m_statusLabel->setStyleSheet(styleSheet);
    // m_avatar is not touched, so avatarPicture() still returns the last loaded picture while the
    // row shows the error one.
    m_avatarLabel->setPixmap(QPixmap(kErrorPicture));
    // With an empty message the status label is blank, so a screen reader gets a stock text in its
    // place.
    tellReaders(message.isEmpty() ? QStringLiteral("登录失败") : message);
    emit dataLoadComplete();
}
