#include "docset/Code128.h"

#include <array>

namespace {

// Bar and space widths of each symbol, in modules, starting with a bar.
constexpr std::array<const char*, 107> kWidths = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

std::array<QByteArray, 107> BuildPatterns() {
    std::array<QByteArray, 107> patterns;
    for (size_t v = 0; v < kWidths.size(); ++v) {
        char module = '1';
        for (const char* w = kWidths[v]; *w; ++w) {
            patterns[v].append(QByteArray(*w - '0', module));
            module = module == '1' ? '0' : '1';
        }
    }
    return patterns;
}

enum class TCodeSet { None, A, B, C };

constexpr int kStart[] = {0, 103, 104, 105};
constexpr int kSwitchTo[] = {0, 101, 100, 99};
constexpr int kFnc4A = 101;
constexpr int kFnc4B = 100;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

const QByteArray& Code128Pattern(int value) {
    static const std::array<QByteArray, 107> patterns = BuildPatterns();
    return patterns.at(size_t(value));
}

std::vector<int> Code128Symbols(const QByteArray& value) {
    std::vector<int> symbols;
    TCodeSet current = TCodeSet::None;
    auto useSet = [&](TCodeSet set) {
        if (set == current)
            return;
        symbols.push_back(current == TCodeSet::None ? kStart[int(set)] : kSwitchTo[int(set)]);
        current = set;
    };

    const qsizetype length = value.size();
    qsizetype i = 0;
    while (i < length) {
        const char c = value[i];
        // 1-based position i + 1; a pair needs i + 2 < length, so the last two stay unpaired.
        if (IsDigit(c) && (i + 1) + 1 < length && IsDigit(value[i + 1])) {
            useSet(TCodeSet::C);
            symbols.push_back(10 * (c - '0') + (value[i + 1] - '0'));
            i += 2;
            continue;
        }
        int code = quint8(c);
        // Printable ASCII goes to code set B. Control characters and bytes above 127 have no
        // code in B; they take set A and the FNC4 prefix as the standard provides, so they can
        // neither index outside the table nor turn into other characters.
        const bool extended = code > 127;
        if (extended)
            code -= 128;
        const TCodeSet set = code < 32 ? TCodeSet::A : TCodeSet::B;
        useSet(set);
        if (extended)
            symbols.push_back(set == TCodeSet::A ? kFnc4A : kFnc4B);
        symbols.push_back(set == TCodeSet::A ? code + 64 : code - 32);
        ++i;
    }
    if (symbols.empty())
        return symbols;

    long sum = 0;
    for (size_t k = 0; k < symbols.size(); ++k)
        sum += long(k == 0 ? 1 : k) * symbols[k];
    symbols.push_back(int(sum % 103));
    symbols.push_back(106);
    return symbols;
}

QByteArray Code128Modules(const std::vector<int>& symbols, int dotsPerModule) {
    QByteArray modules;
    for (int symbol : symbols)
        for (char m : Code128Pattern(symbol))
            modules.append(QByteArray(dotsPerModule, m));
    return modules;
}
