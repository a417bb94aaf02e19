#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "dispatcher.h"
#include "outcome.h"

// Local images and links of node cards: reading and choosing image files, and
// handing links, files and folders to the desktop's system opener.
namespace media {

inline constexpr std::array<const char*, 9> IMAGE_EXTENSIONS = {"png", "jpg",  "jpeg", "gif", "webp",
                                                                "bmp", "avif", "svg",  "ico"};

inline constexpr std::array<const char*, 29> BLOCKED_LINK_EXTENSIONS = {
    "js",  "sh",  "exe", "com", "bat", "cmd", "ps1", "vbs",  "vbe",  "jse",     "wsf",
    "wsh", "msc", "msi", "msp", "hta", "lnk", "url", "scr",  "cpl",  "reg",     "scf",
    "pif", "app", "psm1", "msix", "appx", "website", "desktop"};

// The text after the last dot of the final path component, as written; nothing
// when the name has no dot or its only dot is the first character ("a." has an
// empty extension, ".bashrc" none).
std::optional<std::string_view> file_extension(std::string_view path);

// file_extension lower-cased in ASCII; empty when there is none or it is not UTF-8.
std::string extension(std::string_view path);

// A link or image text as a path: absolute paths and file URLs as they are,
// relative ones below the folder of the project file.
Outcome<std::string> local_path(std::string_view text, const std::optional<std::string>& project_path);

// An image link as a path (see local_path) whose extension names a picture
// format; the error is a text for the user.
Outcome<std::string> image_path(std::string_view target, const std::optional<std::string>& project_path);

// The bytes of the file at such a path if it is a regular file of at most
// `limit` bytes (a larger one is refused unread); the error is a text for the user.
Outcome<std::string> read_image(const std::string& path, size_t limit);

// What read_image answers for a file past its limit.
std::string image_too_large();

// Runs "xdg-open target" and waits for it to end.
Failure system_open(const std::string& target);

dispatcher::Reply read_image_path(const dispatcher::Call& call);
dispatcher::Reply choose_image_path(const dispatcher::Call& call);
dispatcher::Reply open_comment_link(const dispatcher::Call& call);

}  // namespace media
