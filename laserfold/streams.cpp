#include "laserfold/streams.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "laserfold/log.h"

namespace laserfold {

// A page's deflate stream, cut into pieces at every 128 KB of input. Each piece is deflated on
// its own, primed with the 32 KB before it, and every piece but the last ends on a byte boundary
// (a sync flush), so the pieces joined are one zlib stream; its header and Adler-32 are written
// here. Threads deflate the pieces while the interpreter reads on, and the interpreter deflates
// one itself rather than wait. The bytes depend only on the input: not on which thread ran a
// piece, nor on how many there are. A page of less than one piece is one deflate call, as ever.
//
// At level 9 (smallest) the pieces are instead one continuous deflate, run in order by one
// thread: a few bytes per piece matter there, the time does not.
//
// At the default level, a quick deflate of a piece's first 4 KB chooses its search: bytes that
// shrink to no less than a sixth (halftones) get the shorter one, which costs little in size for
// a quarter of the time; flat areas, which shrink far more, gain from the longer one. Only pages
// of full-page raster rows reach a second piece.
struct LfDeflater {
    static constexpr size_t kPiece = 128 * 1024;
    static constexpr size_t kWindow = 32 * 1024;             // deflate's window: what primes the next piece
    static constexpr size_t kSample = 4 * 1024;              // what the quick look deflates
    static constexpr size_t kOutRoom = kPiece + kPiece / 16; // grows in the rare case it must

    struct Piece {
        std::string input; // the window before it (every piece but the first), then its own bytes
        size_t primed = 0; // how much of input is that window
        // Left unset: deflate writes a fraction of the room, and only that much memory is touched.
        std::unique_ptr<unsigned char[]> out;
        size_t outRoom = 0, outLength = 0;
        uLong adler = 1; // of its own bytes
        bool last = false;
        bool done = false;
        size_t Own() const { return input.size() - primed; }
        void Room(size_t wanted) {
            if (outRoom >= wanted)
                return;
            std::unique_ptr<unsigned char[]> grown(new unsigned char[wanted]);
            if (outLength)
                std::memcpy(grown.get(), out.get(), outLength);
            out = std::move(grown);
            outRoom = wanted;
        }
    };
    // A thread's own streams: the piece's, and the quick one that looks ahead.
    struct Engine {
        z_stream z{}, look{};
        std::vector<unsigned char> scratch;
        ~Engine() {
            deflateEnd(&z); // harmless on a stream zlib never started
            deflateEnd(&look);
        }
        // Made on the interpreter's side, before a thread uses them.
        bool Init(int level, bool piece) {
            scratch.resize(2 * kSample);
            return (!piece || deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK) &&
                   deflateInit2(&look, Z_BEST_SPEED, Z_DEFLATED, -12, 4, Z_DEFAULT_STRATEGY) == Z_OK;
        }
        // Whether a fast deflate of the bytes' start shrinks them to no less than a sixth: a
        // halftone.
        bool Halftone(const unsigned char* data, size_t length) {
            const size_t n = std::min(length, kSample);
            deflateReset(&look);
            look.next_in = const_cast<Bytef*>(data);
            look.avail_in = static_cast<uInt>(n);
            look.next_out = scratch.data();
            look.avail_out = static_cast<uInt>(scratch.size());
            if (deflate(&look, Z_FINISH) != Z_STREAM_END)
                return true;
            return look.total_out * 6 > n;
        }
    };
    struct Worker {
        Engine engine;
        std::thread thread;
    };

    int level = Z_DEFAULT_COMPRESSION;
    bool chained = false;  // one continuous deflate (level 9)
    bool adaptive = false; // the default level's search follows the bytes
    int threads = 1;
    Engine own; // the interpreter's side; at level 9 its stream is the one
    z_stream& z = own.z;
    uLong adler = 1; // of everything written out so far
    bool headerWritten = false;

    std::vector<Piece> ring = std::vector<Piece>(1); // pieces in flight, by number modulo its size
    // Piece numbers: written out < taken by a thread <= the one being filled.
    size_t nextOut = 0, nextJob = 0, filling = 0;
    std::mutex m;
    std::condition_variable cv;
    bool stopping = false;
    bool lastQueued = false; // no piece follows those queued
    bool started = false; // the page reached a second piece: threads and the ring are set up
    std::vector<std::unique_ptr<Worker>> workers;

