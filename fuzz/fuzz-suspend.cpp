// The suspend message and the default message file. The first byte picks the TV
// size and the path taken: the default message stored through
// TvoutSetDefaultString or written into the file as raw bytes (zero bytes, line
// feeds and all), the file removed, the host's message or none; the next bytes
// give ReadFromFile's length and the file's content, the rest the message.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzHost.h"
#include "TvoutInterface.h"

namespace {

const char kDefaultStringPath[] = "/data/log/TvoutString.txt";
const uint8_t kUntouched = 0xA5;
const size_t kCanary = 16;

tvout::fuzz::OverlayTv& suspendTv(int index) {
    return tvout::fuzz::overlayTv(index, &android::TvoutInterface::TvoutSetSuspendStatus,
                                  "TvoutSuspend");
}

// ReadFromFile must leave a zero-terminated text within `length` bytes: the file's
// first bytes, at most length - 1 of them, less every trailing line feed; nothing
// past the buffer is touched.
void checkReadBack(android::TvoutInterface& tvout, const std::string& file, int length) {
    std::vector<uint8_t> buffer(size_t(length) + kCanary, kUntouched);
    FUZZ_CHECK(tvout.ReadFromFile(kDefaultStringPath, reinterpret_cast<char*>(buffer.data()),
                                  length) == 1);
    size_t n = file.size() < size_t(length) ? file.size() : size_t(length);
    if (n >= size_t(length)) n = size_t(length) - 1;
    while (n > 0 && file[n - 1] == '\n') --n;
    FUZZ_CHECK(std::memcmp(buffer.data(), file.data(), n) == 0);
    FUZZ_CHECK(buffer[n] == 0);
    for (size_t i = size_t(length); i < buffer.size(); ++i) FUZZ_CHECK(buffer[i] == kUntouched);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tvout::fuzz::startInput();
    FuzzedDataProvider input(data, size);
    const uint8_t choice = input.ConsumeIntegral<uint8_t>();
    tvout::fuzz::OverlayTv& tv = suspendTv(choice & 3);
    const int length = input.ConsumeIntegralInRange<int>(1, 300);
    const std::string content = input.ConsumeRandomLengthString(600);
    const std::string message = input.ConsumeRemainingBytesAsString();
    const std::string hostFile = tvout::fuzz::sandboxPath(kDefaultStringPath);

    std::string file;
    switch ((choice >> 2) & 3) {
        case 0: {
            // Stored as a C string: only the bytes before a zero byte.
            const std::string text(content.c_str());
            FUZZ_CHECK(tv.tvout->TvoutSetDefaultString(text.c_str()) == 1);
            FUZZ_CHECK(tvout::fuzz::readHostFile(hostFile, &file));
            FUZZ_CHECK(file == text);
            checkReadBack(*tv.tvout, file, length);
            break;
        }
        case 1:
        case 2:
            tvout::fuzz::writeHostFile(hostFile, content);
            checkReadBack(*tv.tvout, content, length);
            break;
        default: {
            std::error_code ec;
            std::filesystem::remove(hostFile, ec);
            std::vector<char> buffer(size_t(length), 'x');
            FUZZ_CHECK(tv.tvout->ReadFromFile(kDefaultStringPath, buffer.data(), length) == 0);
            for (char c : buffer) FUZZ_CHECK(c == 'x');  // untouched
            break;
        }
    }

    // No message, an empty one, or the host's (cut at its first zero byte).
    const char* shown = (choice & 0x10) ? nullptr : (choice & 0x20) ? "" : message.c_str();
    const int postsBefore = tvout::fuzz::postsOfLayer(tv.layerSerial);
    FUZZ_CHECK(postsBefore >= 0);
    FUZZ_CHECK(tv.tvout->TvoutPostSuspend(shown) == 1);
    FUZZ_CHECK(tvout::fuzz::postsOfLayer(tv.layerSerial) == postsBefore + 1);
    return 0;
}
