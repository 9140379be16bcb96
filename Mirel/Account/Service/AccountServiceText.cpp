/*
 * Looks up a sentence in string tables shared by the whole process. They sit in a function-local
 * static, which C++ initialises once even when several threads race for the first call.
 */
#include "Mirel/Account/Service/AccountServiceText.h"

#include "Mirel/Support/InterfaceLanguage.h"
#include "Mirel/Widgets/StringTables.h"

namespace mirel::account {

std::string accountServiceText(std::string_view key) {
    // Loaded once on first use, then only read.
    static const widgets::StringTables tables = widgets::StringTables::loadEmbedded();
    // The language is asked for on each call and not kept with the tables.
    const auto& table = tables.table(support::InterfaceLanguage::isSimplifiedChinese()
                                         ? widgets::InterfaceLanguage::simplifiedChinese
                                         : widgets::InterfaceLanguage::english);
    const auto found = table.find(key);
    return found == table.end() ? std::string(key) : found->second.toStdString();
}

}  // namespace mirel::account
