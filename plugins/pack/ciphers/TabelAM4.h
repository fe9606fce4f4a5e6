#pragma once

#include <QtGlobal>

// Substitution tables of AlgoritmaAM4; the only definition is in TabelAM4.cpp.
extern const quint8 kTabelAM4S1[256];
extern const quint8 kTabelAM4S2[256];
