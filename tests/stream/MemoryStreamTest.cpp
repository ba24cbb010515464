#include "platform/MemoryStream.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

QByteArray Content(TQXRMemoryStream& s) { return s.GetAsString(); }

QByteArray AllBytes() {
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

} // namespace

TEST(MemoryStream, ReadWriteSeekAndSize) {
    TQXRMemoryStream s;
    s.Write("hello", 5);
    EXPECT_EQ(s.Position(), 5);
    s.Seek(8);
    s.Write("!", 1); // writing past the end fills the gap with zero bytes
    EXPECT_EQ(s.Bytes(), QByteArray("hello\0\0\0!", 9));
    s.Seek(-4, TSeekOrigin::End);
    char buf[16];
    EXPECT_EQ(s.Read(buf, 16), 4);
    EXPECT_EQ(s.Read(buf, 16), 0);
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(Content(s), "he");
    EXPECT_EQ(s.Position(), 0); // GetAsString rewinds
}

TEST(MemoryStream, AppendInsertAndRemove) {
    TQXRMemoryStream s;
    s.AppendStr("");
    EXPECT_EQ(s.Size(), 0);
    s.AppendStr("abcdef");
    EXPECT_EQ(s.Position(), 6);
    s.InsertStr("XY", 2);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(Content(s), "abXYcdef");
    s.InsertStr("", 3);
    EXPECT_EQ(Content(s), "abXYcdef");
    s.Remove(3, 2);
    EXPECT_EQ(Content(s), "abcdef");
    s.Remove(5, 100); // clipped at the end
    EXPECT_EQ(Content(s), "abcd");
    s.RemoveBeginning(3);
    EXPECT_EQ(Content(s), "cd");
    s.RemoveTrailing(2);
    EXPECT_EQ(Content(s), "c");

    TQXRMemoryStream other("tail");
    other.SetPosition(3);
    s.AppendStream(other);
    EXPECT_EQ(Content(s), "ctail");
    EXPECT_EQ(s.Position(), 0);
}

TEST(MemoryStream, GetBytesClipsAndRefusesOffsetsPastTheEnd) {
    TQXRMemoryStream s("0123456789");
    auto part = s.GetBytes(7, 10);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->Bytes(), "789");
    EXPECT_EQ(part->Position(), 0);
    auto empty = s.GetBytes(10, 3);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Size(), 0);
    EXPECT_FALSE(s.GetBytes(11, 1));
}

TEST(MemoryStream, SearchForCountsFromTheStartOffset) {
    TQXRMemoryStream s("ABAB");
    EXPECT_EQ(s.SearchFor("B", 3, false), 2);
    EXPECT_EQ(s.SearchFor("A", 1, false), 1);
    EXPECT_EQ(s.SearchFor("ab", 1, true), 1);
    EXPECT_EQ(s.SearchFor("ab", 1, false), 0);
    EXPECT_EQ(s.SearchFor("C", 1, false), 0);
    EXPECT_EQ(s.SearchFor("B", 9, false), 0);
    TQXRMemoryStream accents("\xe9t\xc9");
    // Only a-z fold; accented letters stay apart.
    EXPECT_EQ(accents.SearchFor("\xc9", 1, true), 3);
}

TEST(MemoryStream, ChangeStringNeverSearchesInsertedText) {
    struct Case {
        QByteArray content, search, replacement, expected;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"abcabc", "bc", "", "aa"},
        {"xyz", "", "Q", "xyz"},
        {"aaaa", "aa", "a", "aa"},
        {"no match", "zz", "y", "no match"},
        {"\x1b&l0O\x1b&l0O", "\x1b&l0O", "\x1b&l1O", "\x1b&l1O\x1b&l1O"},
    };
    for (const Case& c : cases) {
        TQXRMemoryStream s(c.content);
        s.ChangeString(c.search, c.replacement);
        EXPECT_EQ(Content(s), c.expected) << c.content.constData();
    }
    TQXRMemoryStream s("abc");
    s.ChangeString("b", "x");
    EXPECT_EQ(s.Position(), 3); // left at the end
}

TEST(MemoryStream, DeleteLineContainingKeepsTheFirstLine) {
    TQXRMemoryStream s("keep X\r\nX one\nfine\rX two\r\nlast");
    s.DeleteLineContaining("X");
    EXPECT_EQ(Content(s), "keep X\r\nfine\r\nlast\r\n");
    TQXRMemoryStream empty;
    empty.DeleteLineContaining("X");
    EXPECT_EQ(empty.Size(), 0);
}

TEST(MemoryStream, Base64EncodesWithPadding) {
    struct Case {
        QByteArray plain, encoded;
    } cases[] = {
        {"", ""},        {"A", "QQ=="},          {"AB", "QUI="},
        {"ABC", "QUJD"}, {"Man is", "TWFuIGlz"}, {QByteArray("\xff\xfe\x80", 3), "//6A"},
    };
    for (const Case& c : cases) {
        TQXRMemoryStream s(c.plain);
        s.Base64EncodeData();
        EXPECT_EQ(s.Bytes(), c.encoded);
        s.Base64DecodeData();
        EXPECT_EQ(s.Bytes(), c.plain);
    }
}

TEST(MemoryStream, Base64OneByteGroupDependsOnThatByteAlone) {
    // Every byte value as a final one- and two-byte group round-trips.
    const QByteArray all = AllBytes();
    for (int i = 0; i < 256; ++i) {
        for (const QByteArray& plain : {QByteArray("xyz") + all[i], QByteArray("xyz") + all[i] + all[255 - i]}) {
            TQXRMemoryStream s(plain);
            s.Base64EncodeData();
            s.Base64DecodeData();
            ASSERT_EQ(s.Bytes(), plain) << i;
        }
    }
    for (int i = 0; i < 256; ++i) {
        TQXRMemoryStream a(QByteArray("abc") + all[i]), b(QByteArray("xyz") + all[i]);
        a.Base64EncodeData();
        b.Base64EncodeData();
        ASSERT_EQ(a.Bytes().mid(4, 2), b.Bytes().mid(4, 2)) << i;
    }
}

