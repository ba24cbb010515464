// Loads arbitrary bytes as a package history and runs the operations a change check runs.
#include "docset/DocSetTrack.h"

#include <QByteArray>
#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TDocSetTrack track;
    track.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    track.GetCRC("Current", "F1", "1");
    track.GetCRC("Previous", "F1", "1");
    track.GetCRCXMLVersion("Current");
    QStringList forms;
    track.GetPreviousVersionForms(forms);
    track.MoveCurrentToPrevious({QString("F1") + QChar(0xFD) + "d" + QChar(0xFD) + "1" + QChar(0xFD) + "5"});
    const QByteArray saved = track.SaveToBytes();
    TDocSetTrack again;
    if (!again.LoadFromBytes(saved))
        __builtin_trap(); // what we write must load back
    if (again.GetCRC("Current", "F1", "1") != 5)
        __builtin_trap();
    return 0;
}
