#pragma once

#include "accounts/NetworkCookie.h"
#include "accounts/Platform.h"
#include "records/RecordSource.h"

#include <QObject>
#include <QStringList>
#include <QVector>

class QNetworkReply;
class QNetworkRequest;
class PlatformSession;

// Reads the sub-account's purchase or win records from its platform for the
// purchase and win tabs: NetEase pages of ten sent at once, Yyg windows of the
// member centre, and for Yyg wins "全部" a chain of 20-record windows that ends
// at the first window without records. Rows are the cells the tab shows.
class RecordQuery : public QObject
{
    Q_OBJECT

public:
    using Kind = RecordSource::List;

    explicit RecordQuery(Kind kind, QObject *parent = nullptr);
    ~RecordQuery() override;

    void setType(int type);
    void setUserID(int uid);
    void setCookieSource(const CookieSource &source);

    // Asks for the `count` newest records (0: every win, Yyg). Without a
    // sub-account it refuses with a notice and sends nothing. Replies to an
    // earlier query that arrive later are dropped.
    bool start(int count);

    int type() const { return m_platform ? typeOf(*m_platform) : 0; }
    int userId() const { return m_userId; }
    const QVector<QStringList> &rows() const { return m_rows; }
    PlatformSession *session() const { return m_session; }

    static const QString kNoAccount; // "此功能必须添加小号才能使用"

    // The caption of a record table's column.
    static QString header(RecordColumn column);

signals:
    void cleared();
    void rowAdded(const QStringList &cells);
    void notice(const QString &text);

public slots:
    void replyFinished(QNetworkReply *reply);

private:
    void send(const QNetworkRequest &request);
    void addRows(const QVector<QStringList> &rows);
    void requestWindow(int index);
    bool limitReached() const;

    Kind m_kind;
    PlatformSession *m_session = nullptr;
    std::optional<Platform> m_platform;
    std::unique_ptr<RecordSource> m_source;
    int m_userId = 0;
    int m_limit = 0;           // 0: no limit ("全部")
    int m_windowIndex = 0;     // the window asked last
    quint64 m_queryNumber = 0; // of the query now shown; each reply carries the one it belongs to
    QVector<QStringList> m_rows;
};
