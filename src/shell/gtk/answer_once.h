#pragma once
// The one answer to a WebKit request object (a scheme request, a user
// message), sent on the UI thread from whichever thread the command ends on.

#include <glib-object.h>

#include <atomic>
#include <utility>

#include "shell/gtk/ui_thread.h"

namespace kelvadra::shell::gtk {

template <typename Object>
class AnswerOnce {
public:
    explicit AnswerOnce(Object* target) : target_(static_cast<Object*>(g_object_ref(target))) {}
    AnswerOnce(const AnswerOnce&) = delete;
    AnswerOnce& operator=(const AnswerOnce&) = delete;

    // The object is let go on the UI thread, after any answer queued there.
    ~AnswerOnce() {
        run_on_ui([target = target_] { g_object_unref(target); });
    }

    bool answered() const { return answered_.load(); }

    // Runs `send(target)` on the UI thread, unless an answer went already;
    // says whether it will run.
    template <typename Send>
    bool send(Send send) {
        if (answered_.exchange(true)) return false;
        run_on_ui([target = static_cast<Object*>(g_object_ref(target_)), send = std::move(send)]() mutable {
            send(target);
            g_object_unref(target);
        });
        return true;
    }

private:
    Object* target_;
    std::atomic<bool> answered_{false};
};

}  // namespace kelvadra::shell::gtk
