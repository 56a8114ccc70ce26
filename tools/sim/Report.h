#pragma once

// The report of a run: one self-contained HTML page with every statement in
// order, what it printed, and after each statement that changed what the TV
// shows, a picture of the whole TV with the layers listed. The pictures lie
// beside the page; the page needs no server, no script and nothing from outside.

#include <streambuf>
#include <string>
#include <vector>

namespace tvout {
namespace sim {

// Passes everything written on to `target` and keeps a copy while capturing.
class CaptureBuffer : public std::streambuf {
public:
    explicit CaptureBuffer(std::streambuf* target) : mTarget(target) {}
    void capture(bool on) { mCapturing = on; }
    // What was kept since the last take.
    std::string take();

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::streambuf* mTarget;
    bool mCapturing = false;
    std::string mKept;
};

class Report {
public:
    explicit Report(std::string title) : mTitle(std::move(title)) {}

    // A statement as written, by its line number; 0 for what the run does
    // before the first and after the last line.
    void statement(int line, const std::string& text);
    void output(const std::string& text);
    void error(const std::string& message);
    // A picture of the whole TV after the last statement, by its file name
    // beside the page.
    void picture(const std::string& file, int width, int height, const std::string& caption,
                 const std::vector<std::string>& layers);
    size_t pictures() const { return mPictures; }

    std::string html() const;

private:
    struct Picture {
        std::string file, caption;
        int width = 0, height = 0;
        std::vector<std::string> layers;
    };
    struct Entry {
        int line = 0;
        std::string text, output, error;
        std::vector<Picture> pictures;
    };
    std::string mTitle;
    std::vector<Entry> mEntries;
    size_t mPictures = 0;
};

std::string htmlEscape(const std::string& text);

}  // namespace sim
}  // namespace tvout
