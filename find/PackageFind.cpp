#include "find/PackageFind.h"

#include <QMetaObject>
#include <QTextDocumentFragment>
#include <algorithm>

#include "docset/DocSet.h"
#include "laserfold/text_device.h"
#include "pcl/PageRender.h"
#include "viewer/SmartDocData.h"
#include "viewer/ViewerMath.h"

namespace {

// Page dots are the viewer's and the notes': cursor positions at 300 dpi, from the logical page's
// left edge (where the page setup puts it into the sheet) and from the default top margin, half an
// inch below the sheet's top edge.
constexpr double kDotsPerPoint = 300.0 / 72.0;
constexpr double kSheetTopDots = 150;

bool IsPclForm(const TDocSetForm& form) { return form.fDataFormat == fmtDEFAULT || form.fDataFormat == fmtColorPCL; }

std::string Bytes(const QByteArray& bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }

TSearchText PageSearchText(const laserfold::LfTextPage& page) {
    QString text;
    std::vector<QRect> boxes;
    for (const laserfold::LfTextLine& line : laserfold::PageLines(page)) {
        if (!text.isEmpty()) {
            text += u'\n';
            boxes.emplace_back();
        }
        for (size_t i = 0; i < line.text.size(); ++i) {
            const char32_t c = line.text[i];
            const QString part = QString::fromUcs4(&c, 1);
            const laserfold::LfTextBox& b = line.boxes[i];
            const QRect box = b.Empty() ? QRect()
                                        : PageDotsOf(b.left, b.bottom, b.right, b.top, page.setup.height,
                                                     page.setup.logicalLeft);
            for (qsizetype k = 0; k < part.size(); ++k)
                boxes.push_back(box);
            text += part;
        }
    }
    return TSearchText(text, std::move(boxes));
}

// A DIVIR Oda or HTML page's text as the browser would show it, taken from its data: the browser
// engine needs the GUI thread, and what it shows of a form is the text its view holds.
TSearchText FormDataSearchText(const QByteArray& data) {
    const TBrowserContent content = BrowserContentOf(data);
    return TSearchText(QTextDocumentFragment::fromHtml(QString::fromUtf8(content.html)).toPlainText(), {});
}

// A note as the viewer writes it: Courier at 10 characters an inch, 50 dots a line, the anchor on the
// first line's baseline.
TSearchText NoteSearchText(const TNoteData& note) {
    std::vector<QRect> boxes;
    int line = 0, column = 0;
    for (const QChar c : note.text) {
        if (c == u'\n') {
            boxes.emplace_back();
            ++line;
            column = 0;
            continue;
        }
        boxes.emplace_back(note.pclX + 30 * column, note.pclY + kNoteLineDots * line - 40, 30, 50);
        ++column;
    }
    return TSearchText(note.text, std::move(boxes));
}

} // namespace

QRect PageDotsOf(double left, double bottom, double right, double top, double sheetHeight, double logicalLeft) {
    const auto x = [&](double points) { return int(std::lround((points - logicalLeft) * kDotsPerPoint)); };
    const auto y = [&](double points) {
        return int(std::lround((sheetHeight - points) * kDotsPerPoint - kSheetTopDots));
    };
    return QRect(QPoint(x(left), y(top)), QPoint(x(right) - 1, y(bottom) - 1));
}

struct TPackageFind::TFormText {
    std::vector<TSearchText> pages; // one per page of the form
};

TPackageFind::TPackageFind(const TDocSet& set) : fSet(set) {}
TPackageFind::~TPackageFind() = default;

void TPackageFind::Forget() {
    std::lock_guard<std::mutex> hold(fLock);
    fForms.clear();
}

const TPackageFind::TFormText& TPackageFind::FormText(int formIndex) {
    const TDocSetForm& form = *fSet.Form(formIndex);
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (auto it = fForms.find(&form); it != fForms.end())
            return *it->second;
    }
    auto text = std::make_shared<TFormText>();
    if (IsPclForm(form)) {
        // The pages as the viewer shows them: fill and template, on the form's paper, each page
        // after the ones before it for their soft fonts and macros.
        std::vector<std::string> pages;
        for (int p = 0; p < form.NumberofPages(); ++p) {
            const TDocSetPage& page = *form.Page(p);
            QByteArray bytes = page.fpclData ? page.fpclData->Bytes() : QByteArray();
            if (page.fpclTemplate)
                bytes += page.fpclTemplate->Bytes();
            pages.push_back(Bytes(WithoutPageSizeCommands(bytes)));
        }
        const QString size = form.fPageSize.toUpper();
        const bool letter = size == QLatin1String("LTR") || size == QLatin1String("LETTER");
        for (const laserfold::LfTextPage& page : laserfold::InterpretTextPages(pages, {letter ? "-LETTER" : "-LEGAL"}))
            text->pages.push_back(PageSearchText(page));
    } else if (form.IsASmartDoc()) {
        for (int p = 0; p < form.NumberofPages(); ++p) {
            const TDocSetPage& page = *form.Page(p);
            text->pages.push_back(FormDataSearchText(page.fpclData ? page.fpclData->Bytes() : QByteArray()));
        }
    }
    text->pages.resize(size_t(form.NumberofPages()));
    std::lock_guard<std::mutex> hold(fLock);
    return *fForms.emplace(&form, std::move(text)).first->second;
}

