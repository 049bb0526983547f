#pragma once

#include "shell/core/HostRoles.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// The network manager every window and session of Miradesk uses. Servers on
// plain HTTP can be anyone on the path, so what they send is bounded here, in
// one place: a body larger than its kind allows is cut off and reported as an
// error, a reply that stops moving times out, and a URL in any scheme but http
// or https is never fetched (QNetworkAccessManager would open a file: URL, even
// a named pipe, on the calling thread).
namespace Net {

enum class BodyKind
{
    Page,    // HTML pages of the platforms
    Json,    // JSON and JSONP answers
    Picture, // avatars, picture codes, the app picture
};

constexpr qint64 kPageBodyCap = 8 * 1024 * 1024;
constexpr qint64 kJsonBodyCap = 1024 * 1024;
constexpr qint64 kPictureBodyCap = 1024 * 1024;
// No byte in either direction for this long ends a reply.
constexpr int kTransferTimeoutMs = 30000;
// More hops than this and a redirect chain is going nowhere.
constexpr int kMaxRedirectHops = 5;

qint64 bodyCap(BodyKind kind);

// The kind of body a request waits for, when it differs from its manager's.
void setBodyKind(QNetworkRequest &request, BodyKind kind);

// http or https with a host.
bool isWebUrl(const QUrl &url);

// A web URL on the host and port of one of the roles. A role's host reached on
// the other web scheme's default port counts too (http → https upgrades).
bool isOnRoles(const QUrl &url, const QList<HostRole> &roles);

class Manager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit Manager(BodyKind kind, QObject *parent = nullptr);
    explicit Manager(QObject *parent = nullptr) : Manager(BodyKind::Json, parent) {}

    BodyKind bodyKind() const { return m_kind; }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    BodyKind m_kind;
};

// Why the manager ended or refused a reply ("" when it did not): for the log.
QString refusal(const QNetworkReply *reply);

// A redirect answer, read for following: `redirects` when the reply names a
// target; `next` is the request to send when the target may be followed (a web
// URL on one of the roles, within the hop limit), and is empty otherwise.
struct Redirect
{
    bool redirects = false;
    QNetworkRequest next;
    QString refusedBecause;

    bool allowed() const { return !next.url().isEmpty(); }
};
Redirect followRedirect(const QNetworkReply *reply, const QList<HostRole> &roles);

} // namespace Net
