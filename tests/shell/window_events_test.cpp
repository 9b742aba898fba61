/*
 * Tests the GTK window shell: window events, the navigation hook, the own-origin check, callback
 * guards, work run on the UI thread, the message box text limit and the limit on page restarts.
 * The fixture marks the test thread as the UI thread, so work posted from other threads only runs
 * when pump_until spins the default GLib main context. Tests that post from a worker must join or
 * pump in a set order, or the posted work never runs.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <thread>

#include "shell/gtk/app_window.h"
#include "shell/gtk/callback_guard.h"
#include "shell/gtk/message_box.h"
#include "shell/gtk/page_restarts.h"
#include "shell/gtk/ui_thread.h"

namespace kelvadra::shell::gtk {
namespace {

// Runs the default main context until `done` holds (or a second passes).
template <typename Done>
void pump_until(Done done) {
    // Each pass handles at most one ready source without blocking and then sleeps 1 ms, so 1000
    // passes take about a second.
    for (int i = 0; i < 1000 && !done(); ++i) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class WindowEvents : public ::testing::Test {
protected:
    // Must come before any call that checks the thread or posts to the UI thread, or those calls
    // could not tell this thread is the UI thread.
    void SetUp() override { mark_ui_thread(); }
    // The window has no native window and no navigation hook; the null hook lets every navigation
    // through, as NavigationDecision shows.
    std::shared_ptr<AppWindow> window = std::make_shared<AppWindow>("wechat-login", WindowKind::Remote, nullptr);
};

TEST_F(WindowEvents, DestroyedArrivesExactlyOnce) {
    std::vector<WindowEventKind> seen;
    window->set_event_hook([&](const WindowEvent& e) { seen.push_back(e.kind); });
    // These calls show that Destroyed is delivered only once, however often mark_destroyed is
    // called, and that later notify calls are dropped.
    window->notify(WindowEventKind::CloseRequested);
    window->mark_destroyed();
    window->mark_destroyed();
    window->notify(WindowEventKind::CloseRequested);
    EXPECT_EQ(seen, (std::vector{WindowEventKind::CloseRequested, WindowEventKind::Destroyed}));
}

TEST_F(WindowEvents, HookSetAfterTheWindowIsGoneHearsDestroyedAtOnce) {
    window->mark_destroyed();
    int destroyed = 0;
    // The hook gets Destroyed at once inside set_event_hook, since this is the UI thread.
    window->set_event_hook([&](const WindowEvent& e) { destroyed += e.kind == WindowEventKind::Destroyed; });
    EXPECT_EQ(destroyed, 1);
}

TEST_F(WindowEvents, HookSetFromAWorkerAfterTheWindowIsGoneRunsOnTheUiThread) {
    window->mark_destroyed();
    std::atomic<int> destroyed = 0;
    std::thread::id ran_on;
    std::thread worker([&] {
        window->set_event_hook([&](const WindowEvent&) {
            ran_on = std::this_thread::get_id();
            ++destroyed;
        });
    });
    worker.join();
    // From a worker the delivery is posted to the UI thread, so it arrives only once this thread
    // pumps; ran_on proves it ran here and not on the worker.
    pump_until([&] { return destroyed == 1; });
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(WindowEvents, CloseRequestOfAGoneWindowDoesNothing) {
    window->mark_destroyed();
    std::thread([&] { window->request_close(); }).join();
    // The condition is never true, so the pump runs its full second to flush any work
    // request_close posted.
    pump_until([] { return false; });
    EXPECT_EQ(window->native_window(), nullptr);
}

TEST_F(WindowEvents, NavigationHookDecides) {
    auto hooked = std::make_shared<AppWindow>("w", WindowKind::Remote, [](const std::string& url) {
        return url.find("/callback") != std::string::npos ? NavigationDecision::Cancel : NavigationDecision::Allow;
    });
    EXPECT_EQ(hooked->decide_navigation("https://example.test/page"), NavigationDecision::Allow);
    EXPECT_EQ(hooked->decide_navigation("https://example.test/callback?code=1"), NavigationDecision::Cancel);
    EXPECT_EQ(window->decide_navigation("https://anything.test/"), NavigationDecision::Allow);
}

// Only the kelvadra scheme with host exactly localhost counts; a port, user info, a longer host,
// another scheme, a blob URL or a null pointer all give false.
TEST(OwnOrigin, OnlyOurSchemeOnLocalhost) {
    const std::pair<const char*, bool> cases[] = {
        {"kelvadra://localhost/index.html", true},
        {"kelvadra://localhost/", true},
        {"kelvadra://localhost", true},
        {"kelvadra://localhost:8080/index.html", false},
        {"kelvadra://user@localhost/index.html", false},
        {"kelvadra://localhost.evil/index.html", false},
        {"http://localhost/index.html", false},
        {"about:blank", false},
        {"blob:kelvadra://localhost/1234", false},
        {nullptr, false},
    };
    for (const auto& [uri, own] : cases) EXPECT_EQ(is_own_origin(uri), own) << (uri ? uri : "null");
}

// What GTK calls must never throw back into it.
TEST(CallbackGuard, ExceptionsStopAtTheGuard) {
    struct Case {
        const char* name;
        std::function<int()> body;
        int result;
    };
    const Case cases[] = {
        {"returns", [] { return 7; }, 7},
        {"std::exception", []() -> int { throw std::runtime_error("boom"); }, -1},
        {"anything else", []() -> int { throw 42; }, -1},
    };
    // guarded returns the body's value, or the fallback -1 when the body throws anything,
    // std::exception or not.
    for (const auto& c : cases) EXPECT_EQ(guarded(c.name, c.body, -1), c.result) << c.name;
    int after = 0;
    // The overload without a fallback also swallows the exception; after == 1 shows the body ran
    // up to its throw.
    guarded("void body", [&] {
        ++after;
        throw std::logic_error("x");
    });
    EXPECT_EQ(after, 1);
}

TEST(CallbackGuard, ExceptionText) {
    auto text_of = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return current_exception_text();
        }
    };
    EXPECT_EQ(text_of(std::runtime_error("disk gone")), "disk gone");
    // A thrown object that is not a std::exception has no what(), so the text falls back to
    // "unknown error".
    EXPECT_EQ(text_of(42), "unknown error");
}

TEST_F(WindowEvents, WorkThatThrowsOnTheUiThreadGoesNoFurther) {
    std::atomic<int> ran = 0;
    std::thread([&] {
        // Both items are posted from a worker; ran reaching 1 shows that the first item's
        // exception did not stop the second.
        run_on_ui([] { throw std::runtime_error("queued work failed"); });
        run_on_ui([&] { ++ran; });
    }).join();
    pump_until([&] { return ran == 1; });
    EXPECT_EQ(ran, 1);
    // On the UI thread the work runs at once, and the test only goes on if the exception does not
    // escape run_on_ui.
    run_on_ui([] { throw 1; });  // on the UI thread itself, at once

    std::string seen;
    std::thread waiter([&] {
        try {
            // run_on_ui_and_wait blocks the waiter until the UI thread runs the work, then
            // rethrows its exception there.
            run_on_ui_and_wait<int>([]() -> int { throw std::runtime_error("no window"); });
        } catch (const std::exception& e) {
            seen = e.what();
        }
    });
    // The pump must come before join: the work runs only while this thread pumps, so joining first
    // would block for ever.
    pump_until([&] { return !seen.empty(); });
    waiter.join();
    EXPECT_EQ(seen, "no window");
}

// The box's label gets a bounded head of any text; the box holds the rest.
TEST(MessageBox, ShownPartIsBounded) {
    auto repeat = [](const std::string& unit, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += unit;
        return out;
    };
    // Holds shown_lines lines, since it has shown_lines - 1 newlines.
    const std::string twelve_lines = repeat("line\n", shown_lines - 1) + "last";
    // The limit counts characters, not bytes: shown_characters copies of the multi-byte "长" stay
    // whole, and one more adds "…". For the 100000 newlines, the cut falls just before the newline
    // that would start one line too many, so shown_lines - 1 newlines remain.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"你好，Kelvadra", "你好，Kelvadra"},
        {repeat("长", shown_characters), repeat("长", shown_characters)},
        {repeat("长", shown_characters + 1), repeat("长", shown_characters) + "…"},
        {repeat("x", 1024 * 1024), repeat("x", shown_characters) + "…"},
        {twelve_lines, twelve_lines},
        {twelve_lines + "\nmore", twelve_lines + "…"},
        {repeat("\n", 100000), repeat("\n", shown_lines - 1) + "…"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(shown_part(text), shown) << text.substr(0, 40);
}

// A page whose web process ends again and again comes back twice within a
// minute, then no more; ends spread over longer bring it back each time.
TEST(PageRestartsTest, GiveUpAtTheThirdEndWithinAMinute) {
    using namespace std::chrono_literals;
    // An end is refused when it would be the third in a minute: in {0s, 60s, 61s, 119s}, the end
    // at 61s sees only 60s inside its minute, but at 119s both 60s and 61s are inside. Once
    // refused, a page stays given up, so 200s in the first case is still false.
    const std::pair<std::vector<std::chrono::milliseconds>, std::vector<bool>> cases[] = {
        {{0s, 10s, 20s, 200s}, {true, true, false, false}},
        {{0s, 59'900ms, 59'950ms}, {true, true, false}},
        {{0s, 30s, 61s, 92s, 123s}, {true, true, true, true, true}},
        {{0s, 60s, 61s, 119s}, {true, true, true, false}},
        // A minute on, the first end no longer counts.
        {{0s, 30s, 60s}, {true, true, true}},
        {{0s, 30s, 59'999ms}, {true, true, false}},
    };
    for (const auto& [ends, answers] : cases) {
        PageRestarts restarts;
        const auto start = PageRestarts::Clock::now();
        std::vector<bool> got;
        for (auto at : ends) got.push_back(restarts.note_end(start + at));
        EXPECT_EQ(got, answers) << ends.size() << " ends, the last at " << ends.back().count() << " ms";
        // given_up matches the last answer, because a refusal is final.
        EXPECT_EQ(restarts.given_up(), !answers.back());
    }
}

}  // namespace
}  // namespace kelvadra::shell::gtk
