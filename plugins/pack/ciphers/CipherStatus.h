#pragma once

// Status codes shared by the ciphers, the modes and the padding functions; 0 is success.
namespace CipherStatus {
enum : int {
    Success = 0,
    NoKey = 1, // block operation before any key schedule
    ShortKey = 2, // key shorter than the cipher's key length
    ShortBlock = 3, // input shorter than one block (or a malformed column)
    WrongSubkeys = 4, // explicit subkey list of the wrong count or word width
    BadPadding = 5, // padding check failed
    ShortIv = 7, // IV shorter than one block
    ShortColumn = 8, // AlgoritmaZoror: a column shorter than four bytes
    Cancelled = 9, // cancelled
    NotBlockMultiple = 10, // input length not a multiple of the block length
    NotSupported = 11, // operation not supported by this class
};
}
