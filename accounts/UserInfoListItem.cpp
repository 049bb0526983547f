#include "accounts/UserInfoListItem.h"

#include "accounts/ListItemProtocol.h"
#include "accounts/PlatformLogin.h"
#include "accounts/PlatformType.h"
#include "accounts/challenge/ChallengeFlow.h"
#include "accounts/challenge/ChallengeProtocol.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/RandomCache.h"
#include "shell/core/ReplyDecoding.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>
#include <QWeakPointer>

namespace {

const int kUpkeepIntervalMs = 60000;
const QString kErrorPicture = QStringLiteral(":/ad/error");

// Reply URLs go to the log fully encoded, so the masker sees each query value whole.
QString urlForLog(const QUrl &url)
{
    return LogMask::mask(url.toString(QUrl::FullyEncoded));
}

} // namespace

UserInfoListItem::UserInfoListItem(QWidget *parent) : QWidget(parent)
{
    buildWidgets();
    m_upkeepTimer = new QTimer(this);
    m_upkeepTimer->setInterval(kUpkeepIntervalMs);
    m_upkeepTimer->setSingleShot(false);
    connect(m_upkeepTimer, &QTimer::timeout, this, &UserInfoListItem::updateCookie);
    resetNetwork(false);
}

UserInfoListItem::~UserInfoListItem()
{
    qDebug() << "UserInfoListItem::~UserInfoListItem()";
    // The managers hold plain pointers to the stores: they go first.
    const auto managers =
        findChildren<QNetworkAccessManager *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(managers);

    m_retiredStores.append(m_cookieStore);
    m_cookieStore.reset();
    for (QSharedPointer<NetworkCookie> &store : m_retiredStores) {
        const QWeakPointer<NetworkCookie> watch = store;
        store.reset(); // nobody else holds it: it dies here, still the item's child
        if (const QSharedPointer<NetworkCookie> held = watch.toStrongRef())
            held->setParent(nullptr); // a window still reads it: it must outlive the item
    }
}

void UserInfoListItem::buildWidgets()
{
    m_avatarLabel = new QLabel(this);
    m_avatarLabel->setFixedSize(40, 40);
    m_avatarLabel->setScaledContents(true);
    m_nameLabel = new QLabel(this);
    m_statusLabel = new QLabel(this);

    auto *textLayout = new QVBoxLayout;
    textLayout->setContentsMargins(6, 15, 6, 15);
    textLayout->addWidget(m_nameLabel);
    textLayout->addWidget(m_statusLabel);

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
    m_subAccount = record;
    m_subAccount.vendorUid = 0;
    LogMask::registerSecret(record.password);
    m_cookieStore->setObjectName(record.account);
    setObjectName(record.nickname);
    platformLogin();
}

void UserInfoListItem::showUserInfo(const SubAccount &record, const QPixmap &picture)
{
    m_subAccount = record;
    LogMask::registerSecret(record.password);
    m_nameLabel->setText(record.nickname);
    m_statusLabel->setText(record.type == PlatformType::Netease ? QString::number(record.uid)
                                                                : record.account);
    if (!picture.isNull()) {
        m_avatar = picture;
        m_avatarLabel->setPixmap(m_avatar);
    }
}

void UserInfoListItem::resetNetwork(bool reset)
{
    if (reset) {
        disconnect(m_manager, &QNetworkAccessManager::finished, this,
                   &UserInfoListItem::replyFinished);
        disconnect(m_checkManager, &QNetworkAccessManager::finished, this,
                   &UserInfoListItem::replyCheckFinished);
    }
    m_manager = new QNetworkAccessManager(this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &UserInfoListItem::replyFinished);
    m_checkManager = new QNetworkAccessManager(this);
    connect(m_checkManager, &QNetworkAccessManager::finished, this,
            &UserInfoListItem::replyCheckFinished);

    if (m_cookieStore)
        m_retiredStores.append(m_cookieStore);
    m_cookieStore.reset(new NetworkCookie(this));
    m_cookieStore->setObjectName(m_subAccount.account);
}

