#include "laserfold/security.h"

#include <cstdio>
#include <cstring>

#include "laserfold/md5.h"

namespace laserfold {

namespace {

const uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                              0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                              0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

void Pad(const std::string& password, uint8_t out[32]) {
    size_t n = password.size() < 32 ? password.size() : 32;
    std::memcpy(out, password.data(), n);
    std::memcpy(out + n, kPadding, 32 - n);
}

} // namespace

int32_t PermissionValue(const std::string& denied) {
    uint32_t p = 0xFFFFFFFFu & ~3u;
    for (char c : denied) {
        switch (c) {
        case 'P':
        case 'p':
            p &= ~4u;
            break;
        case 'M':
        case 'm':
            p &= ~8u;
            break;
        case 'C':
        case 'c':
            p &= ~16u;
            break;
        case 'A':
        case 'a':
            p &= ~32u;
            break;
        default:
            break;
        }
    }
    return static_cast<int32_t>(p);
}

void PrepareSecurity(LfState& S) {
    S.permissions = PermissionValue(S.opt.denied);
    bool deniesSomething = S.permissions != static_cast<int32_t>(0xFFFFFFFCu);
    if (S.opt.ownerPassword.empty() && S.opt.userPassword.empty() && !deniesSomething) {
        S.encrypt = false;
        return;
    }
    S.encrypt = true;

    char stamp[32];
    const std::tm& t = S.startTime;
    std::snprintf(stamp, sizeof stamp, "%4i%02i%02i%02i%02i%02i", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    Md5(stamp, std::strlen(stamp), S.fileId);

    uint8_t paddedUser[32], paddedOwner[32], digest[16];
    Pad(S.opt.userPassword, paddedUser);
    Pad(S.opt.ownerPassword.empty() ? S.opt.userPassword : S.opt.ownerPassword, paddedOwner);

    Md5(paddedOwner, 32, digest);
    Rc4State rc4;
    Rc4Init(rc4, digest, 5);
    std::memcpy(S.ownerEntry, paddedUser, 32);
    Rc4Crypt(rc4, S.ownerEntry, 32);

    Md5Context c;
    Md5Init(c);
    Md5Update(c, paddedUser, 32);
    Md5Update(c, S.ownerEntry, 32);
    uint32_t p = static_cast<uint32_t>(S.permissions);
    uint8_t pBytes[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
    Md5Update(c, pBytes, 4);
    Md5Update(c, S.fileId, 16);
    Md5Final(c, digest);
    std::memcpy(S.fileKey, digest, 5);

    Rc4Init(rc4, S.fileKey, 5);
    std::memcpy(S.userEntry, kPadding, 32);
    Rc4Crypt(rc4, S.userEntry, 32);
}

void ObjectKey(const LfState& S, int objectNumber, Rc4State& rc4) {
    uint8_t material[10];
    std::memcpy(material, S.fileKey, 5);
    material[5] = uint8_t(objectNumber);
    material[6] = uint8_t(objectNumber >> 8);
    material[7] = uint8_t(objectNumber >> 16);
    material[8] = 0;
    material[9] = 0;
    uint8_t digest[16];
    Md5(material, sizeof material, digest);
    Rc4Init(rc4, digest, 10);
}

} // namespace laserfold
