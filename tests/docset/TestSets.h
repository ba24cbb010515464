#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "docset/DocSet.h"

// Small sets for the package tests: fixed clock, plain PCL without the commands the readers strip.
QByteArray Esc(const char* text); // "\x1b" written as "^" for readability: Esc("^&l0O")
std::unique_ptr<TDocSetForm> MakeForm(const QString& name, int borrower, int pages, const QString& pageSize = "LTR");
// Fills a set with: a two-page form with templates and annotations (borrower 1), the same
// one-page form for borrowers 1 and 2, a legal-size form.
void FillSampleSet(TDocSet& set);
