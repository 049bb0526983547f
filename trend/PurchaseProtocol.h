#pragma once

#include <QByteArray>
#include <QNetworkRequest>

// What every purchase chain sends. Each platform's requests and readers sit beside its
// chain (trend/purchase/).
namespace PurchaseProtocol {

// One request of a chain: a GET, or a POST with its form body.
struct Outgoing
{
    QNetworkRequest request;
    QByteArray body;
    bool post = false;
};

} // namespace PurchaseProtocol
