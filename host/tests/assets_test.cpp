/*
 * Checks which embedded file answers a request path, and which content type a file name gets. The
 * lookup test compresses short texts, lists them as entries and compares the key, the unpacked
 * body and the HTML flag for each path. Content types are checked on names alone.
 */
#include "assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct Packed {
  std::string key;
  std::vector<uint8_t> data;
};

Packed pack(std::string key, const std::string& text) {
  size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 64;
  std::vector<uint8_t> out(size);
  // The encoder takes size as the room in the buffer and sets it to the length written, which the
  // resize below relies on.
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return {std::move(key), std::move(out)};
}

}  // namespace

TEST(Assets, LookupFallsBackToThePage) {
  std::vector<Packed> files = {pack("index.html", "<page>"), pack("assets/app.js", "js();"),
                               pack("kelvaris.png", "png"), pack("docs/index.html", "<docs>"),
                               pack("about.html", "<about>"), pack("a b.css", "css")};
  std::vector<assets::Entry> entries;
  // The entry is built from pointers into files, so files must not change while entries is in use.
  for (const Packed& p : files) entries.push_back({p.key.c_str(), p.data.data(), p.data.size()});

  struct Case {
    const char* path;
    const char* key;
    const char* body;
  };
  const Case cases[] = {
      {"/", "index.html", "<page>"},
      {"", "index.html", "<page>"},
      {"/index.html", "index.html", "<page>"},
      {"/assets/app.js", "assets/app.js", "js();"},
      {"/assets/app.js/", "assets/app.js", "js();"},
      {"/kelvaris.png", "kelvaris.png", "png"},
      {"/about", "about.html", "<about>"},
      {"/docs", "docs/index.html", "<docs>"},
      {"/a%20b.css", "a b.css", "css"},
      {"/no/such/thing", "index.html", "<page>"},
      {"/%ff%fe", "index.html", "<page>"},
  };
  // Escapes are decoded before the lookup, so /a%20b.css finds "a b.css"; a path that matches
  // nothing gets index.html instead of a failure.
  for (const Case& c : cases) {
    auto asset = assets::resolve(entries, c.path);
    ASSERT_TRUE(asset) << c.path;
    EXPECT_EQ(asset->key, c.key) << c.path;
    EXPECT_EQ(asset->bytes, c.body) << c.path;
    EXPECT_EQ(asset->html, std::string(c.key).ends_with(".html"));
  }
}

TEST(Assets, ContentTypes) {
  EXPECT_EQ(assets::content_type_for("index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(assets::content_type_for("assets/index-1.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(assets::content_type_for("assets/index-1.css"), "text/css; charset=utf-8");
  EXPECT_EQ(assets::content_type_for("kelvaris.png"), "image/png");
}
