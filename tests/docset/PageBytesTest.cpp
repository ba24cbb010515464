#include <gtest/gtest.h>

#include <cstdint>

#include "docset/PageBytes.h"
#include "platform/MemoryStream.h"

namespace {

// The clean-up as the stream's replacements give it, one command after another.
QByteArray CleanedOneAfterAnother(const QByteArray& bytes) {
    TQXRMemoryStream stream(bytes);
    stream.ChangeString("\x1b"
                        "E",
                        "");
    stream.ChangeString("\x1b&l1l1h", "\x1b&l1l");
    stream.ChangeString("\x1b&l2A", "");
    stream.ChangeString("\x1b&l3A", "");
    stream.ChangeString("\x1b&l1S", "");
    stream.ChangeString("\x1b&l0S", "");
    return stream.Bytes();
}

} // namespace

// The one-walk clean-up gives what the replacements one after another give, also where a cut
// joins bytes into a further command.
TEST(PageBytes, CleanPrinterCommandsAsTheReplacementsInTurn) {
    const struct {
        const char* what;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"nothing to clean", "\x1b*p300x400Ytext", "\x1b*p300x400Ytext"},
        {"reset and paper size at the start",
         "\x1b"
         "E\x1b&l2A\x1b&l1S\x1b*p0Ya",
         "\x1b*p0Ya"},
        {"duplex binding kept short", "a\x1b&l1l1hb", "a\x1b&l1lb"},
        {"commands spread over the page",
         "x\x1b&l3Ay\x1b&l0Sz\x1b"
         "E",
         "xyz"},
        // Removing ESC E joins ESC&l with 2A: the paper-size pass that follows removes it.
        {"a reset inside a paper size",
         "q\x1b&l\x1b"
         "E2Ar",
         "qr"},
        // The duplex pass runs after the reset pass, so it sees the joined command.
        {"a reset inside a duplex command",
         "\x1b&l1l1\x1b"
         "Eh.",
         "\x1b&l1l."},
        // Removing ESC&l2A joins ESC and E after the reset pass has run: the reset stays.
        {"a reset made by a later cut",
         "\x1b\x1b&l2A"
         "E",
         "\x1b"
         "E"},
        {"a duplex command made by a reset cut, and its tail", "\x1b&l1l1h1h", "\x1b&l1l1h"},
        {"cut short at the end", "ab\x1b&l1l1", "ab\x1b&l1l1"},
        {"an ESC at the very end", "ab\x1b", "ab\x1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(CleanedOneAfterAnother(c.in), c.out);
        // Both as a view of a package and as bytes of their own.
        TPageBytes viewed(ViewOf(c.in));
        EXPECT_EQ(CleanPrinterCommands(viewed), c.in != c.out);
        EXPECT_EQ(viewed.Take(), c.out);
        TPageBytes owned{QByteArray(c.in)};
        CleanPrinterCommands(owned);
        EXPECT_EQ(owned.Take(), c.out);
    }
}

// Strings made of the commands' own bytes, where cuts join into further commands most often.
TEST(PageBytes, CleanPrinterCommandsOverCommandBytes) {
    const char alphabet[] = {'\x1b', '&', 'l', '1', '2', '0', 'A', 'S', 'E', 'h', 'x'};
    std::uint32_t seed = 26;
    int differing = 0;
    for (int n = 0; n < 5000; ++n) {
        QByteArray in;
        const int length = 4 + n % 40;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            in += alphabet[(seed >> 16) % sizeof alphabet];
        }
        const QByteArray expected = CleanedOneAfterAnother(in);
        differing += expected != in;
        TPageBytes viewed(ViewOf(in));
        CleanPrinterCommands(viewed);
        ASSERT_EQ(viewed.Take(), expected) << in.toHex().toStdString();
    }
    // The strings exercise the clean-up, not only pass through it.
    EXPECT_GT(differing, 500);
}
