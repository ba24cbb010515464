#include "find/TextSearch.h"

namespace {

// Appends c as a loose search sees it: without case and without the marks it was built with.
void AppendLoose(char16_t c, QString& out, std::vector<int>* source, int at) {
    const auto put = [&](QChar folded) {
        out += folded;
        if (source)
            source->push_back(at);
    };
    if (c < 0x80) {
        put(QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c));
        return;
    }
    const QString decomposed = QString(QChar(c)).normalized(QString::NormalizationForm_KD);
    for (const QChar d : decomposed) {
        if (d.category() == QChar::Mark_NonSpacing || d.category() == QChar::Mark_SpacingCombining ||
            d.category() == QChar::Mark_Enclosing)
            continue;
        for (const QChar f : QString(d).toCaseFolded())
            put(f);
    }
}

bool IsBlank(QChar c) { return c.isSpace() || c == QChar(0xA0); }

QString FoldString(const QString& text, bool exact, std::vector<int>* source) {
    QString out;
    out.reserve(text.size());
    if (source)
        source->reserve(size_t(text.size()));
    bool blank = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (IsBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty()) {
            out += u' ';
            if (source)
                source->push_back(i - 1);
        }
        blank = false;
        if (exact) {
            out += c;
            if (source)
                source->push_back(i);
        } else {
            AppendLoose(c.unicode(), out, source, i);
        }
    }
    return out;
}

} // namespace

QString FoldedQuery(const TFindQuery& query) { return FoldString(query.text, query.exact, nullptr); }

TSearchText::TSearchText(QString text, std::vector<QRect> boxes)
    : fText(std::move(text)), fBoxes(std::move(boxes)), fExact(Fold(fText, true)), fLoose(Fold(fText, false)) {
    fBoxes.resize(size_t(fText.size()));
}

TSearchText::TFolded TSearchText::Fold(const QString& text, bool exact) {
    TFolded folded;
    folded.text = FoldString(text, exact, &folded.source);
    return folded;
}

std::vector<TSearchText::TMatch> TSearchText::Find(const TFindQuery& query) const {
    std::vector<TMatch> matches;
    const QString needle = FoldedQuery(query);
    if (needle.isEmpty())
        return matches;
    const TFolded& in = query.exact ? fExact : fLoose;
    for (qsizetype at = in.text.indexOf(needle); at >= 0; at = in.text.indexOf(needle, at + needle.size())) {
        const qsizetype last = at + needle.size() - 1;
        matches.push_back({in.source[size_t(at)], in.source[size_t(last)] + 1});
    }
    return matches;
}

QRect TSearchText::Box(int from, int to) const {
    QRect box;
    for (int i = std::max(from, 0); i < to && i < int(fBoxes.size()); ++i)
        if (!fBoxes[size_t(i)].isEmpty())
            box = box.isNull() ? fBoxes[size_t(i)] : box.united(fBoxes[size_t(i)]);
    return box;
}

QString TSearchText::LineAt(int i, int* lineStart) const {
    const int start = i > 0 ? int(fText.lastIndexOf(u'\n', i - 1)) + 1 : 0;
    const qsizetype end = fText.indexOf(u'\n', i);
    if (lineStart)
        *lineStart = start;
    return fText.mid(start, end < 0 ? -1 : end - start);
}