    ~LfDeflater() {
        {
            std::lock_guard<std::mutex> lock(m);
            stopping = true;
        }
        cv.notify_all();
        for (auto& w : workers)
            if (w->thread.joinable())
                w->thread.join();
    }

    Piece& Slot(size_t number) { return ring[number % ring.size()]; }

    // The default level's search, shortened: the longer one looks at 16 candidates instead of
    // 128, keeps a match once it reaches 32 bytes and takes it whole at 258, which halves the time
    // of a raster page for a few per cent in size; the shorter one (halftones) looks at 4 and
    // takes a match whole at 16: another tenth off a halftone's time for 2 % in size.
    static void TuneSearch(z_stream& zs, bool shorter) {
        if (shorter)
            deflateTune(&zs, 4, 16, 16, 4);
        else
            deflateTune(&zs, 8, 32, 258, 16);
    }

    static void Deflate(z_stream& zs, Piece& p, const unsigned char* data, size_t length, int flush) {
        zs.next_in = const_cast<Bytef*>(data);
        zs.avail_in = static_cast<uInt>(length);
        for (;;) {
            if (p.outLength == p.outRoom)
                p.Room(p.outRoom * 2 + 64);
            zs.next_out = p.out.get() + p.outLength;
            zs.avail_out = static_cast<uInt>(p.outRoom - p.outLength);
            const int rc = deflate(&zs, flush);
            p.outLength = p.outRoom - zs.avail_out;
            if (rc == Z_STREAM_ERROR)
                break;
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out != 0))
                break;
        }
        zs.next_in = nullptr;
    }

    // Deflates piece number into its out, with the engine of the thread that runs it (at level 9
    // always the one stream).
    void Run(size_t number, Engine& e) {
        z_stream& zs = chained ? z : e.z;
        Piece& p = Slot(number);
        const auto* own = reinterpret_cast<const unsigned char*>(p.input.data()) + p.primed;
        const size_t length = p.Own();
        p.adler = adler32(adler32(0, nullptr, 0), own, static_cast<uInt>(length));
        p.outLength = 0;
        if (p.last && number == 0) {
            // The whole page: one call, as any zlib stream.
            if (adaptive)
                TuneSearch(zs, false);
            Deflate(zs, p, own, length, Z_FINISH);
            return;
        }
        const int end = p.last ? Z_FINISH : chained ? Z_NO_FLUSH : Z_SYNC_FLUSH;
        if (chained) {
            Deflate(zs, p, own, length, end);
            return;
        }
        deflateReset(&zs);
        if (adaptive)
            TuneSearch(zs, e.Halftone(own, length));
        if (p.primed)
            deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(p.input.data()), static_cast<uInt>(p.primed));
        Deflate(zs, p, own, length, end);
    }

    // A thread leaves as soon as the page's last piece is taken: the page's end then finds it
    // gone instead of waking it to join.
    void Work(Engine& e) {
        for (;;) {
            size_t number;
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [this] { return stopping || lastQueued || nextJob < filling; });
                if (stopping || nextJob == filling)
                    return;
                number = nextJob++;
            }
            Run(number, e);
            {
                std::lock_guard<std::mutex> lock(m);
                Slot(number).done = true;
            }
            cv.notify_all();
        }
    }

    // The first piece is full: room for the pieces in flight, and the threads. Workers' streams
    // and buffers are made here, so the threads never allocate (a thread that allocates gets a
    // memory arena of its own, which shows in the peak).
    void Start() {
        started = true;
        own.Init(level, false);
        const int wanted = chained ? 1 : threads;
        ring.resize(static_cast<size_t>(wanted) + 3);
        for (Piece& p : ring) {
            p.input.reserve(kWindow + kPiece);
            p.Room(kOutRoom);
        }
        for (int i = 0; i < wanted; ++i) {
            auto w = std::make_unique<Worker>();
            if (!w->engine.Init(level, !chained))
                break;
            Worker& ref = *w;
            try {
                ref.thread = std::thread([this, &ref] { Work(ref.engine); });
            } catch (const std::system_error&) {
                break;
            }
            workers.push_back(std::move(w));
        }
        // With no thread to be had, the interpreter deflates every piece itself, in order.
    }

    void WriteHeader(LfState& S, LfStream& st);
    void WriteReady(LfState& S, LfStream& st);
    void Queue(LfState& S, LfStream& st);
    void Add(LfState& S, LfStream& st, const char* data, size_t length);
};

