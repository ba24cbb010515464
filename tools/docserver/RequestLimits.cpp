/*
 * Checks HTTP/1.1 requests and XML bodies against size and shape limits before any real parsing.
 * THttpRequestScanner takes bytes in chunks of any size and moves through Idle, Head and Body,
 * back to Idle for each request. It counts completed requests, including pipelined ones. It stops
 * for good in Refused, holding a status and a reason. MeasureXml counts start tags and nesting
 * depth by scanning for "<" alone, and ParseRequestXml then hands the body to pugixml.
 */
#include "RequestLimits.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace {

// What a log keeps of a method or target.
constexpr std::size_t kKeptText = 256;

// The HTTP token characters: letters, digits and these symbols. Method and header names must
// consist of them.
bool IsTokenChar(unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsTokenChar(c); });
}

// Only space and tab count as blanks around a header value.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Compares header names byte by byte, ignoring case.
bool SameWordIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

void THttpRequestScanner::Refuse(int status, std::string reason) {
    fState = TState::Refused;
    fStatus = status;
    fReason = std::move(reason);
}

// A line split across chunks collects in fLine until its newline arrives. Refused ends the loop,
// so later bytes are ignored.
THttpRequestScanner::TState THttpRequestScanner::Feed(std::string_view bytes) {
    while (!bytes.empty() && fState != TState::Refused) {
        if (fState == TState::Body) {
            // Body bytes are counted, not kept. With a 10-byte body fed 4 bytes and then 8, the
            // second chunk takes 6; the 2 left over begin the next request.
            const std::uint64_t taken = std::min<std::uint64_t>(fBodyLeft, bytes.size());
            fBodyLeft -= taken;
            bytes.remove_prefix(std::size_t(taken));
            if (fBodyLeft == 0) {
                ++fCompleted;
                fState = TState::Idle;
            }
            continue;
        }
        if (fState == TState::Idle) {
            // Blank lines before a request line are allowed and carry nothing.
            if (bytes.front() == '\r' || bytes.front() == '\n') {
                bytes.remove_prefix(1);
                continue;
            }
            // The per-request fields are reset at the first byte that is not a blank line, so
            // nothing from a previous request carries over.
            fState = TState::Head;
            fLine.clear();
            fHeadSize = 0;
            fRequestLineSeen = false;
            fMethod.clear();
            fTarget.clear();
            fHasLength = false;
            fBodyLength = 0;
        }
        const std::size_t newline = bytes.find('\n');
        const std::size_t taken = newline == std::string_view::npos ? bytes.size() : newline + 1;
        // The size covers the whole head, line ends included, and is checked before appending, so
        // fLine never grows past the limit. One unterminated 9000-byte line against an 8192 limit
        // is refused with 414 without waiting for its newline.
        fHeadSize += taken;
        if (fHeadSize > fLimits.maxHead) {
            if (!fRequestLineSeen)
                Refuse(414, "the request line is longer than " + std::to_string(fLimits.maxHead) + " bytes");
            else
                Refuse(431, "the request headers are longer than " + std::to_string(fLimits.maxHead) + " bytes");
            break;
        }
        fLine.append(bytes.substr(0, newline == std::string_view::npos ? bytes.size() : newline));
        bytes.remove_prefix(taken);
        if (newline == std::string_view::npos)
            break;
        // A line may end in CRLF or a bare LF.
        if (!fLine.empty() && fLine.back() == '\r')
            fLine.pop_back();
        if (fLine.empty()) {
            EndOfHead();
            continue;
        }
        HeadLine(fLine);
        fLine.clear();
    }
    return fState;
}

// The request line is split at its first and last spaces. Any space left in the target fails the
// control-character test, so a valid line has exactly two.
void THttpRequestScanner::HeadLine(std::string_view line) {
    if (!fRequestLineSeen) {
        fRequestLineSeen = true;
        const std::size_t first = line.find(' ');
        const std::size_t last = line.rfind(' ');
        // Method and target are cut to 256 bytes, since they are kept only for the log.
        fMethod = std::string(line.substr(0, std::min(first, kKeptText)));
        // With fewer than two spaces, the whole line is logged as the target and the method is
        // left empty.
        if (first == std::string_view::npos || first == last) {
            fTarget = std::string(line.substr(0, kKeptText));
            fMethod.clear();
            return Refuse(400, "the request line is not METHOD TARGET VERSION");
        }
        const std::string_view target = line.substr(first + 1, last - first - 1);
        fTarget = std::string(target.substr(0, kKeptText));
        const std::string_view version = line.substr(last + 1);
        const bool controlInTarget = std::any_of(target.begin(), target.end(),
                                                 [](char c) { return (unsigned char)c <= ' ' || c == '\x7f'; });
        // Only the "HTTP/" prefix of the version is checked.
        if (!IsToken(fMethod) || target.empty() || controlInTarget || version.substr(0, 5) != "HTTP/")
            Refuse(400, "the request line is not METHOD TARGET VERSION");
        return;
    }
    if (line.front() == ' ' || line.front() == '\t')
        return Refuse(400, "a header is folded over lines");
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
        return Refuse(400, "a header line has no name");
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    // Any Transfer-Encoding is refused, so a body is framed only by Content-Length.
    if (SameWordIgnoringCase(name, "Transfer-Encoding"))
        return Refuse(411, "a body must come with its Content-Length");
    if (!SameWordIgnoringCase(name, "Content-Length"))
        return;
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Refuse(400, "the Content-Length is not a number");
    std::uint64_t length = 0;
    for (const char digit : value) {
        // The value saturates instead of wrapping: "99999999999999999999" becomes UINT64_MAX,
        // which is above any limit.
        if (length > (UINT64_MAX - 9) / 10) {
            length = UINT64_MAX; // beyond any limit, however many digits follow
            break;
        }
        length = length * 10 + std::uint64_t(digit - '0');
    }
    // A repeated Content-Length is accepted only with the same value.
    if (fHasLength && length != fBodyLength)
        return Refuse(400, "the request has two different Content-Lengths");
    fHasLength = true;
    fBodyLength = length;
    if (length > fLimits.maxBody)
        Refuse(413, "the body is larger than " + std::to_string(fLimits.maxBody >> 20) + " MB");
}

