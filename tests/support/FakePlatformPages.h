#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <tuple>

// The platform pages the trend window reads, as small as the readers allow, for the
// loopback servers of the tests: one shape for every test that watches or buys.
namespace FakePages {

// A NetEase goods detail page (the watch page). An empty `total` leaves out both count
// blocks, an empty `remaining` only the "剩余人次" block.
QByteArray neteaseDetail(const QString &period, const QString &total, const QString &remaining);
QByteArray neteaseDetail(qint64 period, int total, int remaining);

// The Yyg watch reply: one listed period.
QByteArray yygWatch(int period, int total, int sold, int codeId);

// One drawn (or drawing) period of a draw list: period, winner's name, lucky position
// (0: the draw still runs).
using Draw = std::tuple<int, QString, int>;
// Draw lists, newest first.
QByteArray neteaseDraws(const QList<Draw> &rows);
QByteArray yygDraws(const QList<Draw> &rows, int total);

} // namespace FakePages
