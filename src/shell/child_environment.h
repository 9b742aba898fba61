#pragma once
// Variables the program puts into its own environment for the web view's helper
// processes alone. WebKit starts those helpers with our environment and offers no
// other way in, so the variables have to be there; every child the program starts
// itself gets the environment without them, as the program was started.

#include <string>
#include <vector>

namespace kelvadra::shell {

// Sets `name` for the web view's helpers; call before any thread or helper starts.
void set_for_web_helpers(const std::string& name, const std::string& value);

// `environment` ("NAME=value" entries) without the variables named in `helper_only`.
std::vector<std::string> without_helper_variables(const std::vector<std::string>& environment,
                                                  const std::vector<std::string>& helper_only);

// The current environment without what set_for_web_helpers added: for any child
// that is not one of the web view's helpers.
std::vector<std::string> environment_for_other_children();

}  // namespace kelvadra::shell
