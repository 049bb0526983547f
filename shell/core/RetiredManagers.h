#pragma once

class QNetworkAccessManager;

namespace Net {

// Takes over a network manager that its owner has replaced (after a transport
// error, say): the manager stops delivering to anyone, and is deleted, with its
// replies, as soon as none of its replies is still running. A manager that is
// already idle goes at the next turn of the event loop; replies still running
// after a minute (giveUpMs) are aborted, and then it goes too.
constexpr int kRetiredGiveUpMs = 60000;
void retireWhenIdle(QNetworkAccessManager *manager, int giveUpMs = kRetiredGiveUpMs);

// How many retired managers still wait for a running reply (for tests).
int retiredManagersWaiting();

} // namespace Net
