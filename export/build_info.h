// Build settings shared by every program of the suite: who made it, where to
// write to and where its home page is. The editor's GIF comment, the About boxes
// and zvtool take these texts from here and nowhere else. A packager may override
// them on the compiler's command line (-DZV_AUTHOR_CREDIT="..."
// -DZV_CONTACT_TEXT="..." -DZV_HOME_PAGE="..." -DZV_HOME_PAGE_TEXT="...").
#pragma once

#include <string_view>

#ifndef ZV_AUTHOR_CREDIT
#define ZV_AUTHOR_CREDIT "the ZenVu developers"
#endif
#ifndef ZV_CONTACT_TEXT
#define ZV_CONTACT_TEXT "zenvu@example.org"
#endif
#ifndef ZV_HOME_PAGE
#define ZV_HOME_PAGE "https://zenvu.example.org/"
#endif
// The longer text the screensaver's About box shows for the home page; its link
// still opens ZV_HOME_PAGE.
#ifndef ZV_HOME_PAGE_TEXT
#define ZV_HOME_PAGE_TEXT "https://zenvu.example.org/programs/index.html"
#endif
#ifndef ZV_COPYRIGHT_YEAR
#define ZV_COPYRIGHT_YEAR "2026"
#endif

namespace zv {

inline constexpr std::string_view kAuthorCredit = ZV_AUTHOR_CREDIT;
inline constexpr std::string_view kContactText = ZV_CONTACT_TEXT;
inline constexpr std::string_view kHomePage = ZV_HOME_PAGE;
inline constexpr std::string_view kHomePageText = ZV_HOME_PAGE_TEXT;

// The notice of rights of the About boxes, two lines.
inline constexpr std::string_view kRightsLine1 = "(C) " ZV_COPYRIGHT_YEAR " " ZV_AUTHOR_CREDIT;
inline constexpr std::string_view kRightsLine2 = "All rights reserved.";

// The comment every animated GIF of the editor carries.
inline constexpr std::string_view kGifComment =
    "Created with Zenvu 2.1 - Written by " ZV_AUTHOR_CREDIT " <" ZV_CONTACT_TEXT ">";

// A GIF comment is written as one sub-block, whose length is a single byte.
static_assert(kGifComment.size() <= 255, "the GIF comment must fit one 255-byte sub-block");

}  // namespace zv
