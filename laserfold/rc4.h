// RC4 as published, with its state kept per stream so one object can be encrypted in pieces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace laserfold {

struct Rc4State {
    uint8_t s[256] = {};
    uint8_t i = 0, j = 0;
};

void Rc4Init(Rc4State& st, const uint8_t* key, size_t keyLength);
void Rc4Crypt(Rc4State& st, uint8_t* data, size_t length);

} // namespace laserfold
