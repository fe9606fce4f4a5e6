#pragma once

#include <QtGlobal>

// Substitution tables of AlgoritmaAM4; the only definition is in TabelAM4.cpp.
// Hidden: the cipher reads them directly rather than through the symbol table.
extern const quint8 kTabelAM4S1[256] Q_DECL_HIDDEN;
extern const quint8 kTabelAM4S2[256] Q_DECL_HIDDEN;
