#include "tools/train/table_writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/train/gain_training.h"

namespace qv::train {

using namespace qv::codec;

namespace {

// A float literal that reads back as the same float.
std::string FloatLiteral(float value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string literal = text;
    if (literal.find_first_of(".e") == std::string::npos)
        literal += ".0";
    return literal + "f";
}

bool ReplaceBetween(std::string& text, const std::string& begin, const std::string& end,
                    const std::string& body) {
    const size_t from = text.find(begin);
    if (from == std::string::npos)
        return false;
    const size_t start = text.find('\n', from);
    const size_t stop = text.find(end, start);
    if (start == std::string::npos || stop == std::string::npos)
        return false;
    const size_t lineStart = text.rfind('\n', stop) + 1;
    text.replace(start + 1, lineStart - start - 1, body);
    return true;
}

}  // namespace

std::string BasisSource(const TrainableTables& tables) {
    std::string out;
    for (int book = 0; book < 2; ++book) {
        out += "const Basis Codebook" + std::to_string(book + 1) + "Basis = {{\n";
        for (const SubframeVector& v : tables.books[book]) {
            out += "    {{";
            for (int n = 0; n < SubframeLength; ++n)
                out += FloatLiteral(v[n]) + (n + 1 < SubframeLength ? ", " : "");
            out += "}},\n";
        }
        out += "}};\n";
        if (book == 0)
            out += "\n";
    }
    return out;
}

std::string GainsSource(const TrainableTables& tables) {
    std::string out;
    char line[96];
    for (int r = 0; r < GainRows; ++r) {
        const GainTriple& g = tables.gains[r];
        std::snprintf(line, sizeof line, "    /* %3d */ {%.6ff, %.6ff, %.6ff},%s\n", r,
                      static_cast<double>(g[0]), static_cast<double>(g[1]),
                      static_cast<double>(g[2]), IsFixedGainRow(r) ? "  // fixed" : "");
        out += line;
    }
    return out;
}

bool ReplaceTrainedRegions(std::string& text, const TrainableTables& tables) {
    return ReplaceBetween(text, BasisBegin, BasisEnd, BasisSource(tables)) &&
           ReplaceBetween(text, GainsBegin, GainsEnd, GainsSource(tables));
}

bool WriteTrainedTables(const std::filesystem::path& file, const TrainableTables& tables) {
    std::string text;
    {
        std::ifstream in(file);
        if (!in)
            return false;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!ReplaceTrainedRegions(text, tables))
        return false;
    std::ofstream out(file, std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace qv::train
