/*
 * Turns a page named by a TInfo into its fill bytes, template bytes and page size. A full stream
 * also carries every earlier page of the same form, in order.
 */
#include "docset/PageStream.h"

#include "platform/Ansi.h"

TPageStream PageOf(const TInfo& page) {
    TPageStream stream;
    const TDocSetForm* form = page.fForm;
    // fPageIndex counts from 1. A missing form or an index outside 1..NumberofPages gives an empty
    // stream.
    if (!form || page.fPageIndex < 1 || page.fPageIndex > form->NumberofPages())
        return stream;
    const TDocSetPage& own = *form->Page(page.fPageIndex - 1);
    // A page kept packed (a deleted form's) is unpacked for this use only.
    TPageContent content = own.Content();
    stream.fill = std::move(content.data);
    stream.templ = std::move(content.templ);
    stream.pageSize = ToAnsi(form->fPageSize);
    return stream;
}

TPageStream PageStreamOf(const TInfo& page) {
    TPageStream stream = PageOf(page);
    for (const TPageStream& earlier : EarlierPagesOf(page))
        stream.before << earlier.Page();
    return stream;
}

QList<TPageStream> EarlierPagesOf(const TInfo& page) {
    QList<TPageStream> pages;
    // Only the upper bound is checked. For an index of 1 or below the loop never runs, so the list
    // is empty.
    if (!page.fForm || page.fPageIndex > page.PagesInForm())
        return pages;
    TInfo earlier = page;
    // For page 3 this yields pages 1 and 2.
    for (earlier.fPageIndex = 1; earlier.fPageIndex < page.fPageIndex; ++earlier.fPageIndex)
        pages << PageOf(earlier);
    return pages;
}
