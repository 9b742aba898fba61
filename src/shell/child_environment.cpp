/*
 * Records which variables set_for_web_helpers put into the process environment, so that
 * environment_for_other_children can give other children a copy without them.
 */
#include "shell/child_environment.h"

#include <algorithm>
#include <cstdlib>

#include <glib.h>

namespace kelvadra::shell {

namespace {

// Written only at start-up, before other threads exist.
std::vector<std::string>& helper_only_names() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

void set_for_web_helpers(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
    auto& names = helper_only_names();
    // A name set twice is listed once.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

std::vector<std::string> without_helper_variables(const std::vector<std::string>& environment,
                                                  const std::vector<std::string>& helper_only) {
    std::vector<std::string> kept;
    for (const auto& entry : environment) {
        // The name is everything before the first '=', so "A=1=2" is named "A". An entry with no
        // '=' counts wholly as its name.
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(helper_only.begin(), helper_only.end(), name) == helper_only.end()) kept.push_back(entry);
    }
    return kept;
}

std::vector<std::string> environment_for_other_children() {
    gchar** current = g_get_environ();
    std::vector<std::string> entries;
    for (gchar** entry = current; entry && *entry; ++entry) entries.emplace_back(*entry);
    // g_get_environ returns an owned copy, so it is freed once its strings are copied.
    g_strfreev(current);
    return without_helper_variables(entries, helper_only_names());
}

}  // namespace kelvadra::shell
