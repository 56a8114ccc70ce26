#include "Report.h"

#include <sstream>

#include "Options.h"

namespace tvout {
namespace sim {

std::string CaptureBuffer::take() {
    std::string kept;
    kept.swap(mKept);
    return kept;
}

int CaptureBuffer::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (mCapturing) mKept += static_cast<char>(c);
    return mTarget->sputc(static_cast<char>(c));
}

std::streamsize CaptureBuffer::xsputn(const char* s, std::streamsize n) {
    if (mCapturing) mKept.append(s, static_cast<size_t>(n));
    return mTarget->sputn(s, n);
}

int CaptureBuffer::sync() { return mTarget->pubsync(); }

std::string htmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void Report::statement(int line, const std::string& text) {
    Entry e;
    e.line = line;
    e.text = text;
    mEntries.push_back(std::move(e));
}

void Report::output(const std::string& text) {
    if (mEntries.empty()) statement(0, "");
    mEntries.back().output += text;
}

void Report::error(const std::string& message) {
    if (mEntries.empty()) statement(0, "");
    mEntries.back().error += message + "\n";
}

void Report::picture(const std::string& file, int width, int height, const std::string& caption,
                     const std::vector<std::string>& layers) {
    if (mEntries.empty()) statement(0, "");
    Picture p;
    p.file = file;
    p.width = width;
    p.height = height;
    p.caption = caption;
    p.layers = layers;
    mEntries.back().pictures.push_back(std::move(p));
    ++mPictures;
}

std::string Report::html() const {
    std::ostringstream s;
    size_t statements = 0;
    for (const Entry& e : mEntries) statements += e.line > 0;
    s << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<title>" << htmlEscape(mTitle) << "</title>\n"
      << "<style>\n"
         "body { font-family: sans-serif; margin: 1.5em; color: #202020; background: #fafafa; }\n"
         "h1 { font-size: 1.3em; }\n"
         ".st { margin: 0.2em 0; }\n"
         ".src { font-family: monospace; white-space: pre-wrap; font-weight: bold; }\n"
         ".ln { display: inline-block; min-width: 3em; color: #808080; font-family: monospace; }\n"
         ".comment { color: #606060; font-weight: normal; }\n"
         "pre { margin: 0.1em 0 0.1em 3em; white-space: pre-wrap; word-break: break-all; }\n"
         "pre.err { color: #b00000; }\n"
         "figure { margin: 0.5em 0 1em 3em; }\n"
         "figure img { max-width: 640px; width: 100%; height: auto; border: 1px solid #808080; "
         "background: #404040; }\n"
         "figcaption { font-size: 0.9em; color: #404040; }\n"
         "figcaption pre { margin-left: 0; }\n"
         "</style>\n</head>\n<body>\n"
      << "<h1>" << htmlEscape(mTitle) << "</h1>\n"
      << "<p>" << statements << " lines, " << mPictures
      << " pictures of the whole TV (the part outside the TV picture hatched, its edge "
         "outlined). A picture opens full size on a click. Made by tvout-sim "
      << kVersion << ".</p>\n";
    for (const Entry& e : mEntries) {
        s << "<div class=\"st\">";
        if (e.line > 0) {
            bool comment = e.text.find_first_not_of(" \t") != std::string::npos &&
                           e.text[e.text.find_first_not_of(" \t")] == '#';
            s << "<span class=\"ln\">" << e.line << "</span><span class=\"src"
              << (comment ? " comment" : "") << "\">" << htmlEscape(e.text) << "</span>";
        }
        s << "\n";
        if (!e.output.empty()) s << "<pre class=\"out\">" << htmlEscape(e.output) << "</pre>\n";
        if (!e.error.empty()) s << "<pre class=\"err\">" << htmlEscape(e.error) << "</pre>\n";
        for (const Picture& p : e.pictures) {
            std::string file = htmlEscape(p.file);
            s << "<figure><a href=\"" << file << "\"><img src=\"" << file << "\" width=\""
              << p.width << "\" height=\"" << p.height << "\" alt=\"" << htmlEscape(p.caption)
              << "\"></a>\n<figcaption>" << htmlEscape(p.caption) << "<pre>";
            for (const std::string& l : p.layers) s << htmlEscape(l) << "\n";
            s << "</pre></figcaption></figure>\n";
        }
        s << "</div>\n";
    }
    s << "</body>\n</html>\n";
    return s.str();
}

}  // namespace sim
}  // namespace tvout
