#include "docset/DocSetTrack.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Line(const QString& name, const QString& descr, int borrower, int crc) {
    const QChar s = TDocSetTrack::kFieldSeparator;
    return name + s + descr + s + QString::number(borrower) + s + QString::number(crc);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DocSetTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetFixedNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        file = HistoryFileName(dir.path() + "/", "W123");
    }
    void TearDown() override { SetFixedNow(QDateTime()); }
    QTemporaryDir dir;
    QString file;
};

} // namespace

TEST_F(DocSetTrackTest, MissingFileIsNewAndAnswersMinusOne) {
    TDocSetTrack track;
    track.LoadHistory("W123", file);
    EXPECT_TRUE(track.IsNewCRCXMLFile());
    EXPECT_EQ(track.GetCRC("Current", "F1", "1"), -1);
    QStringList forms{"junk"};
    EXPECT_EQ(track.GetPreviousVersionForms(forms), -1);
    EXPECT_TRUE(forms.isEmpty());
    EXPECT_EQ(track.GetCRCXMLVersion("Current"), "");
}

TEST_F(DocSetTrackTest, FirstVersionIsWrittenAsPreviousAndCurrentWithCrLf) {
    TDocSetTrack track;
    track.LoadHistory("W123", file);
    track.MoveCurrentToPrevious({Line("F1", "Note", 1, -899311408), Line("F2", "Deed", 2, 7)});
    track.SaveHistory();

    const QByteArray bytes = ReadAll(file);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\"?>\r\n<Shflets>\r\n  <Package ID=\"W123\">"))
        << bytes.constData();
    EXPECT_FALSE(bytes.contains("\n\n"));
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    const QByteArray user = qgetenv("USER");
    EXPECT_TRUE(bytes.contains("<Version State=\"Previous\" Date=\"03/04/2026\" Time=\"05:06:07\" "
                               "UserName=\""));
    EXPECT_TRUE(bytes.contains("\" CRCXMLVersion=\"2.0\">"));
    EXPECT_TRUE(bytes.contains("<Form Format=\"F1\" Descr=\"Note\" BorrowerNumber=\"1\" CRC=\"-899311408\" />"));
    EXPECT_EQ(bytes.count("<Package ID=\"W123\">"), 2);

    TDocSetTrack again;
    again.LoadHistory("W123", file);
    EXPECT_FALSE(again.IsNewCRCXMLFile());
    EXPECT_EQ(again.GetCRC("Current", "F1", "1"), -899311408);
    EXPECT_EQ(again.GetCRC("Previous", "F2", "2"), 7);
    EXPECT_EQ(again.GetCRC("Current", "F2", "1"), -1); // borrower is part of the key
    EXPECT_EQ(again.GetCRCXMLVersion("Previous"), "2.0");
    EXPECT_EQ(again.VersionDate(), "03/04/2026");
    EXPECT_EQ(again.VersionTime(), "05:06:07");
    QStringList forms;
    EXPECT_EQ(again.GetPreviousVersionForms(forms), 2);
    EXPECT_EQ(forms.at(1), QString("F2") + QChar(0xFD) + "Deed" + QChar(0xFD) + "2");
}

TEST_F(DocSetTrackTest, SecondVersionReplacesPreviousAndKeepsOtherPackages) {
    TDocSetTrack track;
    track.LoadHistory("OTHER", file);
    track.MoveCurrentToPrevious({Line("X", "x", 1, 5)});
    track.LoadHistory("W123", file); // same document object, other package
    track.MoveCurrentToPrevious({Line("F1", "a", 1, 1)});
    track.MoveCurrentToPrevious({Line("F1", "a", 1, 2)});
    track.MoveCurrentToPrevious({Line("F1", "a", 1, 3)});
    EXPECT_EQ(track.GetCRC("Current", "F1", "1"), 3);
    EXPECT_EQ(track.GetCRC("Previous", "F1", "1"), 2);
    const QByteArray bytes = track.SaveToBytes();
    EXPECT_EQ(bytes.count("<Package ID=\"W123\">"), 2);
    EXPECT_EQ(bytes.count("<Package ID=\"OTHER\">"), 0); // LoadHistory started over
}

TEST_F(DocSetTrackTest, QuotesAndSeparatorsInTextsSurvive) {
    TDocSetTrack track;
    track.LoadHistory("W'1\"2", file);
    const QString name = "it's \"F\"";
    const QString descr = QString("a") + QChar(0xFD) + "b\nc";
    track.MoveCurrentToPrevious({Line(name, descr, 1, 42)});
    track.SaveHistory();
    TDocSetTrack again;
    again.LoadHistory("W'1\"2", file);
    EXPECT_EQ(again.GetCRC("Current", name, "1"), 42);
    QStringList forms;
    ASSERT_EQ(again.GetPreviousVersionForms(forms), 1);
    EXPECT_EQ(forms.at(0), name + QChar(0xFD) + descr + QChar(0xFD) + "1");
    EXPECT_FALSE(ReadAll(file).contains("b\nc"));
}

TEST_F(DocSetTrackTest, DamagedFilesAreTreatedAsNew) {
    const QByteArray cases[] = {
        "not xml at all",
        "<?xml version=\"1.0\"?><Shflets><Package ID=\"W123\">",
        "<Other/>",
        "<Shflets><Package ID=\"W123\"><Version State=\"Current\"><Page/></Version></Package>"
        "</Shflets>",
        "<Shflets><Unexpected/></Shflets>",
        "",
    };
    for (const QByteArray& text : cases) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        TDocSetTrack track;
        track.LoadHistory("W123", file);
        EXPECT_TRUE(track.IsNewCRCXMLFile()) << text.constData();
        EXPECT_EQ(track.GetCRC("Current", "F1", "1"), -1);
        track.MoveCurrentToPrevious({Line("F1", "a", 1, 9)});
        track.SaveHistory();
        TDocSetTrack again;
        again.LoadHistory("W123", file);
        EXPECT_FALSE(again.IsNewCRCXMLFile());
        EXPECT_EQ(again.GetCRC("Previous", "F1", "1"), 9);
    }
}

TEST_F(DocSetTrackTest, NonNumericCrcReadsAsMinusOne) {
    TDocSetTrack track;
    ASSERT_TRUE(track.LoadFromBytes("<Shflets><Package ID=\"\"><Version State=\"Current\">"
                                    "<Form Format=\"F\" BorrowerNumber=\"1\" CRC=\"abc\"/>"
                                    "</Version></Package></Shflets>"));
    EXPECT_EQ(track.GetCRC("Current", "F", "1"), -1);
}

TEST_F(DocSetTrackTest, SaveFailureRaisesAndKeepsNothingHalfWritten) {
    TDocSetTrack track;
    track.LoadHistory("W123", dir.path() + "/missing-folder/QY_W123_ShfletCRCs.xml");
    track.MoveCurrentToPrevious({Line("F1", "a", 1, 1)});
    EXPECT_ANY_THROW(track.SaveHistory());
}
