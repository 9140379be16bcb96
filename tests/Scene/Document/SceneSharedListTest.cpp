/*
 * Checks that a SceneSharedList behaves like an independent vector while its copies share storage
 * until one of them is changed. The tests copy a list, act on the copy, and then look at three
 * things: the copy's entries, the original's entries, and whether sharesStorageWith still holds.
 * The last test repeats this inside SceneDocument, where each section is such a list.
 */
#include "Mirel/Scene/Document/SceneSharedList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {
namespace {

using List = SceneSharedList<std::string>;

TEST(SceneSharedListTest, CopiesShareStorageUntilOneChanges) {
    const List original{"a", "b", "c"};
    List copy = original;
    EXPECT_TRUE(copy.sharesStorageWith(original));
    // Reading through a const list keeps the storage shared.
    const List& reading = copy;
    EXPECT_EQ(reading[1], "b");
    EXPECT_EQ(std::vector<std::string>(reading.begin(), reading.end()),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(copy.sharesStorageWith(original));
    EXPECT_EQ(copy, original);
}

// Every mutating call has to separate the copy before it writes. A new mutator on the list should
// get a row here, as one that skips that step would change the original as well.
TEST(SceneSharedListTest, EveryWayOfChangingACopyLeavesTheOtherAsItWas) {
    const std::vector<std::string> before{"a", "b", "c"};
    // The insert row passes a position taken from a const read, which still points into the shared
    // storage. The insertion has to carry the offset 1 over to the copy's own storage, giving a,
    // x, b, c.
    const struct {
        const char* name;
        void (*change)(List&);
        std::vector<std::string> after;
    } cases[] = {
        {"index", [](List& list) { list[0] = "x"; }, {"x", "b", "c"}},
        {"iteration",
         [](List& list) {
             // A non-const loop asks for mutable iterators, so the copy must separate by the time
             // begin() returns, before any item is written.
             for (std::string& item : list)
                 item += "!";
         },
         {"a!", "b!", "c!"}},
        {"push", [](List& list) { list.push_back("d"); }, {"a", "b", "c", "d"}},
        {"insert at a read position",
         [](List& list) { list.insert(std::as_const(list).begin() + 1, "x"); },
         {"a", "x", "b", "c"}},
        {"erase", [](List& list) { list.erase(list.begin()); }, {"b", "c"}},
        {"erase matching",
         [](List& list) { list.eraseIf([](auto& s) { return s == "b"; }); },
         {"a", "c"}},
        {"back", [](List& list) { list.back() = "z"; }, {"a", "b", "z"}},
        {"clear", [](List& list) { list.clear(); }, {}},
        {"assign", [](List& list) { list = {"q"}; }, {"q"}},
        {"mutable items", [](List& list) { list.mutableItems().pop_back(); }, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const List original(before);
        List copy = original;
        c.change(copy);
        EXPECT_EQ(copy, c.after);
        EXPECT_EQ(original, before);
        EXPECT_FALSE(copy.sharesStorageWith(original));
    }
}

TEST(SceneSharedListTest, AChangeThatMatchesNothingKeepsTheStorageShared) {
    const List original{"a", "b"};
    List copy = original;
    // The search has to finish before anything is copied: with no match the count is 0 and the
    // storage stays shared. Matching "a" returns 1 and only then separates the two lists.
    EXPECT_EQ(copy.eraseIf([](const std::string& item) { return item == "z"; }), 0u);
    EXPECT_TRUE(copy.sharesStorageWith(original));
    EXPECT_EQ(copy.eraseIf([](const std::string& item) { return item == "a"; }), 1u);
    EXPECT_EQ(original, (std::vector<std::string>{"a", "b"}));
}

TEST(SceneSharedListTest, ListsWithTheSameEntriesAreEqualWhateverTheirStorage) {
    EXPECT_EQ(List({"a"}), List({"a"}));
    EXPECT_NE(List({"a"}), List({"b"}));
    EXPECT_EQ(List(), List(std::vector<std::string>{}));
    // A list emptied by erase must equal one that never held an entry, so equality cannot depend
    // on how the storage came about.
    List emptied{"a"};
    emptied.erase(emptied.begin());
    EXPECT_EQ(emptied, List());
    EXPECT_TRUE(List().empty());
}

TEST(SceneSharedListTest, TakingTheEntriesOfASharedListCopiesThem) {
    const List original{"a", "b"};
    List copy = original;
    // The entries can't be moved out while the original still reads them, so they are copied. The
    // list they are taken from ends up empty either way.
    EXPECT_EQ(copy.takeItems(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(original, (std::vector<std::string>{"a", "b"}));
}

TEST(SceneSharedListTest, ADocumentSectionChangedInACopyStaysInTheOriginal) {
    SceneDocument original;
    original.cameras = {JSONValue(JSONObject{{"id", JSONValue("camera_a")}})};
    original.devices = {JSONValue(JSONObject{{"id", JSONValue("phone")}})};
    SceneDocument copy = original;
    EXPECT_TRUE(copy.devices.sharesStorageWith(original.devices));
    copy.devices[0] = JSONValue(JSONObject{{"id", JSONValue("laptop")}});
    copy.cameras.clear();
    EXPECT_EQ(*original.devices[0].object()->at("id").string(), "phone");
    EXPECT_EQ(original.cameras.size(), 1u);
    EXPECT_NE(copy, original);
    // Sharing is tracked per section: changing devices and cameras leaves lights shared, so an
    // edit to a document copies only the lists it touches.
    EXPECT_TRUE(copy.lights.sharesStorageWith(original.lights));
}

}  // namespace
}  // namespace mirel::scene
