// The shell's clipboard, system opener and file manager, against the real X
// clipboard (read back with xclip) and fake desktop services on a private bus.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/gtk_shell.h"
#include "support/paths.h"
#include "gui_support.h"

namespace velmaro::shell {
namespace {

using testing::spin_until;

// Runs a program to its end while the loop keeps answering the clipboard;
// returns its standard output, or none when it failed.
std::optional<std::string> run_program(std::vector<std::string> argv, const std::string& input = "") {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  GPid pid = 0;
  int in = -1, out = -1;
  if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr,
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid,
                                &in, &out, nullptr, nullptr))
    return std::nullopt;
  if (!input.empty()) (void)!::write(in, input.data(), input.size());
  ::close(in);
  int status = -1;
  bool done = false;
  g_child_watch_add(pid, [](GPid, gint s, gpointer data) {
    auto* p = static_cast<std::pair<bool*, int*>*>(data);
    *p->first = true;
    *p->second = s;
  }, new std::pair<bool*, int*>(&done, &status));
  std::string text;
  GIOChannel* channel = g_io_channel_unix_new(out);
  g_io_channel_set_encoding(channel, nullptr, nullptr);
  g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, nullptr);
  spin_until([&] {
    char buf[4096];
    gsize n = 0;
    while (g_io_channel_read_chars(channel, buf, sizeof buf, &n, nullptr) == G_IO_STATUS_NORMAL && n > 0)
      text.append(buf, n);
    return done;
  });
  char buf[4096];
  gsize n = 0;
  while (g_io_channel_read_chars(channel, buf, sizeof buf, &n, nullptr) == G_IO_STATUS_NORMAL && n > 0) text.append(buf, n);
  g_io_channel_unref(channel);
  ::close(out);
  if (!done || !g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  return text;
}

class DesktopOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::init_gtk_once();
    GtkShellOptions options;
    options.web_data_dir = dir.path() / "data";
    options.web_cache_dir = dir.path() / "cache";
    shell = std::make_shared<GtkShell>(options);
  }
  testing::TempDir dir;
  std::shared_ptr<GtkShell> shell;
};

// One test for text and images: the display's clipboard is shared by every
// test process running at the same time.
TEST_F(DesktopOpsTest, ClipboardTextAndImagesRoundTrip) {
  for (const std::string text : {"plain", "héllo wörld ✓\nsecond line", " spaced  "}) {
    ASSERT_TRUE(shell->set_clipboard_text(text));
    EXPECT_EQ(run_program({"xclip", "-selection", "clipboard", "-o"}), text);
  }
  // Another program's text is read back unchanged. (xclip serves it from the
  // background once it owns the clipboard, and ends when we take it back.)
  ASSERT_TRUE(run_program({"xclip", "-selection", "clipboard", "-i"}, "from xclip ü"));
  std::optional<std::string> got;
  EXPECT_TRUE(spin_until([&] {
    auto read = shell->clipboard_text();
    got = read ? *read : std::nullopt;
    return got == std::optional<std::string>("from xclip ü");
  })) << got.value_or("<none>");

  RgbaImage image;
  image.width = 3;
  image.height = 2;
  for (int i = 0; i < 6; ++i) image.pixels.insert(image.pixels.end(), {std::uint8_t(i * 40), 10, 200, 255});
  ASSERT_TRUE(shell->set_clipboard_image(image));
  auto targets = run_program({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"});
  ASSERT_TRUE(targets);
  EXPECT_NE(targets->find("image/png"), std::string::npos) << *targets;
  auto png = run_program({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
  ASSERT_TRUE(png && !png->empty());
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 2);
  const guchar* px = gdk_pixbuf_get_pixels(pixbuf);
  EXPECT_EQ(px[gdk_pixbuf_get_n_channels(pixbuf) * 2], 80);  // third pixel's red
  g_object_unref(loader);

  // The clipboard now holds an image and no text.
  auto text = shell->clipboard_text();
  ASSERT_TRUE(text);
  EXPECT_FALSE(text->has_value());

  RgbaImage short_pixels = image;
  short_pixels.pixels.pop_back();
  RgbaImage empty;
  for (const RgbaImage& bad : {short_pixels, empty}) {
    auto refused = shell->set_clipboard_image(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), AppError::Kind::Clipboard);
  }
}

// org.freedesktop.FileManager1, recording what it is asked to show.
class FakeFileManager {
 public:
  bool ready() const { return service_.ready(); }
  std::vector<std::string> calls;

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    GVariantIter* uris = nullptr;
    const char* startup = nullptr;
    g_variant_get(params, "(as&s)", &uris, &startup);
    const char* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) self->calls.push_back(std::string(method) + " " + uri);
    g_variant_iter_free(uris);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static constexpr GDBusInterfaceVTable kVtable = {on_call, nullptr, nullptr, {}};
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.FileManager1'>"
      "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
      "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
      "</interface></node>";
  testing::FakeBusService service_{"org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", kXml, &kVtable,
                                   this};
};

TEST_F(DesktopOpsTest, RevealAsksTheFileManagerWithTheExactPath) {
  FakeFileManager manager;
  ASSERT_TRUE(manager.ready());
  // A name a shell would misread reaches the file manager intact, as a URI.
  const auto folder = dir.path() / "shots $(touch x) 'q'";
  std::filesystem::create_directories(folder);
  const auto file = folder / "a b;c.png";
  std::ofstream(file) << "x";

  ASSERT_TRUE(shell->reveal_path(file.string()));
  ASSERT_TRUE(shell->reveal_path(folder.string()));
  ASSERT_TRUE(spin_until([&] { return manager.calls.size() == 2; }));
  auto uri = [](const std::filesystem::path& p) {
    gchar* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    std::string s = u;
    g_free(u);
    return s;
  };
  EXPECT_EQ(manager.calls, (std::vector<std::string>{"ShowItems " + uri(file), "ShowFolders " + uri(folder)}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

}  // namespace
}  // namespace velmaro::shell
