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

const int kTvCodes[] = {1080, 720, 576, 480};

struct SubtitleTv {
    std::unique_ptr<android::TvoutInterface> tvout;
    int layerSerial = 0;  // the composer's number of its subtitle layer
};

// One object per TV size, its subtitle layer up for the whole process.
SubtitleTv& subtitleTv(int index) {
    static SubtitleTv tvs[4];
    SubtitleTv& tv = tvs[index];
    if (!tv.tvout) {
        tvout::host::hdmi().setResolution(kTvCodes[index]);
        tv.tvout.reset(new android::TvoutInterface());
        FUZZ_CHECK(tv.tvout->TvoutSetSubtitleStatus(true) == 1);
        tvout::host::LayerInfo newest;
        FUZZ_CHECK(tvout::host::compositor().findLayer("TvoutSubtitle", &newest));
        tv.layerSerial = newest.serial;
    }
    return tv;
}

int postsOfLayer(int serial) {
    for (const tvout::host::LayerInfo& layer : tvout::host::compositor().layers())
        if (layer.serial == serial) return layer.posts;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tvout::fuzz::startInput();
    FuzzedDataProvider input(data, size);
    const uint8_t choice = input.ConsumeIntegral<uint8_t>();
    SubtitleTv& tv = subtitleTv(choice & 3);
    // Mostly the steps a host passes; now and then any int at all.
    const int step =
        (choice & 4) ? input.ConsumeIntegral<int>() : input.ConsumeIntegralInRange<int>(-8, 60);
    const bool nullText = (choice & 8) && input.remaining_bytes() == 0;
    const std::string text = input.ConsumeRemainingBytesAsString();

    const int postsBefore = postsOfLayer(tv.layerSerial);
    FUZZ_CHECK(postsBefore >= 0);
    FUZZ_CHECK(tv.tvout->TvoutPostSubtitle(nullText ? nullptr : text.c_str(), step) == 1);
    // Whatever the text, the layer was cleared and posted once.
    FUZZ_CHECK(postsOfLayer(tv.layerSerial) == postsBefore + 1);
    return 0;
}
