// PCL macros and overlays: bodies are recorded into temporary files and played by running
// the ordinary byte loop over them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "laserfold/fonts.h"
#include "laserfold/graphics.h"
#include "laserfold/interpreter.h"
#include "laserfold/log.h"
#include "laserfold/streams.h"

namespace laserfold {

namespace {

// Macros may execute or call each other; plays inside one outermost play are bounded (their
// depth by the guard in the state), so that a macro that plays itself ends with a message
// instead of exhausting the stack or the clock.
constexpr long kMaxNestedPlays = 4096;
// PCL macro ids are 0..32767; more live macros than that cannot be told apart.
constexpr std::size_t kMaxMacros = 32768;

// The font request fields (a request has no glyphs, so only these are state).
struct RequestCopy {
    int symbolSet, scalable, spacing;
    double pitch, height;
    int style, strokeWeight, typeface, fontId;

    static RequestCopy Of(const LfFont& f) {
        return {f.symbolSet, f.scalable, f.spacing, f.pitch, f.height, f.style, f.strokeWeight, f.typeface, f.fontId};
    }
    void To(LfFont& f) const {
        f.symbolSet = symbolSet;
        f.scalable = scalable;
        f.spacing = spacing;
        f.pitch = pitch;
        f.height = height;
        f.style = style;
        f.strokeWeight = strokeWeight;
        f.typeface = typeface;
        f.fontId = fontId;
    }
};

// What a macro call and an overlay keep for the caller; the cursor is not part of it.
struct SavedState {
    int orientation, sizeIndex;
    double unit, regLeft, regTop, leftMargin, topMargin, HMI, VMI;
    bool secondaryActive;
    RequestCopy primary, secondary;
    int currentFontId, currentCharCode;
    int rasterResolution, rasterPresentation, rasterCompression, sourceWidth, sourceHeight;
    int printDirection, macroId;
    bool underlineOn, underlineStarted;
    double underlineX, underlineY;
    int lineTermination;
};

SavedState Save(LfState& S) {
    return SavedState{S.page.orientation,
                      S.page.sizeIndex,
                      S.unit,
                      S.regLeft,
                      S.regTop,
                      S.leftMargin,
                      S.topMargin,
                      S.HMI,
                      S.VMI,
                      S.secondaryActive,
                      RequestCopy::Of(S.primary),
                      RequestCopy::Of(S.secondary),
                      S.currentFontId,
                      S.currentCharCode,
                      S.raster.resolution,
                      S.raster.presentation,
                      S.raster.compression,
                      S.raster.sourceWidth,
                      S.raster.sourceHeight,
                      S.printDirection,
                      S.macros.currentId,
                      S.underlineOn,
                      S.underlineStarted,
                      S.underlineX,
                      S.underlineY,
                      S.lineTermination};
}

void Restore(LfState& S, const SavedState& v) {
    PCL_SetPage(S, v.sizeIndex, v.orientation);
    S.unit = v.unit;
    S.regLeft = v.regLeft;
    S.regTop = v.regTop;
    S.leftMargin = v.leftMargin;
    S.topMargin = v.topMargin;
    S.HMI = v.HMI;
    S.VMI = v.VMI;
    S.secondaryActive = v.secondaryActive;
    v.primary.To(S.primary);
    v.secondary.To(S.secondary);
    S.currentFontId = v.currentFontId;
    S.currentCharCode = v.currentCharCode;
    S.raster.resolution = v.rasterResolution;
    S.raster.presentation = v.rasterPresentation;
    S.raster.compression = v.rasterCompression;
    S.raster.sourceWidth = v.sourceWidth;
    S.raster.sourceHeight = v.sourceHeight;
    S.printDirection = v.printDirection;
    S.macros.currentId = v.macroId;
    S.underlineOn = v.underlineOn;
    S.underlineStarted = v.underlineStarted;
    S.underlineX = v.underlineX;
    S.underlineY = v.underlineY;
    S.lineTermination = v.lineTermination;

    // Reselect the font; a proportional font found by its request keeps the HMI it brings.
    const LfFont& request = ActiveRequest(S);
    if (request.fontId == -1 && request.spacing == 1) {
        PCL_Reselect(S);
    } else {
        PointToBestFont(S, request);
        S.HMI = v.HMI;
    }
}

// Ends writing a body: the file is closed (bytes flushed) but kept for plays.
void CloseBodyFile(LfState& S, LfStream* body) {
    if (!body || !body->file)
        return;
    LF_Flush(*body);
    std::fclose(body->file);
    body->file = nullptr;
    --S.filesOpen;
}

// Deletes a body's file; the table drops the entry.
void DeleteBody(LfState& S, std::unique_ptr<LfStream>& stream) {
    if (!stream)
        return;
    CloseBodyFile(S, stream.get());
    LfStream& body = *stream;
    if (!body.path.empty() && !S.opt.nounlink && ::unlink(body.path.c_str()) != 0)
        LF_TECH(S, "Attempt to delete macro file '%s' failed!", body.path.c_str());
    body.temporary = false; // already dealt with
    body.path.clear();
    body.open = false;
    stream.reset();
}

auto BodyDeleter(LfState& S) {
    return [&S](std::unique_ptr<LfStream>& body) { DeleteBody(S, body); };
}

void StartRecording(LfState& S) {
    LfMacroState& M = S.macros;
    if (M.recording || !S.input)
        return;
    if (!M.table.Contains(M.currentId) && M.table.Size() >= kMaxMacros) {
        LF_TECH(S, "Macro table full, macro id %i not recorded", M.currentId);
        return;
    }
    // A redefined macro keeps its place; its old body file goes first.
    LfMacro* m = &M.table.Define(M.currentId, nullptr, BodyDeleter(S));
    m->body = std::make_unique<LfStream>();
    if (!LF_OpenTemp(S, *m->body, "mac", "ProcessEscapeCode/MacroStream"))
        m->body.reset();

    M.recording = true;
    M.recordingInto = m;
    PCL_ByteLoop(S, *S.input);
    S.stopLoop = false;
    // The end of the input ends the recording too.
    if (M.recording) {
        M.recording = false;
        CloseBodyFile(S, M.recordingInto ? M.recordingInto->body.get() : nullptr);
        M.recordingInto = nullptr;
    }
}

void WriteBody(LfState& S, const void* data, std::size_t length) {
    LfMacro* m = S.macros.recordingInto;
    if (m && m->body && m->body->file)
        PDF_Write(S, *m->body, data, length);
}

// Opens a body for one play; each play has its own handle, so a macro may play itself.
std::FILE* OpenBody(LfState& S, LfMacro& m, const char* purpose) {
    if (!m.body || m.body->path.empty())
        return nullptr;
    std::FILE* f = std::fopen(m.body->path.c_str(), "rb");
    if (!f) {
        LF_WARN(S, "File open for '%s' mode '%s' failed (%s)!", m.body->path.c_str(), "rb", purpose);
        return nullptr;
    }
    if (++S.filesOpen > S.filesPeak)
        S.filesPeak = S.filesOpen;
    return f;
}

void CloseBody(LfState& S, std::FILE* f) {
    std::fclose(f);
    --S.filesOpen;
}

// Admission of one more nested play; false (with a message) past the limits. Each play costs
// one; the outermost one's own cost is the extra one in its budget.
bool EnterPlay(LfState& S, int id) {
    pclmacro::TNestingGuard& nesting = S.macros.nesting;
    if (nesting.Depth() == 0)
        nesting.SetBudget(kMaxNestedPlays + 1);
    switch (nesting.Enter(1)) {
    case pclmacro::TAdmission::Admitted:
        return true;
    case pclmacro::TAdmission::TooDeep:
        LF_TECH(S, "Macro nesting deeper than %i levels, macro id %i not played", nesting.MaxDepth(), id);
        return false;
    case pclmacro::TAdmission::OverBudget:
        LF_TECH(S, "More than %li nested macro plays, macro id %i not played", kMaxNestedPlays, id);
        return false;
    case pclmacro::TAdmission::StillOverBudget:
        return false;
    }
    return false;
}

void RunBody(LfState& S, std::FILE* f) {
    LfFileInput in(f);
    LfInput* outer = S.input;
    PCL_ByteLoop(S, in);
    S.input = outer;
    S.stopLoop = false;
    S.endOfInput = false; // the end of a body is not the end of the main input
}

void Play(LfState& S, bool call) {
    LfMacro* m = S.macros.table.Find(S.macros.currentId);
    if (!m)
        return;
    const int id = m->id;
    std::FILE* f = OpenBody(S, *m, "ProcessEscapeCode/MacroStream");
    if (!f)
        return;
    if (!EnterPlay(S, id)) {
        CloseBody(S, f);
        return;
    }
    SavedState saved{};
    if (call)
        saved = Save(S);
    RunBody(S, f);
    if (S.raster.inProgress && !S.macros.recording)
        PCL_EndRaster(S);
    if (call)
        Restore(S, saved);
    S.macros.nesting.Leave();
    CloseBody(S, f);
}

// Margins, raster resolution, font and cursor as a fresh page has them.
void PrepareOverlayPage(LfState& S) {
    S.leftMargin = 0;
    S.rightMargin = -1;
    S.topMargin = S.unit / 2;
    S.raster.resolution = 75;
    PCL_ResetFontSelection(S);
    S.X = S.leftMargin;
    PCL_FirstBaseline(S);
}

void PlayOverlay(LfState& S, LfMacro& m, const char* purpose) {
    std::FILE* f = OpenBody(S, m, purpose);
    if (!f)
        return;
    if (!EnterPlay(S, m.id)) {
        CloseBody(S, f);
        return;
    }
    const SavedState saved = Save(S);
    PrepareOverlayPage(S);
    RunBody(S, f);
    Restore(S, saved);
    S.macros.nesting.Leave();
    CloseBody(S, f);
    PCL_CloseTextRun(S);
}

} // namespace

void PCL_ResetMacros(LfState& S) {
    LfMacroState& M = S.macros;
    M.recording = false;
    M.recordingInto = nullptr;
    M.automaticOverlay = -1;
    M.table.DeleteTemporary(BodyDeleter(S));
}

void PCL_ClearAutomaticOverlay(LfState& S) { S.macros.automaticOverlay = -1; }

void PCL_MacroId(LfState& S, int id) { S.macros.currentId = id; }

void PCL_MacroControl(LfState& S, pclmacro::TMacroOp op) {
    using pclmacro::TMacroOp;
    LfMacroState& M = S.macros;
    switch (op) {
    case TMacroOp::StartDefinition:
        StartRecording(S);
        break;
    case TMacroOp::StopDefinition:
        LF_TECH(S, "Stop macro");
        break;
    case TMacroOp::Execute:
        Play(S, false);
        break;
    case TMacroOp::Call:
        Play(S, true);
        break;
    case TMacroOp::EnableOverlay:
        M.automaticOverlay = M.currentId;
        break;
    case TMacroOp::DisableOverlay:
        M.automaticOverlay = -1;
        break;
    default:
        pclmacro::ApplyTableOp(M.table, op, M.currentId, BodyDeleter(S));
        break;
    }
}

void PCL_RecordEscape(LfState& S, const std::string& group, const std::string& value, int param) {
    LfMacroState& M = S.macros;
    if (group == "&f" && param == 'X' && std::atof(value.c_str()) == 1.0) {
        // The end of the body: not written; the recording loop ends here.
        M.recording = false;
        CloseBodyFile(S, M.recordingInto ? M.recordingInto->body.get() : nullptr);
        M.recordingInto = nullptr;
        S.stopLoop = true;
        return;
    }
    std::string text(1, '\x1b');
    text += group;
    text += value;
    text.push_back(char(param));
    WriteBody(S, text.data(), text.size());

    // Data that follows a command is copied as it is; parsing it as PCL could rewrite bytes
    // that happen to look like an escape sequence, or end the recording early.
    const bool carriesData = (param == 'W' &&
                              (group == "*b" || group == "(s" || group == ")s" || group == "*o" || group == "&n" ||
                               group == "(f" || group == "*c" || group == "*v" || group == "*m")) ||
                             (param == 'X' && group == "&p");
    if (carriesData && S.input) {
        long count = std::atol(value.c_str());
        char chunk[4096];
        while (count > 0) {
            std::size_t got = 0;
            const std::size_t want = std::size_t(std::min<long>(count, long(sizeof chunk)));
            while (got < want) {
                const int c = S.input->Get();
                if (c < 0)
                    break;
                chunk[got++] = char(c);
            }
            WriteBody(S, chunk, got);
            count -= long(got);
            if (got < want)
                break;
        }
    }
}

void PCL_RecordByte(LfState& S, int byte) {
    const unsigned char b = static_cast<unsigned char>(byte);
    WriteBody(S, &b, 1);
}

void PCL_AutomaticOverlay(LfState& S) {
    LfMacroState& M = S.macros;
    if (M.automaticOverlay != -1) {
        if (M.overlayPlaying) {
            LF_TECH(S, "Automatic overlay infinite loop attempted for macro id %i", M.automaticOverlay);
        } else if (LfMacro* m = M.table.Find(M.automaticOverlay)) {
            M.overlayPlaying = true;
            PlayOverlay(S, *m, "PCL_AutomaticOverlay");
            M.overlayPlaying = false;
        }
    }

    int id = S.opt.overlayF;
    const int pageIndex = S.pageCount;
    if (S.opt.overlayFR != -1 && pageIndex % 2 == 1)
        id = S.opt.overlayFR;
    if (S.opt.overlayFC != -1 && pageIndex == 0)
        id = S.opt.overlayFC;
    if (id != -1) {
        if (M.overlayPlaying) {
            LF_TECH(S, "Runtime automatic overlay infinite loop attempted for macro id %i", id);
        } else {
            M.overlayPlaying = true;
            PCL_ProcessOverlay(S, id);
            M.overlayPlaying = false;
        }
    }
}

void PCL_ProcessOverlay(LfState& S, int id) {
    if (LfMacro* m = S.macros.table.Find(id))
        PlayOverlay(S, *m, "PCL_ProcessOverlay");
}

void PCL_DeleteAllMacros(LfState& S) {
    S.macros.recording = false;
    S.macros.recordingInto = nullptr;
    S.macros.table.DeleteAll(BodyDeleter(S));
}

} // namespace laserfold
