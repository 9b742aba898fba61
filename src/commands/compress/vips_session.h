#pragma once
// libvips for the compression command: started once per process, its
// messages gathered per item instead of printed.

#include <expected>
#include <memory>
#include <string>

#include <vips/vips.h>

namespace kelvadra::commands {

// Starts libvips the first time (from any thread); later calls return the
// first outcome.
std::expected<void, std::string> ensure_vips();

struct VipsImageUnref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using VipsImagePtr = std::unique_ptr<VipsImage, VipsImageUnref>;

// While alive, gathers the warnings libvips only logs, for one item (items
// run one at a time), and starts from an empty error buffer.
class VipsDiagnostics {
public:
    VipsDiagnostics();
    ~VipsDiagnostics();
    VipsDiagnostics(const VipsDiagnostics&) = delete;
    VipsDiagnostics& operator=(const VipsDiagnostics&) = delete;
};

// While alive, the library's pipelines run on one worker thread (items run
// one at a time, so no other item is slowed).
class OneVipsThread {
public:
    OneVipsThread() : before_(vips_concurrency_get()) { vips_concurrency_set(1); }
    ~OneVipsThread() { vips_concurrency_set(before_); }
    OneVipsThread(const OneVipsThread&) = delete;
    OneVipsThread& operator=(const OneVipsThread&) = delete;

private:
    int before_;
};

// The library's description of what just failed: its error text, else the
// warnings logged during the current item.
std::string vips_failure_text();

// Whether the library recorded an error since the current item began, even
// where the call that met it reported success.
bool vips_error_recorded();

}  // namespace kelvadra::commands
