#pragma once

#include <QByteArray>

// A downloaded font header as it goes into the emitted stream: typeface 4148, height halved,
// symbol set 277. Only bytes inside the block are changed, so the block keeps its announced length.
QByteArray AdjustedFontHeader(const QByteArray& block);
