#include "codec/PclDefinitions.h"

#include "codec/PclMacros.h"
#include "codec/PclScanner.h"

#include <algorithm>
#include <cstdlib>

namespace pcldefs {
namespace {

using pclscan::TEscape;
using pclscan::TEscapeKind;

// What a printer reset does to definitions: temporary soft fonts, macros, patterns and symbol
// sets are deleted and the overlay is switched off. Permanent ones stay.
const std::string kResetDeletions = "\x1b*c1F\x1b&f7X\x1b*c1Q\x1b*c1S\x1b&f5X";

// Macro runs nest at most two deep (a run inside a run); a macro that runs itself stops there.
constexpr int kMaxRunDepth = 2;
// Bytes of macro bodies read again for their runs: this much, and four times the stretch. A
// stretch that runs a large macro over and over gets no more, so its definitions stay bounded.
constexpr std::uint64_t kRunAllowance = std::uint64_t(1) << 20;
constexpr std::uint64_t kRunFactor = 4;

// What the runs of a stretch share: its macros, bodies as they came in the stretch, and the
// bounds on running them.
struct TShared {
    pclmacro::TMacroTable<std::string_view> macros;
    pclmacro::TNestingGuard runs{kMaxRunDepth};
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
    TFilter(std::string_view pcl, TShared& shared, long macroId, std::string& out)
        : in_{reinterpret_cast<const std::uint8_t*>(pcl.data()), pcl.size(), 0}, shared_(shared),
          macros_(shared.macros), out_(out), macroId_(macroId) {}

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
                    macros_.DeleteTemporary();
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
                    macros_.Define(macroId_, body);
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
        using pclmacro::TMacroOp;
        const auto op = pclmacro::DecodeOp(WholeValue(e));
        if (!op)
            return; // no control the printer knows
        switch (*op) {
        case TMacroOp::StartDefinition:
            // The body runs from here to the stop, data blocks and all; it is kept whole.
            recording_ = true;
            start_ = Command(e);
            bodyStart_ = in_.pos;
            return;
        case TMacroOp::StopDefinition:
            return; // nothing was being defined
        case TMacroOp::Execute:
        case TMacroOp::Call: {
            // What the body defines is defined once it has run.
            const auto* macro = macros_.Find(macroId_);
            if (macro && shared_.runs.Enter(macro->body.size()) == pclmacro::TAdmission::Admitted) {
                const std::string_view body = macro->body;
                TFilter(body, shared_, macroId_, out_).Run();
                shared_.runs.Leave();
            }
            return;
        }
        case TMacroOp::EnableOverlay:
        case TMacroOp::DisableOverlay:
            break;
        default:
            pclmacro::ApplyTableOp(macros_, *op, macroId_);
            break;
        }
        out_ += Command(e);
    }

    pclscan::TSpanInput in_;
    TShared& shared_;
    pclmacro::TMacroTable<std::string_view>& macros_;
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
    shared.runs.SetBudget(kRunAllowance + kRunFactor * pcl.size());
    TFilter(pcl, shared, 0, out).Run();
    return out;
}

} // namespace pcldefs
