#pragma once

#include <QAccessible>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <QWidget>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Widgets/InterfaceLanguage.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/StringTables.h"

namespace mirel::testing {

// One element a reader meets under a root: shown, with what it is called and whether it holds
// other shown elements or takes the focus.
struct ShownAccessible {
    std::string where;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    bool container = false;
    bool focusable = false;
};

// The shown elements of the accessible tree under `root`, in the order a walk meets them;
// elements that read as invisible are left out with all they hold.
inline std::vector<ShownAccessible> shownAccessibles(QWidget& root) {
    std::vector<ShownAccessible> found;
    const std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* element,
                                                                     int depth) {
        if (element == nullptr || !element->isValid() || depth > 40 || element->state().invisible)
            return;
        ShownAccessible shown;
        for (int index = 0; index < element->childCount(); ++index)
            if (QAccessibleInterface* child = element->child(index);
                child != nullptr && child->isValid() && !child->state().invisible)
                shown.container = true;
        // The object and the containers it sits in, up to the nearest one with an object name.
        QObject* object = element->object();
        for (QObject* outer = object; outer != nullptr; outer = outer->parent()) {
            if (outer != object)
                shown.where += " in ";
            shown.where += outer->metaObject()->className();
            if (!outer->objectName().isEmpty()) {
                shown.where += " " + outer->objectName().toStdString();
                if (outer != object)
                    break;
            }
        }
        shown.role = element->role();
        shown.name = element->text(QAccessible::Name);
        shown.description = element->text(QAccessible::Description);
        shown.focusable = element->state().focusable;
        found.push_back(std::move(shown));
        for (int index = 0; index < element->childCount(); ++index)
            walk(element->child(index), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(&root), 0);
    return found;
}

// The English texts of the string tables whose Chinese differs and that hold a word: shown in
// the Chinese interface, one of them is a text left untranslated.
inline const std::set<QString>& englishOnlyTableTexts() {
    static const std::set<QString> texts = [] {
        std::set<QString> english;
        const widgets::StringTables& tables = widgets::Localization::shared().tables();
        const auto& chinese = tables.table(widgets::InterfaceLanguage::simplifiedChinese);
        for (const auto& [key, text] : tables.table(widgets::InterfaceLanguage::english)) {
            const auto translated = chinese.find(key);
            if (translated != chinese.end() && translated->second != text &&
                text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))))
                english.insert(text);
        }
        return english;
    }();
    return texts;
}

// What a reader would hear wrong under `root` in English and in Simplified Chinese: a shown
// element without a name (a container of controls as much as a control; decoration is no
// element at all), a name or description that is a string key, and in Chinese an English text
// of the tables. The language is English again after.
// Also fails when the tree has fewer than `atLeast` elements (a walk that found nothing). The
// events, zero timers and deletions a change of language leads to are handled before each walk.
inline std::vector<std::string> accessibleNameFaults(QWidget& root, std::size_t atLeast) {
    static const QRegularExpression key(
        QStringLiteral("^[a-z][A-Za-z0-9]*(\\.[A-Za-z0-9][A-Za-z0-9-]*)+$"));
    auto& strings = widgets::Localization::shared();
    const auto handleEvents = [] {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            // What was replaced goes too (deferred deletions wait for a loop otherwise).
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    const auto walkIn = [&](widgets::InterfaceLanguage language) {
        strings.setLanguage(language);
        handleEvents();
        return shownAccessibles(root);
    };
    const std::vector<ShownAccessible> english = walkIn(widgets::InterfaceLanguage::english);
    const std::vector<ShownAccessible> chinese =
        walkIn(widgets::InterfaceLanguage::simplifiedChinese);
    strings.setLanguage(widgets::InterfaceLanguage::english);
    handleEvents();
    std::vector<std::string> faults;
    if (english.size() < atLeast)
        faults.push_back("only " + std::to_string(english.size()) + " elements");
    // The trees may differ between the languages (a strip whose texts fit needs no scroll
    // buttons): each is checked whole. A name the same in both languages may be right (a
    // product's or a format's name); an English text of the tables never is in Chinese.
    for (const std::vector<ShownAccessible>* tree : {&english, &chinese}) {
        const char* language = tree == &english ? "English" : "Chinese";
        for (const ShownAccessible& element : *tree) {
            if (element.name.trimmed().isEmpty())
                faults.push_back(element.where + ": no name in " + language + " (role " +
                                 std::to_string(element.role) + ")");
            if (key.match(element.name).hasMatch() || key.match(element.description).hasMatch())
                faults.push_back(element.where + ": a key is read: " + element.name.toStdString());
        }
    }
    for (const ShownAccessible& translated : chinese) {
        for (const QString& text : {translated.name, translated.description})
            if (englishOnlyTableTexts().contains(text))
                faults.push_back(translated.where + ": English in Chinese: " + text.toStdString());
    }
    return faults;
}

}  // namespace mirel::testing
