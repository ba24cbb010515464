// Reading PCL escape sequences, standard library only. Laserfold's interpreter and the page
// splitter read the same commands from the same bytes with this: what starts a sequence, the
// group characters, values and parameters, combined parameters and where a sequence ends.
// What a command means, and whether it carries data, stays with each engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pclscan {

inline constexpr std::uint8_t kEsc = 27;
// Longer digit runs carry no meaning: the value text keeps this many characters; the rest of
// the run is read and dropped.
inline constexpr std::size_t kMaxValueLength = 64;

// The first group character ("&", "*", "(", ...); "+", "-" and "." begin values instead.
constexpr bool IsGroup1(int c) { return c >= '!' && c <= '/' && c != '+' && c != '-' && c != '.'; }
// The optional second: another of those or a lower-case one ("&l", "(s", "*c").
constexpr bool IsGroup2(int c) { return IsGroup1(c) || (c >= '`' && c <= '~'); }
constexpr bool IsValueChar(int c) {
    return (c >= '0' && c <= '9') || c == ' ' || c == '#' || c == '+' || c == ',' || c == '-' || c == '.';
}
// What each byte adds to a value: 0 ends it, kDroppedValueByte is read and dropped (blanks,
// "#"), "," is kept as ".". kChangedValueByte marks the bytes that do not stand as they are.
inline constexpr char kDroppedValueByte = 1;
inline constexpr std::uint8_t kChangedValueByte = 0x80;
inline constexpr auto kValueByte = [] {
    struct Table {
        std::uint8_t at[256] = {};
        constexpr std::uint8_t operator[](std::uint8_t b) const { return at[b]; }
    } t;
    for (int b = 0; b < 256; ++b)
        if (IsValueChar(b))
            t.at[b] = b == ' ' || b == '#' ? kDroppedValueByte | kChangedValueByte
                      : b == ','           ? '.' | kChangedValueByte
                                           : std::uint8_t(b);
    return t;
}();
// "@" to "^" ends a sequence; "`" to "~" is a combined parameter with more to follow.
constexpr bool IsFinalParameter(int c) { return c >= '@' && c <= '^'; }
constexpr bool IsCombinedParameter(int c) { return c >= '`' && c <= '~'; }

enum class TEscapeKind : std::uint8_t {
    TwoCharacter,  // ESC and one byte from "0" to "~" (ESC E, ESC 9, ESC =): `parameter`
    Command,       // group characters, a value and a parameter
    NotASequence,  // the byte after ESC starts nothing: the ESC is dropped, the byte stays input
    GroupMismatch, // after a combined parameter only the first group character came again; it
                   // has been taken and the sequence ends (`next` is the byte that followed)
};

// One command read from an escape sequence.
struct TEscape {
    TEscapeKind kind = TEscapeKind::Command;
    char group[2] = {0, 0};
    int groupLength = 0;
    // The value as the command means it: blanks and "#" dropped, "," read as ".", at most
    // kMaxValueLength characters.
    char value[kMaxValueLength + 1]; // NUL-terminated
    std::size_t valueLength = 0;
    // Where the value's bytes lie in the input, as they came (input offsets).
    std::uint64_t valueBegin = 0, valueEnd = 0;
    // The value's bytes are the value as it stands: no blank, "#" or "," among them.
    bool verbatim = true;
    int parameter = 0;     // the parameter byte as it came (lower case when combined)
    bool combined = false; // more commands of the same group follow
    int next = -1;         // GroupMismatch: the byte after the repeated group character, -1 at the end

    std::string_view Group() const { return {group, std::size_t(groupLength)}; }
    std::string_view Value() const { return {value, valueLength}; }
    // The parameter as a final one: combined parameters upper-cased.
    int Final() const { return combined ? parameter - 32 : parameter; }
};

// Reads the commands of one escape sequence, after its ESC, from any byte source with
// int Peek(), int Get() (-1 at the end) and Offset(). The reader holds only where it is in the
// sequence, so the input may be read by others between commands (data blocks, a nested scan
// of the same input) and the sequence goes on from wherever the input then stands.
class TEscapeReader {
public:
    // The next command of the sequence; false when the sequence has ended (or the input did,
    // inside it: a truncated sequence gives nothing).
    template <class In> bool Next(In& in, TEscape& e);

private:
    enum class Phase : std::uint8_t { Start, Values, Done };
    Phase phase_ = Phase::Start;
    char group_[2] = {0, 0};
    int groupLength_ = 0;
};

