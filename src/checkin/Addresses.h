#pragma once
// The laptop's addresses a phone in the hall may reach, the likeliest first.
#include <QStringList>

namespace checkin
{

struct NetAddress {
    QString address;   // "192.168.1.20"
    QString interface; // "wlan0"
    bool wireless = false;
};

// Ranks addresses: private networks first (192.168/16, 10/8, 172.16/12), a wireless interface
// before a wired one, virtual bridges and containers last; loopback and link-local never.
QList<NetAddress> ranked(QList<NetAddress> all);
// The interfaces that are up now, ranked.
QList<NetAddress> laptopAddresses();

} // namespace checkin
