#include <gtest/gtest.h>

#include "codec/PclScanner.h"

#include <string>

namespace {

using namespace std::string_literals;

// Reads a whole buffer the way both engines do and writes what it meets as one line:
// T[text] up to an ESC, 2:c for a two-character command, C group|value|raw|parameter for a
// command (a "+" after the parameter when it is combined), X for an ESC that starts nothing,
// M(c) for a repeated group broken off before c.
std::string Events(const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    pclscan::TSpanInput in{data, bytes.size(), 0};
    std::string out;
    while (in.pos < in.size) {
        if (data[in.pos] != pclscan::kEsc) {
            const std::size_t end = pclscan::FindEscape(data, in.size, in.pos);
            out += "T[" + bytes.substr(in.pos, end - in.pos) + "] ";
            in.pos = end;
            continue;
        }
        in.Get();
        pclscan::TEscapeReader reader;
        pclscan::TEscape e;
        while (reader.Next(in, e)) {
            switch (e.kind) {
            case pclscan::TEscapeKind::TwoCharacter:
                out += "2:"s + char(e.parameter) + " ";
                break;
            case pclscan::TEscapeKind::NotASequence:
                out += "X ";
                break;
            case pclscan::TEscapeKind::GroupMismatch:
                out += "M("s + char(e.next) + ") ";
                break;
            case pclscan::TEscapeKind::Command:
                out += "C " + std::string(e.Group()) + "|" + std::string(e.Value()) + "|" +
                       bytes.substr(e.valueBegin, e.valueEnd - e.valueBegin) + "|" + char(e.parameter) +
                       (e.combined ? "+ " : " ");
                // A block of data follows W: here its length is the value (the engines each
                // have their own rule for which commands carry data and how a count reads).
                if (e.Final() == 'W')
                    in.Take(std::stoul("0" + std::string(e.Value())));
                break;
            }
        }
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

TEST(PclScanner, ReadsSequencesAsBothEnginesDo) {
    const std::string esc = "\x1b";
    struct Case {
        std::string input;
        std::string events;
    };
    const Case cases[] = {
        // Combined parameters: each lower-case letter ends one command of the same group.
        {esc + "&l1o2A", "C &l|1|1|o+ C &l|2|2|A"},
        {esc + "(s0p12h10v0s0b4099T",
         "C (s|0|0|p+ C (s|12|12|h+ C (s|10|10|v+ C (s|0|0|s+ C (s|0|0|b+ C (s|4099|4099|T"},
        // One group character: the symbol set's value follows it; "%" takes the sign as value.
        {esc + "(10U" + esc + "%-12345X", "C (|10|10|U C %|-12345|-12345|X"},
        // Blanks and "#" are dropped from the value, "," reads as "."; the raw bytes stay.
        {esc + "&a1,5R", "C &a|1.5|1,5|R"},
        {esc + "&l 2 # A", "C &l|2| 2 # |A"},
        {esc + "*p+25.5x-3Y", "C *p|+25.5|+25.5|x+ C *p|-3|-3|Y"},
        // The group may be written again after a combined parameter; half of it ends the
        // sequence, its first character taken, and what follows is text.
        {esc + "*c10a*c20B", "C *c|10|10|a+ C *c|20|20|B"},
        {esc + "*c10a*p5X", "C *c|10|10|a+ M(p) T[p5X]"},
        // Two-character commands end at their second byte, letter or not.
        {esc + "9" + esc + "=" + esc + "E" + esc + "Yz", "2:9 2:= 2:E 2:Y T[z]"},
        // An ESC before a byte that starts nothing is dropped; the byte is text again.
        {esc + "\nab" + esc + "+1A", "X T[\nab] X T[+1A]"},
        // A byte that is no value and no parameter ends the sequence without a command.
        {esc + "&l1\x01"
               "A",
         "T[\x01"
         "A]"},
        {esc + "&l1o" + esc + "E", "C &l|1|1|o+ 2:E"},
        // Truncated sequences give nothing.
        {"a" + esc + "&l12", "T[a]"},
        {"a" + esc + "&", "T[a]"},
        {"a" + esc, "T[a]"},
        // "`" is the combined form of "@".
        {esc + "&d`3D", "C &d|||`+ C &d|3|3|D"},
        // Data after W is not scanned: 3 bytes "\x1b" "AB" are taken, then text.
        {esc + "*b3W\x1b"
               "ABtext",
         "C *b|3|3|W T[text]"},
        {esc + "*b2m3w\x1b"
               "AB4W"
               "wxyzq",
         "C *b|2|2|m+ C *b|3|3|w+ C *b|4|4|W T[q]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Events(c.input), c.events);
    }
}

TEST(PclScanner, LongValuesKeepSixtyFourCharactersAndAreReadWhole) {
    const std::string digits(70, '7');
    const std::string input = "\x1b*p" + digits + "Yz";
    const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
    pclscan::TSpanInput in{data, input.size(), 1};
    pclscan::TEscapeReader reader;
    pclscan::TEscape e;
    ASSERT_TRUE(reader.Next(in, e));
    EXPECT_EQ(e.Value(), std::string(64, '7'));
    EXPECT_EQ(e.valueEnd - e.valueBegin, 70u); // 3 + 70 = 73: the value ends where Y is
    EXPECT_EQ(e.valueBegin, 3u);
    EXPECT_EQ(e.parameter, 'Y');
    EXPECT_FALSE(reader.Next(in, e));
    EXPECT_EQ(in.pos, input.size() - 1); // only "z" left
}

// A source without a span: read through Peek and Get only.
struct TByteSource {
    const std::string& bytes;
    std::size_t pos = 0;
    int Peek() const { return pos < bytes.size() ? std::uint8_t(bytes[pos]) : -1; }
    int Get() { return pos < bytes.size() ? std::uint8_t(bytes[pos++]) : -1; }
    std::size_t Offset() const { return pos; }
};

// Whether the value's bytes are the value as it stands, from memory and from a byte source
// alike: a blank, "#" or "," anywhere in it (even past 64 characters) makes it not so.
TEST(PclScanner, TellsWhetherTheValueStandsAsItCame) {
    struct Case {
        std::string input;
        bool verbatim;
    };
    const Case cases[] = {
        {"\x1b&l2A", true},
        {"\x1b&l-1.5A", true},
        {"\x1b&lA", true},
        {"\x1b&l 2A", false},
        {"\x1b&l2#A", false},
        {"\x1b&l1,5A", false},
        {"\x1b*p" + std::string(70, '7') + ",Y", false},
        {"\x1b*p" + std::string(70, '7') + "Y", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(1));
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.input.data());
        pclscan::TSpanInput memory{data, c.input.size(), 1};
        TByteSource source{c.input, 1};
        pclscan::TEscapeReader fromMemory, fromSource;
        pclscan::TEscape a, b;
        ASSERT_TRUE(fromMemory.Next(memory, a));
        ASSERT_TRUE(fromSource.Next(source, b));
        EXPECT_EQ(a.verbatim, c.verbatim);
        EXPECT_EQ(b.verbatim, c.verbatim);
        EXPECT_EQ(a.Value(), b.Value());
    }
}

TEST(PclScanner, HpglRunsToEscPercentOrReset) {
    struct Case {
        std::string input;
        std::size_t from, end;
    };
    const Case cases[] = {
        // An ESC inside a label is text of the label: 3 + 2 + 1 + 3 = 9 is ESC%.
        {"IN;LB\x1b"
         "ab\x03;\x1b%0A",
         0, 10},
        {"PA0,0;\x1b"
         "E",
         0, 6},
        {"PA0,0;\x1b", 0, 7}, // an ESC as the last byte ends nothing: all 7 bytes
        {"\x1b%1BPD;\x1b%0A", 4, 7},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.input.data());
        EXPECT_EQ(pclscan::FindHpgl2End(data, c.input.size(), c.from), c.end);
    }
}

} // namespace
