/*
 * Turns a text into screen lines of a given width: wrapText splits it at its own line breaks and
 * hands each line to wrapLine, which cuts it at blanks; reflowText first joins each paragraph that
 * holds an overwide line, then wraps the result; packItems fills lines with whole items instead.
 */
#include "app/wrapText.h"

namespace app {
namespace {

void wrapLine(std::string line, size_t width, std::vector<std::string>& out) {
    while (line.size() > width) {
        // rfind from width also looks at position width itself, so a blank just past the last
        // column still lets the first width characters fit whole: "aaa bbb ccc" at width 7 finds
        // the blank at 7, gives "aaa bbb" and goes on with "ccc".
        size_t cut = line.rfind(' ', width);
        std::string head;
        size_t next = 0;
        if (cut != std::string::npos) {
            head = line.substr(0, cut);
            while (!head.empty() && head.back() == ' ') head.pop_back();
            next = cut;
            while (next < line.size() && line[next] == ' ') ++next;
        }
        // Also reached when the only blanks that fit are leading ones, since trimming them leaves
        // head empty.
        if (head.empty()) {  // no blank after the first word: break inside it
            head = line.substr(0, width);
            next = width;
        }
        out.push_back(head);
        line.erase(0, next);
    }
    out.push_back(line);
}

}  // namespace

std::vector<std::string> wrapText(const std::string& text, int width) {
    size_t w = width < 1 ? 1 : static_cast<size_t>(width);
    std::vector<std::string> out;
    size_t begin = 0;
    while (true) {
        size_t end = text.find('\n', begin);
        std::string line = text.substr(begin, end == std::string::npos ? end : end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // An empty piece is still wrapped, so an empty text, or one ending in "\n", yields an
        // empty last line.
        wrapLine(line, w, out);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return out;
}

std::vector<std::string> reflowText(const std::string& text, int width) {
    const size_t w = width < 1 ? 1 : static_cast<size_t>(width);
    // A width of 1 << 30 splits only at the line breaks.
    std::vector<std::string> lines = wrapText(text, 1 << 30);  // the text's own lines
    std::string out;
    for (size_t i = 0; i < lines.size();) {
        // One paragraph: lines[i, end) are not blank.
        size_t end = i;
        bool tooWide = false;
        while (end < lines.size() && lines[end].find_first_not_of(' ') != std::string::npos) {
            tooWide = tooWide || lines[end].size() > w;
            ++end;
        }
        // A blank line is kept as it stands, so joined paragraphs stay apart.
        if (end == i) {
            out += lines[i++] + "\n";
            continue;
        }
        for (size_t k = i; k < end; ++k) {
            std::string line = lines[k];
            if (tooWide && k + 1 < end) {
                while (!line.empty() && line.back() == ' ') line.pop_back();
                out += line + " ";
            } else {
                out += line + "\n";
            }
        }
        i = end;
    }
    if (!out.empty()) out.pop_back();  // the line break added after the last line
    return wrapText(out, width);
}

std::vector<std::string> packItems(const std::vector<std::string>& items, int width) {
    const size_t w = width < 1 ? 1 : static_cast<size_t>(width);
    std::vector<std::string> out;
    std::string line;
    for (const std::string& item : items) {
        // The 3 is the blank separator: at width 10, "s: Start" (8) and "q: Quit" (7) would need
        // 18 columns and go on two lines.
        if (!line.empty() && line.size() + 3 + item.size() <= w) {
            line += "   " + item;
            continue;
        }
        if (!line.empty()) out.push_back(line);
        line = item;
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

}  // namespace app
