#pragma once

#include <QtGlobal>

// Substitution table T of AlgoritmaZoror; the only definition is in TabelZoror.cpp.
extern const quint8 kTabelZororT[256] Q_DECL_HIDDEN;
