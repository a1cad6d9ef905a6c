#include "app/wrapText.h"

namespace app {
namespace {

void wrapLine(std::string line, size_t width, std::vector<std::string>& out) {
    while (line.size() > width) {
        size_t cut = line.rfind(' ', width);
        std::string head;
        size_t next = 0;
        if (cut != std::string::npos) {
            head = line.substr(0, cut);
            while (!head.empty() && head.back() == ' ') head.pop_back();
            next = cut;
            while (next < line.size() && line[next] == ' ') ++next;
        }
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
        wrapLine(line, w, out);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return out;
}

}  // namespace app
