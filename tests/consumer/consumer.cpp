// A one-file consumer of the installed library, built both with pkg-config and
// through add_subdirectory: the suspend message with the stored default, at 720p,
// in the sandbox that TVOUT_ROOT names.
//
//   consumer OUT    writes OUT/tv.png

#include <TvoutInterface.h>
#include <host/Host.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer OUT\n");
        return 2;
    }
    using tvout::host::compositor;
    int status = 0;
    {
        android::TvoutInterface tvout;
        std::printf("TvoutSetResolution(720) = %d\n", tvout.TvoutSetResolution(720));
        std::printf("TvoutSetDefaultString(\"Back soon\") = %d\n",
                    tvout.TvoutSetDefaultString("Back soon"));
        std::printf("TvoutSetSuspendStatus(true) = %d\n", tvout.TvoutSetSuspendStatus(true));
        std::printf("TvoutPostSuspend(nullptr) = %d\n", tvout.TvoutPostSuspend(nullptr));

        char stored[64] = {};
        std::printf("ReadFromFile = %d \"%s\"\n",
                    tvout.ReadFromFile("/data/log/TvoutString.txt", stored, sizeof stored), stored);

        // The default message, white on the black suspend layer in the middle third.
        tvout::host::LayerInfo layer;
        if (compositor().findLayer("TvoutSuspend", &layer)) {
            const tvout::host::Image tv = compositor().compose();
            long white = 0;
            for (int y = layer.y; y < layer.y + layer.height; ++y)
                for (int x = layer.x; x < layer.x + layer.width; ++x)
                    if ((tv.argb(x, y) & 0xFFFFFF) == 0xFFFFFF) ++white;
            std::printf("TvoutSuspend %dx%d at (%d, %d): %s\n", layer.width, layer.height, layer.x,
                        layer.y, white > 0 ? "text" : "no text");
        }
        if (!compositor().writePng(std::string(argv[1]) + "/tv.png")) status = 1;
    }
    std::printf("layers after the object: %zu\n", compositor().layers().size());
    return status;
}
