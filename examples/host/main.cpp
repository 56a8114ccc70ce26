// tvout-host: a TV-out service's day with libtvoutinterface, on a desktop.
//
// On a handset the service makes one TvoutInterface when it starts, calls it from
// its own thread whenever the cable, the resolution or the user's choices change,
// and destroys it when it stops. This program does the same on the host platform,
// where the TV is a compositor in memory, and writes what the TV shows as PNGs:
//
//   tvout-host [OUT]    (OUT defaults to the current folder; --help tells this)
//
//   OUT/tv-subtitle.png      the TV picture with the two-line subtitle (its text lies
//                            below the picture's edge, so none of it shows here)
//   OUT/whole-subtitle.png   the picture grown until every layer fits: the text where
//                            it lands, dark grey outside the TV picture
//   OUT/subtitle-layer.png   the subtitle layer's own buffer, white on transparent
//   OUT/subtitle-on-grey.png the same buffer on grey, which any viewer shows
//   OUT/tv-suspend.png       the TV picture with the suspend message
//
// Every result goes to standard output; the library's log lines ("I/Tvout: ...")
// go to standard error. See docs/API.md for what each operation does.

#include <TvoutInterface.h>  // the library: the one class
#include <host/Host.h>       // the host platform's controls; a device has none of this

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using tvout::host::compositor;

const char kUsage[] =
    "usage: tvout-host [OUT]\n"
    "  plays a TV-out service's day on the host platform and writes what the TV\n"
    "  shows as PNGs into OUT (default: the current folder); the device's files go\n"
    "  under OUT/device, or under TVOUT_ROOT when it is set\n";

// The one folder argument, or false with the usage printed where it belongs:
// `--help` is asked for (status 0), anything else that is not one folder is a
// mistake (status 2). `--` ends the options, for a folder whose name starts
// with a dash. Nothing is made before this has said yes.
bool parseArguments(int argc, char** argv, std::string* out, int* status) {
    int i = 1;
    if (i < argc && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) {
        if (argc == 2) {
            std::fputs(kUsage, stdout);
            *status = 0;
        } else {
            std::fprintf(stderr, "tvout-host: %s takes no other argument\n%s", argv[i], kUsage);
            *status = 2;
        }
        return false;
    }
    if (i < argc && std::strcmp(argv[i], "--") == 0) {
        ++i;
    } else if (i < argc && argv[i][0] == '-' && argv[i][1] != '\0') {
        std::fprintf(stderr, "tvout-host: unknown option %s\n%s", argv[i], kUsage);
        *status = 2;
        return false;
    }
    if (argc - i > 1) {
        std::fprintf(stderr, "tvout-host: one output folder at most, not %d arguments\n%s",
                     argc - i, kUsage);
        *status = 2;
        return false;
    }
    *out = i < argc ? argv[i] : ".";
    return true;
}

void result(const char* call, int value) { std::printf("%s = %d\n", call, value); }

// Where a layer sits on the TV, as the compositor has it.
void describeLayer(const char* name) {
    tvout::host::LayerInfo layer;
    if (!compositor().findLayer(name, &layer)) {
        std::printf("layer %s: none\n", name);
        return;
    }
    std::printf("layer %s: %dx%d at (%d, %d), layer number 0x%X\n", name, layer.width, layer.height,
                layer.x, layer.y, static_cast<unsigned>(layer.layer));
}

// Writes the composed TV picture, and says how large it is.
bool writeTvPicture(const std::string& out, const char* file) {
    if (!compositor().writePng(out + "/" + file)) {
        std::printf("cannot write %s\n", file);
        return false;
    }
    std::printf("%s: %dx%d\n", file, compositor().tvWidth(), compositor().tvHeight());
    return true;
}

// Writes the whole extent of the layers, and says where the TV picture lies in it.
bool writeWholePicture(const std::string& out, const char* file) {
    const tvout::host::WholePicture whole = compositor().composeWhole();
    if (!tvout::host::writePng(out + "/" + file, whole.image)) {
        std::printf("cannot write %s\n", file);
        return false;
    }
    // White is the subtitle's ink; below the TV picture nothing else is white.
    bool textBelow = false;
    for (int y = static_cast<int>(whole.tv.top + whole.tv.height); y < whole.image.height; ++y)
        for (int x = 0; x < whole.image.width && !textBelow; ++x)
            textBelow = whole.image.argb(x, y) == 0xFFFFFFFFu;
    std::printf("%s: %dx%d, the TV picture %lldx%lld at (%lld, %lld), %s\n", file,
                whole.image.width, whole.image.height, static_cast<long long>(whole.tv.width),
                static_cast<long long>(whole.tv.height), static_cast<long long>(whole.tv.left),
                static_cast<long long>(whole.tv.top),
                textBelow ? "text below the TV picture" : "no text below the TV picture");
    return true;
}

