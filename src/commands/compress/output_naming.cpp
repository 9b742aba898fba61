/*
 * Derives output file names from an input path and a format word, then claims the first free name
 * in a folder. output_stem strips directories and the last extension, falling back to "out";
 * create_free_output tries stem.ext, stem_1.ext and so on, creating with O_EXCL and recording the
 * device and inode of what it made. remove_created_file later uses that identity to delete the
 * file only while the path still names it.
 */
#include "commands/compress/output_naming.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/compress/text_helpers.h"

namespace kelvadra::commands {

namespace {

std::string last_component(const std::string& path) {
    std::string_view rest = path;
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    const auto slash = rest.rfind('/');
    if (slash != std::string_view::npos) rest.remove_prefix(slash + 1);
    return std::string(rest);
}

bool is_utf8(const std::string& text) { return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr); }

bool path_exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string output_stem(const std::string& input) {
    const std::string name = last_component(input);
    if (name.empty() || name == "." || name == ".." || name == "/") return "out";
    // A leading dot with no other dot is part of the name, not an extension.
    const auto dot = name.rfind('.');
    // Only the last extension goes: "archive.tar.gz" gives "archive.tar".
    std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    if (!is_utf8(stem)) return "out";
    return stem;
}

std::string output_extension(const std::string& format) {
    return ascii_lower(format) == "png" ? "png" : "jpg";
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::expected<CreatedFile, std::string> create_free_output(const std::string& folder, const std::string& stem,
                                                           const std::string& extension) {
    for (std::uint64_t n = 0;; ++n) {
        const std::string name = n == 0 ? stem + "." + extension : stem + "_" + std::to_string(n) + "." + extension;
        const std::string path = join_path(folder, name);
        // A cheap skip of taken names; the O_EXCL open below is what keeps an existing file from
        // being replaced.
        if (path_exists(path)) continue;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat st{};
            ::fstat(fd, &st);
            return CreatedFile{path, fd, st.st_dev, st.st_ino};
        }
        // Something appeared at this name since the test (or a dangling link sits there).
        if (errno == EEXIST) continue;
        // Any other failure, such as a missing folder or no permission, ends the search instead of
        // trying further numbers.
        return std::unexpected(system_message(errno));
    }
}

void remove_created_file(CreatedFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    struct stat now{};
    // lstat does not follow a link, so a link put at the path after creation does not match and
    // its target is left alone.
    if (::lstat(file.path.c_str(), &now) == 0 && now.st_dev == file.device && now.st_ino == file.inode) {
        ::unlink(file.path.c_str());
    }
}

}  // namespace kelvadra::commands
