#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mirel::scene {

struct SceneDocument;
struct SceneOperationPayload;

// How a person's change lands on the project as its transaction finds it on disk, when another
// process wrote a newer revision than the one the change was made on. While a `Scope` is open on
// a thread, the scene transactions the open workspace runs on that thread opt in to landing on a
// newer revision, and on such a document build their operations through the scope's `Rebuild`
// (inside the transaction, under the project lock). `Capture` lets a rebuild run a use case once
// more, on the document met, to learn the operations it commits without committing them.
class SceneMutationLanding {
public:
    // The operations of the change built on `loaded` (newer than the revision it expected);
    // none when the change cannot be built on it, and the transaction is refused as overtaken.
    // `heldRevision` is the newest revision the caller already holds (the expected one, or its
    // store's when that is newer): a `loaded` at that revision holds nothing from outside.
    using Operations = std::vector<SceneOperationPayload>;
    using Rebuild = std::function<std::optional<Operations>(const SceneDocument& loaded,
                                                            std::int64_t heldRevision)>;

    class Scope {
    public:
        explicit Scope(Rebuild rebuild);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class SceneMutationLanding;
        Rebuild rebuild_;
        Scope* outer_;
    };

    // The rebuild of the innermost scope open on this thread; none outside every scope.
    static const Rebuild* current();

    // While alive, a transactor asked to commit on this thread builds the operations on
    // `document`, keeps them in `operations` and throws `Captured` instead of committing.
    class Capture {
    public:
        explicit Capture(const SceneDocument& document);
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        const SceneDocument& document() const { return document_; }
        void keep(Operations operations);
        std::optional<Operations> take();

    private:
        const SceneDocument& document_;
        std::optional<Operations> operations_;
        Capture* outer_;
    };
    // What a transactor throws once it captured the operations.
    struct Captured {};

    // The innermost capture open on this thread; none outside every capture.
    static Capture* capturing();

    // The operations `run` (a use case's commit) builds on `document`, without committing them;
    // none when it threw before building them. Its failure is rethrown.
    static std::optional<Operations> captured(const SceneDocument& document,
                                              const std::function<void()>& run);
};

}  // namespace mirel::scene