void UserInfoListItem::platformLogin()
{
    m_cookieStore->useOn(m_checkManager);
    if (m_subAccount.type == PlatformType::Netease) {
        m_cookieStore->useOn(m_manager);
        const qint64 t = RandomCache::seededNumber();
        qDebug().noquote() << PlatformLogin::neteaseLoginBodyForLog(m_subAccount.account, t);
        m_manager->post(
            PlatformLogin::neteaseLoginRequest(),
            PlatformLogin::neteaseLoginBody(m_subAccount.account, m_subAccount.password, t));
    } else if (m_subAccount.type == PlatformType::Yyg) {
        const qint64 now = PlatformLogin::nowSeconds();
        m_cookieStore->useOn(m_manager);
        qDebug().noquote() << PlatformLogin::yygLoginUrlForLog(m_subAccount.account, now);
        m_manager->get(
            PlatformLogin::yygLoginRequest(m_subAccount.account, m_subAccount.password, now));
    }
}

void UserInfoListItem::updateCookie()
{
    if (m_subAccount.type == PlatformType::Yyg)
        platformLogin();
}

void UserInfoListItem::setUpkeepInterval(int ms)
{
    m_upkeepTimer->setInterval(ms);
}

int UserInfoListItem::upkeepInterval() const
{
    return m_upkeepTimer->interval();
}

bool UserInfoListItem::isUpkeepRunning() const
{
    return m_upkeepTimer->isActive();
}

void UserInfoListItem::requestDeletion(const QString &token)
{
    LogMask::registerSecret(token);
    qDebug().noquote() << ListItemProtocol::deleteAccountBodyForLog(m_subAccount.account,
                                                                    m_subAccount.type);
    m_manager->post(
        Http::desktopRequest(ListItemProtocol::deleteAccountUrl()),
        ListItemProtocol::deleteAccountBody(m_subAccount.account, m_subAccount.type, token));
}

void UserInfoListItem::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    qDebug().noquote() << QStringLiteral("url:") + urlForLog(reply->url());
    const QString redirect =
        reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().toString();

    if (reply->error() != QNetworkReply::NoError) {
        resetNetwork(true);
        return;
    }

    const QByteArray body = reply->readAll();
    using Kind = ListItemProtocol::ReplyKind;
    switch (ListItemProtocol::route(reply->url().toString(), m_subAccount.avatarUrl)) {
    case Kind::PassportLogin:
        onPassportReply(body);
        break;
    case Kind::Profile:
        onProfileReply(body, redirect);
        break;
    case Kind::Avatar:
        onAvatarReply(body);
        break;
    case Kind::YygLogin:
        onYygLoginReply(reply, body);
        break;
    case Kind::YygLoginInfo:
        onYygLoginInfoReply(body);
        break;
    case Kind::DeleteAccount:
        qDebug().noquote() << Reply::text(body);
        emit deleteAccount(m_subAccount.account, m_subAccount.type, this);
        break;
    case Kind::Other:
        break;
    }
}

void UserInfoListItem::replyCheckFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (ChallengeFlow::handleReply(reply, m_checkManager, m_cookieStore.data(), m_challengeId,
                                   m_gotoUrl) == ChallengeFlow::Next::LoginAgain)
        platformLogin();
}

void UserInfoListItem::submitCheckCode(const QString &code)
{
    ChallengeFlow::submit(m_checkManager, code, m_challengeId);
}

void UserInfoListItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release over the item counts, not the end of a press that left it.
    if (rect().contains(event->pos()) &&
        ChallengeProtocol::opensChallenge(m_subAccount, event->button()))
        ChallengeFlow::open(this, m_checkManager, m_cookieStore.data());
    QWidget::mouseReleaseEvent(event);
}

