#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string_view>
#include <vector>

class QPropertyAnimation;
class QPushButton;

#include "Mirel/Settings/Views/DashboardSettingsOverviewPage.h"

namespace mirel::settings {

class DashboardSettingsModel;
class DashboardSettingsToast;

enum class DashboardSettingsTab;

// The settings window, a dialog over the window it blocks (so it stays above it): one page at a
// time (the keyboard-shortcut editor for the `shortcuts` tab, the overview for every other), a
// close button and the toast in the bottom-trailing corner. Closing is refused while an account
// deletion, a profile save, a code request, a binding or an unbinding runs; otherwise it resets
// every unfinished edit, so the window always reopens on the overview.
class SettingsWindow final : public QWidget {
public:
    SettingsWindow(DashboardSettingsModel& model, DashboardSettingsOverviewActions actions,
                   QWidget* parent = nullptr);

    // How long the window and its toast take to fade in or out.
    static constexpr int kFadeMilliseconds = 180;

    QWidget* currentPage() const { return page_; }
    // Blurs the page (radius 2) while a dialog over it asks for a confirmation.
    void setBlurred(bool blurred);
    bool isBlurred() const { return blurred_; }
    // Shows the window, fading it in (also out of a fade-out under way).
    void present();
    // Closes as the close button does. True when the close was accepted: the window then fades
    // out and hides; false when running account work refuses it.
    bool requestClose();
    bool isClosing() const { return closing_; }
    // The language menu, which had the focus, gave way while a language choice saves or was
    // rebuilt: the focus goes back to the menu once it shows again, unless the person moved it.
    void languageMenuLeftTheFocus();
    static constexpr const char* kLanguageMenuName = "settings.language";
    // Called each time the window has hidden.
    void setHiddenHandler(std::function<void()> hidden) { hidden_ = std::move(hidden); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Whether a shown field holds typed text that closing would discard.
    bool holdsDraft() const;
    void showPage();
    void retirePage();
    // Gives the focus back to the language menu it left while a language choice saved.
    void restoreLanguageFocusSoon();
    void placeToast();
    QPoint toastPosition() const;
    void showToast();
    void hideToast();

    DashboardSettingsModel& model_;
    DashboardSettingsOverviewActions actions_;
    QWidget* page_ = nullptr;
    bool showsShortcuts_ = false;
    DashboardSettingsToast* toast_;
    QPushButton* closeButton_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    QPropertyAnimation* toastSlide_ = nullptr;
    QPropertyAnimation* toastFade_ = nullptr;
    std::function<void()> hidden_;
    bool blurred_ = false;
    bool closing_ = false;
    bool languageFocusWaits_ = false;
    QPointer<QWidget> languageFocusPushedTo_;
};

// Opens the one settings window of the application, or brings it forward, on a chosen tab. With
// an owner window (the dashboard) the settings window is window-modal over it: while settings
// show, the owner's content is disabled, so it takes no input and reads as unavailable to
// assistive technology.
class SettingsWindowPresenter {
public:
    SettingsWindowPresenter(DashboardSettingsModel& model,
                            DashboardSettingsOverviewActions actions);
    ~SettingsWindowPresenter();

    // The window settings open over, asked at each presentation (none: a free window).
    void setOwner(std::function<QWidget*()> owner);

    void present(DashboardSettingsTab tab);
    // The tab named by its raw value ("overview", "shortcuts", "localFiles"…); a missing or
    // unknown name opens `preferences`, as a menu command's request does.
    void present(std::string_view tab);
    SettingsWindow* window() const { return window_; }

    // Where a window of `size` goes to sit centred on `owner`'s frame, moved inside `screen`
    // (when valid) as far as it fits.
    static QPoint centredOrigin(const QRect& owner, const QSize& size, const QRect& screen);

private:
    void coverOwner(QWidget* owner);
    void uncoverOwner();

    DashboardSettingsModel& model_;
    DashboardSettingsOverviewActions actions_;
    std::function<QWidget*()> owner_;
    QPointer<SettingsWindow> window_;
    QPointer<QWidget> coveredOwner_;
    // The owner's direct children this presenter disabled, to enable again.
    std::vector<QPointer<QWidget>> disabledContent_;
    // The owner's content, out of the accessibility tree while settings cover it.
    std::vector<QPointer<QWidget>> hiddenContent_;
};

}  // namespace mirel::settings
