#include "laserfold/rc4.h"

#include <utility>

namespace laserfold {

void Rc4Init(Rc4State& st, const uint8_t* key, size_t keyLength) {
    for (int k = 0; k < 256; ++k)
        st.s[k] = uint8_t(k);
    uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        j = uint8_t(j + st.s[k] + key[k % keyLength]);
        std::swap(st.s[k], st.s[j]);
    }
    st.i = st.j = 0;
}

void Rc4Crypt(Rc4State& st, uint8_t* data, size_t length) {
    uint8_t i = st.i, j = st.j;
    for (size_t n = 0; n < length; ++n) {
        i = uint8_t(i + 1);
        j = uint8_t(j + st.s[i]);
        std::swap(st.s[i], st.s[j]);
        data[n] ^= st.s[uint8_t(st.s[i] + st.s[j])];
    }
    st.i = i;
    st.j = j;
}

} // namespace laserfold