void UserInfoListItem::onPassportReply(const QByteArray &body)
{
    const QString page = Reply::text(body);
    const PlatformLogin::PassportTitle title = PlatformLogin::readPassportTitle(page);
    qDebug().noquote() << (title.matched ? QStringLiteral(" is match")
                                         : QStringLiteral("is not match ..."))
                       << title.title;
    protectCookieValues(m_cookieStore->getCookies());
    for (const QNetworkCookie &cookie : m_cookieStore->getCookies())
        qDebug().noquote() << QString::fromUtf8(cookie.name());
    if (title.title == PlatformLogin::kPassportSuccessTitle) {
        m_manager->get(PlatformLogin::neteaseProfileRequest());
        return;
    }
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setFixedHeight(50);
    showFailure(PlatformLogin::listItemPassportHint(page), QStringLiteral("color:red; "));
}

void UserInfoListItem::onProfileReply(const QByteArray &body, const QString &redirect)
{
    qDebug().noquote() << "redirect" << redirect;
    const PlatformLogin::NeteaseProfile profile =
        PlatformLogin::readNeteaseProfile(Reply::text(body));
    m_subAccount.nickname = profile.nickname;
    m_subAccount.avatarUrl = profile.avatar;
    m_subAccount.uid = PlatformLogin::decimalOrZero(profile.userId);
    qDebug().noquote() << QStringLiteral("nickname=") + profile.nickname +
                              QStringLiteral(" image=") + profile.avatar +
                              QStringLiteral(" userid=") + profile.userId;
    if (m_subAccount.nickname.isEmpty()) {
        showFailure(QStringLiteral("登录失败，点击处理此问题"), QStringLiteral("color:red"));
        return;
    }
    m_nameLabel->setText(m_subAccount.nickname);
    m_statusLabel->setText(profile.userId);
    requestAvatar();
}

void UserInfoListItem::onAvatarReply(const QByteArray &body)
{
    m_avatar.loadFromData(body);
    m_avatarLabel->setPixmap(m_avatar);
    m_upkeepTimer->start();
    emit dataLoadComplete();
}

void UserInfoListItem::onYygLoginReply(QNetworkReply *reply, const QByteArray &body)
{
    qDebug().noquote() << "error:" << reply->errorString() << " errorid:" << int(reply->error());
    const QString state = PlatformLogin::yygLoginStateText(Reply::text(body));
    qDebug().noquote() << state;
    if (PlatformLogin::decimalOrZero(state) != 0)
        return; // a refused Yyg login is not shown
    protectCookieValues(m_cookieStore->getCookies());
    const qint64 now = PlatformLogin::nowSeconds();
    m_cookieStore->useOn(m_manager);
    const QNetworkRequest request = PlatformLogin::yygLoginInfoRequest(now);
    qDebug().noquote() << request.url().toString();
    m_manager->get(request);
}

void UserInfoListItem::onYygLoginInfoReply(const QByteArray &body)
{
    qDebug().noquote() << Reply::text(body);
    const PlatformLogin::YygLoginInfo info = PlatformLogin::readYygLoginInfo(body);
    if (!info.parsed)
        return;
    m_subAccount.avatarUrl = PlatformLogin::yygAvatarUrl(info.userPhoto);
    m_subAccount.uid = info.userId;
    m_subAccount.nickname = info.username;
    m_subAccount.userWeb = PlatformLogin::decimalOrZero(info.userWeb);
    m_nameLabel->setText(info.username);
    m_statusLabel->setText(m_subAccount.account);
    requestAvatar();
}

void UserInfoListItem::showFailure(const QString &message, const QString &styleSheet)
{
    m_nameLabel->setText(m_subAccount.account);
    m_statusLabel->setText(message);
    m_statusLabel->setStyleSheet(styleSheet);
    m_avatarLabel->setPixmap(QPixmap(kErrorPicture));
    emit dataLoadComplete();
}

void UserInfoListItem::requestAvatar()
{
    m_manager->get(QNetworkRequest(Http::toUrl(m_subAccount.avatarUrl)));
}
