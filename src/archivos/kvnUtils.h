#pragma once

// The environment services of the common library in one include: process formats, command-line
// switches, program and temporary folders, versions, folder walking, threads, host addresses,
// running programs and desktop launchers.
#include "archivos/Carpetas.h"
#include "archivos/EjecutaYEspera.h"
#include "archivos/RecorreArchivos.h"
#include "common/CarpetaPrograma.h"
#include "common/Parametros.h"
#include "common/Red.h"
#include "common/Versiones.h"
#include "hilos/Hilos.h"
#include "texto/FormatosProceso.h"
