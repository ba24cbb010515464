#pragma once

#include "pcl/PageRender.h"
#include "pcl/RasterDevice.h"

#include <QByteArray>
#include <memory>

// The pages of one stream drawn in order through the raster device, the interpreter kept from
// each page to the next as a printer keeps it: the soft fonts, macros and modes a page leaves are
// there for the pages after it, and no page is played twice. A page drawn here is the page
// DrawPCLPage draws with the same pages before it.
class TPageSequence {
public:
    // The options' sheet is the first page's; Draw names each page's own.
    explicit TPageSequence(const TRasterOptions& options);
    ~TPageSequence();
    TPageSequence(const TPageSequence&) = delete;
    TPageSequence& operator=(const TPageSequence&) = delete;

    // Plays the next page without drawing it.
    void Skip(const QByteArray& page);
    // Draws the next page on a letter or legal sheet; what could not be drawn comes with it.
    TRenderedPage Draw(const QByteArray& page, bool letter);

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};
