/*
 * Maps the identifiers of PabrikAlgoritma.h to new cipher and mode objects on the heap. buatMode()
 * builds the mode, whose constructor builds the cipher. If that cipher could not be made, the mode
 * is discarded, so a caller gets either null or a mode that has a cipher.
 */
#include "PabrikAlgoritma.h"

#include "AlgoritmaAM4.h"
#include "AlgoritmaNone.h"
#include "AlgoritmaZoror.h"
#include "ModeBlok.h"

AlgoritmaSimetrik* buatAlgoritma(int idAlgoritma)
{
    switch (idAlgoritma) {
    case IdAlgoritma::None:
        return new AlgoritmaNone;
    case IdAlgoritma::AM4:
        return new AlgoritmaAM4;
    case IdAlgoritma::Zoror128:
        return new AlgoritmaZoror_st_128_32;
    case IdAlgoritma::Zoror128_192:
        return new AlgoritmaZoror_st_128_192_32;
    case IdAlgoritma::Zoror128_256:
        return new AlgoritmaZoror_st_128_256_32;
    case IdAlgoritma::Zoror192:
        return new AlgoritmaZoror_st_192_32;
    case IdAlgoritma::Zoror192_256:
        return new AlgoritmaZoror_st_192_256_32;
    case IdAlgoritma::Zoror256:
        return new AlgoritmaZoror_st_256_32;
    default:
        // Unknown identifiers, negative ones included, give null.
        return nullptr;
    }
}

namespace {

ModeAlgoritmaBC* modeBaru(int idMode, int idAlgoritma, int padding)
{
    switch (idMode) {
    case IdMode::ECB:
        return new ModeECB(idAlgoritma, padding);
    case IdMode::CFB:
        return new ModeCFB(idAlgoritma, padding);
    case IdMode::OFB:
        return new ModeOFB(idAlgoritma, padding);
    case IdMode::CBC:
        return new ModeCBC(idAlgoritma, padding);
    case IdMode::PCBC:
        return new ModePCBC(idAlgoritma, padding);
    default:
        return nullptr;
    }
}

} // namespace

ModeAlgoritmaBC* buatMode(int idMode, int idAlgoritma, int padding)
{
    ModeAlgoritmaBC* mode = modeBaru(idMode, idAlgoritma, padding);
    // A known mode with an unknown cipher identifier still constructs, with algoritma null.
    // Deleting it here keeps that object from a caller whose calls would dereference the null
    // cipher.
    if (mode && !mode->algoritma) {
        delete mode;
        return nullptr;
    }
    return mode;
}
