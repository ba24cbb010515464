#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "find/TextSearch.h"

class TDocSet;
class TDocSetForm;

// Where a hit was found on its page.
enum class TFindSource { PageText, Note, FormData };

struct TFindHit {
    int formIndex = -1; // in the set's fForms
    QString formName;
    int borrowerNumber = 0;
    QString borrowerName;
    int page = 0; // 1-based
    TFindSource source = TFindSource::PageText;
    bool deleted = false; // the form is marked deleted
    QString line;         // the line holding the hit
    int lineFrom = 0;     // the hit within line (cut at its end when the hit runs on)
    int lineLength = 0;
    QRect rect; // on the viewer's 300-dpi page in page dots; empty for form data
};

// Called with pages searched and pages in all; answers false to stop.
using TFindProgress = std::function<bool(int done, int total)>;

// Search over the pages of one document set. A page's text is taken from the page once, the first
// time it is searched, and kept as long as this object lives; keep it for as long as the set is open
// and call Forget when pages change. Searches may run on any thread, one at a time.
class TPackageFind {
public:
    explicit TPackageFind(const TDocSet& set);
    ~TPackageFind();

    // Every hit of the set, in tree order (form, page, place on the page). Forms are read on up to
    // `threads` threads (0: one per core); a progress answer of false cancels and returns what was
    // found so far.
    std::vector<TFindHit> Search(const TFindQuery& query, const TFindProgress& progress = {}, int threads = 0);
    // The hits of one page (formIndex in fForms, page 1-based).
    std::vector<TFindHit> SearchPage(const TFindQuery& query, int formIndex, int page);
    void Forget();

private:
    struct TFormText;
    const TFormText& FormText(int formIndex);
    void SearchForm(const TFindQuery& query, int formIndex, int onlyPage, std::vector<TFindHit>& hits);

    const TDocSet& fSet;
    std::mutex fLock;
    std::map<const TDocSetForm*, std::shared_ptr<TFormText>> fForms;
};

// A search off the calling thread: start it, and the results come back as a signal on the thread
// that owns this object. Starting again, or cancelling, drops the search under way.
class TFindJob : public QObject {
    Q_OBJECT
public:
    explicit TFindJob(TPackageFind& find, QObject* parent = nullptr);
    ~TFindJob() override;

    void Start(const TFindQuery& query);
    void Cancel();
    bool Running() const { return fRunning; }

signals:
    void Progress(int done, int total);
    void Finished(const std::vector<TFindHit>& hits);

private:
    TPackageFind& fFind;
    std::thread fThread;
    std::shared_ptr<std::atomic<bool>> fStop;
    int fGeneration = 0;
    bool fRunning = false;
};

// Page text as Laserfold reads it, page-space points turned into the viewer's page dots.
QRect PageDotsOf(double left, double bottom, double right, double top, double sheetHeight, double logicalLeft);
