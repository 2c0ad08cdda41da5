/*
 * Judges model and token files by their outward structure, before the runtime opens them. The
 * model check walks the top-level protobuf fields, reading keys and lengths and seeking over the
 * contents, so a large model costs little; the token check reads line by line. A file that is
 * empty or cannot be opened fails both.
 */
#include "modelfiles.h"

#include <cctype>
#include <cstdint>
#include <fstream>

namespace tarvelin {

namespace {

// ONNX ModelProto field that holds the graph.
constexpr uint64_t kGraphField = 7;

// Each byte carries seven bits, lowest group first, and a set high bit means more follow: AC 02
// gives 0x2C + (2 << 7) = 300. Fails at the end of the file or when a tenth byte still asks for
// more; position counts the bytes taken.
bool readVarint(std::istream &in, uint64_t &value, uint64_t &position)
{
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const int byte = in.get();
        if (byte == std::char_traits<char>::eof())
            return false;
        ++position;
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

} // namespace

bool LooksLikeOnnxModel(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff end = in.tellg();
    if (end <= 0)
        return false;
    const uint64_t size = static_cast<uint64_t>(end);
    in.seekg(0);

    uint64_t position = 0;
    bool hasGraph = false;
    while (position < size) {
        uint64_t key = 0;
        if (!readVarint(in, key, position))
            return false;
        // The low three bits are the wire type, the rest the field number: key 0x3A is field 7,
        // type 2, the graph.
        const uint64_t field = key >> 3;
        if (field == 0)
            return false;
        uint64_t skip = 0;
        switch (key & 7) {
        case 0: { // varint
            uint64_t ignored = 0;
            if (!readVarint(in, ignored, position))
                return false;
            break;
        }
        case 1: // 64-bit
            skip = 8;
            break;
        case 2: // length-delimited
            if (!readVarint(in, skip, position))
                return false;
            if (field == kGraphField && skip > 0)
                hasGraph = true;
            break;
        case 5: // 32-bit
            skip = 4;
            break;
        default:
            return false;
        }
        // Compared with what is left, because position + skip could wrap around for a huge length.
        if (skip > size - position)
            return false;
        position += skip;
        in.seekg(static_cast<std::streamoff>(position));
        if (!in)
            return false;
    }
    return position == size && hasGraph;
}

bool LooksLikeTokenList(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        // This also takes off the carriage return of files with Windows line ends.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        if (line.empty())
            continue;
        // The id is the last word of the line.
        std::size_t idStart = line.size();
        while (idStart > 0 && std::isdigit(static_cast<unsigned char>(line[idStart - 1])))
            --idStart;
        if (idStart == line.size())
            return false;
        // "ab 12" passes and "ab12" fails; a line of digits alone passes, with idStart at 0.
        if (idStart > 0 && !std::isspace(static_cast<unsigned char>(line[idStart - 1])))
            return false;
        any = true;
    }
    return any;
}

} // namespace tarvelin
