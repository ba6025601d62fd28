#pragma once

// The environment services of the common library in one include: process formats, command-line
// switches, program and temporary folders, versions, folder walking, threads, host addresses,
// running programs, desktop launchers and 7z archives.
#include "common/Archivos7Zip.h"
#include "common/CarpetaPrograma.h"
#include "common/Carpetas.h"
#include "common/EjecutaYEspera.h"
#include "common/FormatosProceso.h"
#include "common/Hilos.h"
#include "common/Parametros.h"
#include "common/RecorreArchivos.h"
#include "common/Red.h"
#include "common/Versiones.h"
