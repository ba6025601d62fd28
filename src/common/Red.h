#pragma once

#include <QString>

// The computer's IPv4 address in dotted form: the first one of its host name (a loopback address
// only when the computer has no other), or "Error al obtener la IP de la PC". Never throws.
QString DireccionIP();

// The first non-zero hardware address of the computer's network interfaces as six upper-case
// hexadecimal bytes joined by "-" (AA-BB-CC-DD-EE-FF); empty when there is none.
QString DireccionMAC();