LfStream::LfStream() = default;
LfStream::~LfStream() {
    if (file && file != stdout)
        std::fclose(file);
    if (temporary && !path.empty())
        ::unlink(path.c_str());
}

void LF_WriteFailed(LfStream& st, int error) {
    if (!st.failure || st.failure->error)
        return;
    st.failure->error = error ? error : EIO;
    st.failure->file = st.path.empty() ? "standard output" : st.path;
}

void LF_Flush(LfStream& st) {
    if (st.file && !st.pending.empty()) {
        if (std::fwrite(st.pending.data(), 1, st.pending.size(), st.file) != st.pending.size())
            LF_WriteFailed(st, errno);
    }
    st.pending.clear();
    if (st.file && std::fflush(st.file) != 0)
        LF_WriteFailed(st, errno);
}

namespace {

// What a signal must remove, for the one run the program's main started: plain arrays and
// atomics only, as the handler may use nothing else.
struct InterruptCleanup {
    std::atomic<bool> armed{false};
    char folder[4096] = {};
    std::atomic<bool> haveFolder{false};
    std::atomic<unsigned> files{0};
    std::atomic<bool> keepFiles{false};
    char output[4096] = {};
    std::atomic<bool> haveOutput{false};
};
InterruptCleanup gInterrupt;

const char* const kTempPrefixes[] = {"pdf", "bin", "mac"};

// A temporary file's name: folder, "/", prefix, number (no library formatting in a handler).
size_t TempName(char* out, size_t room, const char* folder, const char* prefix, unsigned number) {
    size_t n = 0;
    for (const char* p = folder; *p && n + 1 < room; ++p)
        out[n++] = *p;
    if (n + 1 < room)
        out[n++] = '/';
    for (const char* p = prefix; *p && n + 1 < room; ++p)
        out[n++] = *p;
    char digits[12];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number && d < 12);
    while (d > 0 && n + 1 < room)
        out[n++] = digits[--d];
    out[n] = '\0';
    return n;
}

