/*
 * Drives the shell through real GTK windows and WebKit views and checks it from both ends. The
 * fixture builds a shell on temporary web storage and installs hooks that append what the shell
 * reports to lists; tests compare those lists, the state of the widgets and values that scripts
 * return from the page. A command travels from the page to the command hook and back through its
 * reply, while events travel from the shell to the page's listeners. Pages and windows answer only
 * while the main loop turns, so an action is usually followed by a bounded wait before its result
 * is checked.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/app_lifecycle.h"
#include "core/window_kinds.h"
#include "shell/gtk_shell.h"
#include "shell/run_app.h"
#include "support/paths.h"
#include "gui_support.h"

// Last: Xlib defines macros (None, Status) that clash with the headers above.
#include <gdk/gdkx.h>

namespace velmaro::shell {
namespace {

using nlohmann::json;
using testing::run_js;
using testing::spin_until;
using testing::wait_loaded;

// A shell with its own web storage, whose commands, opener calls and window
// events the test sees.
class GtkShellTest : public ::testing::Test {
 protected:
  // GTK has to be initialised before a shell is built. The empty braces make an empty function,
  // which make_shell skips, so a test starts with the fixture's own options.
  void SetUp() override {
    testing::init_gtk_once();
    make_shell({});
  }

  // May be called again inside a test to replace the shell that SetUp built. The recording lists
  // are not cleared by this.
  void make_shell(std::function<void(GtkShellOptions&)> adjust) {
    // Releasing first matters because both shells use the same data and cache directories; the
    // assignment further down would otherwise build the new shell while the old one still lives.
    shell.reset();
    GtkShellOptions options;
    options.web_data_dir = dir.path() / "data";
    options.web_cache_dir = dir.path() / "cache";
    // Stands in for the system opener: it notes the address and reports success, so no outside
    // program starts. The view is copied into a string because the list outlives the call.
    options.open_url = [this](std::string_view url) -> Result<void> {
      opened.emplace_back(url);
      return {};
    };
    // Runs after the defaults and before the shell is constructed, so a test can override any
    // option set above.
    if (adjust) adjust(options);
    shell = std::make_shared<GtkShell>(options);
    ShellHooks hooks;
    hooks.command = [this](CommandRequest request) { on_command(std::move(request)); };
    hooks.listening = [this](const std::string& label, const std::string& event) {
      listening.push_back(label + " " + event);
    };
    // The returned value is the decision: true cancels the close. The field is read at the time of
    // the call, so a test can change it after the hooks are installed.
    hooks.close_requested = [this](std::string_view label) {
      close_requests.emplace_back(label);
      return close_cancels;
    };
    hooks.destroyed = [this](std::string_view label) { destroyed.emplace_back(label); };
    hooks.exit_requested = [this](int code) { exit_steps.push_back(code); };
    hooks.shown_changed = [this](std::string_view label, bool shown) {
      shown_changes.push_back(std::string(label) + (shown ? " shown" : " hidden"));
    };
    shell->set_hooks(std::move(hooks));
  }

  // The lists are declared after the shell and so are destroyed before it. Dropping the shell here
  // lets any hook it still calls on its way out write to lists that exist.
  void TearDown() override { shell.reset(); }

  // Echoes {"echo": args} for "echo", fails "boom" with its text, keeps "later"
  // for the test to answer; everything else is not found.
  void on_command(CommandRequest request) {
    // Recorded before the command is looked at, so unanswered and unknown commands are listed too.
    // A call without arguments from the main window reads "main echo {}".
    commands.push_back(request.window + " " + request.command + " " + request.payload);
    if (request.command == "echo") {
      // The payload is already JSON text and is pasted in as it came: {"b":2} gives
      // {"echo":{"b":2}}.
      request.reply.succeed("{\"echo\":" + request.payload + "}");
    } else if (request.command == "boom") {
      // Replies are JSON text for failures as well, hence the inner quotes; the page receives the
      // plain string.
      request.reply.fail("\"It broke\"");
    } else if (request.command == "later") {
      // Moving the request into the list keeps its reply alive after this function returns, so a
      // test can answer it later.
      held.push_back(std::move(request));
    } else if (request.command == "drop") {
      // Released unanswered.
    } else {
      // Going through json quotes and escapes the command name, which comes from the page.
      request.reply.fail(json("Command " + request.command + " not found").dump());
    }
  }

  // Uses EXPECT because ASSERT can only stand in a function that returns void. A failure is
  // recorded and the view is handed back all the same.
  WebKitWebView* open_main() {
    EXPECT_TRUE(shell->open_window(main_window_options()));
    WebKitWebView* view = shell->web_view("main");
    EXPECT_TRUE(view && wait_loaded(view));
    return view;
  }

  // Declared before the shell so that it is destroyed after it: the shell's web storage lies
  // inside.
  testing::TempDir dir;
  std::shared_ptr<GtkShell> shell;
  std::vector<std::string> opened, commands, listening, close_requests, destroyed, shown_changes;
  std::vector<int> exit_steps;
  // Requests for "later" in the order they arrived, each still waiting for its answer.
  std::vector<CommandRequest> held;
  bool close_cancels = false;
};

TEST_F(GtkShellTest, MainWindowMatchesTheApplicationContext) {
  open_main();
  GtkWindow* window = shell->gtk_window("main");
  ASSERT_TRUE(window);
  EXPECT_STREQ(gtk_window_get_title(window), "Velmaro");
  // The native window, whose id is compared at the end, exists only once the widget is realised,
  // and a mapped widget is.
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 1360);
  EXPECT_EQ(height, 860);
  EXPECT_TRUE(gtk_window_get_resizable(window));

  // It cannot be made smaller than 1100 by 740.
  ASSERT_TRUE(shell->set_window_size("main", 600, 400));
  // A fixed wait, since the size asked for must not be reached. Each side is raised to its minimum
  // on its own: 600 becomes 1100 and 400 becomes 740.
  testing::spin_for(std::chrono::milliseconds(300));
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 1100);
  EXPECT_EQ(height, 740);

  EXPECT_EQ(shell->window_labels(), std::vector<std::string>{"main"});
  auto xid = shell->native_handle("main");
  ASSERT_TRUE(xid);
  EXPECT_EQ(*xid, gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
}

TEST_F(GtkShellTest, InvokeReachesTheCommandHandlerAndGetsItsReply) {
  WebKitWebView* view = open_main();
  // run_js gives the script's result as JSON text, so a string comes back with its quotes.
  EXPECT_EQ(run_js(view, "return typeof window.velmaroShell;"), "\"object\"");

  // The expected text keeps b before a, as the page wrote them: the arguments must pass through
  // without their keys being sorted.
  EXPECT_EQ(run_js(view, "return await velmaroShell.invoke('echo', {b: 2, a: [1.5, 'x']});"),
            R"({"echo":{"b":2,"a":[1.5,"x"]}})");
  // No arguments travel as an empty object.
  EXPECT_EQ(run_js(view, "return await velmaroShell.invoke('echo');"), R"({"echo":{}})");
  // (The page itself may invoke commands too: the web application polls.)
  EXPECT_NE(std::find(commands.begin(), commands.end(), "main echo {}"), commands.end());

  // Errors reject with their text.
  EXPECT_EQ(run_js(view, "try { await velmaroShell.invoke('boom', {}); return 'resolved'; } catch (e) { return e; }"),
            "\"It broke\"");
  EXPECT_EQ(run_js(view, "try { await velmaroShell.invoke('nope', {}); } catch (e) { return e; }"),
            "\"Command nope not found\"");

  // A request released without an answer rejects instead of hanging.
  EXPECT_EQ(run_js(view, "try { await velmaroShell.invoke('drop', {}); return 'resolved'; } catch (e) { return 'rejected'; }"),
            "\"rejected\"");
}

// Three calls wait at once, so each reply has to find its own promise by the request it belongs
// to, not by the order of the calls.
TEST_F(GtkShellTest, RepliesMayComeFromAnotherThreadInAnyOrder) {
  WebKitWebView* view = open_main();
  run_js(view, R"(
    window.answers = [];
    for (const n of [1, 2, 3]) velmaroShell.invoke('later', {n}).then(v => answers.push(v), e => answers.push('x' + e));
    return null;)");
  // The worker indexes all three requests, so they must have arrived before it starts. The page
  // sends them in order, which makes held[0] the call with n = 1.
  ASSERT_TRUE(spin_until([&] { return held.size() == 3; }));
  std::thread worker([&] {
    held[2].reply.succeed("3");
    held[0].reply.fail("\"one failed\"");
    held[1].reply.succeed("2");
    held[1].reply.succeed("99");  // a second answer is dropped
  });
  // The main loop stands still during the join, so answering must not wait for the main thread. It
  // also means that nothing else touches the held requests while the worker uses them.
  worker.join();
  std::string got;
  // Answers were given for the third, first and second call, and the page lists them in that
  // order. The "x" is put in front by the page's rejection handler.
  ASSERT_TRUE(spin_until([&] {
    got = run_js(view, "return answers;");
    return got == R"([3,"xone failed",2])";
  })) << got;
}

TEST_F(GtkShellTest, EventsReachListenersOfTheirWindow) {
  WebKitWebView* main = open_main();
  WindowOptions toolbar;
  toolbar.label = "toolbar-s1";
  toolbar.url = "index.html#toolbar=s1";
  ASSERT_TRUE(shell->open_window(toolbar));
  WebKitWebView* side = shell->web_view("toolbar-s1");
  ASSERT_TRUE(wait_loaded(side));
  // The relative address is resolved against the application's origin and keeps its fragment,
  // which tells the page which toolbar it is.
  EXPECT_STREQ(webkit_web_view_get_uri(side), "velmaro://app/index.html#toolbar=s1");

  // The script awaits listen before it returns, so the listener is registered by the time run_js
  // is done. An event sent earlier could be missed and the lists below would come out short.
  const std::string listen = R"(
    window.got = [];
    window.off = await velmaroShell.listen('engine-log', p => got.push(p));
    return typeof off;)";
  EXPECT_EQ(run_js(main, listen), "\"function\"");
  EXPECT_EQ(run_js(side, listen), "\"function\"");
  // The built-in page listens too; each window's listen is reported.
  EXPECT_NE(std::find(listening.begin(), listening.end(), "main engine-log"), listening.end());
  EXPECT_NE(std::find(listening.begin(), listening.end(), "toolbar-s1 engine-log"), listening.end());

  // Four events separate the routes: 1 goes to every window, 2 to the toolbar, 3 has a name nobody
  // here recorded, and 4 goes to main from another thread. Main must therefore end with [1,4] and
  // the toolbar with [1,2].
  shell->emit_all("engine-log", R"({"id":1,"message":"to all"})");
  shell->emit_to("toolbar-s1", "engine-log", R"({"id":2,"message":"to the toolbar"})");
  shell->emit_all("other-event", R"({"id":3})");
  std::thread([&] { shell->emit_to("main", "engine-log", R"({"id":4,"message":"from a worker"})"); }).join();

  std::string on_main, on_side;
  ASSERT_TRUE(spin_until([&] {
    on_main = run_js(main, "return got.map(p => p.id);");
    on_side = run_js(side, "return got.map(p => p.id);");
    return on_main == "[1,4]" && on_side == "[1,2]";
  })) << on_main << " " << on_side;

  // After unlisten nothing more arrives.
  run_js(main, "off(); return null;");
  shell->emit_all("engine-log", R"({"id":5})");
  shell->emit_to("main", "engine-log", R"({"id":6})");
  // Main has no arrival to wait for, so the toolbar's third event (1, 2, then 5) serves as the
  // sign that the later round has gone out.
  ASSERT_TRUE(spin_until([&] { return run_js(side, "return got.length;") == "3"; }));
  EXPECT_EQ(run_js(main, "return got.map(p => p.id);"), "[1,4]");
}

TEST_F(GtkShellTest, ForeignPagesGetNoBridge) {
  testing::LoopbackPageServer server("<!doctype html><title>elsewhere</title><p>hi</p>");
  // The view is bridged like a window's but has no navigation guard, so the
  // foreign page does load: the bridge itself must refuse it.
  WebKitWebView* view = shell->create_bridged_view("main");
  // Loading directly into the view leaves the decision to the bridge, which has to judge the page
  // by its origin although the view carries the label "main".
  webkit_web_view_load_uri(view, server.url().c_str());
  ASSERT_TRUE(wait_loaded(view, "http://127.0.0.1"));
  // Shows that the foreign page really loaded; without this the missing bridge object below would
  // prove nothing.
  EXPECT_EQ(run_js(view, "return document.title;"), "\"elsewhere\"");
  EXPECT_EQ(run_js(view, "return typeof window.velmaroShell;"), "\"undefined\"");

  // Goes beneath the script object and posts to WebKit's message channel itself, in the form of an
  // invoke. Hiding velmaroShell from the page is thus not enough to pass.
  const std::string direct = R"(
    const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmaro;
    if (!channel) return 'no channel';
    try {
      await channel.postMessage(JSON.stringify({kind: 'invoke', id: 1, cmd: 'echo', args: '{}'}));
      return 'answered';
    } catch (e) { return 'refused'; })";
  // Two outcomes are accepted: the channel is absent from this page, or it is there and rejects
  // the message.
  const std::string outcome = run_js(view, direct);
  EXPECT_TRUE(outcome == "\"refused\"" || outcome == "\"no channel\"") << outcome;
  EXPECT_TRUE(commands.empty());

  // A data: page is another origin too.
  webkit_web_view_load_uri(view, "data:text/html,<title>data</title>");
  ASSERT_TRUE(wait_loaded(view, "data:"));
  EXPECT_EQ(run_js(view, "return typeof window.velmaroShell;"), "\"undefined\"");
  EXPECT_TRUE(commands.empty());
}

TEST_F(GtkShellTest, NavigationAwayIsRefusedAndNewWindowLinksGoToTheOpener) {
  testing::LoopbackPageServer server("<title>elsewhere</title>");
  WebKitWebView* view = open_main();

  run_js(view, "location.href = '" + server.url() + "'; return null;");
  // Nothing is expected to happen, so there is no condition to wait for; the time is given for a
  // wrong navigation to show itself.
  testing::spin_for(std::chrono::milliseconds(500));
  EXPECT_STREQ(webkit_web_view_get_uri(view), "velmaro://app/index.html");
  // The bridge object is still there, so the application page was kept and not replaced or
  // reloaded without it.
  EXPECT_EQ(run_js(view, "return typeof window.velmaroShell;"), "\"object\"");

  // Clicks on links: which of them reach the system opener.
  struct Case {
    // An empty target means an ordinary link in the same window.
    std::string href, target;
    GdkModifierType modifiers;
    // When true, the opener must have received exactly href and nothing more; when false, nothing
    // at all.
    bool to_opener;
  };
  // Two conditions have to meet: the click asks for a new window, by _blank, Ctrl or Shift, and
  // the address is of a web, mail or telephone scheme. Each refused row breaks one of them or, in
  // the Alt row, adds a modifier that rules the click out.
  const std::vector<Case> cases = {
      {"https://example.org/a", "_blank", GdkModifierType(0), true},
      {"http://example.org/b", "", GDK_CONTROL_MASK, true},
      {"mailto:someone@example.org", "_blank", GdkModifierType(0), true},
      {"tel:+123", "", GDK_SHIFT_MASK, true},
      {"https://example.org/c", "", GdkModifierType(0), false},  // same window: refused only
      {"https://example.org/d", "_blank", GDK_MOD1_MASK, false},  // Alt held
      {"file:///etc/passwd", "_blank", GdkModifierType(0), false},
  };
  for (const auto& c : cases) {
    opened.clear();
    // Going through json turns the address and target into quoted script strings. The link is
    // fixed to the top left corner at 200 by 60 and lies above the page's own content, so that a
    // click at a known point hits it.
    run_js(view, "const a = document.createElement('a'); a.id = 'probe'; a.href = " + json(c.href).dump() +
                     "; a.target = " + json(c.target).dump() +
                     "; a.textContent = 'link'; a.style.cssText = 'position:fixed;left:0;top:0;width:200px;"
                     "height:60px;display:block;z-index:99;background:#fff'; document.body.appendChild(a); return null;");
    // The point (50, 30) is inside the 200 by 60 link. The click is made on the widget, with its
    // modifiers, so it passes through WebKit's own decision on where a link opens.
    testing::click_at(GTK_WIDGET(view), 50, 30, c.modifiers);
    testing::spin_for(std::chrono::milliseconds(400));
    EXPECT_EQ(opened, c.to_opener ? std::vector<std::string>{c.href} : std::vector<std::string>{})
        << c.href << " " << c.target << " " << c.modifiers;
    // Whatever became of the click, the window itself must stay on the application page.
    EXPECT_STREQ(webkit_web_view_get_uri(view), "velmaro://app/index.html") << c.href;
    // Each round adds a link with the same id at the same place, so the old one has to go first.
    run_js(view, "document.getElementById('probe').remove(); return null;");
  }

  // A click the page handled itself opens nothing.
  opened.clear();
  // The same kind of link that reached the opener above, except that the page's handler cancels
  // the click's default action.
  run_js(view, "const a = document.createElement('a'); a.id = 'probe'; a.href = 'https://example.org/e';"
               "a.target = '_blank'; a.textContent = 'link'; a.style.cssText = 'position:fixed;left:0;top:0;"
               "width:200px;height:60px;display:block;z-index:99'; a.addEventListener('click', e => e.preventDefault());"
               "document.body.appendChild(a); return null;");
  testing::click_at(GTK_WIDGET(view), 50, 30, GdkModifierType(0));
  testing::spin_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(opened.empty());

  // A script's window.open is no link click: neither a window nor the opener.
  opened.clear();
  run_js(view, "window.open('https://example.org/popup'); return null;");
  testing::spin_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(shell->window_labels(), std::vector<std::string>{"main"});
  // Covers the attempt at the start of the test too: the navigation has to be refused before a
  // request leaves for the server.
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(GtkShellTest, FixedSizeWindowsStillTakeTheSizesTheyAreGiven) {
  // A side toolbar: not resizable by the user, collapsed and expanded by the program.
  WindowOptions toolbar;
  toolbar.label = "toolbar-t";
  toolbar.url = "index.html#toolbar=t";
  toolbar.width = 36;
  toolbar.height = 520;
  toolbar.min_width = 24;
  toolbar.min_height = 48;
  // GTK sizes a window that is not resizable by what its content requests, so an ordinary resize
  // has no lasting effect on it. The size checks below hold the shell to making its own resizes
  // work regardless.
  toolbar.resizable = false;
  toolbar.decorations = false;
  toolbar.focus = false;
  toolbar.skip_taskbar = true;
  toolbar.maximizable = false;
  toolbar.minimizable = false;
  toolbar.x = 100;
  toolbar.y = 50;
  ASSERT_TRUE(shell->open_window(toolbar));
  GtkWindow* window = shell->gtk_window("toolbar-t");
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // Polls for up to three seconds because a new size takes effect only after a round trip through
  // the display server; gives false when it never arrives.
  auto size_is = [&](int w, int h) {
    return spin_until([&] {
      int width = 0, height = 0;
      gtk_window_get_size(window, &width, &height);
      return width == w && height == h;
    }, std::chrono::seconds(3));
  };
  EXPECT_TRUE(size_is(36, 520));
  // Collapses to 48, which is exactly the minimum height set above, so the lower limit itself must
  // be allowed.
  ASSERT_TRUE(shell->set_window_size("toolbar-t", 36, 48));
  EXPECT_TRUE(size_is(36, 48));
  // Growing back shows that the collapsed size did not stay behind as an upper limit.
  ASSERT_TRUE(shell->set_window_size("toolbar-t", 36, 520));
  EXPECT_TRUE(size_is(36, 520));
  ASSERT_TRUE(shell->set_window_position("toolbar-t", 300, 200));
  auto rect = [&] { return shell->window_rect("toolbar-t"); };
  // The position differs from the 100, 50 given at opening, so the wait cannot be satisfied by the
  // old place.
  EXPECT_TRUE(spin_until([&] { auto r = rect(); return r && r->x == 300 && r->y == 200; }, std::chrono::seconds(3)));
  // Follows from focus = false in the options: the toolbar must not take the keyboard from another
  // window.
  EXPECT_FALSE(gtk_window_get_accept_focus(window));
}

TEST_F(GtkShellTest, TheOpenerTakesWebMailAndTelephoneAddressesOnly) {
  // The last address has its scheme in capitals: schemes are compared without regard to case.
  for (const char* url : {"https://kestranelabs.com", "http://x.org/a?b", "mailto:support@kestranelabs.com", "tel:+1",
                          "HTTPS://UPPER.example"})
    EXPECT_TRUE(shell->open_url(url)) << url;
  // Besides other schemes, the list has a plain path without any scheme, which must be refused as
  // well.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "velmaro://app/index.html", "data:,x", "",
                          "/usr/bin/xterm", "smb://host/share"}) {
    auto refused = shell->open_url(url);
    ASSERT_FALSE(refused) << url;
    // The error ends with the refused address exactly as it was given.
    EXPECT_EQ(refused.error().text(), std::string("The opener does not open ") + url);
  }
  // Holds the accepted addresses in order and unaltered, capitals included, which also shows that
  // no refused one got as far as the opener.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://kestranelabs.com", "http://x.org/a?b",
                                              "mailto:support@kestranelabs.com", "tel:+1", "HTTPS://UPPER.example"}));
}

TEST_F(GtkShellTest, WindowsOpenOnlyOnApplicationPagesUnderUniqueLabels) {
  WindowOptions options;
  options.label = "relay-device-7";
  options.url = "index.html#relay=7";
  options.width = 420;
  options.height = 300;
  options.always_on_top = true;
  ASSERT_TRUE(shell->open_window(options));
  // The same options again: the label is taken, so the second call fails and the first window
  // stays.
  auto again = shell->open_window(options);
  ASSERT_FALSE(again);

  for (const char* url : {"https://example.org/", "file:///etc/passwd", "data:text/html,x", "javascript:alert(1)"}) {
    WindowOptions foreign;
    foreign.label = "foreign";
    foreign.url = url;
    EXPECT_FALSE(shell->open_window(foreign)) << url;
  }
  // A refused open must leave no window registered under its label.
  EXPECT_FALSE(shell->window_exists("foreign"));
  EXPECT_TRUE(*shell->is_always_on_top("relay-device-7"));
  ASSERT_TRUE(shell->set_always_on_top("relay-device-7", false));
  EXPECT_FALSE(*shell->is_always_on_top("relay-device-7"));

  // A close that is not cancelled destroys the window.
  ASSERT_TRUE(shell->close_window("relay-device-7"));
  // Checked without turning the loop, so close_window must have finished removing the window by
  // the time it returns.
  EXPECT_FALSE(shell->window_exists("relay-device-7"));
  EXPECT_EQ(close_requests, std::vector<std::string>{"relay-device-7"});
  EXPECT_EQ(destroyed, std::vector<std::string>{"relay-device-7"});
  // Calls on a label that no longer exists report failure.
  EXPECT_FALSE(shell->show_window("relay-device-7"));
}

TEST_F(GtkShellTest, OnlyTheKnownWindowKindsUseTheShellsServices) {
  // Both windows load the same page and differ in their label alone, so the label decides what
  // they may use.
  for (const char* label : {"toolbar-s9", "other"}) {
    WindowOptions options;
    options.label = label;
    options.url = "index.html";
    ASSERT_TRUE(shell->open_window(options));
    WebKitWebView* view = shell->web_view(label);
    ASSERT_TRUE(wait_loaded(view));
    const bool allowed = std::string(label) != "other";
    // The text the page's rejection must carry, quoted as run_js will return it.
    const std::string refused = json("The window " + std::string(label) + " may not use the shell's services").dump();
    // Every window may call the program's commands.
    EXPECT_EQ(run_js(view, "return await velmaroShell.invoke('echo', {});"), R"({"echo":{}})") << label;
    // The handler never runs here; what counts is whether the registration resolves or rejects
    // with the text above.
    EXPECT_EQ(run_js(view, "try { await velmaroShell.listen('engine-log', () => {}); return 'ok'; } catch (e) { return e; }"),
              allowed ? "\"ok\"" : refused)
        << label;
    EXPECT_EQ(run_js(view, "try { return await velmaroShell.currentWindow.scaleFactor(); } catch (e) { return e; }"),
              allowed ? "1" : refused)
        << label;
  }
}

TEST_F(GtkShellTest, PageWindowServices) {
  WebKitWebView* view = open_main();
  EXPECT_EQ(run_js(view, "return await velmaroShell.appVersion();"), "\"0.6.0\"");
  EXPECT_EQ(run_js(view, "return await velmaroShell.currentWindow.scaleFactor();"), "1");
  EXPECT_EQ(run_js(view, "return await velmaroShell.currentWindow.isFullscreen();"), "false");

  // The order matters: the main window starts with a minimum of 1100 by 740, so 580 by 720 would
  // be raised unless the minimum is lowered first. Awaiting each call keeps them in that order.
  run_js(view, R"(
    await velmaroShell.currentWindow.setMinSize({width: 520, height: 560});
    await velmaroShell.currentWindow.setSize({width: 580, height: 720});
    return null;)");
  ASSERT_TRUE(spin_until([&] {
    return run_js(view, "return await velmaroShell.currentWindow.innerSize();") == R"({"height":720,"width":580})";
  }));
  // A width that is no number and a missing height must reject with a readable text and not change
  // the window.
  EXPECT_EQ(run_js(view, "try { await velmaroShell.currentWindow.setSize({width: 'wide'}); } catch (e) { return e; }"),
            "\"setSize needs {width, height}\"");

  // The page's close goes through the close request like the close button.
  close_cancels = true;
  run_js(view, "await velmaroShell.currentWindow.close(); return null;");
  // The hook now answers true, so the request is recorded and the window must survive it.
  ASSERT_TRUE(spin_until([&] { return !close_requests.empty(); }));
  EXPECT_EQ(close_requests, std::vector<std::string>{"main"});
  EXPECT_TRUE(shell->window_exists("main"));
}

TEST_F(GtkShellTest, AWindowComingIntoAndOutOfSightIsToldAtEachChange) {
  open_main();
  // Also makes the later calls to back() valid, as the list is no longer empty from here on.
  ASSERT_TRUE(spin_until([&] { return !shown_changes.empty(); }));
  EXPECT_EQ(shown_changes.front(), "main shown");
  ASSERT_TRUE(shell->hide_window("main"));
  ASSERT_TRUE(spin_until([&] { return shown_changes.back() == "main hidden"; }));
  // Hiding a window that is already hidden is no change and must add no entry; the loop at the end
  // would find "main hidden" twice in a row.
  ASSERT_TRUE(shell->hide_window("main"));
  ASSERT_TRUE(shell->show_window("main"));
  ASSERT_TRUE(spin_until([&] { return shown_changes.back() == "main shown"; }));
  // Leaves time for a late or wavering report before the last state is read.
  testing::spin_for(std::chrono::milliseconds(200));
  EXPECT_EQ(shown_changes.back(), "main shown");
  // Told at changes only: never the same state twice in a row.
  for (std::size_t i = 1; i < shown_changes.size(); ++i) EXPECT_NE(shown_changes[i], shown_changes[i - 1]);
}

TEST_F(GtkShellTest, ClosingMainTwiceHidesItAndNotifiesOnce) {
  testing::FakeNotifications notifications;
  if (!notifications.ready()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  // The lifecycle is given a function that returns this flag's address, so the flag is declared
  // first and outlives it. It starts as false: the notice has not been shown yet.
  std::atomic<bool> notice_shown{false};
  AppLifecycle lifecycle(*shell, [&] { return &notice_shown; }, {});
  ShellHooks hooks;
  // Sends close requests through the real lifecycle in place of the fixture's recorder, so its
  // answer decides whether the window is destroyed.
  hooks.close_requested = [&](std::string_view label) { return lifecycle.on_close_requested(label); };
  shell->set_hooks(std::move(hooks));
  ASSERT_TRUE(shell->create_tray());
  // Under Xvfb no tray host exists, so closing minimises; a host is what makes it hide.
  const bool has_tray = shell->tray_available();

  open_main();
  GtkWidget* window = GTK_WIDGET(shell->gtk_window("main"));
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window); }));
  for (int i = 0; i < 2; ++i) {
    // Asks for the close through the window, as a close button does, so the request passes through
    // the hook above.
    testing::request_close(window);
    testing::spin_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(shell->window_exists("main"));
    // With a tray the window is hidden; without one it is only minimised, and GTK still counts a
    // minimised window as visible.
    EXPECT_EQ(static_cast<bool>(gtk_widget_get_visible(window)), !has_tray);
    if (!has_tray) ASSERT_TRUE(shell->show_window("main"));
  }
  if (has_tray) {
    ASSERT_TRUE(spin_until([&] { return notifications.seen().size() == 1; }));
    EXPECT_EQ(notifications.seen()[0],
              "Velmaro is still running: Velmaro has been minimized to the system tray on your taskbar. Click the "
              "tray icon to reopen or right-click to quit.");
  }
  // Gives a second notification time to arrive; counting at once would pass even if both closes
  // had sent one.
  testing::spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(notifications.seen().size(), has_tray ? 1u : 0u);
}

TEST_F(GtkShellTest, NotificationsReachTheDesktopService) {
  testing::FakeNotifications notifications;
  if (!notifications.ready()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  // Called from a worker thread that is joined at once, so notify has to work off the main thread
  // and return without needing the main loop.
  std::thread([&] { shell->notify("Title", "Body text"); }).join();
  ASSERT_TRUE(spin_until([&] { return notifications.seen().size() == 1; }));
  EXPECT_EQ(notifications.seen()[0], "Title: Body text");
}

// The file chooser the shell showed, once it is up.
GtkFileChooser* open_chooser(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  // The shell hands out no pointer to its dialogs, so they are looked for among all top-level
  // windows. Stays null when none shows within the limit; a limit of zero therefore asks whether
  // one is showing now.
  GtkFileChooser* found = nullptr;
  spin_until(
      [&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found = GTK_FILE_CHOOSER(w->data);
    // The list belongs to the caller but the windows in it do not, so only the list is freed.
    g_list_free(windows);
    return found != nullptr;
      },
      limit);
  return found;
}

TEST_F(GtkShellTest, PageDialogsAnswerWithThePathOrNull) {
  WebKitWebView* view = open_main();
  testing::write_file(dir / "app.apk", "x");
  testing::write_file(dir / "notes.txt", "x");
  // The second dialog is asked for only after the first has answered, so one of them is open at a
  // time. A rejection would be listed with a leading "x" and could not pass for a path or for
  // null.
  run_js(view, R"(
    window.answers = [];
    const ask = () => velmaroShell.openFileDialog({title: 'Install APK', filters: [{name: 'APK', extensions: ['apk']}]})
      .then(v => answers.push(v), e => answers.push('x' + e));
    ask().then(ask);
    return null;)");

  GtkFileChooser* chooser = open_chooser();
  ASSERT_TRUE(chooser);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Install APK");
  // The dialog must belong to the window whose page asked for it, so that it stays above that
  // window.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), shell->gtk_window("main"));
  GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
  ASSERT_TRUE(filter);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "APK");
  ASSERT_TRUE(gtk_file_chooser_set_filename(chooser, (dir / "app.apk").c_str()));
  // The chooser loads the folder before the selection holds.
  ASSERT_TRUE(spin_until([&] {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    bool ready = chosen && (dir / "app.apk").string() == chosen;
    g_free(chosen);
    return ready;
  }));
  // Ends the dialog as its accept button would, without a pointer or keys.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(spin_until([&] { return run_js(view, "return answers.length;") == "1"; }));

  chooser = open_chooser();
  ASSERT_TRUE(chooser);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return run_js(view, "return answers.length;") == "2"; }));
  // Cancelling is an ordinary answer: the page gets null, not an error.
  EXPECT_EQ(run_js(view, "return answers;"), json::array({(dir / "app.apk").string(), nullptr}).dump());

  // A save dialog proposes the default name and answers the chosen path.
  run_js(view, "velmaroShell.saveFileDialog({title: 'Save screenshot', defaultPath: " +
                   json((dir / "shot.png").string()).dump() + "}).then(v => { window.saved = v; }); return null;");
  chooser = open_chooser();
  ASSERT_TRUE(chooser);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  // GTK returns a copy that the caller has to free. The name comes without its folder, though the
  // page gave a full path.
  gchar* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "shot.png");
  g_free(name);
  // As above: accepting before the chooser has its folder makes it refuse the name.
  ASSERT_TRUE(spin_until([&] {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    bool ready = chosen && (dir / "shot.png").string() == chosen;
    g_free(chosen);
    return ready;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  // The property is undefined until the promise resolves, so even an answer of null would end the
  // wait and be caught by the next check.
  ASSERT_TRUE(spin_until([&] { return run_js(view, "return window.saved !== undefined;") == "true"; }));
  EXPECT_EQ(run_js(view, "return window.saved;"), json((dir / "shot.png").string()).dump());
}

// Only the dialogs that ask for it lower the side toolbars (the program's own
// open dialog, its screenshot and recording save dialogs); the page's dialogs
// and the screenshot preview's save dialog leave them pinned.
TEST_F(GtkShellTest, OnlyDialogsThatAskLowerTheToolbarsAndRaiseThemOnAnyAnswer) {
  WebKitWebView* view = open_main();
  std::vector<std::string> around;
  ShellHooks hooks;
  // Called before a dialog shows, and returns the function to be called once it has answered. The
  // two entries make both moments and their order visible.
  hooks.around_dialog = [&]() -> std::function<void()> {
    around.push_back("lower");
    return [&] { around.push_back("raise"); };
  };
  shell->set_hooks(std::move(hooks));

  struct Case {
    const char* what;
    std::function<void()> open;
    std::vector<std::string> expected;
  };
  // The two differ in lower_toolbars alone and share a title, so the title cannot be what decides.
  FileDialogOptions pinned, lowering;
  pinned.title = "Save screenshot";
  lowering.title = "Save screenshot";
  lowering.lower_toolbars = true;
  // Counts the answers given to the program's own callbacks; the dialogs opened by the page answer
  // the page instead.
  int answers = 0;
  const std::vector<Case> cases = {
      {"page open dialog", [&] { run_js(view, "velmaroShell.openFileDialog({}); return null;"); }, {}},
      {"page save dialog", [&] { run_js(view, "velmaroShell.saveFileDialog({}); return null;"); }, {}},
      {"preview save dialog", [&] { shell->pick_save_path(pinned, [&](auto) { ++answers; }); }, {}},
      {"lowering save dialog", [&] { shell->pick_save_path(lowering, [&](auto) { ++answers; }); },
       {"lower", "raise"}},
      {"lowering open dialog", [&] { shell->pick_files(lowering, [&](auto) { ++answers; }); }, {"lower", "raise"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is shared by the rounds, so each starts from an empty one.
    around.clear();
    c.open();
    GtkFileChooser* chooser = open_chooser();
    ASSERT_TRUE(chooser);
    // Lowered while it shows, raised again once it answered.
    EXPECT_EQ(around.size(), c.expected.empty() ? 0u : 1u);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    // A zero limit turns the search into a single look, repeated until the dialog is gone. Without
    // this the next round could pick up the old one.
    ASSERT_TRUE(spin_until([&] { return !open_chooser(std::chrono::milliseconds(0)); }));
    // Leaves time for an unexpected further call before the list is compared.
    testing::spin_for(std::chrono::milliseconds(100));
    EXPECT_EQ(around, c.expected);
  }
  // Three of the five cases go through a callback, and a cancelled dialog must still call it,
  // once.
  EXPECT_EQ(answers, 3);
}

TEST_F(GtkShellTest, WebStorageSurvivesARestart) {
  WebKitWebView* view = open_main();
  run_js(view, "localStorage.setItem('velmaro.viewMode', 'compact'); return null;");
  // Requested before run, so run goes through the regular shutdown and returns. The page's storage
  // then has to be on disk, not just in memory.
  shell->request_exit(0);
  EXPECT_EQ(shell->run(), 0);
  // The second shell opens the same directories, so the first must be gone before it is built.
  shell.reset();

  GtkShellOptions options;
  options.web_data_dir = dir.path() / "data";
  options.web_cache_dir = dir.path() / "cache";
  // Built here without hooks: the test needs nothing but the stored value.
  shell = std::make_shared<GtkShell>(options);
  view = open_main();
  EXPECT_EQ(run_js(view, "return localStorage.getItem('velmaro.viewMode');"), "\"compact\"");
}

TEST_F(GtkShellTest, ExitRunsTheShutdownStepsThenDestroysTheWindows) {
  open_main();
  WindowOptions toolbar;
  toolbar.label = "toolbar-a";
  toolbar.url = "index.html#toolbar=a";
  ASSERT_TRUE(shell->open_window(toolbar));
  // The request comes from another thread before the loop runs and must be kept until run is
  // called. The join makes sure that it is the first of the two, so code 0 wins over 5.
  std::thread([&] { shell->request_exit(0); }).join();
  shell->request_exit(5);  // a second request changes nothing
  EXPECT_EQ(shell->run(), 0);
  // A single entry shows that the shutdown step ran once in spite of two requests.
  EXPECT_EQ(exit_steps, std::vector<int>{0});
  // The order in which windows are destroyed is not part of what is tested, so both sides are
  // compared sorted.
  std::sort(destroyed.begin(), destroyed.end());
  EXPECT_EQ(destroyed, (std::vector<std::string>{"main", "toolbar-a"}));
  EXPECT_TRUE(shell->window_labels().empty());
  // Once the shell has exited, opening fails even though the label is free again.
  EXPECT_FALSE(shell->open_window(toolbar));
}

// A closed side toolbar's window and view serve the next toolbar: WebKitGTK
// keeps part of every view it makes, and mirrors come and go all day.
TEST_F(GtkShellTest, AClosedToolbarsWindowServesTheNextToolbarWithNothingOfTheOld) {
  WebKitWebView* main = open_main();
  const WindowOptions first = window_options(WindowKindId::Toolbar, "a", "Velmaro - a");
  ASSERT_TRUE(shell->open_window(first));
  // This view and its window are kept as bare pointers to be compared later: equal pointers mean
  // that the old pair was used again.
  WebKitWebView* view = shell->web_view(first.label);
  GtkWindow* window = shell->gtk_window(first.label);
  ASSERT_TRUE(wait_loaded(view));
  ASSERT_TRUE(shell->show_window(first.label));
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // Leaves the window at a size that the next toolbar must not inherit.
  ASSERT_TRUE(shell->set_window_size(first.label, first.width, kToolbarCollapsedHeight));
  // The closing page keeps asking until it is gone.
  run_js(view, "setInterval(() => velmaroShell.invoke('echo', {from: 'a'}).catch(() => {}), 5); return null;");
  // Waits for one of the repeated messages, so the timer is known to be running when the window
  // closes.
  ASSERT_TRUE(spin_until([&] { return std::count(commands.begin(), commands.end(), "toolbar-a echo {\"from\":\"a\"}") > 0; }));

  ASSERT_TRUE(shell->close_window(first.label));
  EXPECT_EQ(destroyed, std::vector<std::string>{first.label});
  destroyed.clear();
  EXPECT_FALSE(shell->window_exists(first.label));
  EXPECT_EQ(shell->window_labels(), std::vector<std::string>{"main"});
  // Commands from this index on arrived after the close, since the loop has not turned in between.
  // The loop further down searches exactly that part.
  const std::size_t asked_before_close = commands.size();
  // Until its blank page has replaced the closed one, it serves no toolbar:
  // the closed page's last messages would be taken for the new toolbar's.
  const WindowOptions at_once = window_options(WindowKindId::Toolbar, "x", "Velmaro - x");
  // Opened before the loop can turn, so the old view cannot have finished blanking and a different
  // one has to be used.
  ASSERT_TRUE(shell->open_window(at_once));
  EXPECT_NE(shell->web_view(at_once.label), view);
  // Kept hidden, its page blanked.
  ASSERT_TRUE(wait_loaded(view, "about:blank"));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
  testing::spin_for(std::chrono::milliseconds(200));

  const WindowOptions second = window_options(WindowKindId::Toolbar, "b", "Velmaro - b");
  ASSERT_TRUE(shell->open_window(second));
  EXPECT_EQ(shell->web_view(second.label), view);
  EXPECT_EQ(shell->gtk_window(second.label), window);
  ASSERT_TRUE(wait_loaded(view));
  EXPECT_STREQ(webkit_web_view_get_uri(view), "velmaro://app/index.html#toolbar=b");
  EXPECT_STREQ(gtk_window_get_title(window), "Velmaro - b");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));  // shown when the program places it
  ASSERT_TRUE(shell->show_window(second.label));
  // The full size is expected again, not the collapsed height set on the first toolbar.
  EXPECT_TRUE(spin_until([&] {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return width == static_cast<int>(second.width) && height == static_cast<int>(second.height);
  }, std::chrono::seconds(3)));
  // Nothing of the closed page reached the program after its close, under any label.
  for (std::size_t i = asked_before_close; i < commands.size(); ++i)
    EXPECT_EQ(commands[i].find("\"from\":\"a\""), std::string::npos) << commands[i];

  // Events go by the new label only.
  EXPECT_EQ(run_js(view, "window.got = []; await velmaroShell.listen('probe', p => got.push(p.n)); return 1;"), "1");
  shell->emit_to(first.label, "probe", R"({"n":1})");
  shell->emit_to(second.label, "probe", R"({"n":2})");
  shell->emit_all("probe", R"({"n":3})");
  std::string got;
  // Event 1 went to the old label and must be lost, although this very view once carried it. Event
  // 2 came by the new label and 3 went to all, which leaves [2,3].
  ASSERT_TRUE(spin_until([&] {
    got = run_js(view, "return got;");
    return got == "[2,3]";
  })) << got;
  EXPECT_EQ(run_js(view, "return await velmaroShell.invoke('echo', {from: 'b'});"), R"({"echo":{"from":"b"}})");
  // The same view now reports its commands under the second toolbar's label.
  EXPECT_NE(std::find(commands.begin(), commands.end(), "toolbar-b echo {\"from\":\"b\"}"), commands.end());
  (void)main;
}

TEST_F(GtkShellTest, SpareToolbarsAreFewAndGoAfterTheirTime) {
  // Replaces the shell from SetUp before any window opens, with limits small enough to be reached
  // within the test.
  make_shell([](GtkShellOptions& options) {
    options.spare_toolbars = 2;
    options.spare_toolbar_life = std::chrono::milliseconds(1500);
  });
  // Held as plain pointers so that GLib can set each to null when its view is destroyed.
  std::vector<gpointer> views;
  for (const char* id : {"a", "b", "c", "d"}) {
    const WindowOptions options = window_options(WindowKindId::Toolbar, id, "Velmaro");
    ASSERT_TRUE(shell->open_window(options));
    ASSERT_TRUE(wait_loaded(shell->web_view(options.label)));
    views.push_back(shell->web_view(options.label));
  }
  // Registers the address of each element, so it runs only after the list is complete: a later
  // push_back could move the elements and leave GLib writing to the old place.
  for (gpointer& view : views) g_object_add_weak_pointer(G_OBJECT(view), &view);
  for (const char* id : {"a", "b", "c", "d"}) ASSERT_TRUE(shell->close_window(window_label(WindowKindId::Toolbar, id)));
  auto alive = [&] { return std::count_if(views.begin(), views.end(), [](gpointer v) { return v != nullptr; }); };
  // Two are kept (the first closed), the others go at once.
  EXPECT_TRUE(spin_until([&] { return alive() == 2; }, std::chrono::seconds(1)));
  EXPECT_TRUE(views[0] && views[1]);
  // And the kept ones go once their time is up.
  EXPECT_TRUE(spin_until([&] { return alive() == 0; }, std::chrono::seconds(5)));
  for (gpointer& view : views)
    if (view) g_object_remove_weak_pointer(G_OBJECT(view), &view);
}

TEST_F(GtkShellTest, AWindowServesOnlySoManyToolbars) {
  make_shell([](GtkShellOptions& options) { options.toolbars_per_window = 2; });
  gpointer view = nullptr;
  for (const char* id : {"a", "b"}) {
    const WindowOptions options = window_options(WindowKindId::Toolbar, id, "Velmaro");
    ASSERT_TRUE(shell->open_window(options));
    WebKitWebView* opened_view = shell->web_view(options.label);
    ASSERT_TRUE(wait_loaded(opened_view));
    // Done in the first round only; the second compares its view with this one. The weak pointer
    // turns null when the view is destroyed.
    if (!view) {
      view = opened_view;
      g_object_add_weak_pointer(G_OBJECT(view), &view);
    }
    EXPECT_EQ(opened_view, view) << id;
    ASSERT_TRUE(shell->close_window(options.label));
    // The next toolbar gets this view only after its blank page has loaded, so the round ends when
    // loading does. The null check comes first because the view may already be gone after its last
    // toolbar.
    ASSERT_TRUE(spin_until([&] { return !view || !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)); }));
  }
  // The second toolbar was its last: it went with it.
  EXPECT_TRUE(spin_until([&] { return view == nullptr; }, std::chrono::seconds(3)));
  // If the view still lives, GLib must forget the address of this local variable before it goes
  // out of scope.
  if (view) g_object_remove_weak_pointer(G_OBJECT(view), &view);
}

}  // namespace
}  // namespace velmaro::shell
