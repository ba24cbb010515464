// One source, two targets: what the docserver measures of a request before it keeps it.
#include "tools/docserver/RequestLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <pugixml.hpp>
#include <string_view>

namespace {

#if defined(FUZZ_HTTP_SCANNER)
// However the bytes are cut into reads, the scanner comes to the same end.
void CheckScanner(std::string_view input) {
    TRequestLimits limits;
    limits.maxHead = 512;
    limits.maxBody = 4096;
    THttpRequestScanner whole(limits);
    whole.Feed(input);
    THttpRequestScanner pieces(limits);
    const std::size_t piece = input.empty() ? 1 : std::size_t(std::uint8_t(input[0])) % 13 + 1;
    for (std::size_t at = 0; at < input.size() && pieces.State() != THttpRequestScanner::TState::Refused; at += piece)
        pieces.Feed(input.substr(at, piece));
    if (whole.State() != pieces.State() || whole.Completed() != pieces.Completed() || whole.Status() != pieces.Status())
        std::abort();
    if (whole.State() == THttpRequestScanner::TState::Refused &&
        (whole.Status() < 400 || whole.Status() > 499 || whole.Reason().empty()))
        std::abort();
    if (whole.Method().size() > 256 || whole.Target().size() > 256)
        std::abort();
}
#endif

#if defined(FUZZ_XML_SHAPE)
// The measure never comes out below what the parser the server uses builds.
void CheckXmlShape(std::string_view input) {
    const TXmlShape shape = MeasureXml(input, 1 << 20, std::size_t(1) << 30);
    pugi::xml_document doc;
    if (!ParseRequestXml(doc, input))
        return;
    int deepest = 0;
    std::size_t elements = 0;
    // Depth first without recursion, as the server's inputs may be deep.
    pugi::xml_node node = doc.first_child();
    int depth = 1;
    while (node) {
        if (node.type() == pugi::node_element) {
            ++elements;
            deepest = std::max(deepest, depth);
        }
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node)
            node = node.next_sibling();
    }
    if (shape.depth < deepest || shape.elements < elements)
        std::abort();
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
#if defined(FUZZ_HTTP_SCANNER)
    CheckScanner(input);
#elif defined(FUZZ_XML_SHAPE)
    CheckXmlShape(input);
#endif
    return 0;
}