void TPackageFind::SearchForm(const TFindQuery& query, int formIndex, int onlyPage, std::vector<TFindHit>& hits) {
    const TDocSetForm& form = *fSet.Form(formIndex);
    const TFormText& text = FormText(formIndex);
    const TFindSource pageSource = IsPclForm(form) ? TFindSource::PageText : TFindSource::FormData;
    for (int p = 0; p < form.NumberofPages(); ++p) {
        if (onlyPage > 0 && p + 1 != onlyPage)
            continue;
        const auto add = [&](const TSearchText& in, TFindSource source) {
            for (const TSearchText::TMatch& m : in.Find(query)) {
                TFindHit hit;
                hit.formIndex = formIndex;
                hit.formName = form.fName;
                hit.borrowerNumber = form.fBorrowerNumber;
                hit.borrowerName = form.fBorrowerName;
                hit.page = p + 1;
                hit.source = source;
                hit.deleted = form.fDeleted;
                int lineStart = 0;
                hit.line = in.LineAt(m.from, &lineStart);
                hit.lineFrom = m.from - lineStart;
                hit.lineLength = std::min(m.to - lineStart, int(hit.line.size())) - hit.lineFrom;
                hit.rect = in.Box(m.from, m.to);
                hits.push_back(std::move(hit));
            }
        };
        add(text.pages[size_t(p)], pageSource);
        for (const TNoteData& note : MergeStoredAnnotations(*form.Page(p)))
            add(NoteSearchText(note), TFindSource::Note);
    }
}

std::vector<TFindHit> TPackageFind::Search(const TFindQuery& query, const TFindProgress& progress, int threads) {
    const int forms = fSet.fForms.Count();
    std::vector<std::vector<TFindHit>> found(size_t(std::max(forms, 0)));
    if (FoldedQuery(query).isEmpty())
        return {};
    int total = 0;
    for (int i = 0; i < forms; ++i)
        total += std::max(fSet.Form(i)->NumberofPages(), 1);
    if (threads <= 0)
        threads = int(std::max(1u, std::thread::hardware_concurrency()));

    std::atomic<int> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::mutex report;
    const auto work = [&]() {
        for (int i = next++; i < forms && !stop; i = next++) {
            SearchForm(query, i, 0, found[size_t(i)]);
            const int now = done += std::max(fSet.Form(i)->NumberofPages(), 1);
            if (progress) {
                std::lock_guard<std::mutex> hold(report);
                if (!stop && !progress(now, total))
                    stop = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::min(threads, forms); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();

    std::vector<TFindHit> hits;
    for (std::vector<TFindHit>& some : found)
        std::move(some.begin(), some.end(), std::back_inserter(hits));
    return hits;
}

std::vector<TFindHit> TPackageFind::SearchPage(const TFindQuery& query, int formIndex, int page) {
    std::vector<TFindHit> hits;
    if (formIndex < 0 || formIndex >= fSet.fForms.Count() || FoldedQuery(query).isEmpty())
        return hits;
    SearchForm(query, formIndex, page, hits);
    return hits;
}

TFindJob::TFindJob(TPackageFind& find, QObject* parent) : QObject(parent), fFind(find) {}

TFindJob::~TFindJob() { Cancel(); }

void TFindJob::Cancel() {
    if (fStop)
        *fStop = true;
    if (fThread.joinable())
        fThread.join();
    fRunning = false;
    ++fGeneration;
}

void TFindJob::Start(const TFindQuery& query) {
    Cancel();
    fStop = std::make_shared<std::atomic<bool>>(false);
    fRunning = true;
    const int generation = fGeneration;
    const std::shared_ptr<std::atomic<bool>> stop = fStop;
    fThread = std::thread([this, query, generation, stop]() {
        std::vector<TFindHit> hits = fFind.Search(query, [this, generation, stop](int done, int total) {
            if (*stop)
                return false;
            QMetaObject::invokeMethod(
                this,
                [this, generation, done, total]() {
                    if (generation == fGeneration)
                        emit Progress(done, total);
                },
                Qt::QueuedConnection);
            return true;
        });
        if (*stop)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, hits = std::move(hits)]() {
                if (generation != fGeneration)
                    return;
                fRunning = false;
                if (fThread.joinable())
                    fThread.join();
                emit Finished(hits);
            },
            Qt::QueuedConnection);
    });
}
