#include "codec/PclDefinitions.h"

#include "codec/PclScanner.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace pcldefs {
namespace {

using pclscan::TEscape;
using pclscan::TEscapeKind;

// What a printer reset does to definitions: temporary soft fonts, macros, patterns and symbol
// sets are deleted and the overlay is switched off. Permanent ones stay.
const std::string kResetDeletions = "\x1b*c1F\x1b&f7X\x1b*c1Q\x1b*c1S\x1b&f5X";

// A macro executed from inside a macro runs at most this deep; a macro that runs itself stops there.
constexpr int kMaxMacroDepth = 3;
// Bytes of macro bodies read again for their runs: this much, and four times the stretch. A
// stretch that runs a large macro over and over gets no more, so its definitions stay bounded.
constexpr std::size_t kRunAllowance = std::size_t(1) << 20;
constexpr std::size_t kRunFactor = 4;

struct TMacro {
    std::string_view body;
    bool permanent = false;
};
// What the runs of a stretch share: its macros and what is left of the allowance for running them.
struct TShared {
    std::map<long, TMacro> macros;
    std::size_t allowance = 0;
};

// The value's whole part (0 when it has none).
long WholeValue(const TEscape& e) { return std::strtol(e.value, nullptr, 10); }

// A data block's byte count: the value when it is a whole number, else 0, as the page splitter
// reads it.
std::size_t ByteCount(const TEscape& e) {
    char* end = nullptr;
    const long n = std::strtol(e.value, &end, 10);
    return e.valueLength > 0 && *end == 0 && n > 0 ? std::size_t(n) : 0;
}

// Data blocks that define something; every other block is skipped.
bool DefiningBlock(std::string_view group) {
    return group == ")s" || group == "(s" || group == "*c" || group == "(f" || group == "&n";
}

// Font, pattern and symbol-set IDs and controls, character codes.
bool DefiningCommand(std::string_view group, int final) {
    if (group != "*c")
        return false;
    switch (final) {
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case 'Q':
    case 'R':
    case 'S':
        return true;
    default:
        return false;
    }
}

class TFilter {
public:
    TFilter(std::string_view pcl, TShared& shared, long macroId, int depth, std::string& out)
        : in_{reinterpret_cast<const std::uint8_t*>(pcl.data()), pcl.size(), 0}, shared_(shared),
          macros_(shared.macros), depth_(depth), out_(out), macroId_(macroId) {}

    void Run() {
        while (in_.pos < in_.size) {
            const std::size_t at = pclscan::FindEscape(in_.data, in_.size, in_.pos);
            if (at >= in_.size)
                break;
            in_.pos = at + 1;
            Sequence(at);
        }
        // A definition the stretch never stopped is dropped with its body.
    }

private:
    // The command as a sequence of its own: ESC, the group, the value as it came, the parameter.
    std::string Command(const TEscape& e) const {
        std::string text(1, char(pclscan::kEsc));
        text.append(e.Group());
        text.append(reinterpret_cast<const char*>(in_.data + e.valueBegin), std::size_t(e.valueEnd - e.valueBegin));
        text.push_back(char(e.Final()));
        return text;
    }

    void Sequence(std::size_t at) {
        pclscan::TEscapeReader reader;
        TEscape e;
        while (reader.Next(in_, e)) {
            if (e.kind == TEscapeKind::NotASequence || e.kind == TEscapeKind::GroupMismatch)
                return;
            if (e.kind == TEscapeKind::TwoCharacter) {
                if (e.parameter == 'E' && !recording_) {
                    out_ += kResetDeletions;
                    for (auto it = macros_.begin(); it != macros_.end();)
                        it = it->second.permanent ? std::next(it) : macros_.erase(it);
                }
                return;
            }
            const std::string_view group = e.Group();
            const int final = e.Final();
            if (final == 'W' || (group == "&p" && final == 'X')) {
                const std::size_t count = final == 'W' ? ByteCount(e) : std::size_t(std::max(WholeValue(e), 0L));
                const std::size_t from = in_.pos;
                if (in_.Take(count) < count)
                    return; // cut off by the end: neither the command nor its part of a block
                if (!recording_ && final == 'W' && DefiningBlock(group))
                    out_.append(Command(e)).append(reinterpret_cast<const char*>(in_.data + from), count);
                continue;
            }
            if (group != "&f") {
                if (!recording_ && DefiningCommand(group, final))
                    out_ += Command(e);
                // HP-GL/2 draws; its bytes run to the next ESC% or reset.
                if (!recording_ && group == "%" && final == 'B') {
                    in_.pos = pclscan::FindHpgl2End(in_.data, in_.size, in_.pos);
                    return;
                }
                continue;
            }
            if (recording_) {
                if (final == 'X' && WholeValue(e) == 1) {
                    recording_ = false;
                    // A stop in the sequence that started the macro leaves its body empty.
                    const std::size_t end = std::max(at, bodyStart_);
                    const std::string_view body(reinterpret_cast<const char*>(in_.data + bodyStart_), end - bodyStart_);
                    out_.append(start_).append(body).append(Command(e));
                    macros_[macroId_] = TMacro{body, false};
                }
                continue;
            }
            if (final == 'Y') {
                macroId_ = WholeValue(e);
                out_ += Command(e);
            } else if (final == 'X') {
                MacroControl(e);
            }
        }
    }

    void MacroControl(const TEscape& e) {
        const long control = WholeValue(e);
        switch (control) {
        case 0:
            // The body runs from here to the stop, data blocks and all; it is kept whole.
            recording_ = true;
            start_ = Command(e);
            bodyStart_ = in_.pos;
            return;
        case 2:
        case 3: {
            // What the body defines is defined once it has run.
            const auto macro = macros_.find(macroId_);
            if (macro != macros_.end() && depth_ + 1 < kMaxMacroDepth &&
                macro->second.body.size() <= shared_.allowance) {
                const std::string_view body = macro->second.body;
                shared_.allowance -= body.size();
                TFilter(body, shared_, macroId_, depth_ + 1, out_).Run();
            }
            return;
        }
        case 4:
        case 5:
            break;
        case 6:
            macros_.clear();
            break;
        case 7:
            for (auto it = macros_.begin(); it != macros_.end();)
                it = it->second.permanent ? std::next(it) : macros_.erase(it);
            break;
        case 8:
            macros_.erase(macroId_);
            break;
        case 9:
        case 10:
            if (const auto macro = macros_.find(macroId_); macro != macros_.end())
                macro->second.permanent = control == 10;
            break;
        default:
            return; // no control the printer knows
        }
        out_ += Command(e);
    }

    pclscan::TSpanInput in_;
    TShared& shared_;
    std::map<long, TMacro>& macros_;
    const int depth_;
    std::string& out_;
    long macroId_;
    bool recording_ = false;
    std::string start_;
    std::size_t bodyStart_ = 0;
};

} // namespace

std::string Definitions(std::string_view pcl) {
    std::string out;
    TShared shared;
    shared.allowance = kRunAllowance + kRunFactor * pcl.size();
    TFilter(pcl, shared, 0, 0, out).Run();
    return out;
}

} // namespace pcldefs