// With no Content-Length, or a length of 0, the request is complete at the blank line.
void THttpRequestScanner::EndOfHead() {
    if (fBodyLength > 0) {
        fState = TState::Body;
        fBodyLeft = fBodyLength;
    } else {
        ++fCompleted;
        fState = TState::Idle;
    }
}

namespace {

// Steps over a declaration ("<!DOCTYPE ...>") from just after its "<!": angle brackets nest, and
// quoted text, comments and processing instructions inside it are stepped over whole.
std::size_t SkipDeclaration(std::string_view xml, std::size_t i) {
    // The "<!" already passed counts as the first open bracket. For "<!DOCTYPE a [<!ELEMENT a
    // ANY>]>" the count goes 1, 2, 1, 0, and scanning stops after the final ">", or at the end of
    // the text if the brackets never balance.
    int open = 1;
    while (i < xml.size()) {
        const char c = xml[i];
        if (c == '"' || c == '\'') {
            const std::size_t close = xml.find(c, i + 1);
            i = close == std::string_view::npos ? xml.size() : close + 1;
        } else if (xml.substr(i, 4) == "<!--") {
            const std::size_t close = xml.find("-->", i + 4);
            i = close == std::string_view::npos ? xml.size() : close + 3;
        } else if (xml.substr(i, 2) == "<?") {
            const std::size_t close = xml.find("?>", i + 2);
            i = close == std::string_view::npos ? xml.size() : close + 2;
        } else if (c == '<') {
            ++open;
            ++i;
        } else if (c == '>') {
            ++i;
            if (--open == 0)
                break;
        } else {
            ++i;
        }
    }
    return i;
}

} // namespace

// Scanning stops as soon as a limit is passed, so the shape then holds the first value beyond it,
// not the full count. For "<a><b/><c></c></a>", elements is 3 and depth is 2.
TXmlShape MeasureXml(std::string_view xml, int depthLimit, std::size_t elementLimit) {
    TXmlShape shape;
    int depth = 0;
    std::size_t i = 0;
    // A missing terminator moves the scan to the end, so unterminated text ends the measure rather
    // than looping.
    const auto skipPast = [&](std::string_view end) {
        const std::size_t at = xml.find(end, i);
        i = at == std::string_view::npos ? xml.size() : at + end.size();
    };
    while (i < xml.size()) {
        const std::size_t open = xml.find('<', i);
        if (open == std::string_view::npos)
            break;
        i = open + 1;
        const std::string_view rest = xml.substr(i);
        if (rest.substr(0, 1) == "/") {
            // Text a parser accepts closes only what it opened; below zero is bad text anyway.
            depth = std::max(0, depth - 1);
            skipPast(">");
        } else if (rest.substr(0, 1) == "?") {
            i += 1;
            skipPast("?>");
        } else if (rest.substr(0, 3) == "!--") {
            i += 3;
            skipPast("-->");
        } else if (rest.substr(0, 8) == "![CDATA[") {
            i += 8;
            skipPast("]]>");
        } else if (rest.substr(0, 1) == "!") {
            i = SkipDeclaration(xml, i + 1);
        } else {
            ++shape.elements;
            // To the end of the start tag; a ">" inside a quoted attribute value is not its end.
            char previous = 0;
            while (i < xml.size() && xml[i] != '>') {
                // Jumps to the closing quote; an unmatched quote runs to the end of the text.
                if (xml[i] == '"' || xml[i] == '\'') {
                    const std::size_t close = xml.find(xml[i], i + 1);
                    i = close == std::string_view::npos ? xml.size() : close;
                }
                // previous holds the character just before ">", so "<a/>" is recognized as empty.
                previous = i < xml.size() ? xml[i] : 0;
                ++i;
            }
            const bool empty = i < xml.size() && previous == '/';
            if (i < xml.size())
                ++i;
            // An empty element stands one level down, as an open one does, but closes at once.
            shape.depth = std::max(shape.depth, depth + 1);
            if (!empty)
                ++depth;
            if (shape.depth > depthLimit || shape.elements > elementLimit)
                break;
        }
    }
    return shape;
}

pugi::xml_parse_result ParseRequestXml(pugi::xml_document& doc, std::string_view body) {
    // A UTF-16 request says so with its byte-order mark; its '<' bytes still stand where the
    // measure finds them, each closing tag counting as one more element.
    const bool utf16 = body.size() >= 2 &&
                       ((body[0] == '\xff' && body[1] == '\xfe') || (body[0] == '\xfe' && body[1] == '\xff'));
    // A body without one of the two byte-order marks is read as UTF-8.
    return doc.load_buffer(body.data(), body.size(), pugi::parse_default,
                           utf16 ? pugi::encoding_utf16 : pugi::encoding_utf8);
}
