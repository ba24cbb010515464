// The PCL streams the laserfold tests convert, as pdf-hash-fixtures.txt keeps them.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace lftest {

// The file's escapes: \\ \e \r \n and \xHH; everything else stands for itself.
inline std::string UnescapeFixture(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'e')
            out += '\x1b';
        else if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// By name.
inline const std::map<std::string, std::string>& FixtureStreams() {
    static const std::map<std::string, std::string> fixtures = [] {
        std::map<std::string, std::string> m;
        std::ifstream in(std::filesystem::path(LF_HASH_DIR) / "pdf-hash-fixtures.txt");
        std::string line;
        while (std::getline(in, line)) {
            const auto tab = line.find('\t');
            if (tab != std::string::npos)
                m[line.substr(0, tab)] = UnescapeFixture(line.substr(tab + 1));
        }
        return m;
    }();
    return fixtures;
}

} // namespace lftest
