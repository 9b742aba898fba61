/*
 * Writes the extension module carried in the program into a fresh folder under the user's runtime
 * directory, and removes file and folder when the object is destroyed. The folder path is set only
 * when creating, writing and closing all succeeded.
 */
#include "shell/gtk/extension_folder.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/files/file_replace.h"

namespace kelvadra::shell::gtk {

ExtensionFolder::ExtensionFolder(std::span<const std::uint8_t> module) {
    // mkdtemp: a new folder of a name nobody could guess or take first.
    gchar* folder = g_build_filename(g_get_user_runtime_dir(), "kelvadra-extension-XXXXXX", nullptr);
    if (!g_mkdtemp_full(folder, 0700)) {
        std::fprintf(stderr, "warning: no folder for the web process extension: %s\n", std::strerror(errno));
        g_free(folder);
        return;
    }
    gchar* file = g_build_filename(folder, "kelvadra-bytes.so", nullptr);
    // O_EXCL and O_NOFOLLOW make the open fail rather than reuse or follow anything already at
    // that name; mode 0500 leaves the file readable and executable only.
    int fd = ::open(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0500);
    bool written = fd >= 0 && !write_all(fd, module);
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (written) {
        folder_ = folder;
        file_ = file;
    } else {
        std::fprintf(stderr, "warning: the web process extension could not be written: %s\n", std::strerror(errno));
        // The file is unlinked only when this run opened, and so created, it.
        if (fd >= 0) ::unlink(file);
        ::rmdir(folder);
    }
    g_free(file);
    g_free(folder);
}

ExtensionFolder::~ExtensionFolder() {
    if (!folder_) return;
    ::unlink(file_.c_str());
    ::rmdir(folder_->c_str());
}

}  // namespace kelvadra::shell::gtk
