#include "MemoryPolicy.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace MemoryPolicy {

void returnLargeBlocksAtOnce()
{
#ifdef __GLIBC__
    // A fixed threshold also turns off the library's own raising of it.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

} // namespace MemoryPolicy
