#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "support/ServidorHttps.h"

// What the update tests share: archives made to order, files that carry a version, and the
// ini keys that point the program at the test server.

struct EntradaArchivo {
  enum class Tipo { Archivo, Carpeta, Enlace };
  QString nombre;
  QByteArray datos;
  Tipo tipo = Tipo::Archivo;
  QString destinoEnlace;
  int permisos = 0644;
};

// A 7z archive written with libarchive, entries exactly as given (bad paths included).
void Escribe7zLibarchive(const QString &archivo, const QList<EntradaArchivo> &entradas);
// A 7z archive made by the 7z program from the files under `carpeta` (paths relative to it).
bool Escribe7zPrograma(const QString &archivo, const QString &carpeta, const QStringList &rutas);

// A file whose content carries the version marker our binaries carry.
QByteArray ContenidoConVersion(const QString &version, const QByteArray &resto = "binario");
void EscribeArchivo(const QString &ruta, const QByteArray &contenido);
QByteArray LeeArchivo(const QString &ruta);
// Every file and folder under `carpeta`, relative, sorted.
QStringList Contenido(const QString &carpeta);

// [ACTUALIZACIONES] URLBase and CA of the current program folder's ini file.
void ApuntaAServidor(const QString &urlBase, const QString &ca);
// Any other key of [ACTUALIZACIONES] in that ini file.
void AsignaClaveActualizaciones(const QString &clave, const QString &valor);

// One record of the web service's answer.
QJsonObject Registro(const QString &archivo, const QString &version, const QString &ubicacion,
                     const QString &destino, const QString &fecha = QStringLiteral("2024-05-31"),
                     const QString &notas = {});
QByteArray Respuesta(const QList<QJsonObject> &registros);
