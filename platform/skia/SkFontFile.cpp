#include "SkFontFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// FreeType reads a face in many small pieces: a glyph's metrics two bytes at a time,
// then its outline, a few hundred bytes of another table. A read of one window or
// less goes through the stream's last few windows of the file, so that one call to
// the system serves the metrics and outlines of the neighbouring glyphs too; a
// larger one (a whole table, a colour bitmap) goes straight into FreeType's frame.
const unsigned long kWindowBytes = 4096;
const unsigned long kWindowAlign = 1024;  // windows start here: a read of up to
                                          // kWindowBytes - kWindowAlign fits in one
const size_t kWindows = 4;

struct Window {
    unsigned long start = 0;
    unsigned long length = 0;  // 0: holds nothing
    uint64_t used = 0;         // the stream's read count at its last use
    unsigned char bytes[kWindowBytes];
};

// The stream FreeType holds, and the descriptor and path behind it. FreeType only
// ever sees `rec`; its descriptor field points back here.
struct FontFileStream {
    FT_StreamRec rec;
    int fd = -1;
    std::string path;
    bool told = false;  // a failed read was reported
    uint64_t reads = 0;
    Window windows[kWindows];
};

FontFileStream* streamOf(FT_Stream stream) {
    return static_cast<FontFileStream*>(stream->descriptor.pointer);
}

// Once per file: after that its glyphs not yet cached draw nothing, which the first
// line explains.
void tellReadFailed(FontFileStream* f, unsigned long offset, unsigned long count, int error) {
    if (f->told) return;
    f->told = true;
    std::fprintf(stderr,
                 "tvoutplatform: cannot read %lu bytes at %lu of the font file %s (%s); "
                 "glyphs of it not drawn before draw nothing\n",
                 count, offset, f->path.c_str(),
                 error ? std::strerror(error) : "it is shorter than when it was opened");
}

// As many of `count` bytes at `offset` as the file has; a shortfall inside the size
// the file had when it was opened means it has changed since, and is said.
unsigned long readFile(FontFileStream* f, unsigned long offset, unsigned char* buffer,
                       unsigned long count) {
    unsigned long done = 0;
    while (done < count) {
        ssize_t n = ::pread(f->fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n > 0) {
            done += static_cast<unsigned long>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            tellReadFailed(f, offset + done, count - done, n < 0 ? errno : 0);
            break;
        }
    }
    return done;
}

const Window* windowFor(FontFileStream* f, unsigned long offset, unsigned long count) {
    Window* oldest = &f->windows[0];
    for (Window& w : f->windows) {
        if (w.length && offset >= w.start && offset + count <= w.start + w.length) {
            w.used = f->reads;
            return &w;
        }
        if (w.used < oldest->used) oldest = &w;
    }
    oldest->start = offset - offset % kWindowAlign;
    oldest->length = 0;
    const unsigned long want = std::min(kWindowBytes, f->rec.size - oldest->start);
    oldest->length = readFile(f, oldest->start, oldest->bytes, want);
    oldest->used = f->reads;
    return oldest;
}

// FreeType's reader: a count of 0 is a seek, whose result is 0 for success; otherwise
// the bytes read, fewer meaning failure to FreeType. Nothing is read past the size
// the file had when it was opened, which FreeType checks its reads against.
unsigned long readAt(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                     unsigned long count) {
    if (count == 0) return offset <= stream->size ? 0 : 1;
    if (offset >= stream->size) return 0;
    FontFileStream* f = streamOf(stream);
    ++f->reads;
    count = std::min(count, stream->size - offset);
    if (count > kWindowBytes - kWindowAlign) return readFile(f, offset, buffer, count);
    const Window* w = windowFor(f, offset, count);
    const unsigned long have =
        w->start + w->length > offset ? std::min(count, w->start + w->length - offset) : 0;
    std::memcpy(buffer, w->bytes + (offset - w->start), have);
    return have;
}

// Font descriptors stay open for as long as their faces, between the library's own
// calls: they are moved to the upper half of the descriptor table, so that what the
// library opens gets the numbers it would get without them.
int keepAside(int fd) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 64) return fd;
    const rlim_t half = limit.rlim_cur / 2;
    const int from = half > static_cast<rlim_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(half);
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, from);
    if (high < 0) return fd;
    ::close(fd);
    return high;
}

void closeStream(FT_Stream stream) {
    FontFileStream* f = streamOf(stream);
    ::close(f->fd);
    delete f;
}

}  // namespace

FT_Error SkOpenFontFile(FT_Library library, const std::string& path, int index, FT_Face* face) {
    *face = nullptr;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FT_Err_Cannot_Open_Resource;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<uintmax_t>(st.st_size) > ULONG_MAX) {
        ::close(fd);
        return FT_Err_Cannot_Open_Resource;
    }
    fd = keepAside(fd);
    FontFileStream* f = new FontFileStream;
    std::memset(&f->rec, 0, sizeof f->rec);
    f->fd = fd;
    f->path = path;
    f->rec.size = static_cast<unsigned long>(st.st_size);
    f->rec.descriptor.pointer = f;
    f->rec.read = readAt;
    f->rec.close = closeStream;
    FT_Open_Args args;
    std::memset(&args, 0, sizeof args);
    args.flags = FT_OPEN_STREAM;
    args.stream = &f->rec;
    // From here FreeType owns the stream: on an error it has closed it already.
    FT_Error error = FT_Open_Face(library, &args, index, face);
    if (error) *face = nullptr;
    return error;
}
