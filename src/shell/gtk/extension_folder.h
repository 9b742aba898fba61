#pragma once
// The web process extension travels inside the program, which must stay a
// single file: at start-up it is written into a folder of this run's own,
// made afresh (readable by this user alone) in the user's runtime folder,
// and removed when the program ends.

#include <optional>
#include <span>
#include <string>

namespace kelvadra::shell::gtk {

class ExtensionFolder {
public:
    // Writes `module` as the folder's one extension; the folder is empty
    // when that failed (the reason goes to standard error).
    explicit ExtensionFolder(std::span<const std::uint8_t> module);
    ~ExtensionFolder();
    ExtensionFolder(const ExtensionFolder&) = delete;
    ExtensionFolder& operator=(const ExtensionFolder&) = delete;

    // The folder to give the web context, or none.
    const std::optional<std::string>& path() const { return folder_; }

private:
    std::optional<std::string> folder_;
    std::string file_;
};

// The extension carried inside the program.
extern const std::span<const std::uint8_t> web_extension_module;

}  // namespace kelvadra::shell::gtk
