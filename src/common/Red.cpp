/*
 * Finds an IPv4 address and a hardware address that identify this computer. The IP search goes
 * from the host name to the network interfaces and then to a remembered loopback address, ending
 * in a fixed error text.
 */
#include "common/Red.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

namespace {

bool EsIPv4(const QHostAddress &a) {
  return a.protocol() == QAbstractSocket::IPv4Protocol;
}

} // namespace

QString DireccionIP() {
  try {
    // Kept aside until both searches have failed to give a better address.
    QString loopback;
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress &a : info.addresses()) {
      if (!EsIPv4(a))
        continue;
      if (!a.isLoopback())
        return a.toString();
      if (loopback.isEmpty())
        loopback = a.toString();
    }
    // Many Linux systems map the host name to 127.0.1.1; the interfaces know the real address.
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
      if (EsIPv4(a) && !a.isLoopback())
        return a.toString();
    if (!loopback.isEmpty())
      return loopback;
  } catch (...) {
  }
  return QStringLiteral("Error al obtener la IP de la PC");
}

QString DireccionMAC() {
  static const QString cero = QStringLiteral("00-00-00-00-00-00");
  for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
    const QString mac = i.hardwareAddress().toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
    // Comparing lengths keeps only six-byte addresses (17 characters), and the all-zero one,
    // typical of the loopback interface, is passed over.
    if (mac.size() == cero.size() && mac != cero)
      return mac;
  }
  return {};
}
