#pragma once

#include <QString>

// A text from a file name or a manifest as a terminal line may show it: control characters,
// line and paragraph separators and bidirectional controls are written as escapes ("\n", "\t",
// "\u202e"), and so is the backslash ("\\"), so that no name can end a line, forge the next one
// or show itself in another order.
QString TextoVisible(const QString &texto);

// Whether `c` is a Unicode bidirectional control (marks, embeddings, overrides, isolates).
bool EsControlBidireccional(QChar c);
