// fedatos-cli clave-debug: sets the password that opens the debug window, as a salted hash in
// the ini file. The password is read from standard input, never from the command line (where
// other users and the shell history could see it); on a terminal it is not echoed and is asked
// twice.
#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "diagnostics/ClaveDebug.h"
#include "registro/kvnDebugUtils.h"

#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// One line of standard input; without echo when it is a terminal. Empty optional at its end.
std::optional<QString> LeeLineaOculta(const char *invitacion) {
  const bool terminal = isatty(STDIN_FILENO) != 0;
  termios anterior{};
  if (terminal) {
    std::fputs(invitacion, stderr);
    std::fflush(stderr);
    tcgetattr(STDIN_FILENO, &anterior);
    termios sinEco = anterior;
    sinEco.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &sinEco);
  }
  std::string linea;
  const bool leida = bool(std::getline(std::cin, linea));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &anterior);
    std::fputs("\n", stderr);
  }
  if (!leida && linea.empty())
    return std::nullopt;
  if (!linea.empty() && linea.back() == '\r')
    linea.pop_back();
  return QString::fromStdString(linea);
}

const char *const descripcion =
    "Guarda la contraseña que abre la ventana de depuración (se lee de la entrada estándar).";

int ClaveDebug(const QStringList &argumentos) {
  QTextStream err(stderr);
  OpcionesOrden opciones(QStringLiteral("clave-debug"),
                         QString::fromUtf8(descripcion) +
                             QStringLiteral("\nLa contraseña nunca va en la línea de órdenes: "
                                            "en una terminal se pide dos veces sin mostrarla."));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  const auto clave = LeeLineaOculta("Nueva contraseña de depuración: ");
  if (!clave || clave->isEmpty()) {
    err << "No se recibió la contraseña; no se cambió nada.\n";
    return 1;
  }
  if (isatty(STDIN_FILENO) != 0) {
    const auto repetida = LeeLineaOculta("Repita la contraseña: ");
    if (!repetida || *repetida != *clave) {
      err << "Las contraseñas no coinciden; no se cambió nada.\n";
      return 1;
    }
  }
  try {
    GuardaClaveDebug(*clave);
  } catch (const std::exception &e) {
    err << MensajeDeError(e) << '\n';
    return 1;
  }
  EscribeLog(QStringLiteral("fedatos-cli clave-debug: contraseña de debug cambiada."));
  err << "Contraseña de depuración guardada en " << ArchivoIni() << '\n';
  return 0;
}

RegistraOrden registro("clave-debug", descripcion, ClaveDebug);

} // namespace
