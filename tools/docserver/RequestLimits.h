#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

// How large one request may be. Everything a client sends is measured against these before it
// is kept, so that no request costs the server more than a small multiple of them.
struct TRequestLimits {
    std::size_t maxHead = 32 * 1024;     // request line and headers
    std::uint64_t maxBody = 64ull << 20; // the body, as announced by Content-Length
    int maxDepth = 100;                  // elements inside elements in an XML body
    std::size_t maxElements = 1'000'000; // elements in an XML body
};

// Follows the requests on one connection as their bytes arrive: it reads each head far enough to
// know where the request ends, and refuses a head or a body beyond the limits before the server
// has buffered it.
class THttpRequestScanner {
public:
    enum class TState {
        Idle,    // between requests: nothing of the next one yet
        Head,    // inside a request line or its headers
        Body,    // inside a body of the announced length
        Refused, // Status() and Reason() tell why; nothing further is read
    };

    explicit THttpRequestScanner(const TRequestLimits& limits) : fLimits(limits) {}

    // Takes the next bytes of the connection. A request that ends inside them counts in
    // Completed(); the bytes after it start the next one.
    TState Feed(std::string_view bytes);

    TState State() const { return fState; }
    int Status() const { return fStatus; }
    const std::string& Reason() const { return fReason; }
    // The requests read to their end so far.
    int Completed() const { return fCompleted; }
    // Of the request being read (or the last one): its method and target as sent, cut to a
    // length fit for a log, and the body length its head announced.
    const std::string& Method() const { return fMethod; }
    const std::string& Target() const { return fTarget; }
    std::uint64_t BodyLength() const { return fBodyLength; }

private:
    void Refuse(int status, std::string reason);
    // One complete line of the head, without its line end.
    void HeadLine(std::string_view line);
    void EndOfHead();

    TRequestLimits fLimits;
    TState fState = TState::Idle;
    int fStatus = 0;
    std::string fReason;
    int fCompleted = 0;
    std::string fLine; // the head line being read
    std::size_t fHeadSize = 0;
    bool fRequestLineSeen = false;
    std::string fMethod, fTarget;
    bool fHasLength = false;
    std::uint64_t fBodyLength = 0;
    std::uint64_t fBodyLeft = 0;
};

// The nesting depth and the number of elements of XML text, measured without building it. The
// measure never comes out below what an XML parser builds from the same text: comments, CDATA
// sections, processing instructions, declarations and quoted attribute values are stepped over
// as a parser does. It stops counting once a limit is passed.
struct TXmlShape {
    int depth = 0;
    std::size_t elements = 0;
};
TXmlShape MeasureXml(std::string_view xml, int depthLimit, std::size_t elementLimit);
// Parses a request's body as the UTF-8 bytes MeasureXml counts in, or as UTF-16 when it starts
// with a UTF-16 byte-order mark. Left to guess, the parser would read a body that starts with a
// zero byte as UTF-16, a document the measure never saw.
pugi::xml_parse_result ParseRequestXml(pugi::xml_document& doc, std::string_view body);
