// MD5 as published (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace laserfold {

// State of a digest under way: four chaining words, a running count and a 64-byte buffer holding
// input not yet hashed.
struct Md5Context {
    uint32_t state[4];
    uint64_t count = 0;
    uint8_t buffer[64];
};

void Md5Init(Md5Context& c);
void Md5Update(Md5Context& c, const void* data, size_t length);
void Md5Final(Md5Context& c, uint8_t digest[16]);
// Digests one whole buffer in a single call, writing the 16-byte result to digest.
void Md5(const void* data, size_t length, uint8_t digest[16]);

} // namespace laserfold
