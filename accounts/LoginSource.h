#pragma once

#include "accounts/ListItemProtocol.h"
#include "accounts/Platform.h"
#include "accounts/PlatformLogin.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class NetworkCookie;

// A reply of a sign-in step as it came, before anyone read it.
struct LoginReply
{
    QByteArray body;
    QString redirect;    // the redirect target it names, if any
    QString errorString; // its own error text
    int error = 0;
};

// What a platform's page or interface says of the account.
struct LoginProfile
{
    QString nickname;
    QString avatarUrl;
    int uid = 0;
    std::optional<int> userWeb; // only where the platform sends one
};

// What one step of a sign-in says, the same for every platform.
struct LoginStep
{
    enum class Kind
    {
        Next,       // the platform let the account on: send `next`
        SignedIn,   // the profile is read: show it and fetch the avatar
        Refused,    // the platform refused the account; asking again would not help
        Silent,     // refused, and the row shows nothing of it
        Unreadable, // the reply came whole but says nothing usable: ask again, as after a cut
        Ignored,    // not a step of this platform's sign-in
    };
    Kind kind = Kind::Ignored;
    PlatformLogin::LoginStart next; // Next: the request, and what the log shows of it
    bool nextOnStore = false;       // Next: the store is installed on the manager again first
    // Taken into the record whatever the kind: a page that holds the account back still
    // names it.
    std::optional<LoginProfile> profile;
    QString detail;         // SignedIn: the text under the nickname
    bool challenge = false; // Refused: a picture code holds the account (else the credentials)
    QString hint;           // Refused: what the row tells the user
};

// A platform's sign-in of a sub-account: its first request and how each step's reply
// reads. One subclass per platform (in LoginSource.cpp), as the watch sources are;
// the row sends, routes and retries, the source reads.
class LoginSource
{
public:
    virtual ~LoginSource() = default;

    static std::unique_ptr<LoginSource> of(Platform platform);

    // stamp gives the "t" where the platform's first request carries one (the list
    // item and the add dialog take it from different generators).
    virtual PlatformLogin::LoginStart start(const QString &account, const QString &password,
                                            qint64 (*stamp)()) const = 0;
    // Reads a step's reply. The cookies it set are in store: the source registers
    // their values as secrets where its platform's step leaves them usable.
    virtual LoginStep read(ListItemProtocol::ReplyKind kind, const LoginReply &reply,
                           const QString &account, const NetworkCookie *store) const = 0;
};
