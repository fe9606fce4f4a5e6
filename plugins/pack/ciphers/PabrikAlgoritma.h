#pragma once

class AlgoritmaSimetrik;
class ModeAlgoritmaBC;

// Identifiers of the ciphers and modes, as callers pass them.
namespace IdAlgoritma {
enum : int {
    None = 0,
    AM4 = 1,
    Zoror128 = 2,
    Zoror128_192 = 3,
    Zoror128_256 = 4,
    Zoror192 = 5,
    Zoror192_256 = 6,
    Zoror256 = 7
};
}
namespace IdMode {
enum : int { ECB = 0, CFB = 1, OFB = 2, CBC = 3, PCBC = 4 };
}

// A new cipher object (the caller owns it), or null for an unknown identifier.
AlgoritmaSimetrik* buatAlgoritma(int idAlgoritma);
// A new mode object without parent, owning a new cipher; null when either identifier is unknown.
ModeAlgoritmaBC* buatMode(int idMode, int idAlgoritma, int padding);
