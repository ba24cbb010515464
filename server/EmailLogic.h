#pragma once

#include <QString>

#include "docset/DocSet.h"

// The rules of the e-mail window that do not need the window: which forms it lists, the checks
// before sending, the subject it proposes and the days-to-live text.

// Listed for sending: not deleted and not an FO companion.
bool IsEmailListed(const TDocSetForm& form);
// Counts for "at least one form": DEFAULT, HTML and SMARTDOC forms (attachments alone are refused).
bool IsEmailDocumentForm(const TDocSetForm& form);
// The worksheet text of the window: trimmed, and after the first "_" when it holds one.
QString EmailWorksheetText(const TDocSet& set);
QString EmailSubject(const TDocSet& set, bool eSign);
// The first failing check's message, or empty when the request may be sent.
QString EmailSendProblem(const QString& to, int formCountToEmail, int defaultFormCount, bool requirePassword,
                         const QString& password);
// Days outside 1 to 60 become 3.
QString EmailDaysToLive(int days);