TEST(MemoryStream, Base64DecodeRules) {
    TQXRMemoryStream s("QQ==");
    s.Base64DecodeData();
    EXPECT_EQ(s.Bytes(), "A");

    TQXRMemoryStream bad("QUJDR");
    try {
        bad.Base64DecodeData();
        FAIL() << "a five-character text must not decode";
    } catch (const EFolioError& e) {
        EXPECT_EQ(e.Message(), "Base64: Incorrect string format");
    }
    EXPECT_EQ(bad.Bytes(), "QUJDR");

    // Characters outside the alphabet read as 63, like "/".
    TQXRMemoryStream odd("!!!!"), slash("////");
    odd.Base64DecodeData();
    slash.Base64DecodeData();
    EXPECT_EQ(odd.Bytes(), slash.Bytes());
}

TEST(MemoryStream, CompressAndUncompress) {
    QByteArray plain;
    for (int i = 0; i < 5000; ++i)
        plain += "line " + QByteArray::number(i) + "\r\n";
    plain += AllBytes();
    TQXRMemoryStream s(plain);
    s.Compress();
    EXPECT_EQ(s.Position(), 0);
    ASSERT_GE(s.Size(), 2);
    EXPECT_EQ(quint8(s.Bytes()[0]), 0x78); // zlib header
    EXPECT_EQ(quint8(s.Bytes()[1]), 0xDA); // level 9
    EXPECT_LT(s.Size(), plain.size());
    s.Uncompress();
    EXPECT_EQ(s.Bytes(), plain);
}

TEST(MemoryStream, UncompressPassesPlainBytesThrough) {
    for (const QByteArray& plain : {QByteArray(), QByteArray("Hello, world"),
                                    QByteArray("\x1b"
                                               "E\x1b&l0O"),
                                    AllBytes()}) {
        TQXRMemoryStream s(plain);
        s.Uncompress();
        EXPECT_EQ(s.Bytes(), plain);
        EXPECT_EQ(s.Position(), 0);
    }
}

TEST(MemoryStream, UncompressRefusesDamagedStreams) {
    QByteArray plain(200000, 'x');
    for (int i = 0; i < plain.size(); i += 7)
        plain[i] = char(QRandomGenerator::global()->bounded(256));
    TQXRMemoryStream s(plain);
    s.Compress();
    QByteArray truncated = s.Bytes().left(s.Size() / 2);
    TQXRMemoryStream t(truncated);
    EXPECT_THROW(t.Uncompress(), EFolioError);

    // A damaged Adler-32 trailer is a damaged stream, not plain data.
    QByteArray badChecksum = s.Bytes();
    badChecksum[badChecksum.size() - 1] = char(badChecksum[badChecksum.size() - 1] ^ 0x01);
    TQXRMemoryStream c(badChecksum);
    EXPECT_THROW(c.Uncompress(), EFolioError);
    EXPECT_EQ(c.Bytes(), badChecksum);
}

TEST(MemoryStream, RemovePclMacroCutsTheDefinition) {
    const QByteArray macro = "\x1b&f3y\x1b&f0XBODY\x1b&f1X\x1b&f8X";
    TQXRMemoryStream s("before" + macro + "after");
    EXPECT_EQ(s.RemovePCLMacro(3), macro);
    EXPECT_EQ(Content(s), "beforeafter");

    TQXRMemoryStream noEnd("x\x1b&f3YBODY");
    EXPECT_EQ(noEnd.RemovePCLMacro(3), "");
    EXPECT_EQ(Content(noEnd), "x\x1b&f3YBODY");

    TQXRMemoryStream other("\x1b&f30Y..\x1b&f8X");
    EXPECT_EQ(other.RemovePCLMacro(5), "");
    TQXRMemoryStream empty;
    EXPECT_EQ(empty.RemovePCLMacro(1), "");
}

TEST(MemoryStream, GetOrientationPrefersPortrait) {
    struct Case {
        QByteArray content;
        TOrientation expected;
    } cases[] = {
        {"\x1b&l1O text \x1b&l0O", pgPortrait}, {"\x1b&l1o", pgLandscape}, {"\x1b&l0o", pgPortrait},
        {"\x1b&l2O plain", NoOrientation},      {"", NoOrientation},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQXRMemoryStream(c.content).GetOrientation(), c.expected) << c.content.constData();
}

TEST(MemoryStream, DoFindBadCharReportsLinesWithControlBytes) {
    TQXRMemoryStream s("A\x1b"
                       "B\r\nclean\ttab\nbad\x01\xe9");
    EXPECT_EQ(s.DoFindBadChar(), QString("(0) A\x1b"
                                         "B has invalid chars: \x1b\n"
                                         "(2) bad\x01\u00e9 has invalid chars: \x01\u00e9\n"));
    EXPECT_EQ(TQXRMemoryStream("all\tgood\r\n").DoFindBadChar(), "");
}

TEST(MemoryStream, PosCaseFoldedSetsBit0x20) {
    EXPECT_EQ(PosCaseFolded("\x1b&F5Y", "xx\x1b&f5y", 0), 3);
    EXPECT_EQ(PosCaseFolded("ab", "xAB", 3), 0);
    EXPECT_EQ(PosCaseFolded("", "abc", 1), 0);
}
