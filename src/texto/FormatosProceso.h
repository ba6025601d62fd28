#pragma once

// Fixes the process-wide number and date conventions at start, before any window exists:
// Spanish (Mexico) as Qt's default locale, whose decimal separator is "." and thousands
// separator ",", and the C library's numeric conventions set to "C", so that a decimal number is
// written with "." whatever the user's regional settings.
void EstableceFormatosProceso();
