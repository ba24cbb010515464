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
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "laserfold/log.h"

namespace laserfold {

// A page's deflate stream. While the interpreter reads on, a second thread deflates what it has
// written so far, in blocks of 64 KB; the interpreter's side does the same blocks itself when no
// thread can be had, so the bytes are the same either way. A page smaller than one block never
// starts the thread.
//
// At the default level, each block after the first is searched less when the block before it
// shrank to no less than an eighth: on halftones a shorter search costs little in size for a
// quarter of the time, while flat areas, which shrink far more, gain from the longer search.
// Only pages of full-page raster rows reach a second block.
struct LfDeflater {
    static constexpr size_t kBlock = 64 * 1024;
    static constexpr size_t kQueued = 2;                    // blocks waiting at most: memory stays flat
    static constexpr size_t kRoom = (kQueued + 2) * kBlock; // output of the blocks in flight

    z_stream z{};
    std::vector<unsigned char> out = std::vector<unsigned char>(8192);
    std::string gathering; // the interpreter's side: written, not yet handed over

    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> queue;
    // Compressed, not yet written to the file; swapped with spare on the interpreter's side.
    // Both keep their room, so the thread never allocates (a thread that allocates gets a
    // memory arena of its own, which shows in the peak).
    std::string produced, spare;
    bool finishing = false, finished = false, stopping = false;
    std::thread worker;
    bool alone = false; // no thread to be had: blocks deflate on the interpreter's side
    // At the default level, the search follows how well the page compresses (see above).
    bool adaptSearch = false, searchShortened = false;
    size_t taken = 0, takenAtLook = 0; // bytes given to zlib: in all, and at the last look
    uLong outAtLook = 0;               // zlib's output at the last look

    ~LfDeflater() {
        if (worker.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m);
                stopping = true;
            }
            cv.notify_all();
            worker.join();
        }
        deflateEnd(&z); // harmless on a stream zlib never started
    }

    // The default level's search, shortened: the longer one looks at 16 candidates instead of
    // 128, keeps a match once it reaches 32 bytes and takes it whole at 258, which halves the time
    // of a raster page for a few per cent in size; the shorter one (halftones) looks at 8, keeps
    // a match at 16 and takes it at 128.
    void TuneSearch(bool shorter) {
        if (shorter)
            deflateTune(&z, 4, 16, 128, 8);
        else
            deflateTune(&z, 8, 32, 258, 16);
    }

    // Deflates input into produced (when locked is set, under the lock).
    void Deflate(const std::string& input, int flush, bool locked) {
        if (adaptSearch && taken > 0 && !input.empty()) {
            // How far the bytes since the last look shrank decides the search for the next ones.
            // Looks fall on the same bytes whether or not a thread deflates: at each block but
            // the first, never at the empty call that only finishes the stream.
            const bool shorter = (z.total_out - outAtLook) * 8 > taken - takenAtLook;
            if (shorter != searchShortened) {
                TuneSearch(shorter);
                searchShortened = shorter;
            }
            outAtLook = z.total_out;
            takenAtLook = taken;
        }
        taken += input.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        z.avail_in = static_cast<uInt>(input.size());
        for (;;) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = deflate(&z, flush);
            const size_t n = out.size() - z.avail_out;
            if (n) {
                std::unique_lock<std::mutex> lock(m, std::defer_lock);
                if (locked)
                    lock.lock();
                produced.append(reinterpret_cast<const char*>(out.data()), n);
            }
            if (flush == Z_FINISH ? (rc == Z_STREAM_END || rc == Z_STREAM_ERROR)
                                  : (z.avail_in == 0 && z.avail_out != 0))
                break;
        }
        z.next_in = nullptr;
    }

    void Work() {
        for (;;) {
            std::string block;
            bool last = false;
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [this] { return stopping || finishing || !queue.empty(); });
                if (stopping)
                    return;
                if (!queue.empty()) {
                    block = std::move(queue.front());
                    queue.pop_front();
                } else {
                    last = true;
                }
            }
            cv.notify_all();
            if (last) {
                Deflate(std::string(), Z_FINISH, true);
                std::lock_guard<std::mutex> lock(m);
                finished = true;
                cv.notify_all();
                return;
            }
            Deflate(block, Z_NO_FLUSH, true);
        }
    }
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

// Hands the gathered block to the deflating thread (starting it for the page's first block) and
// writes what it has compressed so far.
void HandOver(LfState& S, LfStream& st) {
    LfDeflater& d = *st.deflater;
    if (!d.worker.joinable() && !d.alone) {
        d.produced.reserve(LfDeflater::kRoom);
        d.spare.reserve(LfDeflater::kRoom);
        try {
            d.worker = std::thread([&d] { d.Work(); });
        } catch (const std::system_error&) {
            d.alone = true;
        }
    }
    if (d.alone) {
        d.Deflate(d.gathering, Z_NO_FLUSH, false);
        d.gathering.clear();
        RawOut(S, st, reinterpret_cast<const unsigned char*>(d.produced.data()), d.produced.size());
        d.produced.clear();
        return;
    }
    d.spare.clear();
    {
        std::unique_lock<std::mutex> lock(d.m);
        d.cv.wait(lock, [&d] { return d.queue.size() < LfDeflater::kQueued; });
        d.queue.push_back(std::move(d.gathering));
        d.spare.swap(d.produced);
    }
    d.cv.notify_all();
    d.gathering.clear();
    d.gathering.reserve(LfDeflater::kBlock);
    RawOut(S, st, reinterpret_cast<const unsigned char*>(d.spare.data()), d.spare.size());
}

} // namespace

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
        LfDeflater& d = *st.deflater;
        d.gathering.append(static_cast<const char*>(data), length);
        if (d.gathering.size() >= LfDeflater::kBlock)
            HandOver(S, st);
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

void LF_StartDeflate(LfState&, LfStream& st, int level) {
    auto d = std::make_unique<LfDeflater>();
    if (deflateInit(&d->z, level) != Z_OK)
        return;
    if (level == Z_DEFAULT_COMPRESSION) {
        // Full-page raster rows (halftones above all) send the default level's search down long
        // hash chains.
        d->TuneSearch(false);
        d->adaptSearch = true;
    }
    d->gathering.reserve(LfDeflater::kBlock);
    st.deflater = std::move(d);
    st.compressing = true;
}

void LF_FinishDeflate(LfState& S, LfStream& st) {
    if (!st.compressing || !st.deflater) {
        st.compressing = false;
        return;
    }
    LfDeflater& d = *st.deflater;
    if (!d.worker.joinable()) {
        // One block or less (or no thread to be had).
        d.Deflate(d.gathering, Z_FINISH, false);
    } else {
        if (!d.gathering.empty())
            HandOver(S, st);
        {
            std::unique_lock<std::mutex> lock(d.m);
            d.finishing = true;
            d.cv.notify_all();
            d.cv.wait(lock, [&d] { return d.finished; });
        }
        d.worker.join();
    }
    st.compressing = false;
    RawOut(S, st, reinterpret_cast<const unsigned char*>(d.produced.data()), d.produced.size());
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
