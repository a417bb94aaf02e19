#include "request_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commands.h"
#include "dispatcher.h"
#include "huge_pages.h"

using json = nlohmann::json;

// A stream like the web view's: it does not say its length and hands out at
// most `piece` bytes a read.
struct PieceStream {
  GInputStream parent;
  const std::string* bytes;
  size_t at;
  size_t piece;
};
struct PieceStreamClass {
  GInputStreamClass parent_class;
};
G_DEFINE_TYPE(PieceStream, piece_stream, G_TYPE_INPUT_STREAM)

static gssize piece_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError**) {
  auto* self = reinterpret_cast<PieceStream*>(stream);
  size_t n = std::min({count, self->piece, self->bytes->size() - self->at});
  std::copy_n(self->bytes->data() + self->at, n, static_cast<char*>(buffer));
  self->at += n;
  return static_cast<gssize>(n);
}
static void piece_stream_class_init(PieceStreamClass* klass) { G_INPUT_STREAM_CLASS(klass)->read_fn = piece_stream_read; }
static void piece_stream_init(PieceStream*) {}

namespace {

class Stream {
 public:
  Stream(const std::string& bytes, size_t piece) : stream_(static_cast<PieceStream*>(g_object_new(piece_stream_get_type(), nullptr))) {
    stream_->bytes = &bytes;
    stream_->at = 0;
    stream_->piece = piece;
  }
  ~Stream() { g_object_unref(stream_); }
  GInputStream* get() { return G_INPUT_STREAM(stream_); }
  size_t read_so_far() const { return stream_->at; }

 private:
  PieceStream* stream_;
};

// Bytes that differ from their neighbours, so that a piece put in the wrong
// place or dropped shows.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>(i * 131 % 251);
  return bytes;
}

// Each case runs on huge pages and on plain ones.
class RequestBody : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { huge_pages::enabled = GetParam(); }
  void TearDown() override { huge_pages::enabled = true; }
};

TEST_P(RequestBody, ReadsTheWholeBodyOrRefusesOneOverTheLimit) {
  constexpr size_t KIB = 1024, MIB = 1024 * KIB, GIB = 1024 * MIB;
  struct Case {
    const char* name;
    size_t size;
    size_t piece;
    size_t limit;
    bool fits;
  };
  const Case cases[] = {
      {"no bytes", 0, MIB, 100, true},
      {"a small body in one read", 393, MIB, GIB, true},
      {"exactly the limit, in short reads", 1000, 7, 1000, true},
      {"one byte over the limit", 1001, 7, 1000, false},
      {"far over the limit", 5000, 7, 1000, false},
      {"filling the first buffer but its slack", 64 * KIB - request_body::SLACK, MIB, GIB, true},
      {"one byte into the first buffer's slack", 64 * KIB - request_body::SLACK + 1, MIB, GIB, true},
      {"several MiB in uneven reads", 5 * MIB + 3, 4093, GIB, true},
      {"several MiB in whole reads", 9 * MIB + 17, 64 * MIB, GIB, true},
      {"several MiB over a limit of some MiB", 3 * MIB, MIB, 2 * MIB + 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = pattern(c.size);
    Stream stream(bytes, c.piece);
    std::optional<std::string> body = request_body::read(stream.get(), c.limit);
    if (!c.fits) {
      EXPECT_FALSE(body);
      EXPECT_LE(stream.read_so_far(), c.limit + 1) << "the rest of an oversized body is left unread";
      continue;
    }
    ASSERT_TRUE(body);
    EXPECT_TRUE(*body == bytes) << "read " << body->size() << " of " << bytes.size() << " bytes";
    EXPECT_GE(body->capacity() - body->size(), request_body::SLACK);
  }
}

TEST_P(RequestBody, NoStreamIsAnEmptyBody) {
  std::optional<std::string> body = request_body::read(nullptr, 100);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "");
}

// The frame decodes a long text in place, keeping the body's buffer: what a
// save's arguments hold must not depend on how that buffer was made, and the
// text keeps the slack after it that spares the project check a copy.
TEST_P(RequestBody, TheDispatcherSeesTheSameArguments) {
  std::string contents = "{\n  \"name\": \"Quote \\\" and \\u00e9\",\n  \"nodes\": [";
  while (contents.size() < (size_t{3} << 20)) contents += "\n    {\"id\": \"n\", \"title\": \"Étape\\n\"},";
  contents += "\n  ]\n}";
  const json expected = {{"path", "/tmp/projects/a b.kelvaris"}, {"contents", contents}};
  const std::string posted = expected.dump();
  const dispatcher::CommandSpec* save = nullptr;
  for (const auto& spec : commands::table())
    if (std::string_view(spec.name) == "save_project") save = &spec;
  ASSERT_NE(save, nullptr);

  Stream stream(posted, 100000);
  std::optional<std::string> body = request_body::read(stream.get(), dispatcher::MAX_BODY_BYTES);
  ASSERT_TRUE(body);
  json args;
  ASSERT_EQ(dispatcher::extract_args(*save, *body, args), std::nullopt);
  EXPECT_TRUE(args == expected);
  const std::string& text = args.at("contents").get_ref<const std::string&>();
  EXPECT_GE(text.capacity() - text.size(), request_body::SLACK);
}

INSTANTIATE_TEST_SUITE_P(Pages, RequestBody, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Huge" : "Plain"; });

}  // namespace