extern "C" void OnInterrupt(int signal) {
    if (gInterrupt.haveOutput.load())
        ::unlink(gInterrupt.output);
    if (gInterrupt.haveFolder.load() && !gInterrupt.keepFiles.load()) {
        char name[4200];
        const unsigned files = gInterrupt.files.load();
        for (unsigned i = 1; i <= files; ++i)
            for (const char* prefix : kTempPrefixes)
                if (TempName(name, sizeof name, gInterrupt.folder, prefix, i))
                    ::unlink(name);
        ::rmdir(gInterrupt.folder);
    }
    // Ends as the signal would have ended it, so the caller sees how.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

void CopyPath(char (&to)[4096], const std::string& from) {
    size_t n = std::min(from.size(), sizeof to - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

bool MakeTempFolder(LfState& S) {
    const char* dir = std::getenv("PDFTMP");
    if (!dir || !*dir)
        dir = std::getenv("TMPDIR");
    if (!dir || !*dir)
        dir = "/tmp";
    std::string folder = std::string(dir) + "/laserfoldXXXXXX";
    if (!::mkdtemp(folder.data()))
        return false;
    S.tempFolder = folder;
    if (gInterrupt.armed.load() && !gInterrupt.haveFolder.load() && folder.size() < sizeof gInterrupt.folder) {
        CopyPath(gInterrupt.folder, folder);
        gInterrupt.keepFiles = S.opt.nounlink;
        gInterrupt.haveFolder = true;
    }
    return true;
}

void Append(LfState& S, LfStream& st, const unsigned char* data, size_t length) {
    if (length == 0)
        return;
    if (st.memorySink) {
        st.memorySink->append(reinterpret_cast<const char*>(data), length);
    } else if (st.ram) {
        if (st.block.size() + length > st.ramLimit) {
            // A full block would lose page content. Grow it up to twice its starting size;
            // beyond that, move it to a temporary file so memory stays bounded.
            LogTechOnce(S, onceRamOverflow, "RAM file overflow, increase value of -R:# switch!");
            size_t grown = st.ramLimit ? st.ramLimit : 1024;
            while (grown < st.block.size() + length)
                grown *= 2;
            if (!st.mayMoveToFile || grown <= 2 * (st.ramInitial ? st.ramInitial : 1024)) {
                LF_TECH(S, "RAM file grown to %lu bytes", static_cast<unsigned long>(grown));
                S.memTotal += static_cast<int64_t>(grown - st.ramLimit);
                if (S.memTotal > S.memPeak)
                    S.memPeak = S.memTotal;
                st.ramLimit = grown;
            } else {
                std::string kept;
                kept.swap(st.block);
                uint64_t written = st.written;
                S.memTotal -= static_cast<int64_t>(st.ramLimit);
                st.ram = false;
                st.ramLimit = 0;
                if (!LF_OpenTemp(S, st, "pdf", "PDF_InitEnvironment/PDF.Pre")) {
                    // No file either: keep growing the block rather than drop content.
                    st.block.swap(kept);
                    st.ram = true;
                    st.open = true;
                    st.written = written;
                    st.ramLimit = grown;
                    S.memTotal += static_cast<int64_t>(grown);
                    if (S.memTotal > S.memPeak)
                        S.memPeak = S.memTotal;
                } else {
                    LF_TECH(S, "RAM file moved to temporary file %s", st.path.c_str());
                    if (std::fwrite(kept.data(), 1, kept.size(), st.file) != kept.size())
                        LF_WriteFailed(st, errno);
                    std::string().swap(kept);
                    st.written = written;
                    st.pending.append(reinterpret_cast<const char*>(data), length);
                    st.written += length;
                    return;
                }
            }
        }
        if (st.block.capacity() < st.block.size() + length) {
            // Grow by doubling, but never past the block size: memory stays what -R says.
            size_t want = std::max(st.block.capacity() * 2, st.block.size() + length);
            st.block.reserve(std::min(want, std::max(st.ramLimit, st.block.size() + length)));
        }
        st.block.append(reinterpret_cast<const char*>(data), length);
    } else if (st.file) {
        // After a failed write the run can only fail: nothing more goes to a file.
        if (st.failure && st.failure->error)
            return;
        if (length >= 65536) {
            // Large blocks (copying the underlay) go straight through, not via the buffer.
            LF_Flush(st);
            if (std::fwrite(data, 1, length, st.file) != length)
                LF_WriteFailed(st, errno);
        } else {
            st.pending.append(reinterpret_cast<const char*>(data), length);
            if (st.pending.size() >= 65536)
                LF_Flush(st);
        }
    } else {
        return;
    }
    st.written += length;
}

// Encrypts (when on) on the way to the file.
void RawOut(LfState& S, LfStream& st, const unsigned char* data, size_t length) {
    if (!st.encrypting) {
        Append(S, st, data, length);
        return;
    }
    unsigned char buffer[4096];
    while (length) {
        size_t n = length < sizeof buffer ? length : sizeof buffer;
        std::memcpy(buffer, data, n);
        Rc4Crypt(st.rc4, buffer, n);
        Append(S, st, buffer, n);
        data += n;
        length -= n;
    }
}

} // namespace

void LfDeflater::WriteHeader(LfState& S, LfStream& st) {
    if (headerWritten)
        return;
    headerWritten = true;
    // What zlib itself writes: deflate with a 32 KB window, the level's class in the flags, and
    // a check value making the two bytes a multiple of 31.
    const int effective = level == Z_DEFAULT_COMPRESSION ? 6 : level;
    const unsigned levelClass = effective < 2 ? 0 : effective < 6 ? 1 : effective == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (levelClass << 6);
    header += 31 - header % 31;
    const unsigned char bytes[2] = {static_cast<unsigned char>(header >> 8), static_cast<unsigned char>(header)};
    RawOut(S, st, bytes, 2);
}

// Writes the finished pieces that are next in order.
void LfDeflater::WriteReady(LfState& S, LfStream& st) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (nextOut == nextJob || !Slot(nextOut).done)
                return;
        }
        Piece& p = Slot(nextOut);
        WriteHeader(S, st);
        RawOut(S, st, p.out.get(), p.outLength);
        adler = adler32_combine(adler, p.adler, static_cast<z_off_t>(p.Own()));
        ++nextOut;
    }
}

