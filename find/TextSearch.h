#pragma once

#include <QRect>
#include <QString>
#include <vector>

// What a search looks for. Loose (the default) ignores case and accents (é finds e); exact
// matches them as written. Either way a run of blanks and line ends reads as one blank, so a
// phrase broken across runs or lines is found.
struct TFindQuery {
    QString text;
    bool exact = false;
};

// A text that can be searched: a page's lines, a note, a form's data. Lines are parted by '\n';
// each character may have its box on the page in page dots (empty where it has none).
class TSearchText {
public:
    TSearchText() = default;
    TSearchText(QString text, std::vector<QRect> boxes);

    struct TMatch {
        int from = 0, to = 0; // characters [from, to) of Text()
    };
    std::vector<TMatch> Find(const TFindQuery& query) const;

    const QString& Text() const { return fText; }
    // The box of characters [from, to) on the page: the union of theirs; empty when none has one.
    QRect Box(int from, int to) const;
    // The line holding character i and where it starts in Text().
    QString LineAt(int i, int* lineStart) const;

private:
    struct TFolded {
        QString text;
        std::vector<int> source; // index into fText of each folded character
    };
    static TFolded Fold(const QString& text, bool exact);

    QString fText;
    std::vector<QRect> fBoxes;
    TFolded fExact, fLoose;
};

// The query as the texts are folded for it; empty when it holds nothing but blanks.
QString FoldedQuery(const TFindQuery& query);
