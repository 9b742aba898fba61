#pragma once
// Output file names: stem and extension rules, and exclusive creation of the
// first free name in the output folder.

#include <expected>
#include <string>

namespace kelvadra::commands {

// Last path component without its last extension; "out" when there is none
// or it is not valid UTF-8.
std::string output_stem(const std::string& input);

// "png" when the format word is png in any letter case, else "jpg".
std::string output_extension(const std::string& format);

// Joins like the platform's path rules: no separator after an empty folder
// or one that already ends in '/'.
std::string join_path(const std::string& folder, const std::string& name);

// A file this item created and owns.
struct CreatedFile {
    std::string path;
    int fd = -1;  // open for writing until the encoder closes it
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

// Creates stem.ext, else stem_1.ext, stem_2.ext, ... with O_EXCL, so an
// existing file is never replaced, even one that appears between the
// existence test and the creation. Fails with the system's description.
std::expected<CreatedFile, std::string> create_free_output(const std::string& folder, const std::string& stem,
                                                           const std::string& extension);

// Removes a file made by create_free_output (closing it first when still
// open), but only while the path still names that same file.
void remove_created_file(CreatedFile& file);

}  // namespace kelvadra::commands