// Hands the piece being filled to the threads, writes what is done, and readies the next piece
// (primed with the last 32 KB of this one) once its slot is free.
void LfDeflater::Queue(LfState& S, LfStream& st) {
    if (!started)
        Start();
    {
        std::lock_guard<std::mutex> lock(m);
        ++filling;
        lastQueued = Slot(filling - 1).last;
    }
    cv.notify_all();
    const bool mayHelp = !chained || workers.empty();
    for (;;) {
        WriteReady(S, st);
        const bool finishing = Slot(filling - 1).last; // everything must be written
        if (finishing ? nextOut == filling : filling - nextOut < ring.size())
            break;
        std::unique_lock<std::mutex> lock(m);
        if (mayHelp && nextJob < filling) {
            const size_t number = nextJob++;
            lock.unlock();
            Run(number, own);
            lock.lock();
            Slot(number).done = true;
            continue;
        }
        const size_t waitFor = nextOut;
        cv.wait(lock, [this, waitFor] { return Slot(waitFor).done; });
    }
    if (Slot(filling - 1).last)
        return;
    const Piece& before = Slot(filling - 1);
    Piece& next = Slot(filling);
    next.input.assign(before.input, before.input.size() - kWindow, kWindow);
    next.primed = kWindow;
    next.last = false;
    next.done = false;
}

void LfDeflater::Add(LfState& S, LfStream& st, const char* data, size_t length) {
    while (length) {
        Piece& p = Slot(filling);
        const size_t n = std::min(length, kPiece - p.Own());
        p.input.append(data, n);
        data += n;
        length -= n;
        if (p.Own() == kPiece)
            Queue(S, st);
    }
}

bool LF_OpenTemp(LfState& S, LfStream& st, const char* prefix, const char* purpose) {
    if (S.tempFolder.empty() && !MakeTempFolder(S)) {
        LF_WARN(S, "Unable to derive a new temporary filename!");
        return false;
    }
    std::string name = S.tempFolder + "/" + prefix + std::to_string(++S.tempFiles);
    if (gInterrupt.armed.load() && gInterrupt.haveFolder.load())
        gInterrupt.files = S.tempFiles;
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        LF_WARN(S, "Unable to derive a new temporary filename!");
        return false;
    }
    std::FILE* f = ::fdopen(fd, "w+b");
    if (!f) {
        LF_WARN(S, "File open for '%s' mode '%s' failed (%s)!", name.c_str(), "w+b", purpose);
        ::close(fd);
        ::unlink(name.c_str());
        return false;
    }
    st.file = f;
    st.path = name;
    st.temporary = true;
    st.ram = false;
    st.open = true;
    st.written = 0;
    st.failure = &S.writeFailure;
    if (++S.filesOpen > S.filesPeak)
        S.filesPeak = S.filesOpen;
    return true;
}

void LF_OpenRam(LfState& S, LfStream& st, size_t initialKB) {
    st.ram = true;
    st.ramLimit = initialKB * 1024;
    st.ramInitial = st.ramLimit;
    st.block.clear();
    st.block.reserve(st.ramLimit < (1u << 20) ? st.ramLimit : (1u << 20));
    st.open = true;
    st.written = 0;
    S.memTotal += static_cast<int64_t>(st.ramLimit);
    if (S.memTotal > S.memPeak)
        S.memPeak = S.memTotal;
}

void LF_Close(LfState& S, LfStream& st) {
    st.deflater.reset();
    st.compressing = false;
    st.encrypting = false;
    LF_Flush(st);
    if (st.file) {
        if (st.file != stdout && std::fclose(st.file) != 0)
            LF_WriteFailed(st, errno);
        st.file = nullptr;
        --S.filesOpen;
    }
    if (st.temporary && !st.path.empty() && !S.opt.nounlink)
        ::unlink(st.path.c_str());
    if (st.ram) {
        S.memTotal -= static_cast<int64_t>(st.ramLimit);
        st.block.clear();
        st.block.shrink_to_fit();
        st.ramLimit = 0;
    }
    st.path.clear();
    st.temporary = false;
    st.ram = false;
    st.open = false;
}

std::FILE* LF_Rewind(LfStream& st) {
    if (!st.file)
        return nullptr;
    LF_Flush(st);
    std::fseek(st.file, 0, SEEK_SET);
    return st.file;
}

void PDF_Write(LfState& S, LfStream& st, const void* data, size_t length) {
    if (!st.open || length == 0)
        return;
    if (st.compressing && st.deflater) {
        st.deflater->Add(S, st, static_cast<const char*>(data), length);
        return;
    }
    RawOut(S, st, static_cast<const unsigned char*>(data), length);
}

