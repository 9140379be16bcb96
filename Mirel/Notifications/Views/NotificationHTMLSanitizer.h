#pragma once

#include <string>
#include <string_view>

namespace mirel::notifications {

// Rebuilds a message's HTML from an allow-list before it reaches the web view: text and simple
// formatting elements (paragraphs, headings, lists, quotes, tables, links, images) with a few
// attributes, each rewritten in a quoted, escaped form. Scripts, styles elements, frames,
// objects, forms and their controls, meta/link/base elements, SVG and MathML are removed with
// their content; event attributes are dropped; links keep only http, https and mailto targets;
// images only https sources; inline styles only without a function that loads a resource
// (url(), image-set(), cross-fade(), src(), image(), element(), expression()) or @import.
// Comments, doctype and processing instructions are dropped; stray "<" becomes text.
class NotificationHTMLSanitizer {
public:
    static std::string sanitize(std::string_view html);
};

}  // namespace mirel::notifications
