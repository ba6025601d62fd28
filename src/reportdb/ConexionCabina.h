#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "hilos/Dialogos.h"
#include "sql/KvnDBUtils.h"

// A message for the user that the code gives back instead of showing it: the window or the
// command line shows it, as an error box or an information box.
struct AvisoUsuario {
  IconoDialogo icono = IconoDialogo::Error;
  QString texto;
  friend bool operator==(const AvisoUsuario &, const AvisoUsuario &) = default;
};

// A fresh connection to the booth server of the chosen station, for one action. The account
// comes from cabina.cnf (LeeCuentaCabina); the host from the station's CabinaIP, through the
// callback the working window passes. Returns nullptr when the attempt failed, with what to tell
// the user in `aviso` (shown by the caller; nothing is shown here): no station chosen
// (`textoEstacion` empty) and a station without its booth computer's name are information, an
// unreadable account file, a booth that takes the connection and does not answer
// (MensajeCabinaSinRespuesta, no further attempts) errors, a server that could not be reached an
// error with its cause (CausaSinConexion). The caller owns the connection and frees it when its
// action ends.
std::unique_ptr<TKvnConexion> ConectaServer(const QString &textoEstacion, int idEstacion,
                                            const std::function<QString(int)> &obtenerCabinaIP,
                                            AvisoUsuario *aviso = nullptr);

// How long a booth's server may take to greet a new connection (seconds; default 5).
void AsignaEsperaCabina(int segundos);
int EsperaCabina();

// What a booth's server does with a new connection within `segundos`: greets it, takes it and
// says nothing (a frozen server, a stalled network), or refuses it (nothing listens).
enum class RespuestaCabina { Responde, NoResponde, Rechaza };
RespuestaCabina SondeaCabina(const QString &host, int puerto, int segundos);

// Why the booth's server could not be reached, in Spanish with what to do, from the last
// attempt's failure (the library's English text stays in the log): a refused account, a host
// not found, a connection refused on the port...
QString CausaSinConexion(const QString &host, int puerto, const QString &usuario,
                         const FallaConexion &falla);

// "La cabina 10.0.0.5 no respondió en 30 segundos."
QString MensajeCabinaSinRespuesta(const QString &host, int segundos);