// Writes one layer's last posted buffer, as it is and on a grey ground, and says
// whether any text shows in it: the subtitle layer is transparent wherever there
// is no text, which many viewers show as white.
bool writeLayer(const std::string& out, const char* name, const char* file,
                const char* onGreyFile) {
    tvout::host::Image buffer;
    if (!compositor().layerContent(name, &buffer) ||
        !compositor().writeLayerPng(name, out + "/" + file) ||
        !compositor().writeLayerPng(name, out + "/" + onGreyFile, 0xFF808080)) {
        std::printf("cannot write %s\n", file);
        return false;
    }
    long inked = 0;
    for (int y = 0; y < buffer.height; ++y)
        for (int x = 0; x < buffer.width; ++x)
            if (buffer.argb(x, y) >> 24) ++inked;
    std::printf("%s: %dx%d, %s; %s: on grey\n", file, buffer.width, buffer.height,
                inked > 0 ? "text drawn" : "no text", onGreyFile);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    int status = 0;
    if (!parseArguments(argc, argv, &out, &status)) return status;

    // The library uses the device's own paths ("/data/log/TvoutString.txt"). On a
    // desktop they live under a sandbox folder: TVOUT_ROOT when it is set, else
    // OUT/device, kept after the run (without either, the host platform would use
    // a private folder and remove it at exit). A chosen folder gets the device's
    // standing folder data/log.
    if (tvout::host::sandboxRoot().empty()) {
        tvout::host::setSandboxRoot(std::filesystem::absolute(out + "/device").string());
    }
    // The simulated HDMI service starts with no resolution; the service sets one.
    {
        android::TvoutInterface tvout;  // connects to the composer, binds the HDMI client

        // The cable comes in: the service passes it on and chooses a resolution,
        // which also sets the picture size the layers are made for (1920 by 1080).
        result("TvoutSetCableStatus(true)", tvout.TvoutSetCableStatus(true));
        result("TvoutSetResolution(1080)", tvout.TvoutSetResolution(1080));
        result("TvoutGetResolution()", tvout.TvoutGetResolution());

        // The user turns subtitles on; the film's player then posts each subtitle.
        // The number is the size step: the text is 3 * 20 + 20 = 80 pixels at 1080.
        result("TvoutSetSubtitleStatus(true)", tvout.TvoutSetSubtitleStatus(true));
        result("TvoutPostSubtitle(\"Where are you going?\\nHome.\", 20)",
               tvout.TvoutPostSubtitle("Where are you going?\nHome.", 20));
        describeLayer("TvoutSubtitle");
        // The subtitle layer sits at 0.65 of the TV height and is as tall as the
        // picture, and its text is laid out from the layer's bottom edge up: on the
        // TV picture the text is below the bottom edge. The layer's own buffer shows
        // it, white on transparent (look at it on a dark ground).
        if (!writeTvPicture(out, "tv-subtitle.png")) status = 1;
        if (!writeWholePicture(out, "whole-subtitle.png")) status = 1;
        if (!writeLayer(out, "TvoutSubtitle", "subtitle-layer.png", "subtitle-on-grey.png"))
            status = 1;

        // The handset is suspended: the suspend layer takes the overlay slot from
        // the subtitle layer. A message of its own is drawn; with none, the stored
        // default message would be.
        result("TvoutSetDefaultString(\"TV out is paused\")",
               tvout.TvoutSetDefaultString("TV out is paused"));
        result("TvoutSetSuspendStatus(true)", tvout.TvoutSetSuspendStatus(true));
        result("TvoutPostSuspend(\"Unlock the phone to go on\")",
               tvout.TvoutPostSuspend("Unlock the phone to go on"));
        describeLayer("TvoutSuspend");
        if (!writeTvPicture(out, "tv-suspend.png")) status = 1;

        // The cable is pulled: both overlays go off the TV, and the HDMI service
        // hears of it last.
        result("TvoutSetCableStatus(false)", tvout.TvoutSetCableStatus(false));
        result("TvoutGetSubtitleStatus()", tvout.TvoutGetSubtitleStatus());
        result("TvoutGetSuspendStatus()", tvout.TvoutGetSuspendStatus());
        std::printf("layers on the TV: %zu\n", compositor().layers().size());
    }  // the service stops: the object releases the composer and its layers

    std::printf("layers after the object: %zu\n", compositor().layers().size());
    return status;
}
