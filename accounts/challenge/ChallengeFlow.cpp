/*
 * Runs the picture-code challenge as a chain of replies: the id reply stores the challenge id and
 * requests its picture, the picture reply fills the dialog, and the check reply ends the
 * challenge, fetches a follow-up URL or starts over with a new id. Nothing blocks in between; the
 * two strings passed by reference carry the state from one reply to the next, so the caller must
 * keep them. The dialog pointer is shared by the whole program.
 */
#include "accounts/challenge/ChallengeFlow.h"

#include "accounts/NetworkCookie.h"
#include "accounts/challenge/ChallengeProtocol.h"
#include "accounts/challenge/InputCheckCode.h"
#include "shell/core/NetworkManager.h"
#include "shell/core/ReplyDecoding.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace ChallengeFlow {

namespace {

// The dialog lives as a child of its item, so it may go with it.
QPointer<InputCheckCode> &current()
{
    // Turns null by itself when the dialog is destroyed, which is why each use tests it first.
    static QPointer<InputCheckCode> dialog;
    return dialog;
}

void closeCurrent()
{
    if (InputCheckCode *dialog = current())
        dialog->close();
}

void onCheckAnswer(const QByteArray &body, QNetworkAccessManager *manager, NetworkCookie *store,
                   QString &gotoUrl)
{
    const ChallengeProtocol::CheckAnswer answer =
        ChallengeProtocol::readCheckAnswer(Reply::text(body));
    // Stored in the caller's string before the switch, since route() compares the URLs of later
    // replies with it.
    gotoUrl = answer.gotoUrl;
    qDebug().noquote() << QStringLiteral("ret=") + answer.returnText;
    switch (answer.code) {
    case 200:
        if (gotoUrl == ChallengeProtocol::kNoFollowUp) {
            closeCurrent();
        } else {
            // The dialog stays open here; the reply to this request is routed as FollowUp, which
            // closes it and asks for the login.
            manager->get(ChallengeProtocol::textRequest(gotoUrl));
            qDebug().noquote() << QStringLiteral("goto:") + gotoUrl;
        }
        break;
    case 401:
        if (InputCheckCode *dialog = current())
            dialog->showError(QStringLiteral("请输入验证码"));
        // The new id replaces the stored one and its reply fetches a new picture, so the next code
        // is checked against what the user then sees.
        requestId(manager, store);
        break;
    case 461:
        if (InputCheckCode *dialog = current())
            dialog->showError(QStringLiteral("验证码有误"));
        requestId(manager, store);
        break;
    default:
        break;
    }
}

} // namespace

InputCheckCode *currentDialog()
{
    return current();
}

void open(QWidget *item, QNetworkAccessManager *manager, NetworkCookie *store)
{
    auto *dialog = new InputCheckCode(item);
    // Replaces the previous dialog as the target of replies, before the request whose picture this
    // one will show.
    current() = dialog;
    dialog->setModal(true);
    dialog->show();
    requestId(manager, store);
}

void requestId(QNetworkAccessManager *manager, NetworkCookie *store)
{
    store->useOn(manager);
    manager->get(ChallengeProtocol::textRequest(ChallengeProtocol::idUrl()));
}

void submit(QNetworkAccessManager *manager, const QString &code, const QString &challengeId)
{
    if (!ChallengeProtocol::acceptsCode(code))
        return;
    manager->get(ChallengeProtocol::checkCodeRequest(code, challengeId));
}

Next handleReply(QNetworkReply *reply, QNetworkAccessManager *manager, NetworkCookie *store,
                 QString &challengeId, QString &gotoUrl)
{
    // Errors are not inspected: a failed request brings an empty body down its usual path.
    const QByteArray body = reply->readAll();
    using Kind = ChallengeProtocol::ReplyKind;
    switch (ChallengeProtocol::route(reply->url().toString(), gotoUrl)) {
    case Kind::Id: {
        // Kept for submit() as well: the check must name the same id as the picture.
        challengeId = Reply::text(body);
        QNetworkRequest request =
            ChallengeProtocol::textRequest(ChallengeProtocol::imageUrl(challengeId));
        Net::setBodyKind(request, Net::BodyKind::Picture);
        manager->get(request);
        break;
    }
    case Kind::Image:
        if (InputCheckCode *dialog = current())
            dialog->setImage(body);
        break;
    case Kind::Check:
        onCheckAnswer(body, manager, store, gotoUrl);
        break;
    case Kind::FollowUp:
        closeCurrent();
        return Next::LoginAgain;
    case Kind::Other:
        break;
    }
    return Next::Nothing;
}

} // namespace ChallengeFlow
