// Build settings shared by every program of the suite: who made it and where
// to write to. The editor's GIF comment, the About boxes and zvtool take these
// texts from here and nowhere else. A packager may override them on the
// compiler's command line (-DZV_AUTHOR_CREDIT="..." -DZV_CONTACT_TEXT="...").
#pragma once

#include <string_view>

#ifndef ZV_AUTHOR_CREDIT
#define ZV_AUTHOR_CREDIT "the ZenVu developers"
#endif
#ifndef ZV_CONTACT_TEXT
#define ZV_CONTACT_TEXT "zenvu@example.org"
#endif

namespace zv {

inline constexpr std::string_view kAuthorCredit = ZV_AUTHOR_CREDIT;
inline constexpr std::string_view kContactText = ZV_CONTACT_TEXT;

// The comment every animated GIF of the editor carries.
inline constexpr std::string_view kGifComment =
    "Created with Zenvu 2.1 - Written by " ZV_AUTHOR_CREDIT " <" ZV_CONTACT_TEXT ">";

// A GIF comment is written as one sub-block, whose length is a single byte.
static_assert(kGifComment.size() <= 255, "the GIF comment must fit one 255-byte sub-block");

}  // namespace zv
