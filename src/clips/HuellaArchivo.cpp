/*
 * Computes the SHA-256 and byte count of a file or open device through OpenSSL, a 1 MiB block at a
 * time, so memory use does not grow with the input.
 */
#include "clips/HuellaArchivo.h"

#include <QFile>

#include <memory>

#include <openssl/evp.h>

HuellaArchivo CalculaHuella(QIODevice &abierto, const std::function<bool()> &detener) {
  HuellaArchivo h;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    return h;
  QByteArray bloque(1 << 20, Qt::Uninitialized);
  qint64 total = 0;
  for (;;) {
    if (detener && detener())
      return h;
    // Reading starts at the device's current position, so bytes before it are neither hashed nor
    // counted.
    const qint64 n = abierto.read(bloque.data(), bloque.size());
    if (n < 0)
      return h;
    if (n == 0)
      break;
    if (EVP_DigestUpdate(ctx.get(), bloque.constData(), size_t(n)) != 1)
      return h;
    total += n;
  }
  unsigned char resumen[EVP_MAX_MD_SIZE];
  unsigned int largo = 0;
  if (EVP_DigestFinal_ex(ctx.get(), resumen, &largo) != 1)
    return h;
  // Set only once everything succeeded: a stop or failure leaves sha256 empty, while an empty
  // input still gets a hash, with size 0.
  h.tamano = total;
  h.sha256 = QString::fromLatin1(
      QByteArray::fromRawData(reinterpret_cast<const char *>(resumen), int(largo)).toHex());
  return h;
}

HuellaArchivo CalculaHuella(const QString &archivo) {
  QFile f(archivo);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return CalculaHuella(f);
}
