/*
 * Guards debug access with a password kept in the INI file as a salted PBKDF2 hash. Saving derives
 * the hash with a fresh random salt and stores hash, salt and iteration count together; checking
 * reads all three back and derives again from the attempt. Nothing is cached here, so each check
 * reads the settings anew.
 */
#include "diagnostics/ClaveDebug.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>

#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "hilos/Dialogos.h"
#include "registro/kvnDebugUtils.h"

namespace {

const QString kHash = QStringLiteral("DEBUG/Hash");
const QString kSal = QStringLiteral("DEBUG/Sal");
const QString kIteraciones = QStringLiteral("DEBUG/Iteraciones");
constexpr int kBytesHash = 32;
constexpr int kBytesSal = 16;

// Only the salt and count are stored beside the hash, so changing the algorithm, the UTF-8
// encoding or the output length makes existing passwords stop matching.
QByteArray Deriva(const QString &clave, const QByteArray &sal, int iteraciones) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, clave.toUtf8(), sal,
                                            iteraciones, kBytesHash);
}

// Compares without stopping at the first difference, so the time taken says nothing about
// how much of the answer was right.
bool IgualesTiempoConstante(const QByteArray &a, const QByteArray &b) {
  if (a.size() != b.size())
    return false;
  unsigned char diferencia = 0;
  // OR never clears a bit: 0x41 against 0x43 leaves 0x02, and the result stays nonzero whatever
  // follows.
  for (qsizetype i = 0; i < a.size(); ++i)
    diferencia |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diferencia == 0;
}

struct ClaveGuardada {
  QByteArray hash;
  QByteArray sal;
  int iteraciones = 0;
  // Absent settings read as empty arrays and 0, so they fail here; a full hash is 64 hex digits,
  // 32 bytes.
  bool valida() const { return hash.size() == kBytesHash && !sal.isEmpty() && iteraciones > 0; }
};

ClaveGuardada LeeClave() {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  ClaveGuardada c;
  c.hash = QByteArray::fromHex(ini.value(kHash).toString().toLatin1());
  c.sal = QByteArray::fromHex(ini.value(kSal).toString().toLatin1());
  c.iteraciones = ini.value(kIteraciones).toInt();
  return c;
}

} // namespace

bool HayClaveDebug() {
  return LeeClave().valida();
}

void GuardaClaveDebug(const QString &clave, int iteraciones) {
  if (clave.isEmpty())
    throw EKvnError(QStringLiteral("EArgumentError"),
                    QStringLiteral("La contraseña de depuración no puede estar vacía."));
  QByteArray sal(kBytesSal, Qt::Uninitialized);
  // Fills whole 32-bit words, 16 / 4 = 4 of them; a salt size not divisible by 4 would leave
  // uninitialised bytes at the end.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(sal.data()),
                                        kBytesSal / int(sizeof(quint32)));
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  ini.setValue(kHash, QString::fromLatin1(Deriva(clave, sal, iteraciones).toHex()));
  ini.setValue(kSal, QString::fromLatin1(sal.toHex()));
  ini.setValue(kIteraciones, iteraciones);
  // Forces the write now, so that status() can report its failure.
  ini.sync();
  if (ini.status() != QSettings::NoError)
    throw EKvnError(
        QStringLiteral("EInOutError"),
        QStringLiteral("No se pudo escribir la contraseña de depuración en %1").arg(ArchivoIni()));
}

bool ClaveDebugCorrecta(const QString &intento) {
  const ClaveGuardada c = LeeClave();
  if (!c.valida())
    return false;
  return IgualesTiempoConstante(Deriva(intento, c.sal, c.iteraciones), c.hash);
}

bool AutorizaDebug() {
  if (ModoDebug())
    return true;
  if (!HayClaveDebug()) {
    EscribeLog(QStringLiteral("ClaveDebug.AutorizaDebug: no hay contraseña de debug guardada; "
                              "la ventana de debug no se abre."));
    return false;
  }
  const auto respuesta = Dialogos().PideContrasena(QStringLiteral("Contraseña de depuración"),
                                                   QStringLiteral("Escriba el código:"));
  // No answer refuses without a log entry, unlike a wrong password.
  if (!respuesta)
    return false;
  if (ClaveDebugCorrecta(*respuesta))
    return true;
  EscribeLog(QStringLiteral("ClaveDebug.AutorizaDebug: contraseña de debug incorrecta."));
  return false;
}
