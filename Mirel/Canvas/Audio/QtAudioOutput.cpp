/*
 * Plays a pulled PCM stream on Qt's default output device, from a thread with its own event loop.
 * `start` chooses the device and sample format, then queues the creation of the sink on that
 * thread; the sink reads through `PullDevice`, which asks for frames together with the host time
 * at which they will be heard. `stop` raises a shared flag and queues the shutdown without
 * waiting. `running_` has no lock, so calls to `start` and `stop` must not overlap.
 */
#include "Mirel/Canvas/Audio/QtAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace mirel::canvas {

namespace {

constexpr double kBufferSeconds = 0.1;

// The endless PCM stream the sink reads from; every read asks the player for the frames that
// will be heard after what the sink already holds.
class PullDevice final : public QIODevice {
public:
    PullDevice(AudioOutputting::Pull pull, std::shared_ptr<std::atomic<bool>> stopped,
               const QAudioFormat& format)
        : pull_(std::move(pull)), stopped_(std::move(stopped)), format_(format) {}

    void setSink(QAudioSink* sink) { sink_ = sink; }
    bool isSequential() const override { return true; }
    // A constant nonzero amount, because the stream has no end and should not look empty to the
    // sink.
    qint64 bytesAvailable() const override { return 1 << 20; }

protected:
    // Fills whole frames only, so channels stay aligned between reads.
    qint64 readData(char* data, qint64 maxSize) override {
        const int bytesPerFrame = format_.bytesPerFrame();
        const qint64 frames = maxSize / bytesPerFrame;
        if (frames <= 0) {
            return 0;
        }
        const auto channels = static_cast<std::size_t>(format_.channelCount());
        const auto count = static_cast<std::size_t>(frames);
        double latency = 0;
        if (sink_ != nullptr) {
            // The bytes queued in the sink are played first, so they delay this read: 38400 bytes
            // of stereo float (8 per frame) at 48000 Hz are 0.1 s.
            latency = static_cast<double>(sink_->bufferSize() - sink_->bytesFree()) /
                      (static_cast<double>(bytesPerFrame) * format_.sampleRate());
        }
        float* target = nullptr;
        if (format_.sampleFormat() == QAudioFormat::Float) {
            target = reinterpret_cast<float*>(data);
        } else {
            scratch_.resize(count * channels);
            target = scratch_.data();
        }
        // After `stop` the sink may read until its queued shutdown runs; it gets silence and
        // `pull_` is no longer called.
        if (stopped_->load()) {
            std::fill_n(target, count * channels, 0.0F);
        } else {
            pull_(target, count, audioHostTimeNow() + std::max(0.0, latency));
        }
        if (format_.sampleFormat() != QAudioFormat::Float) {
            auto* samples = reinterpret_cast<qint16*>(data);
            for (std::size_t index = 0; index < count * channels; ++index) {
                // Clamped before scaling, since louder samples would not fit 16 bits: 1.5 becomes
                // 32767, 0.5 becomes 16384.
                samples[index] = static_cast<qint16>(
                    std::lround(std::clamp(scratch_[index], -1.0F, 1.0F) * 32767.0F));
            }
        }
        return frames * bytesPerFrame;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AudioOutputting::Pull pull_;
    std::shared_ptr<std::atomic<bool>> stopped_;
    QAudioFormat format_;
    QAudioSink* sink_ = nullptr;
    std::vector<float> scratch_;
};

}  // namespace

// The pointers do not own: thread and context delete themselves after the thread finishes.
// `stopped` is shared because the queued setup and the device outlive this struct.
struct QtAudioOutput::Running {
    QThread* thread = nullptr;
    QObject* context = nullptr;
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
};

QtAudioOutput::QtAudioOutput() = default;

QtAudioOutput::~QtAudioOutput() {
    stop();
}

// Ends an earlier stream first. True means a default device takes the rate and channels as float
// or 16-bit; the sink itself is created later, on the new thread.
bool QtAudioOutput::start(const AudioPCMFormat& pcm, Pull pull) {
    stop();
    if (QCoreApplication::instance() == nullptr) {
        return false;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(pcm.sampleRate);
    format.setChannelCount(pcm.channels);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format)) {
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) {
            return false;
        }
    }
    auto running = std::make_shared<Running>();
    running->thread = new QThread;
    running->thread->setObjectName(QStringLiteral("MirelAudioOutput"));
    running->context = new QObject;
    // Calls queued on `context` run on the thread it belongs to, so it moves before anything is
    // queued.
    running->context->moveToThread(running->thread);
    QObject::connect(running->thread, &QThread::finished, running->context, &QObject::deleteLater);
    QObject::connect(running->thread, &QThread::finished, running->thread, &QObject::deleteLater);
    running->thread->start();
    QObject* context = running->context;
    auto stopped = running->stopped;
    QMetaObject::invokeMethod(
        context,
        [context, device, format, pull = std::move(pull), stopped]() mutable {
            // `stop` may come before this setup has run; then no sink is created.
            if (stopped->load()) {
                return;
            }
            auto* source = new PullDevice(std::move(pull), stopped, format);
            // Device and sink are children of `context` and are deleted with it.
            source->setParent(context);
            source->open(QIODevice::ReadOnly);
            auto* sink = new QAudioSink(device, format, context);
            // `bytesForDuration` takes microseconds: 0.1 s is 100000.
            sink->setBufferSize(static_cast<qsizetype>(
                format.bytesForDuration(static_cast<qint64>(kBufferSeconds * 1'000'000))));
            source->setSink(sink);
            sink->start(source);
        },
        Qt::QueuedConnection);
    running_ = std::move(running);
    return true;
}

// A read that had already passed the flag check may still be inside `pull_` when this returns, so
// what the callback uses must stay alive by its own means.
void QtAudioOutput::stop() {
    if (!running_) {
        return;
    }
    // From here the device reads silence; the sink is stopped and its thread ends on its own.
    running_->stopped->store(true);
    QObject* context = running_->context;
    QThread* thread = running_->thread;
    // Queued after the setup call, so it runs after it and finds the sink if one was created.
    QMetaObject::invokeMethod(
        context,
        [context, thread] {
            for (auto* sink : context->findChildren<QAudioSink*>()) {
                sink->stop();
            }
            thread->quit();
        },
        Qt::QueuedConnection);
    running_.reset();
}

}  // namespace mirel::canvas
