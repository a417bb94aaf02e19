#include "request_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "command_support.h"
#include "commands.h"
#include "dispatcher.h"
#include "huge_pages.h"
#include "png_export.h"
#include "test_support.h"

using json = nlohmann::json;

// A stream like the web view's: it does not say its length and hands out at
// most `piece` bytes a read. With `fails_at` inside the bytes, it hands out
// that many and then fails, as a connection dropped part way would.
struct PieceStream {
  GInputStream parent;
  const std::string* bytes;
  size_t at;
  size_t piece;
  size_t fails_at;
};
struct PieceStreamClass {
  GInputStreamClass parent_class;
};
G_DEFINE_TYPE(PieceStream, piece_stream, G_TYPE_INPUT_STREAM)

static gssize piece_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* self = reinterpret_cast<PieceStream*>(stream);
  if (self->at == self->fails_at) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "Connection reset by peer");
    return -1;
  }
  size_t n = std::min({count, self->piece, self->bytes->size() - self->at, self->fails_at - self->at});
  std::copy_n(self->bytes->data() + self->at, n, static_cast<char*>(buffer));
  self->at += n;
  return static_cast<gssize>(n);
}
static void piece_stream_class_init(PieceStreamClass* klass) { G_INPUT_STREAM_CLASS(klass)->read_fn = piece_stream_read; }
static void piece_stream_init(PieceStream*) {}

namespace {

using BodyKind = request_body::Read::Kind;

class Stream {
 public:
  Stream(const std::string& bytes, size_t piece, size_t fails_at = SIZE_MAX)
      : stream_(static_cast<PieceStream*>(g_object_new(piece_stream_get_type(), nullptr))) {
    stream_->bytes = &bytes;
    stream_->at = 0;
    stream_->piece = piece;
    stream_->fails_at = fails_at;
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
    request_body::Read read = request_body::read(stream.get(), c.limit);
    if (!c.fits) {
      EXPECT_EQ(read.kind, BodyKind::TooLarge);
      EXPECT_LE(stream.read_so_far(), c.limit + 1) << "the rest of an oversized body is left unread";
      continue;
    }
    ASSERT_EQ(read.kind, BodyKind::Whole);
    const std::string& body = read.body;
    EXPECT_TRUE(body == bytes) << "read " << body.size() << " of " << bytes.size() << " bytes";
    EXPECT_GE(body.capacity() - body.size(), request_body::SLACK);
  }
}

// A read that fails part way is the failure, not the bytes that came before
// it; nothing after it is read.
TEST_P(RequestBody, AReadErrorIsAnsweredAsTheError) {
  constexpr size_t MIB = 1024 * 1024;
  struct Case {
    const char* name;
    size_t size;
    size_t piece;
    size_t fails_at;
  };
  const Case cases[] = {
      {"at the first read", 1000, 7, 0},
      {"after some short reads", 1000, 7, 500},
      {"just before the end", 1000, 7, 999},
      {"after several MiB", 5 * MIB, 4093, 4 * MIB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = pattern(c.size);
    Stream stream(bytes, c.piece, c.fails_at);
    request_body::Read read = request_body::read(stream.get(), c.size + 1);
    EXPECT_EQ(read.kind, BodyKind::Failed);
    EXPECT_EQ(read.error, "Connection reset by peer");
    EXPECT_TRUE(read.body.empty());
    EXPECT_EQ(stream.read_so_far(), c.fails_at);
  }
}

TEST_P(RequestBody, NoStreamIsAnEmptyBody) {
  request_body::Read read = request_body::read(nullptr, 100);
  EXPECT_EQ(read.kind, BodyKind::Whole);
  EXPECT_EQ(read.body, "");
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
  request_body::Read read = request_body::read(stream.get(), dispatcher::MAX_BODY_BYTES);
  ASSERT_EQ(read.kind, BodyKind::Whole);
  json args;
  ASSERT_EQ(dispatcher::extract_args(*save, read.body, args), std::nullopt);
  EXPECT_TRUE(args == expected);
  const std::string& text = args.at("contents").get_ref<const std::string&>();
  EXPECT_GE(text.capacity() - text.size(), request_body::SLACK);
}

// What the window does with a command's stream: the body read from it goes
// to the command, or the call is refused when it could not be read whole.
dispatcher::Reply deliver(dispatcher::Dispatcher& commands, std::string_view name, GInputStream* stream) {
  dispatcher::Reply out = dispatcher::Reply::fail("no answer");
  auto respond = [&out](dispatcher::Reply reply) { out = std::move(reply); };
  commands.deliver(name, request_body::read(stream, dispatcher::MAX_BODY_BYTES), respond);
  return out;
}

// A body whose stream fails part way never reaches its command, however much
// of it arrived: the call fails with the read error, no dialog opens and
// nothing is written.
TEST_P(RequestBody, ABodyCutShortByAReadErrorFailsItsCommand) {
  TempDir dir;
  const std::string saved = dir.file("saved.kelvaris");
  const std::string project =
      json{{"path", saved}, {"contents", R"({"format":"kelvaris","version":1,"name":"p","nodes":[],"edges":[]})"}}
          .dump();
  const std::string png =
      json{{"filename", "diagram"}}.dump() + "\n" + std::string(png_export::PNG_SIGNATURE) + pattern(300000);
  const size_t png_start = png.find('\n') + 1;
  struct Case {
    std::string command;
    const std::string* body;
    size_t fails_at;
  };
  const Case cases[] = {
      {"save_project", &project, 0},
      {"save_project", &project, project.size() / 2},
      {"save_project", &project, project.size() - 1},
      {"save_canvas_png", &png, 0},
      {"save_canvas_png", &png, png_start + png_export::PNG_SIGNATURE.size()},
      {"save_canvas_png", &png, png.size() / 2},
      {"save_canvas_png", &png, png.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " failing at byte " + std::to_string(c.fails_at));
    write_text(saved, "before");
    CommandHarness commands(FakeDialogs::Expect::Save);
    commands.dialogs.answer = dir.file("diagram.png");
    Stream stream(*c.body, 4093, c.fails_at);
    dispatcher::Reply reply = deliver(commands.dispatcher, c.command, stream.get());
    EXPECT_EQ(reply.kind, dispatcher::Reply::Kind::Error);
    EXPECT_EQ(reply.error, "could not read the body of command " + c.command + ": Connection reset by peer");
    EXPECT_EQ(commands.dialogs.shown, 0);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"saved.kelvaris"});
    EXPECT_EQ(read_text(saved), "before");
    std::filesystem::remove(dir.file("diagram.png"));  // so that one case's file cannot hide another's
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, RequestBody, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Huge" : "Plain"; });

}  // namespace
