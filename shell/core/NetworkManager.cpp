/*
 * Checks a request before it leaves and bounds its reply while it arrives. Manager::createRequest
 * answers a URL that is not a web address with a RefusedReply, and ties cutOff to three signals of
 * any other reply. Both record their reason in one property of the reply, which refusal reads
 * back. Qt does not follow redirects here: an owner passes the reply to followRedirect and sends
 * the request it returns, which carries the hop count and any body kind onward as attributes.
 */
#include "shell/core/NetworkManager.h"

#include "shell/core/LogMask.h"

#include <QDebug>
#include <QNetworkReply>
#include <QTimer>

namespace Net {
namespace {

// Request attributes of our own: the body kind, and the hops a redirect chain took.
const auto kBodyKindAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 11);
const auto kRedirectHopsAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 12);
const char kRefusalProperty[] = "miraRefusal";

int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

// What the manager hands back for a URL it will not fetch: a reply that has
// already failed, and says so once its caller has connected to it.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request,
                 QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        const QString why = QStringLiteral("scheme \"%1\" refused").arg(request.url().scheme());
        setProperty(kRefusalProperty, why);
        setError(ProtocolUnknownError, why);
        open(QIODevice::ReadOnly);
        setFinished(true);
        // Signals emitted inside the constructor would reach nobody. With this as the timer's
        // context, the call is dropped if the reply is deleted first.
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(error());
            emit finished();
        });
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

void cutOff(QNetworkReply *reply, qint64 cap)
{
    // Several signals can report the same excess, and abort ends the reply, so only the first call
    // acts.
    if (!reply->isRunning() || !reply->property(kRefusalProperty).isNull())
        return;
    // Set before abort, which emits the reply's signals at once, so that slots run by it can
    // already read the reason through refusal.
    reply->setProperty(kRefusalProperty, QStringLiteral("body over %1 bytes").arg(cap));
    qDebug().noquote() << QStringLiteral("Net: body over %1 bytes, cut off: %2")
                              .arg(cap)
                              .arg(LogMask::urlForLog(reply->url()));
    reply->abort();
}

} // namespace

qint64 bodyCap(BodyKind kind)
{
    switch (kind) {
    case BodyKind::Page:
        return kPageBodyCap;
    case BodyKind::Json:
        return kJsonBodyCap;
    case BodyKind::Picture:
        return kPictureBodyCap;
    }
    // Reached only by a number outside the enum, which the cast from an int attribute in
    // createRequest would let through.
    return kJsonBodyCap;
}

void setBodyKind(QNetworkRequest &request, BodyKind kind)
{
    request.setAttribute(kBodyKindAttribute, int(kind));
}

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isOnRoles(const QUrl &url, const QList<HostRole> &roles)
{
    if (!isWebUrl(url))
        return false;
    for (HostRole role : roles) {
        const QUrl base(HostRoles::base(role));
        if (!isWebUrl(base) || base.host().compare(url.host(), Qt::CaseInsensitive) != 0)
            continue;
        if (url.port(defaultPort(url.scheme())) == base.port(defaultPort(base.scheme())))
            return true;
        // With a role on plain http, the same host over https compares 443 with 80 above and
        // fails, but passes here because neither names a port. A written port 8443 passes neither
        // test.
        if (url.port() == -1 && base.port() == -1)
            return true;
    }
    return false;
}

Manager::Manager(BodyKind kind, QObject *parent) : QNetworkAccessManager(parent), m_kind(kind)
{
    // Redirects are followed by their owners, through followRedirect, or not at all.
    setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QNetworkReply *Manager::createRequest(Operation op, const QNetworkRequest &original,
                                      QIODevice *outgoingData)
{
    if (!isWebUrl(original.url())) {
        qDebug().noquote()
            << QStringLiteral("Net: refused %1").arg(LogMask::urlForLog(original.url()));
        return new RefusedReply(op, original, this);
    }
    QNetworkRequest request(original);
    // A request's own attribute outranks the manager's policy, so it is overwritten even where the
    // caller asked for automatic redirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Zero means that no timeout was set; a caller's own value is kept.
    if (request.transferTimeout() == 0)
        request.setTransferTimeout(kTransferTimeoutMs);
    const QVariant kind = request.attribute(kBodyKindAttribute);
    const qint64 cap = bodyCap(kind.isValid() ? BodyKind(kind.toInt()) : m_kind);

    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    // A body announced too large is not waited for; one that only grows is cut where it
    // passes the cap, so no more than the cap is ever held.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A body of exactly the cap passes: for Json 1048576 bytes are let through and 1048577 are
        // cut off.
        if (length.isValid() && length.toLongLong() > cap)
            cutOff(reply, cap);
    });
    // Progress is reported only every so often; what is held is checked at every arrival.
    connect(reply, &QNetworkReply::readyRead, reply, [reply, cap] {
        // Only unread bytes count here; a reader that keeps emptying the reply is bounded by the
        // running total in downloadProgress.
        if (reply->bytesAvailable() > cap)
            cutOff(reply, cap);
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64) {
        if (received > cap)
            cutOff(reply, cap);
    });
    return reply;
}

QString refusal(const QNetworkReply *reply)
{
    return reply ? reply->property(kRefusalProperty).toString() : QString();
}

Redirect followRedirect(const QNetworkReply *reply, const QList<HostRole> &roles)
{
    Redirect redirect;
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty())
        return redirect;
    redirect.redirects = true;
    const QUrl next = reply->url().resolved(target);
    // A missing attribute reads as 0, so the first redirect counts as 1; the fifth is still
    // allowed and the sixth refused.
    const int hops = reply->request().attribute(kRedirectHopsAttribute).toInt() + 1;
    if (!isWebUrl(next))
        redirect.refusedBecause = QStringLiteral("not a web address");
    else if (!isOnRoles(next, roles))
        redirect.refusedBecause = QStringLiteral("foreign host");
    else if (hops > kMaxRedirectHops)
        redirect.refusedBecause = QStringLiteral("more than %1 hops").arg(kMaxRedirectHops);
    if (!redirect.refusedBecause.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Net: redirect refused (%1): %2")
                                  .arg(redirect.refusedBecause, LogMask::urlForLog(next));
        return redirect;
    }
    // This starts from a bare request: headers of the previous one are not copied, so the caller
    // adds those it needs.
    redirect.next = QNetworkRequest(next);
    redirect.next.setAttribute(kRedirectHopsAttribute, hops);
    const QVariant kind = reply->request().attribute(kBodyKindAttribute);
    if (kind.isValid())
        redirect.next.setAttribute(kBodyKindAttribute, kind);
    return redirect;
}

} // namespace Net
