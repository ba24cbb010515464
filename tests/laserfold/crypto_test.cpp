/*
 * Checks the MD5 and RC4 routines against published test vectors, and checks that splitting the
 * input across several calls gives the same result. Hex turns raw output into lowercase hex so it
 * can be compared with the expected strings. MD5 is run both in one call and through Init, Update
 * and Final. Each RC4 state is keyed with Rc4Init before Rc4Crypt and keeps its key-stream
 * position from one call to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "laserfold/md5.h"
#include "laserfold/rc4.h"

using namespace laserfold;

namespace {

std::string Hex(const uint8_t* d, size_t n) {
    static const char* k = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // High nibble first, then low: byte 0xd4 becomes "d4".
        s += k[d[i] >> 4];
        s += k[d[i] & 15];
    }
    return s;
}

} // namespace

TEST(Md5, Rfc1321TestSuite) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto& [in, want] : cases) {
        uint8_t d[16];
        Md5(in, std::strlen(in), d);
        EXPECT_EQ(Hex(d, 16), want) << in;
    }
}

TEST(Md5, PiecewiseUpdateEqualsWhole) {
    std::string text(1000, 'x');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 7);
    uint8_t whole[16], parts[16];
    Md5(text.data(), text.size(), whole);
    Md5Context c;
    Md5Init(c);
    // Piece sizes run 1, 4, 13, 40, 24, 73, 26 and so on, always from 1 to 97 bytes, so pieces
    // straddle the 64-byte block boundaries. The last piece is cut short by the min.
    for (size_t at = 0, step = 1; at < text.size(); at += step, step = step * 3 % 97 + 1)
        Md5Update(c, text.data() + at, std::min(step, text.size() - at));
    Md5Final(c, parts);
    EXPECT_EQ(Hex(whole, 16), Hex(parts, 16));
}

TEST(Rc4, PublishedVectors) {
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (auto& c : cases) {
        Rc4State st;
        Rc4Init(st, reinterpret_cast<const uint8_t*>(c.key), std::strlen(c.key));
        std::string data = c.plain;
        // In two pieces: the state carries over between calls.
        Rc4Crypt(st, reinterpret_cast<uint8_t*>(data.data()), 3);
        Rc4Crypt(st, reinterpret_cast<uint8_t*>(data.data()) + 3, data.size() - 3);
        EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(data.data()), data.size()), c.cipher) << c.key;
    }
}

TEST(Rc4, Rfc6229FortyBitKeyStream) {
    // RFC 6229, key 0x0102030405, key stream at offset 0.
    const uint8_t key[5] = {1, 2, 3, 4, 5};
    Rc4State st;
    Rc4Init(st, key, 5);
    uint8_t zeros[16] = {};
    // RC4 XORs its key stream into the data, so encrypting zeros leaves the bare key stream to
    // compare.
    Rc4Crypt(st, zeros, 16);
    EXPECT_EQ(Hex(zeros, 16), "b2396305f03dc027ccc3524a0a1118a8");
}
