#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <string>

class QLabel;

namespace mirel::workspace {

// The two-line header of an inspector: a title (optionally after a symbol) and a smaller, dimmer
// description that wraps to as many lines as it needs. Texts are keys, re-read when the
// interface language changes.
class WorkspaceInspectorTitleDescription final : public QWidget {
    Q_OBJECT
public:
    WorkspaceInspectorTitleDescription(std::string titleKey, std::string descriptionKey,
                                       std::string symbolName, const QFont& titleFont,
                                       const QColor& titleColor, QWidget* parent = nullptr);

    void setTexts(std::string titleKey, std::string descriptionKey, std::string symbolName);

private:
    void updateTexts();

    std::string titleKey_;
    std::string descriptionKey_;
    std::string symbolName_;
    QFont titleFont_;
    QColor titleColor_;
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
};

}  // namespace mirel::workspace
