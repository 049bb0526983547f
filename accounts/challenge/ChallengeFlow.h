#pragma once

#include <QString>

class InputCheckCode;
class NetworkCookie;
class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

// The verification-code challenge of a list item, run on the item's challenge
// manager with the item's cookie store. The item keeps the challenge id and
// the follow-up URL; the dialog the replies act on is one for the program.
namespace ChallengeFlow {

// The dialog opened last, by whichever item; null before any or once its item went.
InputCheckCode *currentDialog();

// Opens a new dialog over the item, makes it the current one and asks the
// passport for a challenge id.
void open(QWidget *item, QNetworkAccessManager *manager, NetworkCookie *store);

// Asks for a new challenge id (and so a new picture).
void requestId(QNetworkAccessManager *manager, NetworkCookie *store);

// Sends the typed code for the current picture; short codes are dropped.
void submit(QNetworkAccessManager *manager, const QString &code, const QString &challengeId);

// What the item has to do after a challenge reply.
enum class Next
{
    Nothing,
    LoginAgain, // the follow-up URL answered: log the account in again
};

// Handles one reply of the challenge manager (the caller releases it).
Next handleReply(QNetworkReply *reply, QNetworkAccessManager *manager, NetworkCookie *store,
                 QString &challengeId, QString &gotoUrl);

} // namespace ChallengeFlow
