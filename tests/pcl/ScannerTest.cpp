#include <gtest/gtest.h>

#include "pcl/PCLTestSupport.h"

namespace {

class Scanner : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
};

TEST_F(Scanner, CombinedSequenceSplitsIntoCommandsInOrder) {
    EXPECT_EQ(Expanded(Esc("&l1o2A") + "x"), Esc("&l1O") + Esc("&l2A") + "x");
    // Orientation is set before the page size: the page-size command turns the page.
    TPCLBuffer buffer;
    buffer.LoadFromString(Esc("&l1o2A") + "x");
    buffer.ParseEntirePCL();
    EXPECT_EQ(buffer.Current().pclOrientation, pclLandscape);
}

TEST_F(Scanner, DataBlocksAreConsumedWholeAndEmittedAfterTheirCommand) {
    // The three data bytes look like a command and text; they must not be scanned.
    EXPECT_EQ(Expanded(Esc("*b3W") +
                       QByteArray("\x1b"
                                  "AB",
                                  3) +
                       "text"),
              Esc("*b3W") +
                  QByteArray("\x1b"
                             "AB",
                             3) +
                  "text");

    // Longer than the old 1000-byte block buffer: every byte is kept.
    QByteArray big(2500, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    EXPECT_EQ(Expanded(Esc("(s2500W") + big + "after"), Esc("(s2500W") + big + "after");

    // A block announced longer than the stream takes what is there.
    EXPECT_EQ(Expanded(Esc("*b10W") + "abc"), Esc("*b10W") + "abc");
    // A count that is not an integer reads as 0 bytes.
    EXPECT_EQ(Expanded(Esc("*b1.5W") + "abc"), Esc("*b1.5W") + "abc");
}

// A two-character command ends at its second byte, letter or not: ESC 9 and ESC = reach the page
// and the printer as they came, and the text after them stays text.
TEST_F(Scanner, TwoCharacterCommandsEndAtTheirSecondByte) {
    EXPECT_EQ(Expanded(Esc("9") + Esc("E") + "x"), Esc("9") + Esc("E") + "x");
    EXPECT_EQ(Expanded(Esc("=") + Esc("E") + "x"), Esc("=") + Esc("E") + "x");
    EXPECT_EQ(Expanded("A" + Esc("=") + "B" + Esc("9") + "C"), "A" + Esc("=") + "B" + Esc("9") + "C");
    // An escape sequence broken off by the next ESC is still processed.
    EXPECT_EQ(Expanded(Esc("&l1o") + Esc("E") + "x"), Esc("&l1O") + Esc("E") + "x");
    // Unknown commands pass through in their emitted form.
    EXPECT_EQ(Expanded(Esc("&z5q7Q") + "x"), Esc("&z5Q") + Esc("&z7Q") + "x");
}

// Sequences the page splitter once read apart from the printer: data after a combined "w" was
// taken from behind the whole sequence, a repeated group became a command of its own, and an
// ESC that starts nothing swallowed the bytes up to the next capital, a form feed among them.
TEST_F(Scanner, SequencesAreReadAsThePrinterReadsThem) {
    struct Case {
        QByteArray input, emitted;
    };
    const Case cases[] = {
        {Esc("*b2m3w") + "ABC2W" + "xy" + "t", Esc("*b2M") + Esc("*b3W") + "ABC" + Esc("*b2W") + "xy" + "t"},
        {Esc("*c10a*c20B") + "x", Esc("*c10A") + Esc("*c20B") + "x"},
        {"a\x1b\r\nName Line", "a\r\nName Line"},
        // Half a repeated group ends the sequence; the rest is text.
        {Esc("*c10a*p5X"), Esc("*c10A") + "p5X"},
        // The value is passed on as it came, blanks included.
        {Esc("&l 2A") + "x", Esc("&l 2A") + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(Expanded(c.input), c.emitted);
    }

    TPCLBuffer buffer;
    buffer.LoadFromString("Page one\x1b\x0cPage two");
    buffer.ParseEntirePCL();
    ASSERT_EQ(buffer.GetPageCount(), 2);
    EXPECT_EQ(buffer.GetPCLPage(1)->Bytes(), "Page one");
    EXPECT_EQ(buffer.GetPCLPage(2)->Bytes(), "Page two");
}

TEST_F(Scanner, FontSelectionSequenceDispatchesSixCommands) {
    TPCLBuffer buffer;
    buffer.LoadFromString(Esc("(s0p12h10v0s0b4099T") + "x");
    buffer.ParseEntirePCL();
    EXPECT_EQ(buffer.GetPCLCommands().Bytes(),
              Esc("(s0P") + Esc("(s12H") + Esc("(s10V") + Esc("(s0S") + Esc("(s0B") + Esc("(s4099T") + "x");
    const TCurrent& c = buffer.Current();
    // 12 characters per inch fixed: 120 / 12 = 10 columns of 1/120 inch.
    EXPECT_DOUBLE_EQ(c.pclHMI, 10.0);
}

TEST_F(Scanner, ZeroPitchLeavesTheHMI) {
    TPCLBuffer buffer;
    buffer.LoadFromString(Esc("(s0p0H") + "x");
    buffer.ParseEntirePCL();
    EXPECT_DOUBLE_EQ(buffer.Current().pclHMI, 12.0);
}

TEST_F(Scanner, ReplacementChangesTheOutputButNotThePrinterState) {
    TPCLBuffer buffer;
    buffer.ReplacePCLWith("&lA", Esc("&l3A"));
    buffer.ReplacePCLWith("*pX", "");
    buffer.ReplacePCLWith("\x0c", "never");
    buffer.LoadFromString(Esc("&l2A") + Esc("*p10X") + "a\x0c" + Esc("&l2a1O") + "b");
    buffer.ParseEntirePCL();
    EXPECT_EQ(buffer.GetPCLCommands().Bytes(), Esc("&l3A") + "a" + Esc("&l3A") + Esc("&l1O") + "b");
    EXPECT_EQ(buffer.Current().pclPageSize, 2);
    EXPECT_EQ(buffer.GetPageSize(), "LTR");
}

TEST_F(Scanner, DecimalValuesUseIntegerOrWholeNumberByField) {
    TPCLBuffer buffer;
    buffer.LoadFromString(Esc("&a100.7H") + Esc("&k7.5H") + "x");
    buffer.ParseEntirePCL();
    EXPECT_EQ(buffer.Current().pclCursorX, 42); // round(100 * 300 / 720)
    EXPECT_DOUBLE_EQ(buffer.Current().pclHMI, 7.5);
}

TEST_F(Scanner, ParameterHelpers) {
    struct Case {
        const char* command;
        const char* key;
        int intValue;
        double floatValue;
    };
    const Case cases[] = {
        {"\x1b&l2A", "&lA", 2, 2.0},
        {"\x1b(10U", "(U", 10, 10.0},
        {"\x1b%1B", "%B", 1, 1.0},
        {"\x1b(s4148T", "(sT", 4148, 4148.0},
        {"\x1b*p+25.5X", "*pX", 25, 25.5},
        {"\x1b&a-3.R", "&aR", -3, -3.0},
        {"\x1b&l--2A", "&lA", 0, 0.0},
        {"\x1b&l1.2.3A", "&lA", 1, 0.0},
        {"\x1b&lA", "&lA", 0, 0.0},
        {"\x1b*p99999999999Y", "*pY", 0, 99999999999.0},
        {"\x1b*p0000000000000000000000000000042Y", "*pY", 42, 42.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + 1);
        EXPECT_EQ(TPCLBuffer::CommandKey(c.command), QByteArray(c.key));
        EXPECT_EQ(TPCLBuffer::IntParam(c.command), c.intValue);
        EXPECT_DOUBLE_EQ(TPCLBuffer::FloatParam(c.command), c.floatValue);
    }
    EXPECT_EQ(TPCLBuffer::IntParam("\x1b*rF", 3), 3);
    EXPECT_TRUE(TPCLBuffer::IsRelativeMove("\x1b*p-5X"));
    EXPECT_FALSE(TPCLBuffer::IsRelativeMove("\x1b*p5X"));
    EXPECT_TRUE(TPCLBuffer::IsTerminatingChar('@'));
    EXPECT_TRUE(TPCLBuffer::IsTerminatingChar('^'));
    EXPECT_FALSE(TPCLBuffer::IsTerminatingChar('_'));
    EXPECT_FALSE(TPCLBuffer::IsTerminatingChar('a'));
}

TEST_F(Scanner, CommandTableHasItsKeysInOrderAndAnswersTheFirstEqualKey) {
    TPCLBuffer buffer;
    const TPCLStringList& table = buffer.CommandTable();
    ASSERT_EQ(table.Count(), 136); // with the universal exit, which starts job-language lines
    EXPECT_EQ(table.Key(0), "E");
    EXPECT_EQ(table.Key(13), "&lA");
    EXPECT_EQ(table.Key(85), ")sW");
    EXPECT_EQ(table.Key(134), "(sZ");
    for (int i = 0; i < table.Count(); ++i)
        for (int j = i + 1; j < table.Count(); ++j)
            EXPECT_NE(table.Key(i).toUpper(), table.Key(j).toUpper()) << i << " " << j;
    EXPECT_NE(table.GetPCLCommandFunction("\x1b&l2A"), nullptr);
    EXPECT_EQ(table.GetPCLCommandFunction("\x1b&l2a"), table.GetPCLCommandFunction("\x1b&L2A"));
    EXPECT_EQ(table.GetPCLCommandFunction("\x1b&z2Q"), nullptr);
}

TEST_F(Scanner, ResetStateAtScanStart) {
    TPCLBuffer buffer;
    buffer.LoadFromString(Esc("*p700x900Y") + Esc("&l3A") + "x");
    buffer.ParseEntirePCL();
    const TCurrent& c = buffer.Current();
    EXPECT_EQ(c.pclCursorX, 0);
    EXPECT_EQ(c.pclCursorY, 38);
    EXPECT_EQ(c.pclTopMargin, 150);
    EXPECT_EQ(c.pclLftMargin, 50);
    EXPECT_EQ(c.pclBotMargin, 4050);
    EXPECT_EQ(c.pclPageLen, 4200);
    EXPECT_EQ(c.pclPageSize, 3);
    EXPECT_DOUBLE_EQ(c.pclHMI, 12.0);
    EXPECT_EQ(c.lpi, 6);
}

TEST_F(Scanner, CursorMovesAndStack) {
    TPCLBuffer buffer;
    buffer.LoadFromString(Esc("*p100x200Y") + Esc("&f0S") + Esc("*p+10x-20Y") + Esc("&aV") + Esc("&a720v") +
                          Esc("&f1S") + Esc("&f1S") + "x");
    buffer.ParseEntirePCL();
    EXPECT_EQ(buffer.Current().pclCursorX, 100);
    EXPECT_EQ(buffer.Current().pclCursorY, 200);

    TPCLBuffer rows;
    rows.LoadFromString(Esc("&a2R") + "x");
    rows.ParseEntirePCL();
    EXPECT_EQ(rows.Current().pclCursorY, 38 + 2 * 50); // rows of the line spacing
}

TEST_F(Scanner, ManyPushedCursorPositionsAreFreed) {
    // Each push is one stack entry; freeing them must not recurse once per entry.
    TPCLBuffer buffer;
    buffer.LoadFromString(Esc("&f0S").repeated(300000) + "x");
    buffer.ParseEntirePCL();
    EXPECT_EQ(buffer.GetPageCount(), 1);
}

TEST_F(Scanner, LeftMarginInColumnsBecomesDots) {
    TPCLBuffer buffer;
    buffer.LoadFromString(Esc("&a10L") + "x");
    buffer.ParseEntirePCL();
    EXPECT_EQ(buffer.Current().pclTextLeft, 300); // 10 columns at 10 per inch
    EXPECT_EQ(buffer.Current().pclLftMargin, 50);
}

} // namespace
