#include "docset/PageStream.h"

#include "platform/Ansi.h"

namespace {

QByteArray BytesOf(const std::unique_ptr<TQXRMemoryStream>& stream) {
    return stream ? stream->Bytes() : QByteArray();
}

} // namespace

TPageStream PageOf(const TInfo& page) {
    TPageStream stream;
    const TDocSetForm* form = page.fForm;
    if (!form || page.fPageIndex < 1 || page.fPageIndex > form->NumberofPages())
        return stream;
    const TDocSetPage& own = *form->Page(page.fPageIndex - 1);
    stream.fill = BytesOf(own.fpclData);
    stream.templ = BytesOf(own.fpclTemplate);
    stream.pageSize = ToAnsi(form->fPageSize);
    return stream;
}

TPageStream PageStreamOf(const TInfo& page) {
    TPageStream stream = PageOf(page);
    if (page.fPageIndex > page.PagesInForm())
        return stream;
    TInfo earlier = page;
    for (earlier.fPageIndex = 1; earlier.fPageIndex < page.fPageIndex; ++earlier.fPageIndex)
        stream.before << PageOf(earlier).Page();
    return stream;
}
