#pragma once

#include <QByteArray>
#include <QList>

#include "docset/DocSet.h"

// What one page of a set's PCL form is, for everything that draws or prints it (the viewer, the
// print job, the PDF, the verification reprints, foliotool): the filled-in data, then the
// template over it, played after the pages before it in its form, whose soft fonts and macros
// the page may use. Only the form's own pages come before: each form stands alone.
struct TPageStream {
    QByteArray fill;
    QByteArray templ;
    // Each earlier page of the form as it is drawn (Page() of each).
    QList<QByteArray> before;
    // The form's paper as the form names it ("LTR", "Letter", "LGL"); empty when it names none.
    QByteArray pageSize;

    QByteArray Page() const { return fill + templ; }
};

// The page a node names, without the pages before it: for a job that holds those already. Empty
// for a node that is no page of a form.
TPageStream PageOf(const TInfo& page);
// The page a node names with the pages before it in its form.
TPageStream PageStreamOf(const TInfo& page);
// The pages before the one a node names in its form, first to last, each as PageOf gives it.
QList<TPageStream> EarlierPagesOf(const TInfo& page);
