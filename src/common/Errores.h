#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The error that travels through the system: a kind (the class name that log lines and SQL
// dumps print) and a Spanish message.
class EKvnError : public std::exception {
public:
  EKvnError(QString clase, QString mensaje)
      : clase_(std::move(clase)), mensaje_(std::move(mensaje)), utf8_(mensaje_.toUtf8()) {}

  const QString &Clase() const { return clase_; }
  const QString &Mensaje() const { return mensaje_; }
  const char *what() const noexcept override { return utf8_.constData(); }

private:
  QString clase_;
  QString mensaje_;
  QByteArray utf8_;
};

// Kind and message of any caught exception, for log lines.
QString ClaseDeError(const std::exception &e);
QString MensajeDeError(const std::exception &e);

// An error text of the form "Kind: message" (the HTTPS client's, the updates') as the user reads
// it: the message alone, without our class name ("ETiempoAgotado: el servidor no respondió"
// reads "el servidor no respondió"); any other text as it is.
QString MensajeSinClase(const QString &error);
