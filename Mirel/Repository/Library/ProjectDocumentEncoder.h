#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

class CompactDocumentText;

// The codec's encoding of a scene document (SceneDocumentCodec::encode: every check, the same
// failures, the same bytes), made cheaply from the encoding of an earlier version of the same
// document. A change touches a few sections of a document; the others encode to the same text as
// before. So the document is validated as the codec does, each top-level member whose JSON tree
// holds the same tokens as the earlier one's is copied from the earlier text, and only the others
// are encoded. Anything it does not recognise (another set of members, an earlier text of
// another shape, a failure) is left to the codec itself.
class ProjectDocumentEncoder {
public:
    // `earlierEncoding` must be SceneDocumentCodec::encode of `earlier`.
    static std::string encode(const scene::SceneDocument& document,
                              const scene::SceneDocument& earlier,
                              std::string_view earlierEncoding);

    // The same bytes, shared, with their compact text, made from the encoding and compact text of
    // `earlier` in `earlierText`: the compact text of each member copied from the earlier
    // encoding is copied too. `compact` is null only for bytes not of the document's shape.
    struct Encoding {
        std::shared_ptr<const std::string> bytes;
        std::shared_ptr<const CompactDocumentText> compact;
    };
    static Encoding encodeWithCompactText(const scene::SceneDocument& document,
                                          const scene::SceneDocument& earlier,
                                          const CompactDocumentText& earlierText);
};

}  // namespace mirel::repository
