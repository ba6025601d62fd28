#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "common/KvnDBUtils.h"

// A fresh connection to the booth server of the chosen station, for one action. The account
// comes from cabina.cnf (LeeCuentaCabina); the host from the station's CabinaIP, through the
// callback the working window passes. Shows the messages of a failed attempt and returns
// nullptr then: no station chosen (`textoEstacion` empty), a station without its booth
// computer's name, a server that could not be reached. The caller owns the connection and frees it
// when its action ends.
std::unique_ptr<TKvnConexion> ConectaServer(const QString &textoEstacion, int idEstacion,
                                            const std::function<QString(int)> &obtenerCabinaIP);