template <class In> bool TEscapeReader::Next(In& in, TEscape& e) {
    int c = 0;
    if (phase_ == Phase::Done)
        return false;
    if (phase_ == Phase::Start) {
        phase_ = Phase::Done;
        c = in.Peek();
        if (c < 0)
            return false;
        if (c >= '0' && c <= '~') {
            in.Get();
            e.kind = TEscapeKind::TwoCharacter;
            e.groupLength = 0;
            e.valueLength = 0;
            e.value[0] = 0;
            e.parameter = c;
            e.combined = false;
            return true;
        }
        if (!IsGroup1(c)) {
            e.kind = TEscapeKind::NotASequence;
            e.parameter = c;
            return true;
        }
        group_[0] = char(in.Get());
        groupLength_ = 1;
        c = in.Peek();
        if (c >= 0 && IsGroup2(c)) {
            group_[1] = char(in.Get());
            groupLength_ = 2;
        }
        phase_ = Phase::Values;
    } else if (groupLength_ == 2 && in.Peek() == std::uint8_t(group_[0])) {
        // After a combined parameter the group may be written again (ESC*c10a*c20B).
        in.Get();
        if (in.Peek() == std::uint8_t(group_[1])) {
            in.Get();
        } else {
            phase_ = Phase::Done;
            e.kind = TEscapeKind::GroupMismatch;
            e.next = in.Peek();
            return true;
        }
    }

    e.kind = TEscapeKind::Command;
    e.group[0] = group_[0];
    e.group[1] = group_[1];
    e.groupLength = groupLength_;
    e.valueBegin = in.Offset();
    if constexpr (requires { in.data + in.pos + in.size; }) {
        // Memory: one table look-up and one branch a byte, read through a local pointer (stores
        // into the value would otherwise make the compiler reload where the input stands).
        const std::uint8_t* at = in.data + in.pos;
        const std::uint8_t* const end = in.data + in.size;
        std::size_t n = 0;
        unsigned changed = 0;
        for (; at < end; ++at) {
            const std::uint8_t entry = kValueByte[*at];
            if (entry == 0)
                break;
            changed |= entry;
            const char kept = char(entry & ~kChangedValueByte);
            e.value[n] = kept;
            n += kept != kDroppedValueByte && n < kMaxValueLength;
        }
        e.valueLength = n;
        e.verbatim = (changed & kChangedValueByte) == 0;
        in.pos = std::size_t(at - in.data);
        c = at < end ? *at : -1;
    } else {
        e.valueLength = 0;
        e.verbatim = true;
        while ((c = in.Peek()) >= 0 && IsValueChar(c)) {
            in.Get();
            e.verbatim = e.verbatim && c != ' ' && c != '#' && c != ',';
            if (c == ' ' || c == '#')
                continue;
            if (c == ',')
                c = '.';
            if (e.valueLength < kMaxValueLength)
                e.value[e.valueLength++] = char(c);
        }
    }
    e.value[e.valueLength] = 0;
    e.valueEnd = in.Offset();
    if (IsFinalParameter(c) || IsCombinedParameter(c)) {
        in.Get();
        e.parameter = c;
        e.combined = IsCombinedParameter(c);
        if (!e.combined)
            phase_ = Phase::Done;
        return true;
    }
    // The end of the input, or a byte that is no parameter: the sequence ends without this
    // command, and the byte stays input.
    phase_ = Phase::Done;
    return false;
}

// A byte source over a span of memory.
struct TSpanInput {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;

    int Peek() const { return pos < size ? data[pos] : -1; }
    int Get() { return pos < size ? data[pos++] : -1; }
    std::size_t Offset() const { return pos; }
    // Takes up to n bytes (fewer at the end); answers how many.
    std::size_t Take(std::size_t n) {
        const std::size_t k = n < size - pos ? n : size - pos;
        pos += k;
        return k;
    }
};

// Where the next ESC lies at or after `from` (`size` when there is none): text up to it is plain.
inline std::size_t FindEscape(const std::uint8_t* data, std::size_t size, std::size_t from) {
    if (from >= size)
        return size;
    const void* hit = std::memchr(data + from, kEsc, size - from);
    return hit ? std::size_t(static_cast<const std::uint8_t*>(hit) - data) : size;
}

// HP-GL/2 entered by ESC%#B runs up to ESC% (back to PCL, ESC%-12345X) or ESC E; any other
// ESC is a character of a label. Answers where the HP-GL/2 bytes from `from` end.
inline std::size_t FindHpgl2End(const std::uint8_t* data, std::size_t size, std::size_t from) {
    for (std::size_t at = FindEscape(data, size, from); at < size; at = FindEscape(data, size, at + 1))
        if (at + 1 < size && (data[at + 1] == '%' || data[at + 1] == 'E'))
            return at;
    return size;
}

} // namespace pclscan
