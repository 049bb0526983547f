#pragma once

#include "signin/VendorProtocol.h"

#include <QList>
#include <QMetaType>
#include <QString>

// What a successful vendor login hands to the main window: the session and,
// when the vendor listed them, the sub-accounts.
struct LoginHandOver
{
    QString token;
    // The name the main window shows: the vendor nickname, else the typed account.
    QString displayName;
    QString vendorNickname;
    QString qq;
    // False when the vendor answered "none": no accounts and no vendor info.
    bool withAccounts = false;
    QList<VendorProtocol::ListEntry> entries;
};
Q_DECLARE_METATYPE(LoginHandOver)
