#pragma once

// Status codes shared by the ciphers, the modes and the padding functions; 0 is success.
namespace KodeStatus {
enum : int {
    Sukses = 0,
    BelumBerkunci = 1, // block operation before any key schedule
    KunciPendek = 2, // key shorter than the cipher's key length
    BlokPendek = 3, // input shorter than one block (or a malformed column)
    SubkunciSalah = 4, // explicit subkey list of the wrong count or word width
    PaddingSalah = 5, // padding check failed
    IVPendek = 7, // IV shorter than one block
    KolomSalah = 8, // AlgoritmaZoror: a column shorter than four bytes
    Dibatalkan = 9, // cancelled
    BukanKelipatanBlok = 10, // input length not a multiple of the block length
    TidakDidukung = 11, // operation not supported by this class
};
}