void PDF_WriteString(LfState& S, LfStream& st, const std::string& text) { PDF_Write(S, st, text.data(), text.size()); }
void PDF_WriteText(LfState& S, LfStream& st, const char* text) { PDF_Write(S, st, text, std::strlen(text)); }
void PDF_WriteByte(LfState& S, LfStream& st, int byte) {
    unsigned char b = static_cast<unsigned char>(byte);
    PDF_Write(S, st, &b, 1);
}

void PDF_Printf(LfState& S, LfStream& st, const char* fmt, ...) {
    char buffer[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof buffer) {
        PDF_Write(S, st, buffer, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    PDF_Write(S, st, big.data(), static_cast<size_t>(n));
}

void PDF_AppendStringChar(std::string& out, int byte) {
    byte &= 0xff;
    if (byte == '\\' || byte == '(' || byte == ')') {
        out += '\\';
        out += static_cast<char>(byte);
    } else if (byte < 32 || byte >= 128) {
        char esc[5];
        std::snprintf(esc, sizeof esc, "\\%03o", byte);
        out.append(esc, 4);
    } else {
        out += static_cast<char>(byte);
    }
}

void PDF_WriteStringChar(LfState& S, LfStream& st, int byte) {
    std::string esc;
    PDF_AppendStringChar(esc, byte);
    PDF_WriteString(S, st, esc);
}

void LF_StartDeflate(LfState& S, LfStream& st, int level) {
    auto d = std::make_unique<LfDeflater>();
    if (deflateInit2(&d->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    d->level = level;
    d->chained = level == Z_BEST_COMPRESSION;
    // Full-page raster rows (halftones above all) send the default level's search down long
    // hash chains.
    d->adaptive = level == Z_DEFAULT_COMPRESSION;
    int threads = S.io.deflateThreads;
    if (threads <= 0)
        threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
    d->threads = std::min(threads, 8);
    // Most pages are far smaller than a piece: their buffers grow as they need.
    d->ring[0].input.reserve(16 * 1024);
    d->ring[0].Room(8 * 1024);
    st.deflater = std::move(d);
    st.compressing = true;
}

void LF_FinishDeflate(LfState& S, LfStream& st) {
    if (!st.compressing || !st.deflater) {
        st.compressing = false;
        return;
    }
    LfDeflater& d = *st.deflater;
    d.Slot(d.filling).last = true;
    if (!d.started) {
        // Less than one piece: this side deflates it alone.
        d.Run(0, d.own);
        d.Slot(0).done = true;
        d.nextJob = d.filling = 1;
        d.WriteReady(S, st);
    } else {
        d.Queue(S, st);
    }
    st.compressing = false;
    const unsigned char trailer[4] = {static_cast<unsigned char>(d.adler >> 24),
                                      static_cast<unsigned char>(d.adler >> 16),
                                      static_cast<unsigned char>(d.adler >> 8), static_cast<unsigned char>(d.adler)};
    RawOut(S, st, trailer, 4);
    st.deflater.reset();
}

void LF_AbandonDeflate(LfStream& st) {
    st.deflater.reset();
    st.compressing = false;
}

void LF_Truncate(LfState&, LfStream& st, uint64_t position) {
    if (position > st.written)
        return;
    if (st.ram) {
        st.block.resize(static_cast<size_t>(position));
    } else if (st.file) {
        LF_Flush(st);
        if (::ftruncate(::fileno(st.file), static_cast<off_t>(position)) != 0) {
            LF_WriteFailed(st, errno);
            return;
        }
        std::fseek(st.file, static_cast<long>(position), SEEK_SET);
    } else if (st.memorySink) {
        st.memorySink->resize(st.memorySink->size() - static_cast<size_t>(st.written - position));
    }
    st.written = position;
}

void LF_RemoveTempFolder(const std::string& folder, bool keep) {
    if (folder.empty())
        return;
    if (gInterrupt.haveFolder.load() && folder == gInterrupt.folder)
        gInterrupt.haveFolder = false;
    if (!keep)
        ::rmdir(folder.c_str());
}

void LF_InstallInterruptCleanup() {
    gInterrupt.armed = true;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller chose to ignore stays ignored.
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void LF_InterruptRemovesOutput(const char* path) {
    if (!gInterrupt.armed.load())
        return;
    gInterrupt.haveOutput = false;
    if (!path || std::strlen(path) >= sizeof gInterrupt.output)
        return;
    std::strcpy(gInterrupt.output, path);
    gInterrupt.haveOutput = true;
}

} // namespace laserfold
