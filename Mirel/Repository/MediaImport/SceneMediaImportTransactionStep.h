#pragma once

namespace mirel::repository {

// The durable file steps of a media or audio import, in the order they reach the disk. The
// import transactions announce each one just before it starts, so that tests can make the disk
// fail from that point on.
enum class SceneMediaImportTransactionStep {
    preparedReceipt,
    moveIntoAssets,
    documentWrite,
    committedReceipt,
};

}  // namespace mirel::repository
