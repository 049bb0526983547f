#pragma once

#include "accounts/Platform.h"
#include "accounts/PlatformLogin.h"
#include "shell/core/HttpConventions.h"

#include <QByteArray>
#include <QString>
#include <QVector>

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
    // As the platform writes them, for the vendor's record of the account (the add
    // dialog registers these).
    QString avatar; // the picture as the platform names it
    QString uidText;
    QString userWebText;
};

// The step of a sign-in a reply answers, the same for every platform.
enum class SignInStep
{
    First,   // the platform's login
    Profile, // what the platform says of the account once it let it on
    Other,   // no step of a sign-in
};

// A platform's reply routing rows of its sign-in, first match first. The avatar's own
// address, known once the profile is read, is tried between the two tables.
struct SignInRoutes
{
    QVector<Http::Route<SignInStep>> beforeAvatar;
    QVector<Http::Route<SignInStep>> afterAvatar;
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
    QString hint;           // Refused (and Unreadable for the add dialog): what the user is told
    // Next, SignedIn (add dialog): the attempt no longer holds the dialog's input once the
    // step is acted on.
    bool settled = false;
};

// A platform's sign-in of a sub-account: its first request, its reply routing rows
// and how each step's reply reads. One subclass per platform (accounts/login), as the
// watch sources are; LoginDriver sends and reads, the row and the dialog show.
class LoginSource
{
public:
    // Who reads the steps: the list item keeps an account signed in, the add dialog
    // signs it in once to register it. They read some replies differently.
    enum class Reader
    {
        ListItem,
        AddDialog,
    };

    virtual ~LoginSource() = default;

    static std::unique_ptr<LoginSource> of(Platform platform);

    // Every platform's rows in descriptor order: each table of every platform, the
    // ones before the avatar first.
    static SignInRoutes allRoutes();
    // The platform and step of a reply of any platform's sign-in, first match in the
    // order of allRoutes(), or none.
    struct RoutedStep
    {
        Platform platform;
        SignInStep step;
    };
    static std::optional<RoutedStep> routeAny(const QString &replyUrl);

    virtual SignInRoutes routes() const = 0;
    // stamp gives the "t" where the platform's first request carries one (the list
    // item and the add dialog take it from different generators).
    virtual PlatformLogin::LoginStart start(const QString &account, const QString &password,
                                            qint64 (*stamp)()) const = 0;
    // Reads a step's reply. The cookies it set are in store: the source registers
    // their values as secrets where its platform's step leaves them usable.
    LoginStep read(SignInStep step, const LoginReply &reply, const QString &account,
                   const NetworkCookie *store, Reader reader = Reader::ListItem) const;

protected:
    // The platform's login, and what it says of the account once it let it on.
    virtual LoginStep readFirst(Reader reader, const LoginReply &reply,
                                const NetworkCookie *store) const = 0;
    virtual LoginStep readProfile(Reader reader, const LoginReply &reply,
                                  const QString &account) const = 0;
};
