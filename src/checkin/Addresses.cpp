/*
 * Collects the IPv4 addresses of the laptop's running interfaces and orders them so the one a
 * phone in the hall is likeliest to reach comes first. laptopAddresses takes every address of each
 * interface that is both up and running, marks whether that interface is Wi-Fi, and passes the
 * list to ranked, which drops unusable addresses and sorts the rest by rank.
 */
#include "checkin/Addresses.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>

namespace checkin
{

namespace
{

int rank(const NetAddress &a)
{
    const QHostAddress h(a.address);
    const QString name = a.interface;
    const bool virtualOne = name.startsWith(QLatin1String("docker")) || name.startsWith(QLatin1String("br-")) ||
                            name.startsWith(QLatin1String("virbr")) || name.startsWith(QLatin1String("veth")) ||
                            name.startsWith(QLatin1String("vmnet")) || name.startsWith(QLatin1String("tun")) ||
                            name.startsWith(QLatin1String("tap"));
    int r = 0;
    if (h.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16))
        r = 0;
    else if (h.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8))
        r = 1;
    else if (h.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12))
        r = 2;
    else
        r = 3;
    return (virtualOne ? 100 : 0) + (a.wireless ? 0 : 10) + r;
}

} // namespace

QList<NetAddress> ranked(QList<NetAddress> all)
{
    // IPv6 addresses are dropped along with null, loopback and link-local ones.
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const NetAddress &a) {
                                 const QHostAddress h(a.address);
                                 return h.isNull() || h.isLoopback() || h.isLinkLocal() ||
                                        h.protocol() != QAbstractSocket::IPv4Protocol;
                             }),
              all.end());
    // The sort is stable, so addresses of equal rank keep the order in which the interfaces were
    // listed.
    std::stable_sort(all.begin(), all.end(),
                     [](const NetAddress &a, const NetAddress &b) { return rank(a) < rank(b); });
    return all;
}

QList<NetAddress> laptopAddresses()
{
    QList<NetAddress> all;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || !(i.flags() & QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry &e : i.addressEntries())
            all.append({e.ip().toString(), i.name(), i.type() == QNetworkInterface::Wifi});
    }
    return ranked(all);
}

} // namespace checkin
