/*
 * Checks the display names of devices, colours and variants against the catalog that ships with
 * the program, and the slugs made from such names. The catalog is flattened into a list of names,
 * each with the function that localizes it, and the list is then read once in English and once in
 * Chinese. The interface language is shared by the whole process, so the fixture puts English back
 * after each test.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <string>

#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Widgets/Localization.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// The shipped resource catalog beside the test fixtures in the source tree.
QJsonArray shippedCatalogItems() {
    QFile file(QStringLiteral(MIREL_TEST_FIXTURES "/../../Resources/Devices/ResourceCatalog.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that is no JSON, or that lacks "items", also gives an empty array here, and the test's
    // first assertion reports it.
    return QJsonDocument::fromJson(file.readAll()).object().value("items").toArray();
}

// One name to check and how to localize it. The key stays empty for colours and variants, which
// are looked up by their stored name alone. The function is a plain pointer, so the lambdas put
// here cannot capture anything.
struct ShippedName {
    std::string kind;
    std::string key;
    QString stored;
    QString (*localize)(const std::string& id, const QString& stored);
};

class ContentTitlesTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureWidgetsTestApplication(); }
    void TearDown() override { Localization::shared().setLanguage(InterfaceLanguage::english); }
};

// Every device, colour and variant of the shipped catalog reads as stored in English and in
// Chinese words under the Chinese interface.
TEST_F(ContentTitlesTest, EveryShippedDeviceColourAndVariantHasTitlesInBothLanguages) {
    const QJsonArray items = shippedCatalogItems();
    ASSERT_FALSE(items.isEmpty());
    std::vector<ShippedName> names;
    for (const auto& item : items) {
        const QJsonArray devices =
            item.toObject()["catalogMetadata"].toObject()["deviceDescriptors"].toArray();
        for (const auto& value : devices) {
            const QJsonObject device = value.toObject();
            names.push_back({"device", device["id"].toString().toStdString(),
                             device["model"].toString(),
                             [](const std::string& id, const QString& s) {
                                 return localizedDevice(id, s.toStdString());
                             }});
            for (const auto& color : device["colors"].toArray())
                names.push_back({"colour",
                                 {},
                                 color.toObject()["name"].toString(),
                                 [](const std::string&, const QString& s) {
                                     return localizedDeviceColor(s.toStdString());
                                 }});
            QJsonArray variants = device["variants"].toArray();
            // The default variant is stored apart from the list and would otherwise go unchecked.
            // If a device lacks it, its name comes out empty and the check for empty names below
            // fails.
            variants.append(device["defaultVariant"]);
            for (const auto& variant : variants)
                names.push_back({"variant",
                                 {},
                                 variant.toObject()["name"].toString(),
                                 [](const std::string&, const QString& s) {
                                     return localizedDeviceVariant(s.toStdString());
                                 }});
        }
    }
    // A renamed catalog key would leave the list empty and let the loop pass without checking a
    // thing.
    ASSERT_GE(names.size(), 7u);
    Localization& localization = Localization::shared();
    for (const ShippedName& name : names) {
        SCOPED_TRACE(name.kind + " " + name.stored.toStdString());
        ASSERT_FALSE(name.stored.isEmpty());
        localization.setLanguage(InterfaceLanguage::english);
        EXPECT_EQ(name.localize(name.key, name.stored), name.stored);
        localization.setLanguage(InterfaceLanguage::simplifiedChinese);
        const QString chinese = name.localize(name.key, name.stored);
        EXPECT_NE(chinese, name.stored);
        // Differing from the stored name is not enough, so at least one Chinese character is
        // required. The rest may be digits or Latin letters, as in "11 英寸平板".
        EXPECT_TRUE(chinese.contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
            << chinese.toStdString();
    }
}

TEST_F(ContentTitlesTest, ShippedNamesReadNaturallyAndOthersShowAsStored) {
    Localization::shared().setLanguage(InterfaceLanguage::simplifiedChinese);
    // Devices are looked up by identifier with the stored name as the fallback; "acme.phone" below
    // is unknown and shows its own name.
    EXPECT_EQ(localizedDevice("mirel.phone.standard", "Standard Phone"),
              QStringLiteral("标准手机"));
    EXPECT_EQ(localizedDevice("mirel.tablet.eleven", "Tablet 11"), QStringLiteral("11 英寸平板"));
    EXPECT_EQ(localizedDeviceColor("Graphite"), QStringLiteral("石墨色"));
    EXPECT_EQ(localizedDeviceVariant("Standard"), QStringLiteral("标准"));
    // A downloaded or the user's own device, colour or variant keeps its stored name.
    EXPECT_EQ(localizedDevice("acme.phone", "Acme Phone"), QStringLiteral("Acme Phone"));
    EXPECT_EQ(localizedDeviceColor("Ocean Blue"), QStringLiteral("Ocean Blue"));
    EXPECT_EQ(localizedDeviceVariant("Pro"), QStringLiteral("Pro"));
    EXPECT_EQ(localizedDeviceColor(""), QString());
}

TEST_F(ContentTitlesTest, NameSlugsJoinLowerCaseWordsWithOneHyphen) {
    // Runs of spaces and punctuation become one hyphen, and none is left at the ends: in "Gen 2
    // (Wi-Fi)" the space and bracket together give one hyphen and the closing bracket gives none.
    // A name in Chinese characters alone gives an empty slug, so a slug may be empty and two names
    // may share one.
    const std::pair<std::string, std::string> cases[] = {
        {"Graphite", "graphite"},
        {"Space Gray", "space-gray"},
        {"  Rose--Gold  ", "rose-gold"},
        {"Gen 2 (Wi-Fi)", "gen-2-wi-fi"},
        {"", ""},
        {"石墨", ""},
    };
    for (const auto& [name, slug] : cases)
        EXPECT_EQ(contentNameSlug(name), slug) << name;
}

}  // namespace
}  // namespace mirel::widgets
