#pragma once

#include <QString>

#include "datos/TDataSet.h"

// The filter language of the dataset layer (TDataSet::SetFilter with a text):
//
//   expresion   := o
//   o           := y { OR y }
//   y           := no { AND no }
//   no          := NOT no | ( expresion ) | comparacion
//   comparacion := operando ( = | <> | != | < | <= | > | >= ) operando
//                | operando [NOT] LIKE operando
//                | operando IS [NOT] NULL
//   operando    := campo | [campo con espacios] | 'texto' | "texto" | número
//
// Key words and field names ignore case. A quote inside a text is written twice ('O''Brien').
// A literal compared with a field is converted to the field's type when the filter is set
// (a date is written as the grid shows it, 'dd/mm/yyyy' or 'dd/mm/yyyy hh:nn:ss', or as
// 'yyyy-mm-dd'); texts compare ignoring case, as the booth's MySQL does; LIKE takes % for any
// run of characters and _ for one. A comparison with a null value is false (ask with IS NULL).
//
// Errors in the text throw EKvnError of kind "EDatabaseError" (syntax, unknown field) or
// "EConvertError" (a literal that the field's type cannot hold), when the filter is compiled.
TDataSet::Filtro CompilaFiltro(const TDataSet &dataSet, const QString &expresion);
