#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceValueField.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <any>
#include <cmath>
#include <utility>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"

namespace mirel::workspace {

namespace {

// The text box's height, and the horizontal caption's, so the two read level.
constexpr int kValueFieldTextBoxHeight = 28;

}  // namespace

// Shared by every copy of a session the box keeps: the last one gone without a commit abandons
// the interaction it opened.
struct WorkspaceDeviceValueField::Session {
    struct Interaction {
        std::function<void()> abandon;
        std::shared_ptr<bool> live;
        bool committed = false;
        ~Interaction() {
            if (!committed && *live && abandon)
                abandon();
        }
    };
    double start = 0;
    std::shared_ptr<Interaction> interaction;
};

WorkspaceDeviceValueField::WorkspaceDeviceValueField(Options options,
                                                     std::function<void(double)> onPreview,
                                                     std::function<void(double)> onCommit,
                                                     QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      onPreview_(std::move(onPreview)),
      onCommit_(std::move(onCommit)) {
    widgets::WorkspaceInspectorValueField::Options boxOptions;
    boxOptions.labelKey = options_.labelKey;
    boxOptions.helpKey = options_.scrubberHelpKey.value_or(options_.labelKey);
    boxOptions.lower = options_.lower;
    boxOptions.upper = options_.upper;
    boxOptions.minimumFractionDigits = options_.minimumFractionDigits;
    boxOptions.maximumFractionDigits = options_.maximumFractionDigits;
    boxOptions.dragSensitivityOverride = options_.dragSensitivity;
    boxOptions.showsLabel = false;
    boxOptions.accessibilityStepFactor = 1;
    widgets::WorkspaceInspectorEditSessionCallbacks callbacks;
    // The box outlives this field's members while it is torn down (its focus goes then): the
    // callbacks run only while the field is live.
    const std::shared_ptr<bool> live = live_;
    callbacks.begin = [this]() -> std::any { return beginSession(); };
    callbacks.valueAtStart = [](const std::any& session) {
        return std::any_cast<const Session&>(session).start;
    };
    callbacks.preview = [this, live](double value, const std::any*) {
        if (!*live)
            return;
        lastPreview_ = value;
        if (onPreview_)
            onPreview_(value);
    };
    callbacks.commit = [this, live](const std::any* session) {
        if (!*live)
            return;
        const std::optional<double> committed = lastPreview_;
        lastPreview_.reset();
        // Nothing previewed: the session ends with nothing to save, its interaction abandoned
        // as the session goes.
        if (!committed)
            return;
        markCommitted(session);
        if (onCommit_)
            onCommit_(*committed);
    };
    box_ = new widgets::WorkspaceInspectorValueField(boxOptions, callbacks, this);
    // Escape during a strip drag: the start value was previewed again and nothing is saved.
    box_->setOnDragCancelled([this, live](const std::any*) {
        if (!*live)
            return;
        lastPreview_.reset();
        if (onCancel_)
            onCancel_();
    });
    box_->setEnabled(true);
    box_->textBox().setFixedHeight(kValueFieldTextBoxHeight);
    if (!options_.showsScrubber)
        box_->setMaximumHeight(kValueFieldTextBoxHeight);

    caption_ = new QLabel(this);
    caption_->setFont(widgets::Typography::font(10, QFont::Medium));
    QPalette palette = caption_->palette();
    palette.setColor(QPalette::WindowText, widgets::Palette::textSecondary());
    caption_->setPalette(palette);
    caption_->setCursor(Qt::SizeHorCursor);
    // The caption takes the keyboard focus when pressed, so Escape reaches a caption drag.
    caption_->setFocusPolicy(Qt::ClickFocus);
    // Its text names the field; it is no element of its own.
    widgets::markAccessibleHidden(caption_);
    caption_->installEventFilter(this);
    widgets::Localization::shared().track(caption_, [this] {
        caption_->setText(widgets::localized(options_.labelKey));
        setAccessibleName(caption_->text());
    });

    QBoxLayout* layout = nullptr;
    if (options_.layout == Layout::stacked) {
        layout = new QVBoxLayout(this);
        layout->setSpacing(4);
        layout->addWidget(box_);
        layout->addWidget(caption_, 0, Qt::AlignHCenter);
    } else {
        layout = new QHBoxLayout(this);
        layout->setSpacing(8);
        // The caption reads level with the box, not with the scrub strip that opens under it.
        caption_->setFixedHeight(kValueFieldTextBoxHeight);
        caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(caption_, 0, Qt::AlignTop);
        box_->setFixedWidth(68);
        layout->addWidget(box_, 0, Qt::AlignTop);
    }
    layout->setContentsMargins(0, 0, 0, 0);
}

WorkspaceDeviceValueField::~WorkspaceDeviceValueField() {
    finishCurrentEdit();
    // An interaction still open (nothing to commit) is abandoned before the box's sessions go
    // quietly with this field.
    if (const auto open = std::static_pointer_cast<Session::Interaction>(boxInteraction_.lock());
        open && !open->committed) {
        open->committed = true;
        if (onAbandon_)
            onAbandon_();
    }
    abandonCaptionInteraction();
    *live_ = false;
}

std::optional<QString> WorkspaceDeviceValueField::typedDraft() const {
    if (!box_->hasEdited())
        return std::nullopt;
    return box_->textBox().text();
}

void WorkspaceDeviceValueField::takeOverDraft(const QString& text) {
    box_->takeOverDraft(text);
}

void WorkspaceDeviceValueField::setOnInteraction(std::function<void()> onBegin,
                                                 std::function<void()> onAbandon) {
    onBegin_ = std::move(onBegin);
    onAbandon_ = std::move(onAbandon);
}

std::any WorkspaceDeviceValueField::beginSession() {
    Session session{value_, {}};
    if (onBegin_) {
        session.interaction = std::make_shared<Session::Interaction>();
        session.interaction->abandon = onAbandon_;
        session.interaction->live = live_;
        boxInteraction_ = session.interaction;
        onBegin_();
    }
    return session;
}

void WorkspaceDeviceValueField::markCommitted(const std::any* session) {
    if (session == nullptr)
        return;
    if (const auto* held = std::any_cast<Session>(session); held && held->interaction)
        held->interaction->committed = true;
}

void WorkspaceDeviceValueField::abandonCaptionInteraction() {
    if (std::exchange(captionInteractionOpen_, false) && onAbandon_)
        onAbandon_();
}

void WorkspaceDeviceValueField::setValue(double value) {
    value_ = value;
    box_->setValue(value);
}

double WorkspaceDeviceValueField::clamped(double value) const {
    if (value < options_.lower)
        value = options_.lower;
    if (value > options_.upper)
        value = options_.upper;
    return value;
}

void WorkspaceDeviceValueField::captionDragged(double translation) {
    if (!captionBaseline_) {
        captionBaseline_ = value_;
        if (onBegin_ && !captionInteractionOpen_) {
            captionInteractionOpen_ = true;
            onBegin_();
        }
    }
    const double candidate = clamped(*captionBaseline_ + translation * options_.dragSensitivity);
    captionCandidate_ = candidate;
    if (onPreview_)
        onPreview_(candidate);
}

void WorkspaceDeviceValueField::captionDragEnded(double translation) {
    if (!captionBaseline_)
        return;
    const double candidate = clamped(*captionBaseline_ + translation * options_.dragSensitivity);
    captionBaseline_.reset();
    captionCandidate_.reset();
    captionInteractionOpen_ = false;
    if (onPreview_)
        onPreview_(candidate);
    if (onCommit_)
        onCommit_(candidate);
}

void WorkspaceDeviceValueField::finishCurrentEdit() {
    // Typed text not yet committed: committed as Return would, after its own preview, unless the
    // field goes under the person's hands.
    if (box_->hasEdited() && !dropsDraft_) {
        if (const std::optional<double> parsed = box_->numberFormat().parse(box_->text());
            parsed && std::isfinite(*parsed)) {
            const double typed = clamped(*parsed);
            if (onPreview_)
                onPreview_(typed);
            if (onCommit_)
                onCommit_(typed);
        }
    }
    // A strip drag in progress: its last preview is the value, committed without another preview.
    if (box_->isDragging()) {
        const std::optional<double> dragged = std::exchange(lastPreview_, std::nullopt);
        if (dragged && onCommit_)
            onCommit_(*dragged);
    }
    if (captionCandidate_) {
        const double candidate = *captionCandidate_;
        captionBaseline_.reset();
        captionCandidate_.reset();
        captionInteractionOpen_ = false;
        if (onCommit_)
            onCommit_(candidate);
    }
}

bool WorkspaceDeviceValueField::eventFilter(QObject* watched, QEvent* event) {
    // Hidden under the person's hands, or disabled while a change saved and let go of meanwhile,
    // the caption gets no release: its drag is let go here, saved where the person left it.
    if (watched == caption_ && (event->type() == QEvent::Hide ||
                                (event->type() == QEvent::EnabledChange && caption_->isEnabled() &&
                                 !(QGuiApplication::mouseButtons() & Qt::LeftButton)))) {
        captionPressX_.reset();
        captionBaseline_.reset();
        if (const std::optional<double> candidate =
                std::exchange(captionCandidate_, std::nullopt)) {
            captionInteractionOpen_ = false;
            if (onCommit_)
                onCommit_(*candidate);
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched != caption_ || !isEnabled())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                captionPressX_ = mouse->globalPosition().x();
                caption_->setFocus(Qt::MouseFocusReason);
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!captionPressX_)
                return false;
            const double translation = mouse->globalPosition().x() - *captionPressX_;
            if (captionBaseline_ || std::abs(translation) >= 1)
                captionDragged(translation);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (captionPressX_)
                captionDragEnded(mouse->globalPosition().x() - *captionPressX_);
            captionPressX_.reset();
            return true;
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && captionBaseline_) {
                // The gesture goes on: moving further starts a new drag from the value then.
                const double baseline = *captionBaseline_;
                captionBaseline_.reset();
                captionCandidate_.reset();
                if (onPreview_)
                    onPreview_(baseline);
                if (onCancel_)
                    onCancel_();
                abandonCaptionInteraction();
                return true;
            }
            return false;
        default:
            return QWidget::eventFilter(watched, event);
    }
}

}  // namespace mirel::workspace
