// JPEG decoder switches that the tests, benchmarks and fuzz targets use to
// compare the fast paths with their plain twins.
#pragma once

// Makes the decoder use its plain reference paths (bit-by-bit Huffman decode,
// reference inverse DCT) instead of the fast ones. For tests and benchmarks.
void JPEG_UseReferencePaths(bool reference);
// Makes the decoder run its fast inverse DCT and colour conversion as plain
// loops instead of vector code (the same pixels). For tests and benchmarks.
void JPEG_UsePlainLoops(bool plain);
