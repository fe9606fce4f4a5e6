#pragma once

#include <bzlib.h>

// Keeps the bzip2 library's working memory (about 7.6 MB per compressor, 3.7 MB per expander
// at block size 9) on the worker thread between blocks, instead of allocating and touching it
// afresh for every block.
namespace bz2memory {

// Points the stream's allocator at the calling thread's reserve.
void install(bz_stream& stream);

} // namespace bz2memory
