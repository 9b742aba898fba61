// Build-time generator of C++ sources that carry files inside the program.
//
//   embed_files page-files <folder> <out.cpp>
//       Every file below <folder> becomes one entry of FRONTEND_ASSETS, keyed by
//       its path from the folder ("/index.html"), stored as one brotli stream.
//   embed_files bytes <namespace> <symbol> <file> <out.cpp>
//       The file's bytes as a std::span<const std::uint8_t> named <symbol>.
//
// The output is only rewritten when its content changes, so a page build
// that yields the same files does not relink the program.

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> brotli_compress(const std::vector<std::uint8_t>& plain) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    if (size == 0) size = plain.size() + 1024;
    std::vector<std::uint8_t> out(size);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                               plain.data(), &size, out.data()))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

void write_array(std::ostream& out, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    out << "alignas(16) const std::uint8_t " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0) out << "\n    ";
        out << static_cast<unsigned>(bytes[i]) << ',';
    }
    if (bytes.empty()) out << "0";
    out << "\n};\n";
}

void write_if_changed(const fs::path& path, const std::string& content) {
    if (fs::exists(path)) {
        auto old = read_file(path);
        if (std::string(old.begin(), old.end()) == content) return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string page_files(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) throw std::runtime_error("no page files in " + folder.string());

    std::ostringstream out;
    out << "// Generated at build time from the page build. Do not edit.\n"
           "#include \"app/frontend_assets.h\"\n\nnamespace kelvadra::app {\nnamespace {\n";
    std::ostringstream entries;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto plain = read_file(files[i]);
        auto packed = brotli_compress(plain);
        write_array(out, "file_" + std::to_string(i), packed);
        std::string key = "/" + fs::relative(files[i], folder).generic_string();
        // Paths end up inside a C++ string literal.
        entries << "    {" << std::quoted(key) << ", {file_" << i << ", " << packed.size() << "}, " << plain.size()
                << "},\n";
    }
    out << "const shell::PageFile entries[] = {\n" << entries.str() << "};\n}  // namespace\n\n"
        << "const shell::PageFileTable FRONTEND_ASSETS{entries};\n\n}  // namespace kelvadra::app\n";
    return out.str();
}

std::string bytes_file(const std::string& ns, const std::string& symbol, const fs::path& file) {
    std::ostringstream out;
    out << "// Generated at build time. Do not edit.\n#include <cstdint>\n#include <span>\n\nnamespace " << ns
        << " {\nnamespace {\n";
    write_array(out, "data", read_file(file));
    out << "}  // namespace\n\nextern const std::span<const std::uint8_t> " << symbol << ";\n"
        << "const std::span<const std::uint8_t> " << symbol << "{data};\n\n}  // namespace " << ns << "\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "page-files" && argc == 4) {
            write_if_changed(argv[3], page_files(argv[2]));
        } else if (mode == "bytes" && argc == 6) {
            write_if_changed(argv[5], bytes_file(argv[2], argv[3], argv[4]));
        } else {
            std::cerr << "usage: embed_files page-files <folder> <out.cpp>\n"
                         "       embed_files bytes <namespace> <symbol> <file> <out.cpp>\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "embed_files: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
