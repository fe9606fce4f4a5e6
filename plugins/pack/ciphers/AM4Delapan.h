#pragma once

#include <QtGlobal>

#include <array>

// The package cipher on eight blocks at once, one block per 32-bit lane of the processor's
// 256-bit vector registers (AVX2). One block is a long chain of scalar steps, and the scalar
// form on several blocks side by side is limited by how many instructions the processor can
// issue, not by the chains; the vector form does the same arithmetic for eight blocks with
// about one instruction where the scalar form needs eight. It serves where blocks are
// independent: decryption in CBC, and any mode's many-block calls.
namespace am4delapan {

// Consecutive 16-byte blocks through the cipher under the schedule `k` (twenty 32-bit subkeys,
// forwards to encrypt, reversed to decrypt), as many whole groups of eight as `jumlah` holds:
// exactly the bytes of one-block calls. Returns how many blocks it did, 0 on a processor
// without the vector instructions; the rest are the caller's. All input of a group is read
// before its output is written, so the two may be the same memory.
int prosesBanyak(const std::array<quint32, 20>& k, const uchar* masukan, uchar* keluaran, int jumlah);

} // namespace am4delapan
