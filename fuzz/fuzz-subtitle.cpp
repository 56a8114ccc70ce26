// Subtitle text and size step, on a subtitle layer at each TV size. The first
// byte picks the TV and how wide the step may range; the rest is the text, cut at
// its first zero byte as the host's C string would be.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string>

#include "FuzzHost.h"
#include "TvoutInterface.h"

namespace {

tvout::fuzz::OverlayTv& subtitleTv(int index) {
    return tvout::fuzz::overlayTv(index, &android::TvoutInterface::TvoutSetSubtitleStatus,
                                  "TvoutSubtitle");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tvout::fuzz::startInput();
    FuzzedDataProvider input(data, size);
    const uint8_t choice = input.ConsumeIntegral<uint8_t>();
    tvout::fuzz::OverlayTv& tv = subtitleTv(choice & 3);
    // Mostly the steps a host passes; now and then any int at all.
    const int step =
        (choice & 4) ? input.ConsumeIntegral<int>() : input.ConsumeIntegralInRange<int>(-8, 60);
    const bool nullText = (choice & 8) && input.remaining_bytes() == 0;
    const std::string text = input.ConsumeRemainingBytesAsString();

    const int postsBefore = tvout::fuzz::postsOfLayer(tv.layerSerial);
    FUZZ_CHECK(postsBefore >= 0);
    FUZZ_CHECK(tv.tvout->TvoutPostSubtitle(nullText ? nullptr : text.c_str(), step) == 1);
    // Whatever the text, the layer was cleared and posted once.
    FUZZ_CHECK(tvout::fuzz::postsOfLayer(tv.layerSerial) == postsBefore + 1);
    return 0;
}
